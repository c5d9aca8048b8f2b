// RUN: zarn-opt %s -split-input-file -verify-diagnostics

// Value casts: the element count must be the same uniqued value, whatever
// the dtypes.
brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.cast' op operand type '!brox.simd<4, si32>' and result type '!brox.simd<8, f32>' are cast incompatible}}
  %0 = pop.cast %a : !brox.simd<4, si32> to !brox.simd<8, f32>
  brox.return
}

// -----

brox.generator @f<N: index>(%a: !brox.simd<#brox.param.decl.ref<"N"> : index, si32>) {
  // expected-error @+1 {{'pop.cast' op operand type '!brox.simd<N, si32>' and result type '!brox.simd<4, si32>' are cast incompatible}}
  %0 = pop.cast %a : !brox.simd<#brox.param.decl.ref<"N"> : index, si32> to !brox.simd<4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, address>) {
  // expected-error @+1 {{'pop.cast' op operand #0 must be SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype, but got '!brox.simd<4, address>'}}
  %0 = pop.cast %a : !brox.simd<4, address> to !brox.simd<4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.cast' op result #0 must be SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype, but got '!brox.simd<4, address>'}}
  %0 = pop.cast %a : !brox.simd<4, si32> to !brox.simd<4, address>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.cast' op attribute 'fast' failed to satisfy constraint: unit attribute}}
  %0 = pop.cast %a {fast = 1 : i32} : !brox.simd<4, si32> to !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{Invalid attribute `fast` in property conversion: 1 : i32}}
  %0 = "pop.cast"(%a) <{fast = 1 : i32}> : (!brox.simd<4, si32>) -> !brox.simd<4, f32>
  brox.return
}

// -----

// Bit casts: bools count one bit, index elements the target's index width.
brox.func @f(%a: !brox.simd<8, bool>) {
  // expected-error @+1 {{'pop.bitcast' op input type '!brox.simd<8, bool>' and result type '!brox.scalar<ui16>' are cast incompatible}}
  %0 = pop.bitcast %a : !brox.simd<8, bool> to !brox.scalar<ui16>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>) {
  %0 = pop.bitcast %a : !brox.simd<4, f32> to !brox.simd<16, si8>
  // expected-error @+1 {{'pop.bitcast' op input type '!brox.simd<4, f32>' and result type '!brox.simd<4, f64>' are cast incompatible}}
  %1 = pop.bitcast %a : !brox.simd<4, f32> to !brox.simd<4, f64>
  brox.return
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64", index_bit_width = 64>} {
  brox.func @f(%a: !brox.simd<2, index>) {
    %0 = pop.bitcast %a : !brox.simd<2, index> to !brox.simd<2, ui64>
    // expected-error @+1 {{'pop.bitcast' op input type '!brox.simd<2, index>' and result type '!brox.scalar<ui64>' are cast incompatible}}
    %1 = pop.bitcast %a : !brox.simd<2, index> to !brox.simd<1, ui64>
    brox.return
  }
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64", index_bit_width = 32>} {
  brox.func @f(%a: !brox.simd<2, index>) {
    %0 = pop.bitcast %a : !brox.simd<2, index> to !brox.simd<1, ui64>
    // expected-error @+1 {{'pop.bitcast' op input type '!brox.simd<2, index>' and result type '!brox.simd<2, ui64>' are cast incompatible}}
    %1 = pop.bitcast %a : !brox.simd<2, index> to !brox.simd<2, ui64>
    brox.return
  }
}

// -----

// Without an explicit width the pointer size of address space 0 counts.
module attributes {Q.target_info = #Q.target<triple = "i686-unknown-linux-gnu", arch = "", data_layout = "e-m:e-p:32:32-i64:64">} {
  brox.func @f(%a: !brox.simd<2, uindex>) {
    %0 = pop.bitcast %a : !brox.simd<2, uindex> to !brox.simd<1, ui64>
    // expected-error @+1 {{'pop.bitcast' op input type '!brox.simd<2, uindex>' and result type '!brox.simd<2, ui64>' are cast incompatible}}
    %1 = pop.bitcast %a : !brox.simd<2, uindex> to !brox.simd<2, ui64>
    brox.return
  }
}

// -----

brox.func @f(%a: !brox.simd<2, index>) {
  %0 = pop.bitcast %a : !brox.simd<2, index> to !brox.simd<2, ui64>
  // expected-error @+1 {{'pop.bitcast' op input type '!brox.simd<2, index>' and result type '!brox.scalar<ui64>' are cast incompatible}}
  %1 = pop.bitcast %a : !brox.simd<2, index> to !brox.simd<1, ui64>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, address>) {
  // expected-error @+1 {{'pop.bitcast' op operand #0 must be SIMD type whose element type is either unbound, boolean, integral, or float dtype, but got '!brox.simd<4, address>'}}
  %0 = pop.bitcast %a : !brox.simd<4, address> to !brox.simd<4, ui64>
  brox.return
}

// -----

// Builtin bridges.
brox.func @f(%a: !brox.scalar<index>) {
  // expected-error @+1 {{'pop.cast_to_builtin' op cannot convert from scalar dtype index to i64}}
  %0 = pop.cast_to_builtin %a : !brox.scalar<index> to i64
  brox.return
}

// -----

brox.func @f(%a: !brox.scalar<bool>) {
  %0 = pop.cast_to_builtin %a : !brox.scalar<bool> to i1
  // expected-error @+1 {{'pop.cast_to_builtin' op cannot convert from scalar dtype bool to si1}}
  %1 = pop.cast_to_builtin %a : !brox.scalar<bool> to si1
  brox.return
}

// -----

brox.func @f(%a: !brox.scalar<si32>) {
  %0 = pop.cast_to_builtin %a : !brox.scalar<si32> to i32
  %1 = pop.cast_to_builtin %a : !brox.scalar<si32> to si32
  // expected-error @+1 {{'pop.cast_to_builtin' op cannot convert from scalar dtype si32 to ui32}}
  %2 = pop.cast_to_builtin %a : !brox.scalar<si32> to ui32
  brox.return
}

// -----

brox.func @f(%a: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.cast_to_builtin' op cannot convert from scalar dtype si32 to i64}}
  %0 = pop.cast_to_builtin %a : !brox.scalar<si32> to i64
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.cast_to_builtin' op expected vector<4xT>}}
  %0 = pop.cast_to_builtin %a : !brox.simd<4, f32> to vector<8xf32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.cast_to_builtin' op expected a rank 1 non-scalable vector}}
  %0 = pop.cast_to_builtin %a : !brox.simd<4, f32> to vector<2x2xf32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.cast_to_builtin' op expected a rank 1 non-scalable vector}}
  %0 = pop.cast_to_builtin %a : !brox.simd<4, f32> to vector<[4]xf32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.cast_to_builtin' op expected a rank 1 non-scalable vector}}
  %0 = pop.cast_to_builtin %a : !brox.simd<4, f32> to f32
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.cast_to_builtin' op cannot convert from SIMD dtype f32 to vector element f64}}
  %0 = pop.cast_to_builtin %a : !brox.simd<4, f32> to vector<4xf64>
  brox.return
}

// -----

// An open count pairs with a vector of any length, an open dtype with any
// type.
brox.generator @f<N: index, D: !brox.dtype>(%a: !brox.simd<#brox.param.decl.ref<"N"> : index, f32>, %b: !brox.simd<1, #brox.param.decl.ref<"D"> : !brox.dtype>) {
  %0 = pop.cast_to_builtin %a : !brox.simd<#brox.param.decl.ref<"N"> : index, f32> to vector<7xf32>
  %1 = pop.cast_to_builtin %b : !brox.simd<1, #brox.param.decl.ref<"D"> : !brox.dtype> to vector<3xi8>
  // expected-error @+1 {{'pop.cast_to_builtin' op expected a rank 1 non-scalable vector}}
  %2 = pop.cast_to_builtin %a : !brox.simd<#brox.param.decl.ref<"N"> : index, f32> to f32
  brox.return
}

// -----

brox.func @f(%a: i64) {
  // expected-error @+1 {{'pop.cast_from_builtin' op cannot convert to scalar dtype index from i64}}
  %0 = pop.cast_from_builtin %a : i64 to !brox.scalar<index>
  brox.return
}

// -----

brox.func @f(%a: vector<4xi32>) {
  // expected-error @+1 {{'pop.cast_from_builtin' op cannot convert to SIMD dtype f32 from vector element i32}}
  %0 = pop.cast_from_builtin %a : vector<4xi32> to !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%a: i32) {
  // expected-error @+1 {{'pop.cast_to_builtin' op operand #0 must be parameterized SIMD vector type, but got 'i32'}}
  %0 = pop.cast_to_builtin %a : i32 to i32
  brox.return
}

// -----

brox.func @f(%a: i32) {
  // expected-error @+1 {{'pop.cast_from_builtin' op result #0 must be parameterized SIMD vector type, but got 'i32'}}
  %0 = pop.cast_from_builtin %a : i32 to i32
  brox.return
}

// -----

// Dtype codes.
brox.func @f(%a: i8) {
  // expected-error @+1 {{'pop.dtype.from_ui8' op operand #0 must be 8-bit unsigned integer, but got 'i8'}}
  %0 = "pop.dtype.from_ui8"(%a) : (i8) -> !brox.dtype
  brox.return
}

// -----

brox.func @f(%a: !brox.dtype) {
  // expected-error @+1 {{'pop.dtype.to_ui8' op result #0 must be 8-bit unsigned integer, but got 'i8'}}
  %0 = "pop.dtype.to_ui8"(%a) : (!brox.dtype) -> i8
  brox.return
}

// -----

brox.func @f(%a: ui8) {
  // expected-error @+1 {{'pop.dtype.to_ui8' op operand #0 must be 8-bit integer DType type, but got 'ui8'}}
  %0 = "pop.dtype.to_ui8"(%a) : (ui8) -> ui8
  brox.return
}

// -----

// expected-note @+1 {{prior use here}}
brox.func @f(%a: ui8) {
  // expected-error @+1 {{use of value '%a' expects different type than prior uses: '!brox.dtype' vs 'ui8'}}
  %0 = pop.dtype.to_ui8 %a
  brox.return
}

// -----

// Pointer casts and offsets.
brox.func @f(%p: !brox.pointer<i32>) {
  // expected-error @+1 {{'pop.pointer.bitcast' op result #0 must be Type specified by a parameter expression (type domain) or parameterized pointer type or BROX GeneratorType wrapping a FuncType, but got 'index'}}
  %0 = pop.pointer.bitcast %p : !brox.pointer<i32> to index
  brox.return
}

// -----

brox.func @f(%p: i64) {
  // expected-error @+1 {{'pop.pointer.bitcast' op operand #0 must be Type specified by a parameter expression (type domain) or parameterized pointer type or BROX GeneratorType wrapping a FuncType, but got 'i64'}}
  %0 = pop.pointer.bitcast %p : i64 to !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<i32>, %n: i64) {
  // expected-error @+1 {{'pop.offset' op operand #1 must be index, but got 'i64'}}
  %0 = "pop.offset"(%p, %n) : (!brox.pointer<i32>, i64) -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<i32>, %n: index) {
  // expected-error @+1 {{'pop.offset' op failed to verify that all of {result, ptr} have same type}}
  %0 = "pop.offset"(%p, %n) : (!brox.pointer<i32>, index) -> !brox.pointer<i64>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<i32>) {
  // expected-error @+1 {{'pop.noalias_pointer_cast' op failed to verify that all of {in, out} have same type}}
  %0 = "pop.noalias_pointer_cast"(%p) : (!brox.pointer<i32>) -> !brox.pointer<i32, 1>
  brox.return
}

// -----

brox.func @f(%p: !pop.union<i32>) {
  // expected-error @+1 {{invalid kind of type specified: expected brox.pointer, but found '!pop.union<i32>'}}
  %0 = pop.noalias_pointer_cast %p : !pop.union<i32>
  brox.return
}

// -----

brox.generator @f<T: !brox.type>(%t: !brox.param<#brox.param.decl.ref<"T"> : !brox.type>) {
  // expected-error @+1 {{'pop.pointer_to_index' op operand #0 must be parameterized pointer type, but got '!brox.param<T>'}}
  %0 = "pop.pointer_to_index"(%t) : (!brox.param<#brox.param.decl.ref<"T"> : !brox.type>) -> index
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<i32>) {
  // expected-error @+1 {{'pop.pointer_to_index' op result #0 must be index, but got 'i64'}}
  %0 = "pop.pointer_to_index"(%p) : (!brox.pointer<i32>) -> i64
  brox.return
}

// -----

// String constant access.
brox.func @f(%i: index) {
  // expected-error @+1 {{'pop.string.address' op operand #0 must be String type for parameters, but got 'index'}}
  %0 = "pop.string.address"(%i) : (index) -> !brox.pointer<!brox.scalar<si8>>
  brox.return
}

// -----

brox.func @f(%s: !brox.string) {
  // expected-error @+1 {{'pop.string.address' op result #0 must be pointer to !brox.scalar<si8>, but got '!brox.pointer<scalar<ui8>>'}}
  %0 = "pop.string.address"(%s) : (!brox.string) -> !brox.pointer<!brox.scalar<ui8>>
  brox.return
}

// -----

brox.func @f(%s: !brox.string) {
  // expected-error @+1 {{'pop.string.address' op result #0 must be pointer to !brox.scalar<si8>, but got '!brox.pointer<simd<4, si8>>'}}
  %0 = "pop.string.address"(%s) : (!brox.string) -> !brox.pointer<!brox.simd<4, si8>>
  brox.return
}

// -----

brox.func @f(%s: !brox.string) {
  // expected-error @+2 {{'pop.string.address' op inferred type(s) '!brox.pointer<scalar<si8>>' are incompatible with return type(s) of operation '!brox.pointer<scalar<si8>, 1>'}}
  // expected-error @+1 {{'pop.string.address' op failed to infer returned types}}
  %0 = "pop.string.address"(%s) : (!brox.string) -> !brox.pointer<!brox.scalar<si8>, 1>
  brox.return
}

// -----

brox.func @f(%s: !brox.string) {
  // expected-error @+1 {{'pop.string.size' op result #0 must be index, but got 'i64'}}
  %0 = "pop.string.size"(%s) : (!brox.string) -> i64
  brox.return
}

// -----

// expected-note @+1 {{prior use here}}
brox.func @f(%i: index) {
  // expected-error @+1 {{use of value '%i' expects different type than prior uses: '!brox.string' vs 'index'}}
  %0 = pop.string.size %i
  brox.return
}

// -----

// Array values.
brox.func @f(%x: index) {
  // expected-error @+1 {{'pop.array.create' op expected 0 operands to create array but got 1}}
  %0 = pop.array.create [%x] : !pop.array<0, index>
  brox.return
}

// -----

brox.func @f(%x: index) {
  // expected-error @+1 {{'pop.array.create' op expected 3 operands to create array but got 2}}
  %0 = pop.array.create [%x, %x] : !pop.array<3, index>
  brox.return
}

// -----

brox.generator @f<N: index>(%x: index) {
  // expected-error @+1 {{'result' must be array with known size, but got '!pop.array<N, index>'}}
  %0 = pop.array.create [%x] : !pop.array<#brox.param.decl.ref<"N"> : index, index>
  brox.return
}

// -----

brox.generator @f<N: index>(%x: index) {
  // expected-error @+1 {{'pop.array.create' op result #0 must be array with known size, but got '!pop.array<N, index>'}}
  %0 = "pop.array.create"(%x) : (index) -> !pop.array<#brox.param.decl.ref<"N"> : index, index>
  brox.return
}

// -----

brox.func @f(%x: index, %y: i32) {
  // expected-error @+1 {{'pop.array.create' op failed to verify that value type matches array element type}}
  %0 = "pop.array.create"(%x, %y) : (index, i32) -> !pop.array<2, index>
  brox.return
}

// -----

brox.func @f(%x: index) {
  // expected-error @+1 {{'result' must be array with known size, but got 'index'}}
  %0 = pop.array.create [%x] : index
  brox.return
}

// -----

brox.func @f(%x: index) {
  %0 = pop.array.repeat [] : !pop.array<0, index>
  %1 = pop.array.repeat [%x] : !pop.array<0, index>
  // The array type itself refuses a negative constant size.
  // expected-error @+1 {{expected non-negative array size}}
  %2 = pop.array.repeat [%x] : !pop.array<-1, index>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.array.repeat' op requires at least one operand to create an array whose size is non-zero}}
  %0 = pop.array.repeat [] : !pop.array<3, index>
  brox.return
}

// -----

brox.func @f(%x: index) {
  // expected-error @+1 {{'result' must be parameterized array type, but got 'index'}}
  %0 = pop.array.repeat [%x] : index
  brox.return
}

// -----

brox.func @f(%x: index, %y: i32) {
  // expected-error @+1 {{'pop.array.repeat' op failed to verify that value type matches array element type}}
  %0 = "pop.array.repeat"(%x, %y) : (index, i32) -> !pop.array<2, index>
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>) {
  %0 = pop.array.get %a[3] : !pop.array<4, index>
  // expected-error @+1 {{'pop.array.get' op array index out of bounds: -1}}
  %1 = pop.array.get %a[-1] : !pop.array<4, index>
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>) {
  // expected-error @+1 {{'pop.array.get' op array index out of bounds: 4}}
  %0 = pop.array.get %a[4] : !pop.array<4, index>
  brox.return
}

// -----

brox.func @f(%a: index) {
  // expected-error @+1 {{'array' must be parameterized array type, but got 'index'}}
  %0 = pop.array.get %a[0] : index
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>) {
  // expected-error @+1 {{'pop.array.get' op requires attribute 'index'}}
  %0 = "pop.array.get"(%a) : (!pop.array<4, index>) -> index
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>) {
  // expected-error @+1 {{'pop.array.get' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "pop.array.get"(%a) <{index = 1 : i64}> : (!pop.array<4, index>) -> index
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>) {
  // expected-error @+1 {{'pop.array.get' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
  %0 = pop.array.get %a[1] {index = 1 : i64} : !pop.array<4, index>
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>) {
  // expected-error @+1 {{Invalid attribute `index` in property conversion: [1]}}
  %0 = "pop.array.get"(%a) <{index = [1]}> : (!pop.array<4, index>) -> index
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>) {
  // expected-error @+1 {{'pop.array.get' op failed to verify that value type matches array element type}}
  %0 = "pop.array.get"(%a) <{index = 1 : index}> : (!pop.array<4, index>) -> i32
  brox.return
}

// -----

brox.func @f(%a: i32) {
  // expected-error @+1 {{'pop.array.get' op operand #0 must be parameterized array type, but got 'i32'}}
  %0 = "pop.array.get"(%a) <{index = 1 : index}> : (i32) -> i32
  brox.return
}

// -----

// The type of the array is compared before the type of the value.
brox.func @f(%a: !pop.array<4, index>, %v: i32) {
  // expected-error @+1 {{'pop.array.replace' op failed to verify that all of {array, result} have same type}}
  %0 = "pop.array.replace"(%v, %a) <{index = 1 : index}> : (i32, !pop.array<4, index>) -> !pop.array<3, index>
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>, %v: i32) {
  // expected-error @+1 {{'pop.array.replace' op failed to verify that value type matches array element type}}
  %0 = "pop.array.replace"(%v, %a) <{index = 1 : index}> : (i32, !pop.array<4, index>) -> !pop.array<4, index>
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>, %v: index) {
  // expected-error @+1 {{'pop.array.replace' op array index out of bounds: 4}}
  %0 = pop.array.replace %v, %a[4] : !pop.array<4, index>
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>, %v: index) {
  // expected-error @+1 {{'pop.array.replace' op array index out of bounds: -1}}
  %0 = pop.array.replace %v, %a[-1] : !pop.array<4, index>
  brox.return
}

// -----

brox.func @f(%a: index, %v: index) {
  // expected-error @+1 {{'result' must be parameterized array type, but got 'index'}}
  %0 = pop.array.replace %v, %a[0] : index
  brox.return
}

// -----

brox.func @f(%a: !pop.array<4, index>, %v: index) {
  // expected-error @+1 {{'pop.array.replace' op requires attribute 'index'}}
  %0 = "pop.array.replace"(%v, %a) : (index, !pop.array<4, index>) -> !pop.array<4, index>
  brox.return
}

// -----

// Array element addresses.
brox.func @f(%p: !brox.pointer<!pop.array<4, index>>, %i: index) {
  // expected-error @+1 {{'pop.array.gep' op failed to verify that pointer to array element type}}
  %0 = "pop.array.gep"(%p, %i) : (!brox.pointer<!pop.array<4, index>>, index) -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!pop.array<4, index>, 3>, %i: index) {
  // expected-error @+1 {{'pop.array.gep' op failed to verify that pointer to array element type}}
  %0 = "pop.array.gep"(%p, %i) : (!brox.pointer<!pop.array<4, index>, 3>, index) -> !brox.pointer<index>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<i32>, %i: index) {
  // expected-error @+1 {{'array' must be pointer to parameterized array type, but got '!brox.pointer<i32>'}}
  %0 = pop.array.gep %p[%i] : <i32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<i32>, %i: index) {
  // expected-error @+1 {{'pop.array.gep' op operand #0 must be pointer to parameterized array type, but got '!brox.pointer<i32>'}}
  %0 = "pop.array.gep"(%p, %i) : (!brox.pointer<i32>, index) -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!pop.array<4, index>>, %i: i64) {
  // expected-error @+1 {{'pop.array.gep' op operand #1 must be index, but got 'i64'}}
  %0 = "pop.array.gep"(%p, %i) : (!brox.pointer<!pop.array<4, index>>, i64) -> !brox.pointer<index>
  brox.return
}

// -----

// Union values.
brox.func @f(%x: i64) {
  // expected-error @+1 {{'pop.union.wrap' op operand type 'i64' is not an element type of '!pop.union<i32, f32>'}}
  %0 = pop.union.wrap %x : i64 as <i32, f32>
  brox.return
}

// -----

brox.func @f(%x: i32) {
  // expected-error @+1 {{'pop.union.wrap' op operand type 'i32' is not an element type of '!pop.union<>'}}
  %0 = pop.union.wrap %x : i32 as <>
  brox.return
}

// -----

brox.func @f(%u: !pop.union<>) {
  // expected-error @+1 {{'pop.union.unwrap' op result type 'i32' is not an element type of '!pop.union<>'}}
  %0 = pop.union.unwrap %u : <> as i32
  brox.return
}

// -----

brox.func @f(%x: i32) {
  // expected-error @+1 {{'pop.union.unwrap' op operand #0 must be a parameterized union type, but got 'i32'}}
  %0 = "pop.union.unwrap"(%x) : (i32) -> i32
  brox.return
}

// -----

brox.func @f(%x: i32) {
  // expected-error @+1 {{invalid kind of type specified: expected pop.union, but found '!brox.pointer<i32>'}}
  %0 = pop.union.wrap %x : i32 as !brox.pointer<i32>
  brox.return
}

// -----

// A parameter member matches only the identical parameter type.
brox.generator @f<T: !brox.type>(%x: i32, %t: !brox.param<#brox.param.decl.ref<"T"> : !brox.type>) {
  %0 = pop.union.wrap %t : !brox.param<#brox.param.decl.ref<"T"> : !brox.type> as <!brox.param<#brox.param.decl.ref<"T"> : !brox.type>>
  // expected-error @+1 {{'pop.union.wrap' op operand type 'i32' is not an element type of '!pop.union<T>'}}
  %1 = pop.union.wrap %x : i32 as <!brox.param<#brox.param.decl.ref<"T"> : !brox.type>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<i32>) {
  // expected-error @+1 {{'pop.union.bitcast' op operand #0 must be pointer to a parameterized union type, but got '!brox.pointer<i32>'}}
  %0 = pop.union.bitcast %p : <i32> as <i32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!pop.union<i32, f32>>) {
  // expected-error @+1 {{'pop.union.bitcast' op result #0 must be parameterized pointer type, but got 'i32'}}
  %0 = "pop.union.bitcast"(%p) : (!brox.pointer<!pop.union<i32, f32>>) -> i32
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!pop.union<i32, f32>>) {
  // expected-error @+1 {{'pop.union.bitcast' op result pointer element type 'i64' is not an element type of '!pop.union<i32, f32>'}}
  %0 = pop.union.bitcast %p : <!pop.union<i32, f32>> as <i64>
  brox.return
}

// -----

// The bit cast is lowered to its operand, so it keeps the address space;
// the non-null flag may change.
brox.func @f(%p: !brox.pointer<!pop.union<i32, f32>>) {
  %0 = pop.union.bitcast %p : <!pop.union<i32, f32>> as <i32, nonnull>
  // expected-error @+1 {{'pop.union.bitcast' op result pointer should have the same address space as the input pointer}}
  %1 = pop.union.bitcast %p : <!pop.union<i32, f32>> as <i32, 1>
  brox.return
}

// -----

// Variant access.
brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.bitcast' op variant element at index 1 expected type 'f32' but result has type 'i32'}}
  %0 = pop.variant.bitcast %v, <1> : <!brox.variant<i32, f32, i8>> as <i32>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.bitcast' op variant index 3 is out of bounds in range [0, 3)}}
  %0 = pop.variant.bitcast %v, <3> : <!brox.variant<i32, f32, i8>> as <i32>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.bitcast' op variant index -1 is out of bounds in range [0, 3)}}
  %0 = pop.variant.bitcast %v, <-1> : <!brox.variant<i32, f32, i8>> as <i32>
  brox.return
}

// -----

// No wrap at 32 bits: 2^32 + 1 is not alternative 1.
brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.bitcast' op variant index 4294967297 is out of bounds in range [0, 3)}}
  %0 = pop.variant.bitcast %v, <4294967297> : <!brox.variant<i32, f32, i8>> as <f32>
  brox.return
}

// -----

// The address space is checked before the index.
brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  %0 = pop.variant.bitcast %v, <1> : <!brox.variant<i32, f32, i8>> as <f32, nonnull>
  // expected-error @+1 {{'pop.variant.bitcast' op result pointer should have the same address space as the input pointer}}
  %1 = pop.variant.bitcast %v, <7> : <!brox.variant<i32, f32, i8>> as <f32, 1>
  brox.return
}

// -----

brox.generator @f<I: index, L: !brox.param_list<!brox.type>>(%v: !brox.pointer<!brox.variant<i32, f32, i8>>, %w: !brox.pointer<!brox.variant<[#brox.param.decl.ref<"L"> : !brox.param_list<!brox.type>]>>) {
  %0 = pop.variant.bitcast %v, <#brox.param.decl.ref<"I"> : index> : <!brox.variant<i32, f32, i8>> as <i64>
  %1 = pop.variant.bitcast %w, <9> : <!brox.variant<[#brox.param.decl.ref<"L"> : !brox.param_list<!brox.type>]>> as <i64>
  // expected-error @+1 {{'pop.variant.bitcast' op variant index 9 is out of bounds in range [0, 3)}}
  %2 = pop.variant.bitcast %v, <9> : <!brox.variant<i32, f32, i8>> as <i64>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.bitcast' op requires attribute 'index'}}
  %0 = "pop.variant.bitcast"(%v) : (!brox.pointer<!brox.variant<i32, f32, i8>>) -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.bitcast' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "pop.variant.bitcast"(%v) <{index = 0 : i64}> : (!brox.pointer<!brox.variant<i32, f32, i8>>) -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.bitcast' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
  %0 = pop.variant.bitcast %v, <0> {index = 0 : i64} : <!brox.variant<i32, f32, i8>> as <i32>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{Invalid attribute `index` in property conversion: unit}}
  %0 = "pop.variant.bitcast"(%v) <{index}> : (!brox.pointer<!brox.variant<i32, f32, i8>>) -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<i32>) {
  // expected-error @+1 {{'pop.variant.bitcast' op operand #0 must be pointer to A parametric variant type., but got '!brox.pointer<i32>'}}
  %0 = pop.variant.bitcast %p, <0> : <i32> as <i32>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{invalid kind of type specified: expected brox.pointer, but found '!pop.union<i32>'}}
  %0 = pop.variant.bitcast %v, <0> : <!brox.variant<i32, f32, i8>> as !pop.union<i32>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  %0 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.scalar<ui8>>
  // expected-error @+1 {{'pop.variant.discr_gep' op variant expected discriminant bitwidth to be 8 but result returns uint with width 16}}
  %1 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.scalar<ui16>>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.discr_gep' op result #0 must be pointer to uint scalar, but got '!brox.pointer<scalar<si8>>'}}
  %0 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.scalar<si8>>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.discr_gep' op result #0 must be pointer to uint scalar, but got '!brox.pointer<scalar<f32>>'}}
  %0 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.scalar<f32>>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.discr_gep' op result #0 must be pointer to uint scalar, but got '!brox.pointer<simd<4, ui8>>'}}
  %0 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.simd<4, ui8>>
  brox.return
}

// -----

brox.generator @f<N: index>(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.discr_gep' op result #0 must be pointer to uint scalar, but got '!brox.pointer<simd<N, ui8>>'}}
  %0 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.simd<#brox.param.decl.ref<"N"> : index, ui8>>
  brox.return
}

// -----

brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.discr_gep' op result pointer should have the same address space as the input pointer}}
  %0 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.scalar<ui8>, 1>
  brox.return
}

// -----

// Past 256 alternatives the discriminator has 16 bits.
brox.func @f(%v: !brox.pointer<!brox.variant<i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32>>) {
  %0 = pop.variant.discr_gep %v : <!brox.variant<i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32>> as <!brox.scalar<ui16>>
  // expected-error @+1 {{'pop.variant.discr_gep' op variant expected discriminant bitwidth to be 16 but result returns uint with width 8}}
  %1 = pop.variant.discr_gep %v : <!brox.variant<i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32, i32>> as <!brox.scalar<ui8>>
  brox.return
}

// -----

// A uindex discriminator counts the index width: 64 bits without a target.
brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
  // expected-error @+1 {{'pop.variant.discr_gep' op variant expected discriminant bitwidth to be 8 but result returns uint with width 64}}
  %0 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.scalar<uindex>>
  brox.return
}

// -----

module attributes {Q.target_info = #Q.target<triple = "i686-unknown-linux-gnu", arch = "", data_layout = "e-m:e-p:32:32-i64:64">} {
  brox.func @f(%v: !brox.pointer<!brox.variant<i32, f32, i8>>) {
    // expected-error @+1 {{'pop.variant.discr_gep' op variant expected discriminant bitwidth to be 8 but result returns uint with width 32}}
    %0 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.scalar<uindex>>
    brox.return
  }
}
