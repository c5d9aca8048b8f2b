// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// Every operation in its custom form, with the optional parts present and
// absent.

// An async function that raises: its error slot, then its result slot.
brox.func @raising(%a: i32, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<i64> byref_result) throws|async -> i1 {
  %c = "test.value"() : () -> i1
  brox.return %c : i1
}

// The calls: co.invoke leaves the slots out, co.hot_invoke passes them.
// CHECK-LABEL: brox.func @calls(
// CHECK-SAME: %[[A:[^:]*]]: i32, %[[E:[^:]*]]: !brox.pointer<i8>, %[[R:[^:]*]]: !brox.pointer<i64>)
brox.func @calls(%a: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<i64>) -> i1 {
  // CHECK-NEXT: %[[H:.*]] = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%[[A]]){{$}}
  // GENERIC: "co.invoke"(%{{.*}}) <{callee = #brox.symbol.constant<@raising> : !brox.generator<(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1>}> : (i32) -> !co.routine
  %h = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a)
  // CHECK-NEXT: %[[V:.*]] = co.await %[[H]], %[[R]], %[[E]] : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i1{{$}}
  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i1
  // CHECK-NEXT: = co.hot_invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%[[A]], %[[E]], %[[R]]) {note}{{$}}
  // GENERIC: "co.hot_invoke"(%{{.*}}, %{{.*}}, %{{.*}}) <{callee = #brox.symbol.constant<@raising> : !brox.generator<(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1>}> {note} : (i32, !brox.pointer<i8>, !brox.pointer<i64>) -> i1
  %w = co.hot_invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a, %e, %r) {note}
  // An await without slots or results.
  // CHECK-NEXT: %[[H2:.*]] = co.invoke[() async -> (): @unit]() {note = 1 : i32}{{$}}
  %h2 = co.invoke[() async -> (): @unit]() {note = 1 : i32}
  // CHECK-NEXT: co.await %[[H2]] : (!co.routine) -> (){{$}}
  co.await %h2 : (!co.routine) -> ()
  // CHECK-NEXT: co.hot_invoke[() async -> (): @unit](){{$}}
  co.hot_invoke[() async -> (): @unit]()
  // An await of a chain, through the slot's address.
  // CHECK-NEXT: co.await_chain %[[E]] : <i8>{{$}}
  // GENERIC: "co.await_chain"(%{{.*}}) : (!brox.pointer<i8>) -> ()
  co.await_chain %e : !brox.pointer<i8>
  brox.return %v : i1
}

brox.func @unit() async {
  brox.return
}

// Inline coroutine bodies: their result types, their slot arguments, each
// keyword after the slot it names, and the attribute dictionary after the
// region.
// CHECK-LABEL: test_hlcf.func
test_hlcf.func {
  %x = "test.value"() : () -> i32
  // CHECK: = co.execute : i32, i1 (%[[ES:.*]] : !brox.pointer<i8> byref_error, %[[RS:.*]] : !brox.pointer<i64> byref_result) {{{$}}
  // CHECK-NEXT: "test.use"(%[[ES]], %[[RS]])
  // CHECK-NEXT: %[[C:.*]] = "test.value"() : () -> i1
  // CHECK-NEXT: brox.return %{{.*}}, %[[C]] : i32, i1
  // CHECK-NEXT: } {note}{{$}}
  // GENERIC: "co.execute"() <{types = #Q<type.array[i32, i1]>}> ({
  // GENERIC-NEXT: ^bb0(%{{.*}}: !brox.pointer<i8>, %{{.*}}: !brox.pointer<i64>):
  // GENERIC: }) {note} : () -> !co.routine
  %0 = co.execute : i32, i1 (%e: !brox.pointer<i8> byref_error, %r : !brox.pointer<i64> byref_result) {
    "test.use"(%e, %r) : (!brox.pointer<i8>, !brox.pointer<i64>) -> ()
    %c = "test.value"() : () -> i1
    brox.return %x, %c : i32, i1
  } {note}
  // CHECK: = co.execute (%{{.*}} : !brox.pointer<i64> byref_result) {{{$}}
  %1 = co.execute (%r : !brox.pointer<i64> byref_result) {
    brox.return
  }
  // No types, no slots: neither colon nor parentheses.
  // CHECK: = co.execute {{{$}}
  // CHECK-NEXT: brox.return{{$}}
  // GENERIC: "co.execute"() <{types = #Q<type.array[]>}> ({
  %2 = co.execute {
    brox.return
  }
  test_hlcf.return
}

// The coroutine of the surrounding code: two blanks stand before the colon
// of its types, one blank ends the form without them.
// CHECK-LABEL: test_hlcf.func
test_hlcf.func {
  // CHECK: = co.handle  : i32, i64{{$}}
  // GENERIC: "co.handle"() <{types = #Q<type.array[i32, i64]>}> : () -> !co.routine
  %0 = co.handle : i32, i64
  // CHECK: = co.handle {note}  : i1{{$}}
  %1 = co.handle {note} : i1
  // CHECK: = co.handle {{$}}
  %2 = co.handle
  test_hlcf.return
}

// The test for a destroy before the start, in an async body.
// CHECK-LABEL: brox.func @owner(
brox.func @owner(%x: i32) async -> i32 {
  // CHECK-NEXT: %{{.*}} = co.discarded {note} : !brox.scalar<bool>{{$}}
  // GENERIC: "co.discarded"() {note} : () -> !brox.scalar<bool>
  %d = co.discarded {note} : !brox.scalar<bool>
  "test.use"(%d) : (!brox.scalar<bool>) -> ()
  brox.return %x : i32
}

// A brox.func whose one result is the handle.
// CHECK-LABEL: brox.func @producer() -> !co.routine
brox.func @producer() -> !co.routine {
  // CHECK-NEXT: %[[P:.*]] = co.handle  : i32{{$}}
  %h = co.handle : i32
  brox.return %h : !co.routine
}

// Suspension points and the steps of the coroutine frame. The handle of a
// suspension body is named hdl, the slots read back result and error.
// CHECK-LABEL: test_hlcf.func
test_hlcf.func {
  %x = "test.value"() : () -> i32
  %r = "test.value"() : () -> !brox.pointer<i64>
  %e = "test.value"() : () -> !brox.pointer<i8>
  // CHECK: co.suspend (%hdl) {{{$}}
  // GENERIC: "co.suspend"() ({
  // GENERIC-NEXT: ^bb0(%{{.*}}: !co.routine):
  co.suspend (%h) {
    // The pointer type is written in its short form; the full form reads
    // too.
    // CHECK-NEXT: = co.get_callback_ptr %hdl : <i8>{{$}}
    // GENERIC: "co.get_callback_ptr"(%{{.*}}) : (!co.routine) -> !brox.pointer<i8>
    %p = co.get_callback_ptr %h : !brox.pointer<i8>
    // CHECK-NEXT: = co.get_callback_ptr %hdl : <!co.routine, 1>{{$}}
    %p2 = co.get_callback_ptr %h : <!co.routine, 1>
    // CHECK-NEXT: %result, %error = co.get_byref_error_result %hdl : !brox.pointer<i64>, !brox.pointer<i8>{{$}}
    %g:2 = co.get_byref_error_result %h : !brox.pointer<i64>, !brox.pointer<i8>
    // CHECK-NEXT: %result_0 = co.get_byref_error_result %hdl : !brox.pointer<i64>{{$}}
    %g1 = co.get_byref_error_result %h : !brox.pointer<i64>
    // CHECK-NEXT: co.set_byref_error_result %hdl(%{{.*}}, %{{.*}}) : !co.routine, !brox.pointer<i64>, !brox.pointer<i8>{{$}}
    co.set_byref_error_result %h(%r, %e) : !co.routine, !brox.pointer<i64>, !brox.pointer<i8>
    // CHECK-NEXT: co.set_byref_error_result %hdl(%{{.*}}) : !co.routine, !brox.pointer<i64>{{$}}
    co.set_byref_error_result %h(%r) : !co.routine, !brox.pointer<i64>
    // CHECK-NEXT: co.set_results %hdl(%{{.*}}, %{{.*}}) : i32, !brox.pointer<i8>{{$}}
    co.set_results %h(%x, %e) : i32, !brox.pointer<i8>
    // CHECK-NEXT: co.set_results %hdl(){{$}}
    co.set_results %h()
    // CHECK-NEXT: = co.get_results %hdl : i32, i1{{$}}
    %res:2 = co.get_results %h : i32, i1
    // CHECK-NEXT: co.get_results %hdl{{$}}
    co.get_results %h
    // The resume function's type in its short form; the full form reads
    // too.
    // CHECK-NEXT: = co.resume %hdl : <(!co.routine) -> ()>{{$}}
    // GENERIC: "co.resume"(%{{.*}}) : (!co.routine) -> !brox.generator<(!co.routine) -> ()>
    %f = co.resume %h : <(!co.routine) -> ()>
    // CHECK-NEXT: = co.resume %hdl {note} : <(!co.routine) -> ()>{{$}}
    %f2 = co.resume %h {note} : !brox.generator<(!co.routine) -> ()>
    // CHECK-NEXT: co.destroy %hdl {note}{{$}}
    co.destroy %h {note}
    // CHECK-NEXT: co.suspend.end{{$}}
    co.suspend.end
  // The number of the suspension point survives every form.
  // CHECK-NEXT: } {co.resume_index = 3 : i32}{{$}}
  // GENERIC: }) {co.resume_index = 3 : i32} : () -> ()
  } {co.resume_index = 3 : i32}
  // CHECK: co.suspend {{{$}}
  // CHECK-NEXT: co.suspend.end {note}{{$}}
  // CHECK-NEXT: }{{$}}
  co.suspend {
    co.suspend.end {note}
  }
  // A body without a block.
  // CHECK: co.suspend {{{$}}
  // CHECK-NEXT: }{{$}}
  co.suspend {
  }
  test_hlcf.return
}
