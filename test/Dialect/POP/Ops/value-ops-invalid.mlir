// RUN: zarn-opt %s -split-input-file -verify-diagnostics -allow-unregistered-dialect

// Operand and result constraints, in operand order, then the result.
brox.func @f(%a: !brox.simd<4, address>) {
  // expected-error @+1 {{'pop.abs' op operand #0 must be SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype, but got '!brox.simd<4, address>'}}
  %0 = pop.abs %a : !brox.simd<4, address>
  brox.return
}

// -----

brox.func @f(%a: i32) {
  // expected-error @+1 {{'pop.abs' op operand #0 must be SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype, but got 'i32'}}
  %0 = pop.abs %a : i32
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, bool>) {
  // expected-error @+1 {{'pop.neg' op operand #0 must be SIMD type whose element type is either unbound, index, uindex, integer or float dtype, but got '!brox.simd<4, bool>'}}
  %0 = pop.neg %a : !brox.simd<4, bool>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>, %b: !brox.simd<4, f64>) {
  // expected-error @+1 {{'pop.round' op requires the same type for all operands and results}}
  %0 = "pop.round"(%a) : (!brox.simd<4, f32>) -> !brox.simd<4, f64>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>, %b: i32) {
  // expected-error @+1 {{'pop.max' op operand #1 must be SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype, but got 'i32'}}
  %0 = "pop.max"(%a, %b) : (!brox.simd<4, f32>, i32) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.min' op result #0 must be SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype, but got 'i32'}}
  %0 = "pop.min"(%a, %a) : (!brox.simd<4, f32>, !brox.simd<4, f32>) -> i32
  brox.return
}

// -----

// Properties: the flags, the exact marker and the predicate.
brox.func @f(%a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.add' op attribute 'fastmathFlags' failed to satisfy constraint: fastmath flags}}
  %0 = pop.add %a, %a {fastmathFlags = 3 : i32} : !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>) {
  // expected-error @+1 {{Invalid attribute `fastmathFlags` in property conversion: 3 : i32}}
  %0 = "pop.fma"(%a, %a, %a) <{fastmathFlags = 3 : i32}> : (!brox.simd<4, f32>, !brox.simd<4, f32>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.div' op attribute 'isExact' failed to satisfy constraint: unit attribute}}
  %0 = pop.div %a, %a {isExact = true} : !brox.simd<4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{Invalid attribute `isExact` in property conversion: true}}
  %0 = "pop.div"(%a, %a) <{isExact = true}> : (!brox.simd<4, si32>, !brox.simd<4, si32>) -> !brox.simd<4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{this operation does not support properties}}
  %0 = "pop.rem"(%a, %a) <{isExact}> : (!brox.simd<4, si32>, !brox.simd<4, si32>) -> !brox.simd<4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{expected DictionaryAttr to set properties}}
  %0 = "pop.sub"(%a, %a) <[1]> : (!brox.simd<4, si32>, !brox.simd<4, si32>) -> !brox.simd<4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>, %b: !brox.simd<4, f64>) {
  // expected-error @+1 {{'pop.sub' op requires the same type for all operands and results}}
  %0 = "pop.sub"(%a, %b) : (!brox.simd<4, f32>, !brox.simd<4, f64>) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>, %b: !brox.simd<4, f64>) {
  // expected-note @-1 {{prior use here}}
  // expected-error @+1 {{use of value '%b' expects different type than prior uses: '!brox.simd<4, f32>' vs '!brox.simd<4, f64>'}}
  %0 = pop.sub %a, %b : !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.cmp' op requires attribute 'pred'}}
  %0 = "pop.cmp"(%a, %a) : (!brox.simd<4, si32>, !brox.simd<4, si32>) -> !brox.simd<4, bool>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{Invalid attribute `pred` in property conversion: "lt"}}
  %0 = "pop.cmp"(%a, %a) <{pred = "lt"}> : (!brox.simd<4, si32>, !brox.simd<4, si32>) -> !brox.simd<4, bool>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+2 {{expected ::Q::BROX::CmpPredicate to be one of: eq, ne, lt, gt, le, ge}}
  // expected-error @+1 {{failed to parse BROX_CmpPredicateAttr parameter 'value' which is to be a `::Q::BROX::CmpPredicate`}}
  %0 = pop.cmp below(%a, %a) : <4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{invalid kind of attribute specified}}
  %0 = pop.cmp #pop<fmf none>(%a, %a) : <4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.cmp' op attribute 'pred' failed to satisfy constraint: cmp comparison predicate}}
  %0 = pop.cmp lt(%a, %a) {pred = 1 : i32} : <4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.string) {
  // expected-error @+1 {{invalid kind of type specified: expected brox.simd, but found '!brox.string'}}
  %0 = pop.cmp lt(%a, %a) : !brox.string
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, address>) {
  // expected-error @+1 {{'pop.cmp' op operand #0 must be SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype, but got '!brox.simd<4, address>'}}
  %0 = pop.cmp lt(%a, %a) : <4, address>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.cmp' op result #0 must be !brox.simd<N, bool>, but got '!brox.simd<4, si32>'}}
  %0 = "pop.cmp"(%a, %a) <{pred = #brox<cmp_pred lt>}> : (!brox.simd<4, si32>, !brox.simd<4, si32>) -> !brox.simd<4, si32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+2 {{'pop.cmp' op inferred type(s) '!brox.simd<4, bool>' are incompatible with return type(s) of operation '!brox.simd<2, bool>'}}
  // expected-error @+1 {{'pop.cmp' op failed to infer returned types}}
  %0 = "pop.cmp"(%a, %a) <{pred = #brox<cmp_pred lt>}> : (!brox.simd<4, si32>, !brox.simd<4, si32>) -> !brox.simd<2, bool>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>, %b: !brox.simd<4, si64>) {
  // expected-error @+1 {{'pop.cmp' op requires all operands to have the same type}}
  %0 = "pop.cmp"(%a, %b) <{pred = #brox<cmp_pred lt>}> : (!brox.simd<4, si32>, !brox.simd<4, si64>) -> !brox.simd<4, bool>
  brox.return
}

// -----

// The operand constraint comes before the inference, which would fail.
brox.func @f(%a: i32) {
  // expected-error @+1 {{'pop.cmp' op operand #0 must be SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype, but got 'i32'}}
  %0 = "pop.cmp"(%a, %a) <{pred = #brox<cmp_pred lt>}> : (i32, i32) -> !brox.simd<4, bool>
  brox.return
}

// -----

// pop.select
brox.func @f(%c: !brox.simd<2, bool>, %a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.select' op operand #0 must be !brox.scalar<bool>, but got '!brox.simd<2, bool>'}}
  %0 = "pop.select"(%c, %a, %a) : (!brox.simd<2, bool>, !brox.simd<4, f32>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%c: i1, %a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.select' op operand #0 must be !brox.scalar<bool>, but got 'i1'}}
  %0 = "pop.select"(%c, %a, %a) : (i1, !brox.simd<4, f32>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%c: !brox.scalar<bool>, %a: !brox.simd<4, f32>, %b: !brox.simd<4, f64>) {
  // expected-error @+1 {{'pop.select' op failed to verify that all of {trueValue, falseValue, result} have same type}}
  %0 = "pop.select"(%c, %a, %b) : (!brox.scalar<bool>, !brox.simd<4, f32>, !brox.simd<4, f64>) -> !brox.simd<4, f64>
  brox.return
}

// -----

brox.func @f(%c: !brox.scalar<si8>, %a: !brox.simd<4, f32>) {
  // expected-note @-1 {{prior use here}}
  // expected-error @+1 {{use of value '%c' expects different type than prior uses: '!brox.scalar<bool>' vs '!brox.scalar<si8>'}}
  %0 = pop.select %c, %a, %a : !brox.simd<4, f32>
  brox.return
}

// -----

// Logic and shifts.
brox.func @f(%a: i8) {
  // expected-error @+1 {{'pop.and' op operand #0 must be 1-bit signless integer, but got 'i8'}}
  %0 = "pop.and"(%a, %a) : (i8, i8) -> i8
  brox.return
}

// -----

brox.func @f(%a: !brox.scalar<bool>) {
  // expected-error @+1 {{'pop.or' op operand #0 must be 1-bit signless integer, but got '!brox.scalar<bool>'}}
  %0 = "pop.or"(%a, %a) : (!brox.scalar<bool>, !brox.scalar<bool>) -> !brox.scalar<bool>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.shl' op operand #0 must be SIMD type whose element type is either unbound, index, uindex, or integral dtype, but got '!brox.simd<4, f32>'}}
  %0 = pop.shl %a, %a : !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>, %b: !brox.simd<4, si64>) {
  // expected-error @+1 {{'pop.shr' op requires the same type for all operands and results}}
  %0 = "pop.shr"(%a, %b) : (!brox.simd<4, si32>, !brox.simd<4, si64>) -> !brox.simd<4, si32>
  brox.return
}

// -----

// Element access.
brox.func @f(%v: !brox.simd<4, f32>, %i: i64) {
  // expected-error @+1 {{'pop.simd.extractelement' op operand #1 must be index, but got 'i64'}}
  %0 = "pop.simd.extractelement"(%v, %i) : (!brox.simd<4, f32>, i64) -> !brox.scalar<f32>
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>, %i: index) {
  // expected-error @+1 {{'pop.simd.extractelement' op result #0 must be SIMD with size 1, but got '!brox.simd<2, f32>'}}
  %0 = "pop.simd.extractelement"(%v, %i) : (!brox.simd<4, f32>, index) -> !brox.simd<2, f32>
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>, %i: index) {
  // expected-error @+1 {{'pop.simd.extractelement' op failed to verify that result type matches dtype of the vector operand}}
  %0 = "pop.simd.extractelement"(%v, %i) : (!brox.simd<4, f32>, index) -> !brox.scalar<f64>
  brox.return
}

// -----

brox.func @f(%v: f32, %i: index) {
  // expected-error @+1 {{'vector' must be parameterized SIMD vector type, but got 'f32'}}
  %0 = pop.simd.extractelement %v[%i] : f32
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>, %e: !brox.scalar<f64>, %i: index) {
  // expected-error @+1 {{'pop.simd.insertelement' op failed to verify that value type matches dtype of the vector operand}}
  %0 = "pop.simd.insertelement"(%v, %e, %i) : (!brox.simd<4, f32>, !brox.scalar<f64>, index) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>, %e: !brox.scalar<f32>, %i: i32) {
  // expected-error @+1 {{'pop.simd.insertelement' op operand #2 must be index, but got 'i32'}}
  %0 = "pop.simd.insertelement"(%v, %e, %i) : (!brox.simd<4, f32>, !brox.scalar<f32>, i32) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>, %w: !brox.simd<8, f32>, %e: !brox.scalar<f32>, %i: index) {
  // expected-error @+1 {{'pop.simd.insertelement' op failed to verify that all of {result, vector} have same type}}
  %0 = "pop.simd.insertelement"(%v, %e, %i) : (!brox.simd<4, f32>, !brox.scalar<f32>, index) -> !brox.simd<8, f32>
  brox.return
}

// -----

brox.func @f(%e: !brox.scalar<f32>) {
  // expected-error @+1 {{'pop.simd.splat' op requires a non-negative size}}
  %0 = "pop.simd.splat"(%e) : (!brox.scalar<f32>) -> !brox.simd<0, f32>
  brox.return
}

// -----

brox.func @f(%e: !brox.scalar<f64>) {
  // expected-error @+1 {{'pop.simd.splat' op failed to verify that scalar type matches dtype of the result operand}}
  %0 = "pop.simd.splat"(%e) : (!brox.scalar<f64>) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%e: !brox.scalar<f32>) {
  // expected-error @+1 {{'result' must be parameterized SIMD vector type, but got 'f32'}}
  %0 = pop.simd.splat %e : f32
  brox.return
}

// -----

// Shuffles: the mask first, then the operands, then its own checks.
brox.func @f(%v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op requires attribute 'mask'}}
  %0 = "pop.simd.shuffle"(%v, %v) : (!brox.simd<4, f32>, !brox.simd<4, f32>) -> !brox.simd<2, f32>
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op attribute 'mask' failed to satisfy constraint: TypedAttr instance parameterized array type}}
  %0 = pop.simd.shuffle <4, f32> %v, %v -> <2, f32> 1
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op attribute 'mask' failed to satisfy constraint: TypedAttr instance parameterized array type}}
  %0 = pop.simd.shuffle <4, f32> %v, %v -> <2, f32> :array<2, index> [0, 1] {mask = 3 : index}
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>, %w: !brox.simd<4, f64>) {
  // expected-error @+1 {{'pop.simd.shuffle' op failed to verify that all of {lhs, rhs} have same type}}
  %0 = "pop.simd.shuffle"(%v, %w) <{mask = #pop.array<0, 1> : !pop.array<2, index>}> : (!brox.simd<4, f32>, !brox.simd<4, f64>) -> !brox.simd<2, f32>
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op expected mask to be a list of indices}}
  %0 = pop.simd.shuffle <4, f32> %v, %v -> <2, f32> :array<2, si32> [0, 1]
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op expected result to be a vector of 3 elements}}
  %0 = pop.simd.shuffle <4, f32> %v, %v -> <2, f32> :array<3, index> [0, 1, 2]
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op expected result dtype to match operand dtypes}}
  %0 = pop.simd.shuffle <4, f32> %v, %v -> <2, f64> :array<2, index> [0, 1]
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op mask element 8 is out of bounds}}
  %0 = pop.simd.shuffle <4, f32> %v, %v -> <3, f32> :array<3, index> [7, 8, 9]
  brox.return
}

// -----

// A negative lane names no element either.
brox.func @f(%v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op mask element -1 is out of bounds}}
  %0 = pop.simd.shuffle <4, f32> %v, %v -> <2, f32> :array<2, index> [0, -1]
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>) {
  // expected-error @+1 {{expected a BROX type}}
  %0 = pop.simd.shuffle <4, f32> %v, %v -> <2, f32> : [0, 1]
  brox.return
}

// -----

// Vector logic, reductions and the vector select.
brox.func @f(%v: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.simd.reduce_or' op result #0 must be SIMD with size 1, but got '!brox.simd<2, si32>'}}
  %0 = "pop.simd.reduce_or"(%v) : (!brox.simd<4, si32>) -> !brox.simd<2, si32>
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.simd.reduce_and' op failed to verify that result type matches dtype of the vector operand}}
  %0 = "pop.simd.reduce_and"(%v) : (!brox.simd<4, si32>) -> !brox.scalar<si64>
  brox.return
}

// -----

brox.func @f(%v: !brox.scalar<si32>) {
  // expected-error @+1 {{'vector' must be parameterized SIMD vector type, but got '!brox.dtype'}}
  %0 = pop.simd.reduce_and %v : !brox.dtype
  brox.return
}

// -----

brox.func @f(%c: !brox.simd<4, bool>, %v: !brox.simd<4, f32>) {
  // expected-error @+1 {{number of operands and types do not match: got 2 operands and 3 types}}
  %0 = pop.simd.select %c, %v : <4, f32>
  brox.return
}

// -----

brox.func @f(%c: !brox.simd<4, bool>, %v: !brox.simd<4, f32>) {
  // expected-error @+1 {{number of operands and types do not match: got 4 operands and 3 types}}
  %0 = pop.simd.select %c, %v, %v, %v : <4, f32>
  brox.return
}

// -----

brox.func @f(%c: !brox.simd<8, bool>, %v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.select' op failed to verify that bool of same branch type}}
  %0 = "pop.simd.select"(%c, %v, %v) : (!brox.simd<8, bool>, !brox.simd<4, f32>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%c: !brox.simd<4, si8>, %v: !brox.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.select' op operand #0 must be !brox.simd<N, bool>, but got '!brox.simd<4, si8>'}}
  %0 = "pop.simd.select"(%c, %v, %v) : (!brox.simd<4, si8>, !brox.simd<4, f32>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%c: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %w: !brox.simd<4, f64>) {
  // expected-error @+1 {{'pop.simd.select' op failed to verify that all of {trueValue, falseValue, result} have same type}}
  %0 = "pop.simd.select"(%c, %v, %w) : (!brox.simd<4, bool>, !brox.simd<4, f32>, !brox.simd<4, f64>) -> !brox.simd<4, f64>
  brox.return
}

// -----

brox.func @f(%a: !brox.simd<4, si32>) {
  // expected-error @+1 {{expected '<'}}
  %0 = pop.simd.and %a, %a : i32
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>, %e: !brox.simd<2, f32>, %i: index) {
  // expected-error @+1 {{'pop.simd.insertelement' op operand #1 must be SIMD with size 1, but got '!brox.simd<2, f32>'}}
  %0 = "pop.simd.insertelement"(%v, %e, %i) : (!brox.simd<4, f32>, !brox.simd<2, f32>, index) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%e: !brox.simd<2, f32>) {
  // expected-error @+1 {{'pop.simd.splat' op operand #0 must be SIMD with size 1, but got '!brox.simd<2, f32>'}}
  %0 = "pop.simd.splat"(%e) : (!brox.simd<2, f32>) -> !brox.simd<4, f32>
  brox.return
}

// -----

brox.func @f(%v: f32) {
  // expected-error @+1 {{'pop.simd.shuffle' op operand #0 must be parameterized SIMD vector type, but got 'f32'}}
  %0 = "pop.simd.shuffle"(%v, %v) <{mask = #pop.array<0, 1> : !pop.array<2, index>}> : (f32, f32) -> !brox.simd<2, f32>
  brox.return
}

// -----

brox.func @f(%v: !brox.simd<4, f32>) {
  %c = "test.source"() : () -> i32
  // expected-error @+1 {{'pop.simd.reduce_or' op operand #0 must be parameterized SIMD vector type, but got 'i32'}}
  %0 = "pop.simd.reduce_or"(%c) : (i32) -> !brox.scalar<si32>
  brox.return
}

// -----

brox.func @f(%c: !brox.scalar<bool>, %t: !llvm.token) {
  // expected-error @+1 {{'pop.select' op operand #1 must be any non-token type, but got '!llvm.token'}}
  %0 = "pop.select"(%c, %t, %t) : (!brox.scalar<bool>, !llvm.token, !llvm.token) -> !llvm.token
  brox.return
}
