// A vector select whose condition is no constant has no value: the
// parametric interpreter says so in its own words, the bytecode interpreter
// as for any operation its fold leaves.
// RUN: not zarn-opt %s -brox-test-evaluate 2>&1 | FileCheck %s --check-prefixes=CHECK,PARAMETRIC
// RUN: not zarn-opt %s -brox-test-evaluate=concrete=true 2>&1 | FileCheck %s --check-prefixes=CHECK,CONCRETE

// CHECK: error: failed to interpret function @vselect
// CHECK: note: failed to interpret operation pop.simd.select(#brox.param.decl.ref<"C"> : !brox.simd<4, bool>, #brox<simd 1> : !brox.simd<4, si32>, #brox<simd 2> : !brox.simd<4, si32>)
// PARAMETRIC: note: cannot interpret SIMDSelect
// CONCRETE: note: failed to fold operation pop.simd.select
brox.func @vselect(%c: !brox.simd<4, bool>, %a: !brox.simd<4, si32>, %b: !brox.simd<4, si32>) -> !brox.simd<4, si32> attributes {test.evaluate, test.args = [#brox.param.decl.ref<"C"> : !brox.simd<4, bool>, #brox<simd 1> : !brox.simd<4, si32>, #brox<simd 2> : !brox.simd<4, si32>]} {
  %0 = pop.simd.select %c, %a, %b : <4, si32>
  brox.return %0 : !brox.simd<4, si32>
}

// A round of what is no SIMD constant fails with the hook's message.
// CHECK: error: failed to interpret function @round
// CHECK: note: failed to interpret POP::RoundOp
brox.func @round(%x: !brox.scalar<f32>) -> !brox.scalar<f32> attributes {test.evaluate, test.args = [#brox.param.decl.ref<"X"> : !brox.scalar<f32>]} {
  %0 = pop.round %x : !brox.simd<1, f32>
  brox.return %0 : !brox.scalar<f32>
}
