// A raised loop over a scalar induction argument computes what the open
// loop computed. The interpreter runs counted loops only with a constant
// upper bound, and the raised bounds are conversions, so the raised loop is
// run once lowered.
// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(raise-for-loops,loop-unrolling,lower-loops),brox-test-evaluate)' -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(raise-for-loops,loop-unrolling,lower-loops),brox-test-evaluate{concrete=true})' -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(raise-for-loops))' | FileCheck %s

// CHECK-NOT: hlcf.loop
// CHECK: hlcf.for [{{.*}} sge sub]

// Counting down by 2 from 9 while not 0 > i: 9 + 7 + 5 + 3 + 1.
// expected-remark @+1 {{results: #brox<simd 25> : !brox.scalar<si32>}}
brox.func @scalar_down() -> !brox.scalar<si32> attributes {test.evaluate} {
  %c0 = brox.param.constant: !brox.scalar<si32> = <#brox<simd 0>>
  %c2 = brox.param.constant: !brox.scalar<si32> = <#brox<simd 2>>
  %c9 = brox.param.constant: !brox.scalar<si32> = <#brox<simd 9>>
  %r = hlcf.loop (%s = %c0 : !brox.scalar<si32>, %i = %c9 : !brox.scalar<si32>) -> !brox.scalar<si32> {
    %t = pop.cmp gt(%c0, %i) : !brox.scalar<si32>
    hlcf.if %t {
      hlcf.break %s : !brox.scalar<si32>
    } else {
      hlcf.yield
    }
    %s1 = pop.add %s, %i : !brox.scalar<si32>
    %i1 = pop.sub %i, %c2 : !brox.scalar<si32>
    hlcf.continue %s1, %i1 : !brox.scalar<si32>, !brox.scalar<si32>
  } {unrollLevel = #hlcf<unroll_level full>}
  brox.return %r : !brox.scalar<si32>
}
