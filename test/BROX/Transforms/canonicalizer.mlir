// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(canonicalizer))' | FileCheck %s
// The patterns that decline say why, as notes to the rewrite driver.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -test-canonicalizer-notes -verify-diagnostics -o /dev/null

!b = !brox.scalar<bool>

// Branches that only yield: one select per result.
// CHECK-LABEL: brox.func @empty_if
// CHECK-SAME: (%[[C:.*]]: !brox.scalar<bool>, %[[A:.*]]: i32, %[[B:.*]]: i32, %[[X:.*]]: i64, %[[Y:.*]]: i64)
// CHECK-NEXT: %[[S0:.*]] = pop.select %[[C]], %[[A]], %[[B]] : i32
// CHECK-NEXT: %[[S1:.*]] = pop.select %[[C]], %[[X]], %[[Y]] : i64
// CHECK-NEXT: "test.use"(%[[S0]], %[[S1]])
brox.func @empty_if(%c: !b, %a: i32, %b: i32, %x: i64, %y: i64) {
  %r:2 = hlcf.if %c -> i32, i64 {
    hlcf.yield %a, %x : i32, i64
  } else {
    hlcf.yield %b, %y : i32, i64
  }
  "test.use"(%r#0, %r#1) : (i32, i64) -> ()
  brox.return
}

// -----

!b = !brox.scalar<bool>

// One pure op per branch moves before the select; a branch reading a
// variant alternative stays an if.
// CHECK-LABEL: brox.func @if_to_select
// CHECK-SAME: (%[[C:.*]]: !brox.scalar<bool>, %[[A:.*]]: index, %[[B:.*]]: index,
// CHECK-NEXT: %[[T:.*]] = index.add %[[A]], %[[B]]
// CHECK-NEXT: %[[E:.*]] = index.sub %[[A]], %[[B]]
// CHECK-NEXT: %[[S:.*]] = pop.select %[[C]], %[[T]], %[[E]] : index
// CHECK-NEXT: %[[V:.*]] = hlcf.if %[[C]] -> i32 {
// CHECK-NEXT:   brox.variant.get
// CHECK:      "test.use"(%[[S]], %[[V]])
brox.func @if_to_select(%c: !b, %a: index, %b: index, %v: !brox.variant<i32, i64>, %d: i32) {
  %r = hlcf.if %c -> index {
    %t = index.add %a, %b
    hlcf.yield %t : index
  } else {
    %e = index.sub %a, %b
    hlcf.yield %e : index
  }
  // expected-remark @+1 {{bodies aren't empty with 'yield'}}
  %w = hlcf.if %c -> i32 {
    %g = brox.variant.get %v, 0 : <i32, i64>
    hlcf.yield %g : i32
  } else {
    hlcf.yield %d : i32
  } {test.notes}
  "test.use"(%r, %w) : (index, i32) -> ()
  brox.return
}

// -----

!b = !brox.scalar<bool>

// Values from outside the if: both branches yield them (a select), or the
// only branch that yields does (the value itself, the other breaks out).
// CHECK-LABEL: brox.func @yield_select
// CHECK-SAME: (%[[C:.*]]: !brox.scalar<bool>, %[[A:.*]]: i32, %[[B:.*]]: i32)
// CHECK:      %[[S:.*]] = pop.select %[[C]], %[[A]], %[[B]] : i32
// CHECK:      "test.use"(%[[S]])
// CHECK:      hlcf.loop
// CHECK:      "test.use"(%[[A]])
brox.func @yield_select(%c: !b, %a: i32, %b: i32) {
  %r:2 = hlcf.if %c -> i32, i32 {
    "test.effect"() : () -> ()
    hlcf.yield %a, %a : i32, i32
  } else {
    "test.effect"() : () -> ()
    hlcf.yield %b, %a : i32, i32
  }
  "test.use"(%r#0) : (i32) -> ()
  hlcf.loop {
    %x = hlcf.if %c -> i32 {
      hlcf.yield %a : i32
    } else {
      hlcf.break
    }
    "test.use"(%x) : (i32) -> ()
    hlcf.continue
  }
  brox.return
}

// -----

!b = !brox.scalar<bool>

// Uses of the condition inside a branch see what the branch knows; all
// three in the then branch share one constant.
// CHECK-LABEL: brox.func @condition
// CHECK-SAME: (%[[C:.*]]: !brox.scalar<bool>)
// CHECK-DAG: %[[T:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-DAG: %[[F:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK:      hlcf.if %[[C]] {
// CHECK-NEXT:   "test.use"(%[[T]], %[[T]], %[[T]])
// CHECK:      } else {
// CHECK-NEXT:   "test.use"(%[[F]])
// CHECK:      "test.use"(%[[C]])
brox.func @condition(%c: !b) {
  hlcf.if %c {
    "test.use"(%c, %c, %c) : (!b, !b, !b) -> ()
    hlcf.yield
  } else {
    "test.use"(%c) : (!b) -> ()
    hlcf.yield
  }
  "test.use"(%c) : (!b) -> ()
  brox.return
}

// -----

!b = !brox.scalar<bool>

// Values defined two regions out reach a nested if's yields as they reach
// the if: a select; a value of the branch's own block keeps its if.
// CHECK-LABEL: brox.func @yield_select_nested
// CHECK-SAME: (%[[C:.*]]: !brox.scalar<bool>, %[[D:.*]]: !brox.scalar<bool>)
// CHECK-NEXT: %[[V:.*]] = "test.make"()
// CHECK-NEXT: %[[W:.*]] = "test.make"()
// CHECK:      hlcf.loop {
// CHECK-NEXT:   %[[S:.*]] = pop.select %[[D]], %[[V]], %[[W]] : i32
// CHECK-NEXT:   %[[R:.*]] = hlcf.if %[[D]] -> i32 {
// CHECK-NEXT:     "test.effect"()
// CHECK-NEXT:     %[[X:.*]] = "test.make"()
// CHECK-NEXT:     hlcf.yield %[[X]] : i32
// CHECK-NEXT:   } else {
// CHECK-NEXT:     "test.effect"()
// CHECK-NEXT:     hlcf.yield %[[V]] : i32
// CHECK-NEXT:   }
// CHECK-NEXT:   "test.use"(%[[S]], %[[R]])
brox.func @yield_select_nested(%c: !b, %d: !b) {
  %v = "test.make"() : () -> i32
  %w = "test.make"() : () -> i32
  hlcf.if %c {
    hlcf.loop {
      %r:2 = hlcf.if %d -> i32, i32 {
        "test.effect"() : () -> ()
        %x = "test.make"() : () -> i32
        hlcf.yield %v, %x : i32, i32
      } else {
        "test.effect"() : () -> ()
        hlcf.yield %w, %v : i32, i32
      }
      "test.use"(%r#0, %r#1) : (i32, i32) -> ()
      hlcf.continue
    }
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}

// -----

!b = !brox.scalar<bool>

// A condition defined inside a branch is known in its own branches however
// deep the use, and not beside them: the use in the later if, which the
// outer condition being known removes, keeps the condition.
// CHECK-LABEL: brox.func @condition_nested
// CHECK-DAG:  %[[T:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-DAG:  %[[F:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK:      %[[D:.*]] = "test.cond"()
// CHECK-NEXT: hlcf.if %[[D]] {
// CHECK-NEXT:   hlcf.loop {
// CHECK-NEXT:     "test.use"(%[[T]])
// CHECK:      } else {
// CHECK-NEXT:   "test.use"(%[[F]])
// CHECK:      "test.use"(%[[D]])
brox.func @condition_nested(%c: !b) {
  hlcf.if %c {
    %d = "test.cond"() : () -> !b
    hlcf.if %d {
      hlcf.if %c {
        hlcf.loop {
          "test.use"(%d) : (!b) -> ()
          hlcf.break
        }
        hlcf.yield
      } else {
        hlcf.yield
      }
      hlcf.yield
    } else {
      "test.use"(%d) : (!b) -> ()
      hlcf.yield
    }
    hlcf.if %c {
      "test.use"(%d) : (!b) -> ()
      hlcf.yield
    } else {
      hlcf.yield
    }
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}

// -----

!b = !brox.scalar<bool>

// An elif chain as nested conditionals whose arms all return: one return
// follows the outermost conditional, every arm yields its value outward.
// CHECK-LABEL: brox.func @elif_chain_returns
// CHECK:      %[[R:.*]] = hlcf.if %{{.*}} -> i64 {
// CHECK:        %[[A:.*]] = "test.arm"() {n = 0
// CHECK-NEXT:   hlcf.yield %[[A]] : i64
// CHECK:        %[[IN:.*]] = hlcf.if %{{.*}} -> i64 {
// CHECK:          %[[IN2:.*]] = hlcf.if %{{.*}} -> i64 {
// CHECK:            "test.arm"() {n = 2
// CHECK:            "test.arm"() {n = 3
// CHECK:          hlcf.yield %[[IN2]] : i64
// CHECK:        hlcf.yield %[[IN]] : i64
// CHECK:      brox.return %[[R]] : i64
// CHECK-NOT:  brox.return
// CHECK:      }
brox.func @elif_chain_returns(%c0: !b, %c1: !b, %c2: !b) -> i64 {
  hlcf.if %c0 {
    %a = "test.arm"() {n = 0} : () -> i64
    brox.return %a : i64
  } else {
    hlcf.if %c1 {
      %b = "test.arm"() {n = 1} : () -> i64
      brox.return %b : i64
    } else {
      hlcf.if %c2 {
        %d = "test.arm"() {n = 2} : () -> i64
        brox.return %d : i64
      } else {
        %e = "test.arm"() {n = 3} : () -> i64
        brox.return %e : i64
      }
      hlcf.yield
    }
    hlcf.yield
  }
  "test.never"() : () -> ()
  %z = "test.arm"() {n = 4} : () -> i64
  brox.return %z : i64
}

// -----

!b = !brox.scalar<bool>

// Constants at every depth of nested conditionals move to the entry block,
// the last one found first, and equal ones become one.
// CHECK-LABEL: brox.func @nested_constants
// CHECK-NEXT:  %[[TWO:.*]] = index.constant 2
// CHECK-NEXT:  %[[ONE:.*]] = index.constant 1
// CHECK-NEXT:  %[[SEVEN:.*]] = index.constant 7
// CHECK-NEXT:  "test.use"(%[[SEVEN]])
// CHECK-NEXT:  hlcf.if
// CHECK-NEXT:    "test.use"(%[[ONE]])
// CHECK-NEXT:    hlcf.if
// CHECK-NEXT:      "test.use"(%[[TWO]], %[[ONE]])
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      "test.use"(%[[SEVEN]])
brox.func @nested_constants(%c0: !b, %c1: !b) {
  %c7 = index.constant 7
  "test.use"(%c7) : (index) -> ()
  hlcf.if %c0 {
    %c1a = index.constant 1
    "test.use"(%c1a) : (index) -> ()
    hlcf.if %c1 {
      %c2 = index.constant 2
      %c1b = index.constant 1
      "test.use"(%c2, %c1b) : (index, index) -> ()
      hlcf.yield
    } else {
      %c7b = index.constant 7
      "test.use"(%c7b) : (index) -> ()
      hlcf.yield
    }
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}
