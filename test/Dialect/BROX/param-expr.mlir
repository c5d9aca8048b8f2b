// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Every expression is read through the simplifying construction, so what
// prints is the canonical form, and reading it back gives the same text.

// Constants fold.
// CHECK: "test.op"() {a = #brox<simd 5> : !brox.scalar<si32>} : () -> ()
"test.op"() {a = #brox.param.expr<add, #brox<simd 2> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()

// Builtin values are added in SIMD form and the result cast back.
// CHECK: "test.op"() {a = 7 : index} : () -> ()
"test.op"() {a = #brox.param.expr<add, 3 : index, 4 : index> : index} : () -> ()
// CHECK: "test.op"() {a = #brox.cast_to_builtin<#brox.param.expr<add, #brox.cast_from_builtin<#brox.param.decl.ref<"x"> : index> : !brox.scalar<index>, #brox<simd 4> : !brox.scalar<index>> : !brox.scalar<index>> : index} : () -> ()
"test.op"() {a = #brox.param.expr<add, #brox.param.decl.ref<"x"> : index, 4 : index> : index} : () -> ()

// Operands of an associative operator are put in canonical order.
// CHECK: "test.op"() {a = #brox.param.expr<mul, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"y"> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
"test.op"() {a = #brox.param.expr<mul, #brox.param.decl.ref<"y"> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()

// The opcode may be quoted. Signless integers have no SIMD form, so the
// expression stays as written.
// CHECK: "test.op"() {a = #brox.param.expr<add, #brox.param.decl.ref<"x"> : i32, 4 : i32> : i32} : () -> ()
"test.op"() {a = #brox.param.expr<"add", #brox.param.decl.ref<"x"> : i32, 4 : i32> : i32} : () -> ()

// An unresolved count runs no simplifier: the operands keep their order.
// CHECK: "test.op"() {a = #brox.param.expr<add, #brox.param.decl.ref<"y"> : !brox.simd<N, si32>, #brox.param.decl.ref<"x"> : !brox.simd<N, si32>> : !brox.simd<N, si32>} : () -> ()
"test.op"() {a = #brox.param.expr<add, #brox.param.decl.ref<"y"> : !brox.simd<#brox.param.decl.ref<"N"> : index, si32>, #brox.param.decl.ref<"x"> : !brox.simd<#brox.param.decl.ref<"N"> : index, si32>> : !brox.simd<#brox.param.decl.ref<"N"> : index, si32>} : () -> ()

// Comparisons yield SIMD bools, one per lane of the result type, also over
// builtin i64 values.
// CHECK: "test.op"() {a = #brox.param.expr<eq, #brox.param.decl.ref<"x"> : i64, #brox.param.decl.ref<"y"> : i64> : !brox.scalar<bool>} : () -> ()
"test.op"() {a = #brox.param.expr<eq, #brox.param.decl.ref<"x"> : i64, #brox.param.decl.ref<"y"> : i64> : !brox.scalar<bool>} : () -> ()
// CHECK: "test.op"() {a = #brox.param.expr<le, #brox.cast_from_builtin<#brox.param.decl.ref<"x"> : index> : !brox.scalar<index>, #brox.cast_from_builtin<#brox.param.decl.ref<"y"> : index> : !brox.scalar<index>> : !brox.simd<4, bool>} : () -> ()
"test.op"() {a = #brox.param.expr<le, #brox.param.decl.ref<"x"> : index, #brox.param.decl.ref<"y"> : index> : !brox.simd<4, bool>} : () -> ()
// CHECK: "test.op"() {a = #brox.param.expr<xor, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, #brox<simd true> : !brox.scalar<bool>> : !brox.scalar<bool>} : () -> ()
"test.op"() {a = #brox.param.expr<xor, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, #brox<simd true> : !brox.scalar<bool>> : !brox.scalar<bool>} : () -> ()

// Queries without operands get their fixed result types.
// CHECK: "test.op"() {a = #brox.param.expr<current_target> : !brox.target, b = #brox.param.expr<cross_compilation> : i1, c = #brox.param.expr<accelerator_arch> : !brox.string} : () -> ()
"test.op"() {a = #brox.param.expr<current_target> : !brox.target, b = #brox.param.expr<cross_compilation> : i1, c = #brox.param.expr<accelerator_arch> : !brox.string} : () -> ()

// A conditional with a constant condition is its branch.
// CHECK: "test.op"() {a = #brox.param.decl.ref<"x"> : index} : () -> ()
"test.op"() {a = #brox.param.expr<cond, #brox<simd true> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : index, #brox.param.decl.ref<"y"> : index> : index} : () -> ()
// CHECK: "test.op"() {a = #brox.param.expr<cond, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : index, #brox.param.decl.ref<"y"> : index> : index} : () -> ()
"test.op"() {a = #brox.param.expr<cond, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : index, #brox.param.decl.ref<"y"> : index> : index} : () -> ()

// The other operators over references stay expressions.
// CHECK: "test.op"() {a = #brox.param.expr<rebind, #brox.param.decl.ref<"x"> : i64> : index} : () -> ()
"test.op"() {a = #brox.param.expr<rebind, #brox.param.decl.ref<"x"> : i64> : index} : () -> ()
// CHECK: "test.op"() {a = #brox.param.expr<get_env, #brox.param.decl.ref<"s"> : !brox.string> : index} : () -> ()
"test.op"() {a = #brox.param.expr<get_env, #brox.param.decl.ref<"s"> : !brox.string> : index} : () -> ()
// CHECK: "test.op"() {a = #brox.param.expr<str_concat, #brox.param.decl.ref<"s"> : !brox.string, #brox.param.decl.ref<"t"> : !brox.string> : !brox.string} : () -> ()
"test.op"() {a = #brox.param.expr<str_concat, #brox.param.decl.ref<"s"> : !brox.string, #brox.param.decl.ref<"t"> : !brox.string> : !brox.string} : () -> ()
// CHECK: "test.op"() {a = #brox.param.expr<target_has_feature, #brox.param.decl.ref<"t"> : !brox.target, #brox.param.decl.ref<"s"> : !brox.string> : i1} : () -> ()
"test.op"() {a = #brox.param.expr<target_has_feature, #brox.param.decl.ref<"t"> : !brox.target, #brox.param.decl.ref<"s"> : !brox.string> : i1} : () -> ()
// CHECK: "test.op"() {a = #brox.param.expr<get_sizeof, #brox.param.decl.ref<"T"> : !brox.type, #brox.param.decl.ref<"t"> : !brox.target> : index} : () -> ()
"test.op"() {a = #brox.param.expr<get_sizeof, #brox.param.decl.ref<"T"> : !brox.type, #brox.param.decl.ref<"t"> : !brox.target> : index} : () -> ()
// CHECK: "test.op"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> i64>, #brox.param.decl.ref<"x"> : index> : i64} : () -> ()
"test.op"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> i64>, #brox.param.decl.ref<"x"> : index> : i64} : () -> ()

// An expression of the none type prints without a trailing type.
// CHECK: "test.op"() {a = #brox.param.expr<attr_to_str, #brox.param.decl.ref<"x"> : index>} : () -> ()
"test.op"() {a = #brox.param.expr<attr_to_str, #brox.param.decl.ref<"x"> : index>} : () -> ()
