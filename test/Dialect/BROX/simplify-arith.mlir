// Sums, products, bitwise operators, max and min are kept in one simplified
// form; printing that form and reading it back gives it again.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.op"() {a = #brox<simd 5> : !brox.scalar<si32>}
"test.op"() {a = #brox.param.expr<add, #brox<simd 2> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()

// Like terms are collected into a wrapping product.
// CHECK: a = #brox.param.expr<mul, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 2> : !brox.scalar<si32>> : !brox.scalar<si32>
"test.op"() {a = #brox.param.expr<add, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// CHECK: a = #brox.param.expr<mul, #brox.param.decl.ref<"x"> : !brox.scalar<si8>, #brox<simd 6> : !brox.scalar<si8>> : !brox.scalar<si8>
"test.op"() {a = #brox.param.expr<add, #brox.param.expr<mul_no_wrap, #brox.param.decl.ref<"x"> : !brox.scalar<si8>, #brox<simd 5> : !brox.scalar<si8>> : !brox.scalar<si8>, #brox.param.decl.ref<"x"> : !brox.scalar<si8>> : !brox.scalar<si8>} : () -> ()
// CHECK: a = #brox<simd 0> : !brox.scalar<si32>
"test.op"() {a = #brox.param.expr<add, #brox.param.expr<mul, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>> : !brox.scalar<si32>, #brox.param.expr<mul, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd -3> : !brox.scalar<si32>> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()

// Products distribute over sums with wrapping products.
// CHECK: a = #brox.param.expr<add, #brox.param.expr<mul, #brox.param.decl.ref<"a"> : !brox.scalar<si8>, #brox.param.decl.ref<"c"> : !brox.scalar<si8>> : !brox.scalar<si8>, #brox.param.expr<mul, #brox.param.decl.ref<"b"> : !brox.scalar<si8>, #brox.param.decl.ref<"c"> : !brox.scalar<si8>> : !brox.scalar<si8>> : !brox.scalar<si8>
"test.op"() {a = #brox.param.expr<mul_no_wrap, #brox.param.expr<add, #brox.param.decl.ref<"a"> : !brox.scalar<si8>, #brox.param.decl.ref<"b"> : !brox.scalar<si8>> : !brox.scalar<si8>, #brox.param.decl.ref<"c"> : !brox.scalar<si8>> : !brox.scalar<si8>} : () -> ()

// Floats: +0.0 is no additive identity, -0.0 is; the written order stays.
// CHECK: a = #brox.param.expr<add, #brox.param.decl.ref<"x"> : !brox.scalar<f32>, #brox<simd "0"> : !brox.scalar<f32>> : !brox.scalar<f32>
"test.op"() {a = #brox.param.expr<add, #brox.param.decl.ref<"x"> : !brox.scalar<f32>, #brox<simd "0.0"> : !brox.scalar<f32>> : !brox.scalar<f32>} : () -> ()
// CHECK: a = #brox.param.decl.ref<"x"> : !brox.scalar<f32>
"test.op"() {a = #brox.param.expr<add, #brox.param.decl.ref<"x"> : !brox.scalar<f32>, #brox<simd "-0.0"> : !brox.scalar<f32>> : !brox.scalar<f32>} : () -> ()
// CHECK: a = #brox.param.expr<mul, #brox.param.decl.ref<"y"> : !brox.scalar<f32>, #brox.param.decl.ref<"x"> : !brox.scalar<f32>, #brox<simd "0"> : !brox.scalar<f32>> : !brox.scalar<f32>
"test.op"() {a = #brox.param.expr<mul, #brox.param.decl.ref<"y"> : !brox.scalar<f32>, #brox.param.decl.ref<"x"> : !brox.scalar<f32>, #brox<simd "0.0"> : !brox.scalar<f32>> : !brox.scalar<f32>} : () -> ()

// Bitwise operators.
// CHECK: a = #brox.param.expr<and, #brox.param.decl.ref<"x"> : !brox.scalar<ui8>, #brox.param.decl.ref<"y"> : !brox.scalar<ui8>> : !brox.scalar<ui8>
"test.op"() {a = #brox.param.expr<and, #brox.param.decl.ref<"y"> : !brox.scalar<ui8>, #brox.param.decl.ref<"x"> : !brox.scalar<ui8>, #brox.param.decl.ref<"y"> : !brox.scalar<ui8>, #brox<simd 255> : !brox.scalar<ui8>> : !brox.scalar<ui8>} : () -> ()
// CHECK: a = #brox<simd 255> : !brox.scalar<ui8>
"test.op"() {a = #brox.param.expr<or, #brox.param.decl.ref<"x"> : !brox.scalar<ui8>, #brox<simd 15> : !brox.scalar<ui8>, #brox<simd 240> : !brox.scalar<ui8>> : !brox.scalar<ui8>} : () -> ()

// Max and min.
// CHECK: a = #brox.param.expr<max, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 5> : !brox.scalar<si32>> : !brox.scalar<si32>
"test.op"() {a = #brox.param.expr<max, #brox<simd 3> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 5> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// CHECK: a = #brox<simd 0> : !brox.scalar<ui8>
"test.op"() {a = #brox.param.expr<min, #brox.param.decl.ref<"x"> : !brox.scalar<ui8>, #brox<simd 0> : !brox.scalar<ui8>> : !brox.scalar<ui8>} : () -> ()
// A common factor leaves the maximum only when it is not negative.
// CHECK: a = #brox.param.expr<mul_no_wrap, #brox.param.expr<max, #brox.param.decl.ref<"a"> : !brox.scalar<si8>, #brox.param.decl.ref<"b"> : !brox.scalar<si8>> : !brox.scalar<si8>, #brox<simd 2> : !brox.scalar<si8>> : !brox.scalar<si8>
"test.op"() {a = #brox.param.expr<max, #brox.param.expr<mul_no_wrap, #brox.param.decl.ref<"a"> : !brox.scalar<si8>, #brox<simd 2> : !brox.scalar<si8>> : !brox.scalar<si8>, #brox.param.expr<mul_no_wrap, #brox.param.decl.ref<"b"> : !brox.scalar<si8>, #brox<simd 2> : !brox.scalar<si8>> : !brox.scalar<si8>> : !brox.scalar<si8>} : () -> ()
// CHECK: a = #brox.param.expr<max, #brox.param.expr<mul_no_wrap, #brox.param.decl.ref<"a"> : !brox.scalar<si8>, #brox<simd -2> : !brox.scalar<si8>> : !brox.scalar<si8>, #brox.param.expr<mul_no_wrap, #brox.param.decl.ref<"b"> : !brox.scalar<si8>, #brox<simd -2> : !brox.scalar<si8>> : !brox.scalar<si8>> : !brox.scalar<si8>
"test.op"() {a = #brox.param.expr<max, #brox.param.expr<mul_no_wrap, #brox.param.decl.ref<"a"> : !brox.scalar<si8>, #brox<simd -2> : !brox.scalar<si8>> : !brox.scalar<si8>, #brox.param.expr<mul_no_wrap, #brox.param.decl.ref<"b"> : !brox.scalar<si8>, #brox<simd -2> : !brox.scalar<si8>> : !brox.scalar<si8>> : !brox.scalar<si8>} : () -> ()
