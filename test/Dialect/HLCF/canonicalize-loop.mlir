// RUN: zarn-opt -allow-unregistered-dialect %s -canonicalize -split-input-file | FileCheck %s
// Every pattern reports success only when it changed the IR: the driver
// settles.
// RUN: zarn-opt -allow-unregistered-dialect %s -canonicalize="test-convergence max-iterations=4" -split-input-file | FileCheck %s

// A loop whose body only breaks with its argument is its initial value.
// CHECK-LABEL: test_hlcf.func attributes {sym = "dead"}
// CHECK-NOT:   hlcf.loop
// CHECK:       "test.use"(%[[I:.*]]) : (i64) -> ()
test_hlcf.func attributes {sym = "dead"} {
  %i = "test.init"() : () -> i64
  %r = hlcf.loop (%a = %i : i64) -> i64 {
    hlcf.break %a : i64
  }
  "test.use"(%r) : (i64) -> ()
  test_hlcf.return
}

// -----

// An inner loop whose body only leaves the outer loop: the break takes its
// place and what followed it goes. A loop labelled L whose body breaks L is
// its own exit.
// CHECK-LABEL: test_hlcf.func attributes {sym = "dead-outer"}
// CHECK:      hlcf.loop "outer" {
// CHECK-NEXT:   "test.before"() : () -> ()
// CHECK-NEXT:   hlcf.break "outer"
// CHECK-NEXT: }
// CHECK-NEXT: test_hlcf.return
test_hlcf.func attributes {sym = "dead-outer"} {
  hlcf.loop "outer" {
    "test.before"() : () -> ()
    hlcf.loop {
      hlcf.break "outer"
    }
    "test.after"() : () -> ()
    hlcf.continue
  }
  hlcf.loop "L" {
    hlcf.break "L"
  }
  test_hlcf.return
}

// -----

// Unused results go from the loop and from its own breaks; a break of an
// inner loop keeps its values.
// CHECK-LABEL: test_hlcf.func attributes {sym = "unused-results"}
// CHECK:      %[[R:.*]] = hlcf.loop "l" () -> i64 {
// CHECK-NEXT:   %{{.*}} = hlcf.loop () -> (i64, i64) {
// CHECK-NEXT:     "test.inner"() : () -> ()
// CHECK-NEXT:     hlcf.break %[[A:.*]], %[[B:.*]] : i64, i64
// CHECK-NEXT:   }
// CHECK:        hlcf.break %[[B]] : i64
// CHECK-NEXT: } {unrollLevel = #hlcf<unroll_level 2>}
// CHECK-NEXT: "test.use"(%[[R]]) : (i64) -> ()
test_hlcf.func attributes {sym = "unused-results"} {
  %a = "test.a"() : () -> i64
  %b = "test.b"() : () -> i64
  %r:2 = hlcf.loop "l" () -> (i64, i64) {
    %x:2 = hlcf.loop () -> (i64, i64) {
      "test.inner"() : () -> ()
      hlcf.break %a, %b : i64, i64
    }
    "test.use"(%x#0, %x#1) : (i64, i64) -> ()
    hlcf.break %a, %b : i64, i64
  } {unrollLevel = #hlcf<unroll_level 2>}
  "test.use"(%r#1) : (i64) -> ()
  test_hlcf.return
}

// -----

// An unused loop-carried value goes from the operands, the arguments and
// the continues of that loop; breaks keep theirs.
// CHECK-LABEL: test_hlcf.func attributes {sym = "unused-args"}
// CHECK:      %{{.*}} = hlcf.loop (%[[X:.*]] = %{{.*}} : i64) -> i64 {
// CHECK-NEXT:   %[[N:.*]] = "test.next"(%[[X]]) : (i64) -> i64
// CHECK-NEXT:   "test.other"
// CHECK-NEXT:   %[[C:.*]] = "test.cond"() : () -> !brox.scalar<bool>
// CHECK-NEXT:   hlcf.if %[[C]] {
// CHECK-NEXT:     hlcf.break %[[N]] : i64
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.continue %[[N]] : i64
// CHECK-NEXT:   }
test_hlcf.func attributes {sym = "unused-args"} {
  %a = "test.a"() : () -> i64
  %b = "test.b"() : () -> i32
  %r = hlcf.loop (%x = %a : i64, %y = %b : i32) -> i64 {
    %n = "test.next"(%x) : (i64) -> i64
    %m = "test.other"() : () -> i32
    %c = "test.cond"() : () -> !brox.scalar<bool>
    hlcf.if %c {
      hlcf.break %n : i64
    } else {
      hlcf.continue %n, %m : i64, i32
    }
    hlcf.break %n : i64
  }
  "test.use"(%r) : (i64) -> ()
  test_hlcf.return
}

// -----

// A counted loop without results whose body does nothing goes, up to six
// operations; seven are too many, a store or a region keeps it, and so do
// results.
// CHECK-LABEL: test_hlcf.func attributes {sym = "noop"}
// CHECK:     hlcf.for [
// CHECK:       %{{.*}} = index.add
// CHECK-COUNT-6: index.add
// CHECK:     hlcf.for [
// CHECK-NEXT:  "test.store"
// CHECK:     hlcf.for [
// CHECK-NEXT:  hlcf.if
// CHECK:     hlcf.for [
// CHECK-NOT: hlcf.for [
test_hlcf.func attributes {sym = "noop"} {
  %c = test_hlcf.constant 0 : index
  hlcf.for [%c to %c step %c slt add] (%i = %c : index) {
    %a1 = index.add %i, %i
    %a2 = index.add %a1, %i
    %a3 = index.add %a2, %i
    %a4 = index.add %a3, %i
    %a5 = index.add %a4, %i
    %a6 = index.add %a5, %i
    hlcf.for.yield [induction_var (%a6 : index)] [retvals ()] [iterargs ()]
  }
  hlcf.for [%c to %c step %c slt add] (%i = %c : index) {
    %a1 = index.add %i, %i
    %a2 = index.add %a1, %i
    %a3 = index.add %a2, %i
    %a4 = index.add %a3, %i
    %a5 = index.add %a4, %i
    %a6 = index.add %a5, %i
    %a7 = index.add %a6, %i
    hlcf.for.yield [induction_var (%a7 : index)] [retvals ()] [iterargs ()]
  }
  hlcf.for [%c to %c step %c slt add] (%i = %c : index) {
    "test.store"(%i) : (index) -> ()
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  }
  %cond = "test.cond"() : () -> !brox.scalar<bool>
  hlcf.for [%c to %c step %c slt add] (%i = %c : index) {
    hlcf.if %cond {
      test_hlcf.return
    } else {
      hlcf.yield
    }
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  }
  %r = hlcf.for [%c to %c step %c slt add] (%i = %c : index, %x = %c : index) -> index {
    hlcf.for.yield [induction_var (%i : index)] [retvals (%x : index)] [iterargs ()]
  }
  "test.use"(%r) : (index) -> ()
  test_hlcf.return
}
