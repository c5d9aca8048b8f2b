// Raised and unrolled loops compute what the open loops computed: each
// function runs as written, raised, raised and unrolled, and lowered again.
// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(raise-for-loops),brox-test-evaluate)' -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(raise-for-loops,loop-unrolling),brox-test-evaluate)' -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(raise-for-loops,loop-unrolling,lower-loops),brox-test-evaluate{concrete=true})' -verify-diagnostics
// Every loop here is raised, and every one with constant bounds unrolled.
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(raise-for-loops))' | FileCheck %s --check-prefix=RAISED
// RUN: zarn-opt %s --pass-pipeline='builtin.module(brox.func(raise-for-loops,loop-unrolling))' | FileCheck %s --check-prefix=UNROLLED

// RAISED-NOT: hlcf.loop
// UNROLLED-NOT: hlcf.loop
// UNROLLED-NOT: unroll_level

// Each loop keeps two values: the sum of the induction values and a value
// that depends on their order (s * 2 + i), returned with the induction
// value the loop ends with.

// Up from 0 while i < 10, by 4: two unrolled iterations and two copies of
// the rest.
// expected-remark @+1 {{results: 45 : index, 1013 : index, 10 : index}}
brox.func @up_exclusive() -> (index, index, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c10 = index.constant 10
  %r:3 = hlcf.loop (%i = %c0 : index, %s = %c0 : index, %o = %c0 : index) -> (index, index, index) {
    %t = index.cmp slt(%i, %c10)
    %b = pop.cast_from_builtin %t : i1 to !brox.scalar<bool>
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break %i, %s, %o : index, index, index
    }
    %s1 = index.add %s, %i
    %o2 = index.mul %o, %c2
    %o1 = index.add %o2, %i
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %s1, %o1 : index, index, index
  } {unrollLevel = #hlcf<unroll_level 4>}
  brox.return %r#1, %r#2, %r#0 : index, index, index
}

// Up from 0 while not i > 9 (inclusive), by 4: the unrolled loop must stop
// after two iterations, not three.
// expected-remark @+1 {{results: 45 : index, 1013 : index, 10 : index}}
brox.func @up_inclusive() -> (index, index, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c9 = index.constant 9
  %r:3 = hlcf.loop (%i = %c0 : index, %s = %c0 : index, %o = %c0 : index) -> (index, index, index) {
    %t = index.cmp sgt(%i, %c9)
    %b = pop.cast_from_builtin %t : i1 to !brox.scalar<bool>
    hlcf.if %b {
      hlcf.break %i, %s, %o : index, index, index
    } else {
      hlcf.yield
    }
    %s1 = index.add %s, %i
    %o2 = index.mul %o, %c2
    %o1 = index.add %o2, %i
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %s1, %o1 : index, index, index
  } {unrollLevel = #hlcf<unroll_level 4>}
  brox.return %r#1, %r#2, %r#0 : index, index, index
}

// Down from 10 while 0 < i, by 3: new bound 1, one copy left over. The
// sum of 10 to 1 is 55.
// expected-remark @+1 {{results: 55 : index, 9217 : index, 0 : index}}
brox.func @down_exclusive() -> (index, index, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c10 = index.constant 10
  %r:3 = hlcf.loop (%i = %c10 : index, %s = %c0 : index, %o = %c0 : index) -> (index, index, index) {
    %t = index.cmp slt(%c0, %i)
    %b = pop.cast_from_builtin %t : i1 to !brox.scalar<bool>
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break %i, %s, %o : index, index, index
    }
    %s1 = index.add %s, %i
    %o2 = index.mul %o, %c2
    %o1 = index.add %o2, %i
    %i1 = index.sub %i, %c1
    hlcf.continue %i1, %s1, %o1 : index, index, index
  } {unrollLevel = #hlcf<unroll_level 3>}
  brox.return %r#1, %r#2, %r#0 : index, index, index
}

// Down from 9 by 2 while not i < 0 (inclusive), by 2: 9, 7, 5, 3, 1.
// expected-remark @+1 {{results: 25 : index, 227 : index, -1 : index}}
brox.func @down_inclusive() -> (index, index, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c2 = index.constant 2
  %c9 = index.constant 9
  %r:3 = hlcf.loop (%i = %c9 : index, %s = %c0 : index, %o = %c0 : index) -> (index, index, index) {
    %t = index.cmp slt(%i, %c0)
    %b = pop.cast_from_builtin %t : i1 to !brox.scalar<bool>
    hlcf.if %b {
      hlcf.break %i, %s, %o : index, index, index
    } else {
      hlcf.yield
    }
    %s1 = index.add %s, %i
    %o2 = index.mul %o, %c2
    %o1 = index.add %o2, %i
    %i1 = index.sub %i, %c2
    hlcf.continue %i1, %s1, %o1 : index, index, index
  } {unrollLevel = #hlcf<unroll_level 2>}
  brox.return %r#1, %r#2, %r#0 : index, index, index
}

// Fully unrolled, and a loop that never runs: 0 + 1 + 2, and the initial
// value 7.
// expected-remark @+1 {{results: 3 : index, 7 : index}}
brox.func @full_and_empty() -> (index, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  %c7 = index.constant 7
  %r = hlcf.loop (%i = %c0 : index, %s = %c0 : index) -> index {
    %t = index.cmp slt(%i, %c3)
    %b = pop.cast_from_builtin %t : i1 to !brox.scalar<bool>
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break %s : index
    }
    %s1 = index.add %s, %i
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %s1 : index, index
  } {unrollLevel = #hlcf<unroll_level full>}
  %e = hlcf.loop (%i = %c3 : index, %s = %c7 : index) -> index {
    %t = index.cmp slt(%i, %c0)
    %b = pop.cast_from_builtin %t : i1 to !brox.scalar<bool>
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break %s : index
    }
    %s1 = index.add %s, %i
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %s1 : index, index
  }
  brox.return %r, %e : index, index
}
