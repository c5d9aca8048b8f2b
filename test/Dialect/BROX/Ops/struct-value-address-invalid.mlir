// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// brox.struct.gep: the text

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{parametric index requires explicit result type}}
%g = brox.struct.gep %p[N] : <!brox.struct<(i32, i64)>>

// -----

%p = "test.value"() : () -> !brox.pointer<i32>
// expected-error @+1 {{parametric index requires explicit result type}}
%g = brox.struct.gep %p[0] : <i32>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<L>>
// expected-error @+1 {{parametric struct requires explicit result type}}
%g = brox.struct.gep %p[0] : <!brox.struct<L>>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{struct field index out of bounds}}
%g = brox.struct.gep %p[2] : <!brox.struct<(i32, i64)>>

// -----

// The whole 64 bits count: 2^32 does not name field 0.
%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{struct field index out of bounds}}
%g = brox.struct.gep %p[4294967296] : <!brox.struct<(i32, i64)>>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{'index' is given twice; write it only in the operation's own syntax, not in the attribute dictionary}}
%g = brox.struct.gep %p[0] {index = 1 : index} : <!brox.struct<(i32, i64)>>

// -----

// Only the pointer's own text is read there.
%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{expected '<'}}
%g = brox.struct.gep %p[0] : !brox.pointer<!brox.struct<(i32, i64)>>

// -----

// brox.struct.gep: the verifier

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{'brox.struct.gep' op requires attribute 'index'}}
%g = "brox.struct.gep"(%p) : (!brox.pointer<!brox.struct<(i32, i64)>>) -> !brox.pointer<i32>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{'brox.struct.gep' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
%g = "brox.struct.gep"(%p) <{index = 0 : i64}> : (!brox.pointer<!brox.struct<(i32, i64)>>) -> !brox.pointer<i32>

// -----

%p = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.gep' op operand #0 must be parameterized pointer type, but got '!brox.struct<(i32, i64)>'}}
%g = "brox.struct.gep"(%p) <{index = 0 : index}> : (!brox.struct<(i32, i64)>) -> !brox.pointer<i32>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{'brox.struct.gep' op result #0 must be parameterized pointer type, but got 'i32'}}
%g = "brox.struct.gep"(%p) <{index = 0 : index}> : (!brox.pointer<!brox.struct<(i32, i64)>>) -> i32

// -----

%p = "test.value"() : () -> !brox.pointer<i32>
// expected-error @+1 {{'brox.struct.gep' op expected pointer to struct or parametric type, got 'i32'}}
%g = "brox.struct.gep"(%p) <{index = #brox.param.decl.ref<"N"> : index}> : (!brox.pointer<i32>) -> !brox.pointer<i32>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{'brox.struct.gep' op struct field index 2 is out of bounds for struct with 2 elements}}
%g = "brox.struct.gep"(%p) <{index = 2 : index}> : (!brox.pointer<!brox.struct<(i32, i64)>>) -> !brox.pointer<i32>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{'brox.struct.gep' op struct field index 4294967296 is out of bounds for struct with 2 elements}}
%g = "brox.struct.gep"(%p) <{index = 4294967296 : index}> : (!brox.pointer<!brox.struct<(i32, i64)>>) -> !brox.pointer<i32>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{'brox.struct.gep' op result element type 'i64' does not match struct element type 'i32' at index 0}}
%g = brox.struct.gep %p[0] : <!brox.struct<(i32, i64)>> -> <i64>

// -----

%p = "test.value"() : () -> !brox.pointer<i32>
// expected-error @+1 {{'brox.struct.gep' op constant index requires pointer to concrete struct type, got 'i32'}}
%g = brox.struct.gep %p[0] : <i32> -> <i64>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>>
// expected-error @+1 {{'brox.struct.gep' op result type '!brox.pointer<i32, 1>' must have the address space and non-null flag of the container type '!brox.pointer<struct<(i32, i64)>>'; a field's address is in its struct's memory}}
%g = brox.struct.gep %p[0] : <!brox.struct<(i32, i64)>> -> <i32, 1>

// -----

%p = "test.value"() : () -> !brox.pointer<!brox.struct<(i32, i64)>, 2, nonnull>
// expected-error @+1 {{'brox.struct.gep' op result type '!brox.pointer<i32, 2>' must have the address space and non-null flag of the container type '!brox.pointer<struct<(i32, i64)>, 2, nonnull>'; a field's address is in its struct's memory}}
%g = brox.struct.gep %p[0] : <!brox.struct<(i32, i64)>, 2, nonnull> -> <i32, 2>

// -----

// Also where the result's pointee is open.
%p = "test.value"() : () -> !brox.pointer<!brox.struct<L>>
// expected-error @+1 {{'brox.struct.gep' op result type '!brox.pointer<i8, nonnull>' must have the address space and non-null flag}}
%g = brox.struct.gep %p[N] : <!brox.struct<L>> -> <i8, nonnull>

// -----

// brox.struct.load_indirect

%s = "test.value"() : () -> i32
// expected-error @+1 {{'brox.struct.load_indirect' op operand #0 must be parameterized struct type, but got 'i32'}}
%l = "brox.struct.load_indirect"(%s) : (i32) -> !brox.struct<(i32)>

// -----

%s = "test.value"() : () -> !brox.struct<(!brox.pointer<i32>)>
// expected-error @+1 {{'brox.struct.load_indirect' op result #0 must be parameterized struct type, but got 'i32'}}
%l = "brox.struct.load_indirect"(%s) : (!brox.struct<(!brox.pointer<i32>)>) -> i32

// -----

%s = "test.value"() : () -> !brox.struct<(!brox.pointer<i32>)>
// expected-error @+2 {{'brox.struct.load_indirect' op inferred type(s) '!brox.struct<(i32)>' are incompatible with return type(s) of operation '!brox.struct<(i64)>'}}
// expected-error @+1 {{'brox.struct.load_indirect' op failed to infer returned types}}
%l = "brox.struct.load_indirect"(%s) : (!brox.struct<(!brox.pointer<i32>)>) -> !brox.struct<(i64)>

// -----

// The memory-only flag is not carried over.
%s = "test.value"() : () -> !brox.struct<(!brox.pointer<i32>) memoryOnly>
// expected-error @+2 {{'brox.struct.load_indirect' op inferred type(s) '!brox.struct<(i32)>' are incompatible with return type(s) of operation '!brox.struct<(i32) memoryOnly>'}}
// expected-error @+1 {{'brox.struct.load_indirect' op failed to infer returned types}}
%l = "brox.struct.load_indirect"(%s) : (!brox.struct<(!brox.pointer<i32>) memoryOnly>) -> !brox.struct<(i32) memoryOnly>

// -----

%s = "test.value"() : () -> !brox.pointer<i32>
// expected-error @+1 {{invalid kind of type specified: expected brox.struct, but found '!brox.pointer<i32>'}}
%l = brox.struct.load_indirect %s : !brox.pointer<i32>

// -----

// A struct whose element list is a type value has no elements to load.
%s = "test.value"() : () -> !brox.struct<:!brox.type T>
// expected-error @+1 {{'variadic_ptrremove_map' operand should have !brox.param_list<type> type, not !brox.type}}
%l = brox.struct.load_indirect %s : <:!brox.type T>
