// RUN: zarn-opt -allow-unregistered-dialect %s -canonicalize | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -canonicalize | zarn-opt -allow-unregistered-dialect | FileCheck %s

// An await whose coroutine is made in sight and awaited nowhere else needs
// no coroutine; every other await stays as it was.

// A body ending in its only return becomes straight-line code: the slots
// come in reverse, the returned values are the await's results.
// CHECK-LABEL: test_hlcf.func
// CHECK-NEXT: %[[R:.*]] = "test.value"() : () -> !brox.pointer<i64>
// CHECK-NEXT: %[[E:.*]] = "test.value"() : () -> !brox.pointer<i8>
// CHECK-NEXT: "test.use"(%[[E]], %[[R]]) : (!brox.pointer<i8>, !brox.pointer<i64>) -> ()
// CHECK-NEXT: %[[V:.*]] = "test.value"() : () -> i1
// CHECK-NEXT: "test.use"(%[[V]]) : (i1) -> ()
// CHECK-NEXT: test_hlcf.return
test_hlcf.func {
  %r = "test.value"() : () -> !brox.pointer<i64>
  %e = "test.value"() : () -> !brox.pointer<i8>
  %h = co.execute : i1 (%es : !brox.pointer<i8> byref_error, %rs : !brox.pointer<i64> byref_result) {
    "test.use"(%es, %rs) : (!brox.pointer<i8>, !brox.pointer<i64>) -> ()
    %v = "test.value"() : () -> i1
    brox.return %v : i1
  }
  %0 = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i1
  "test.use"(%0) : (i1) -> ()
  test_hlcf.return
}

// No slots on either side.
// CHECK-LABEL: test_hlcf.func
// CHECK-NEXT: "test.op"() : () -> ()
// CHECK-NEXT: test_hlcf.return
test_hlcf.func {
  %h = co.execute {
    "test.op"() : () -> ()
    brox.return
  }
  co.await %h : (!co.routine) -> ()
  test_hlcf.return
}

// A body whose return does not end it stays in a scope that the return
// leaves; the rest of the body is kept as it was.
// CHECK-LABEL: test_hlcf.func
// CHECK-NEXT: %[[L:.*]] = hlcf.loop "inlined_cf_scope" () -> i64 {
// CHECK-NEXT: hlcf.loop {
// CHECK-NEXT: %[[C:.*]] = "test.value"() : () -> !brox.scalar<bool>
// CHECK-NEXT: hlcf.if %[[C]] {
// CHECK-NEXT: %[[A:.*]] = "test.value"() : () -> i64
// CHECK-NEXT: hlcf.break "inlined_cf_scope" %[[A]] : i64
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: "test.step"() : () -> ()
// CHECK-NEXT: hlcf.continue
// CHECK-NEXT: }
// CHECK-NEXT: brox.unreachable
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[L]]) : (i64) -> ()
// CHECK-NEXT: test_hlcf.return
test_hlcf.func {
  %h = co.execute : i64 {
    hlcf.loop {
      %c = "test.value"() : () -> !brox.scalar<bool>
      hlcf.if %c {
        %a = "test.value"() : () -> i64
        brox.return %a : i64
      } else {
        hlcf.yield
      }
      "test.step"() : () -> ()
      hlcf.continue
    }
    brox.unreachable
  }
  %0 = co.await %h : (!co.routine) -> i64
  "test.use"(%0) : (i64) -> ()
  test_hlcf.return
}

// Refusals: slots whose types are swapped, a slot the body does not take,
// results the body does not return, a coroutine with other uses, and a
// coroutine whose creator is not in sight.
// CHECK-LABEL: test_hlcf.func
// CHECK-COUNT-5: co.execute
// CHECK-COUNT-4: co.await
// CHECK-NEXT: co.destroy
// CHECK-COUNT-2: co.await
// CHECK: co.await %arg0
test_hlcf.func {
  %r = "test.value"() : () -> !brox.pointer<i64>
  %e = "test.value"() : () -> !brox.pointer<i8>
  %h0 = co.execute : i1 (%es : !brox.pointer<i8> byref_error, %rs : !brox.pointer<i64> byref_result) {
    %v = "test.value"() : () -> i1
    brox.return %v : i1
  }
  %h1 = co.execute {
    brox.return
  }
  %h2 = co.execute : i1 {
    %v = "test.value"() : () -> i1
    brox.return %v : i1
  }
  %h3 = co.execute {
    brox.return
  }
  %h4 = co.execute {
    brox.return
  }
  %0 = co.await %h0, %e, %r : (!co.routine, !brox.pointer<i8>, !brox.pointer<i64>) -> i1
  co.await %h1, %r : (!co.routine, !brox.pointer<i64>) -> ()
  %1 = co.await %h2 : (!co.routine) -> i32
  co.await %h3 : (!co.routine) -> ()
  co.destroy %h3
  co.await %h4 : (!co.routine) -> ()
  co.await %h4 : (!co.routine) -> ()
  "test.use"(%0, %1) : (i1, i32) -> ()
  test_hlcf.return
}

test_hlcf.func {
^bb0(%arg: !co.routine):
  co.await %arg : (!co.routine) -> ()
  test_hlcf.return
}

brox.func @raising(%a: i32, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<i64> byref_result) throws|async -> i1 {
  %c = "test.value"() : () -> i1
  brox.return %c : i1
}

// An invoke awaited once becomes a call that completes in place, with the
// slots in the order of the callee's signature.
// CHECK-LABEL: brox.func @fused(
// CHECK-SAME: %[[A:[^:]*]]: i32, %[[E:[^:]*]]: !brox.pointer<i8>, %[[R:[^:]*]]: !brox.pointer<i64>)
// CHECK-NEXT: %[[V:.*]] = co.hot_invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%[[A]], %[[E]], %[[R]]){{$}}
// CHECK-NEXT: brox.return %[[V]] : i1
brox.func @fused(%a: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<i64>) -> i1 {
  %h = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a)
  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i1
  brox.return %v : i1
}

// Refusals: an invoke awaited twice, slots in the signature's order instead
// of the reverse, a missing slot, and results of other types.
// CHECK-LABEL: brox.func @kept(
// CHECK-COUNT-4: co.invoke
// CHECK-COUNT-5: co.await
// CHECK-NOT: co.hot_invoke
brox.func @kept(%a: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<i64>) -> i1 {
  %h0 = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a)
  %h1 = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a)
  %h2 = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a)
  %h3 = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a)
  %0 = co.await %h0, %r, %e : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i1
  %1 = co.await %h0, %r, %e : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i1
  %2 = co.await %h1, %e, %r : (!co.routine, !brox.pointer<i8>, !brox.pointer<i64>) -> i1
  %3 = co.await %h2, %r : (!co.routine, !brox.pointer<i64>) -> i1
  %4 = co.await %h3, %r, %e : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i32
  "test.use"(%0, %1, %2, %3, %4) : (i1, i1, i1, i1, i32) -> ()
  brox.return %0 : i1
}

// The test for a destroy before the start holds only at the top of a
// coroutine body: an awaited body fused into the awaiting code, or one
// left in any other region, tests false; the test of a function's own body
// stays.
// CHECK-LABEL: brox.func @tests(
// CHECK-NEXT: %[[FALSE:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK-NEXT: %[[OWN:.*]] = co.discarded : !brox.scalar<bool>
// CHECK-NEXT: "test.use"(%[[OWN]], %[[FALSE]]) : (!brox.scalar<bool>, !brox.scalar<bool>) -> ()
// CHECK-NEXT: hlcf.if %{{.*}} {
// CHECK-NEXT:   "test.use"(%[[FALSE]]) : (!brox.scalar<bool>) -> ()
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: brox.return
brox.func @tests(%c: !brox.scalar<bool>) async {
  %own = co.discarded : !brox.scalar<bool>
  %h = co.execute : !brox.scalar<bool> {
    %inner = co.discarded : !brox.scalar<bool>
    brox.return %inner : !brox.scalar<bool>
  }
  %fused = co.await %h : (!co.routine) -> !brox.scalar<bool>
  "test.use"(%own, %fused) : (!brox.scalar<bool>, !brox.scalar<bool>) -> ()
  hlcf.if %c {
    %nested = co.discarded : !brox.scalar<bool>
    "test.use"(%nested) : (!brox.scalar<bool>) -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}
