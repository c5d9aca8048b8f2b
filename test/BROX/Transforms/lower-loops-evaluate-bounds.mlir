// Lowered loops whose upper bounds are arguments or computed in the loop
// around them, which the interpreter runs only once they are lowered.
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(lower-loops),brox-test-evaluate)' -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(lower-loops),brox-test-evaluate{concrete=true})' -verify-diagnostics

// The sum of 0 to n - 1 for n = 10 and for n = 0.
// expected-remark @+1 {{results: 45 : index}}
brox.func @sum(%n: index) -> index attributes {test.evaluate, test.args = [10 : index]} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
    %next = index.add %i, %c1
    %s = index.add %acc, %i
    hlcf.for.yield [induction_var (%next : index)] [retvals (%s : index)] [iterargs ()]
  }
  brox.return %r : index
}
// expected-remark @+1 {{results: 0 : index}}
brox.func @empty(%n: index) -> index attributes {test.evaluate, test.args = [0 : index]} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index, %acc = %c1 : index) -> index {
    %next = index.add %i, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals (%c0 : index)] [iterargs ()]
  }
  %d = index.sub %r, %c1
  brox.return %d : index
}

// The inner bound is the outer induction variable: the sum over i in
// 0 to 3 of the sum of 0 to i is 0 + 1 + 3 + 6 = 10, in a scalar type.
// expected-remark @+1 {{results: #brox<simd 10> : !brox.scalar<si64>}}
brox.func @triangle(%n: !brox.scalar<si64>) -> !brox.scalar<si64> attributes {test.evaluate, test.args = [#brox<simd 3> : !brox.scalar<si64>]} {
  %c0 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 0>>
  %c1 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 1>>
  %r = hlcf.for [%c0 to %n step %c1 : !brox.scalar<si64> sle add] (%i = %c0 : !brox.scalar<si64>, %s = %c0 : !brox.scalar<si64>) -> !brox.scalar<si64> {
    %inner = hlcf.for [%c0 to %i step %c1 : !brox.scalar<si64> sle add] (%j = %c0 : !brox.scalar<si64>, %t = %s : !brox.scalar<si64>) -> !brox.scalar<si64> {
      %j1 = pop.add %j, %c1 : !brox.scalar<si64>
      %t1 = pop.add %t, %j : !brox.scalar<si64>
      hlcf.for.yield [induction_var (%j1 : !brox.scalar<si64>)] [retvals (%t1 : !brox.scalar<si64>)] [iterargs ()]
    }
    %i1 = pop.add %i, %c1 : !brox.scalar<si64>
    hlcf.for.yield [induction_var (%i1 : !brox.scalar<si64>)] [retvals (%inner : !brox.scalar<si64>)] [iterargs ()]
  }
  brox.return %r : !brox.scalar<si64>
}
