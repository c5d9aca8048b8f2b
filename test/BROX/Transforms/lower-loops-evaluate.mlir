// Lowered counted loops compute what the counted loops computed, in both
// interpreters: each function is run before and after the lowering.
// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(lower-loops),brox-test-evaluate)' -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(lower-loops),brox-test-evaluate{concrete=true})' -verify-diagnostics

// (The interpreter runs a counted loop only when its upper bound is a
// constant; lower-loops-evaluate-bounds.mlir has computed bounds.)

// The sum of 0 to 9, counted up with an index bound: 45.
// expected-remark @+1 {{results: 45 : index}}
brox.func @sum() -> index attributes {test.evaluate} {
  %n = index.constant 10
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
    %next = index.add %i, %c1
    %s = index.add %acc, %i
    hlcf.for.yield [induction_var (%next : index)] [retvals (%s : index)] [iterargs ()]
  }
  brox.return %r : index
}

// With "sle" from 0 to 3 the body runs for 0, 1, 2 and 3 (six, four runs)
// and the loop is left with the induction variable at 4.
// expected-remark @+1 {{results: #brox<simd 6> : !brox.scalar<si64>, #brox<simd 4> : !brox.scalar<si64>, #brox<simd 4> : !brox.scalar<si64>}}
brox.func @inclusive() -> (!brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>) attributes {test.evaluate} {
  %c0 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 0>>
  %c1 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 1>>
  %c3 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 3>>
  %r:3 = hlcf.for [%c0 to %c3 step %c1 : !brox.scalar<si64> sle add] (%i = %c0 : !brox.scalar<si64>, %acc = %c0 : !brox.scalar<si64>, %runs = %c0 : !brox.scalar<si64>, %last = %c0 : !brox.scalar<si64>) -> (!brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>) {
    %next = pop.add %i, %c1 : !brox.scalar<si64>
    %acc2 = pop.add %acc, %i : !brox.scalar<si64>
    %runs2 = pop.add %runs, %c1 : !brox.scalar<si64>
    hlcf.for.yield [induction_var (%next : !brox.scalar<si64>)] [retvals (%acc2, %runs2, %next : !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>)] [iterargs ()]
  }
  brox.return %r#0, %r#1, %r#2 : !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>
}

// Counting down with "sgt" and a "sub" update around a loop counting up:
// for i from 4 down to 1 the inner loop adds j + i for j in 0, 1, 2, that
// is 3 + 3 * i, so 15 + 12 + 9 + 6 = 42.
// expected-remark @+1 {{results: 42 : index}}
brox.func @nested() -> index attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  %c4 = index.constant 4
  %r = hlcf.for [%c4 to %c0 step %c1 sgt sub] (%i = %c4 : index, %s = %c0 : index) -> index {
    %inner = hlcf.for [%c0 to %c3 step %c1 slt add] (%j = %c0 : index, %t = %s : index) -> index {
      %j1 = index.add %j, %c1
      %ji = index.add %j, %i
      %t1 = index.add %t, %ji
      hlcf.for.yield [induction_var (%j1 : index)] [retvals (%t1 : index)] [iterargs ()]
    }
    %i1 = index.sub %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals (%inner : index)] [iterargs ()]
  }
  brox.return %r : index
}
