// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// A constant casts into its SIMD value.
// CHECK: "test.op"() {a = #brox<simd 5> : !brox.scalar<si32>} : () -> ()
"test.op"() {a = #brox.cast_from_builtin<5 : si32> : !brox.scalar<si32>} : () -> ()

// A cast of a value that is not known stays.
// CHECK: "test.op"() {a = #brox.cast_from_builtin<#brox.param.decl.ref<"x"> : si32> : !brox.scalar<si32>} : () -> ()
"test.op"() {a = #brox.cast_from_builtin<#brox.param.decl.ref<"x"> : si32> : !brox.scalar<si32>} : () -> ()

// SIMD constants cast into builtin constants, scalar or vector.
// CHECK: "test.op"() {a = 5 : i32} : () -> ()
"test.op"() {a = #brox.cast_to_builtin<#brox<simd 5> : !brox.scalar<si32>> : i32} : () -> ()
// CHECK: "test.op"() {a = #Q.dense_array<1, 2, 3, 4> : vector<4xi32>} : () -> ()
"test.op"() {a = #brox.cast_to_builtin<#brox.simd<1, 2, 3, 4> : !brox.simd<4, si32>> : vector<4xi32>} : () -> ()

// Opposite casts cancel, back to exactly the value's own type only.
// CHECK: "test.op"() {a = #brox.param.decl.ref<"x"> : si32} : () -> ()
"test.op"() {a = #brox.cast_to_builtin<#brox.cast_from_builtin<#brox.param.decl.ref<"x"> : si32> : !brox.scalar<si32>> : si32} : () -> ()
// CHECK: "test.op"() {a = #brox.cast_to_builtin<#brox.cast_from_builtin<#brox.param.decl.ref<"x"> : si32> : !brox.scalar<si32>> : i32} : () -> ()
"test.op"() {a = #brox.cast_to_builtin<#brox.cast_from_builtin<#brox.param.decl.ref<"x"> : si32> : !brox.scalar<si32>> : i32} : () -> ()

// Every non-zero lane of an i1 vector is true, and back.
// CHECK: "test.op"() {a = #brox.simd<true, false, true> : !brox.simd<3, bool>} : () -> ()
"test.op"() {a = #brox.cast_from_builtin<#Q.dense_array<1, 0, 1> : vector<3xi1>> : !brox.simd<3, bool>} : () -> ()
// CHECK: "test.op"() {a = #Q.dense_array<true, true, true> : vector<3xi1>} : () -> ()
"test.op"() {a = #brox.cast_to_builtin<#brox<simd true> : !brox.simd<3, bool>> : vector<3xi1>} : () -> ()

// A rank-1 vector casts into the SIMD type of its length.
// CHECK: "test.op"() {a = #brox.cast_from_builtin<#brox.param.decl.ref<"v"> : vector<4xf32>> : !brox.simd<4, f32>} : () -> ()
"test.op"() {a = #brox.cast_from_builtin<#brox.param.decl.ref<"v"> : vector<4xf32>> : !brox.simd<4, f32>} : () -> ()

// A cast moves into the branches of a conditional.
// CHECK: "test.op"() {a = #brox.param.expr<cond, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, #brox.cast_from_builtin<#brox.param.decl.ref<"x"> : si32> : !brox.scalar<si32>, #brox.cast_from_builtin<#brox.param.decl.ref<"y"> : si32> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
"test.op"() {a = #brox.cast_from_builtin<#brox.param.expr<cond, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : si32, #brox.param.decl.ref<"y"> : si32> : si32> : !brox.scalar<si32>} : () -> ()

// Floats keep their value.
// CHECK: "test.op"() {a = #brox<simd "1.5"> : !brox.scalar<f32>} : () -> ()
"test.op"() {a = #brox.cast_from_builtin<1.5 : f32> : !brox.scalar<f32>} : () -> ()

// A written form is kept: the cast of it stands for the folded value.
// CHECK: "test.op"() {a = #brox<sugar preserved, !brox.scalar<si32>, from_builtin(:si32 five), 5> : !brox.scalar<si32>} : () -> ()
"test.op"() {a = #brox.cast_from_builtin<#brox<sugar alias, si32, five, 5> : si32> : !brox.scalar<si32>} : () -> ()

// A branch without a SIMD form (a signless integer) keeps the cast outside.
// CHECK: "test.op"() {a = #brox.cast_from_builtin<#brox.param.expr<cond, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : i32, #brox.param.decl.ref<"y"> : i32> : i32> : !brox.scalar<si32>} : () -> ()
"test.op"() {a = #brox.cast_from_builtin<#brox.param.expr<cond, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : i32, #brox.param.decl.ref<"y"> : i32> : i32> : !brox.scalar<si32>} : () -> ()
