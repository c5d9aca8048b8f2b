// An identity test is decided as far as its operands allow when it is read:
// what is known becomes the constant true or false, and the rest keeps one
// operand per class of values not proven equal, in the order of parameter
// values. Every form reads back to the same attribute, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// A reference and a constant stay undecided, sorted whatever their order.
// CHECK: "test.op"() {
// CHECK-SAME: a = #brox.param.identical<#brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 5> : !brox.scalar<si32>> : !brox.scalar<bool>
// CHECK-SAME: b = #brox.param.identical<#brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 5> : !brox.scalar<si32>> : !brox.scalar<bool>
"test.op"() {a = #brox.param.identical<#brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 5> : !brox.scalar<si32>> : !brox.scalar<bool>, b = #brox.param.identical<#brox<simd 5> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>> : !brox.scalar<bool>} : () -> ()

// Equal values collapse, different constants decide the test, and sugar is
// looked through.
// CHECK: "test.op"() {
// CHECK-SAME: a = #brox<simd true> : !brox.scalar<bool>
// CHECK-SAME: b = #brox<simd false> : !brox.scalar<bool>
// CHECK-SAME: c = #brox<simd false> : !brox.scalar<bool>
// CHECK-SAME: d = #brox.param.identical<#brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 4> : !brox.scalar<si32>> : !brox.scalar<bool>
// CHECK-SAME: e = #brox<simd true> : !brox.scalar<bool>
"test.op"() {a = #brox.param.identical<#brox<simd 4> : !brox.scalar<si32>, #brox<simd 4> : !brox.scalar<si32>> : !brox.scalar<bool>, b = #brox.param.identical<#brox<simd 1> : !brox.scalar<si32>, #brox<simd 2> : !brox.scalar<si32>> : !brox.scalar<bool>, c = #brox.param.identical<#brox<simd 1> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 2> : !brox.scalar<si32>> : !brox.scalar<bool>, d = #brox.param.identical<#brox<simd 4> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 4> : !brox.scalar<si32>> : !brox.scalar<bool>, e = #brox.param.identical<#brox<sugar alias, index, width, 3> : index, 3 : index> : !brox.scalar<bool>} : () -> ()

// Two unknown placeholders are not the same value, even when written alike.
// CHECK: "test.op"() {a = #brox.param.identical<#brox.unknown : !brox.scalar<si32>, #brox.unknown : !brox.scalar<si32>> : !brox.scalar<bool>} : () -> ()
"test.op"() {a = #brox.param.identical<#brox.unknown : !brox.scalar<si32>, #brox.unknown : !brox.scalar<si32>> : !brox.scalar<bool>} : () -> ()

// Index constants equal at a 32-bit index width and different at 64 bits
// wait for the target.
// CHECK: "test.op"() {a = #brox.param.identical<#brox<simd 0> : !brox.scalar<index>, #brox<simd 4294967296> : !brox.scalar<index>> : !brox.scalar<bool>} : () -> ()
"test.op"() {a = #brox.param.identical<#brox<simd 4294967296> : !brox.scalar<index>, #brox<simd 0> : !brox.scalar<index>> : !brox.scalar<bool>} : () -> ()

// Struct types of different generators differ; instances of one generator
// may still be equal.
// CHECK: "test.op"() {
// CHECK-SAME: a = #brox<simd false> : !brox.scalar<bool>
// CHECK-SAME: b = #brox.param.identical<#{{[a-z_0-9]+}}, #{{[a-z_0-9]+}}> : !brox.scalar<bool>
"test.op"() {a = #brox.param.identical<#brox.type<!brox.typevalue<#brox.genref<@S> : !brox.type>, i32> : !brox.type, #brox.type<!brox.typevalue<#brox.genref<@T> : !brox.type>, i32> : !brox.type> : !brox.scalar<bool>, b = #brox.param.identical<#brox.type<!brox.typevalue<#brox.genref<@S<1>> : !brox.type>, i32> : !brox.type, #brox.type<!brox.typevalue<#brox.genref<@S<#brox.param.decl.ref<"N"> : index>> : !brox.type>, i32> : !brox.type> : !brox.scalar<bool>} : () -> ()

// An operation used as a function value.
// CHECK: "test.op"() {a = #brox.param.mlir_op<"pop.add", {fast}> : !brox.generator<(index, index) -> index>} : () -> ()
"test.op"() {a = #brox.param.mlir_op<"pop.add", {fast}> : !brox.generator<(index, index) -> index>} : () -> ()

// Where an identity with a constant holds, the guarded value uses the
// constant, and the rebuilt value is simplified again.
// CHECK: "test.op"() {a = #brox.param.expr<cond, #brox.param.identical<#brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>> : !brox.scalar<bool>, #brox<simd 4> : !brox.scalar<si32>, #brox.param.decl.ref<"y"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
"test.op"() {a = #brox.param.expr<cond, #brox.param.identical<#brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>> : !brox.scalar<bool>, #brox.param.expr<add, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 1> : !brox.scalar<si32>> : !brox.scalar<si32>, #brox.param.decl.ref<"y"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
