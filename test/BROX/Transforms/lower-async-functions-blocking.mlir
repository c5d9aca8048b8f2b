// An await in a synchronous function cannot suspend it: the awaited
// coroutine is started on the CPU device and the function blocks until it
// has ended, through one function the pass adds to the module, and then
// reads its results and frees it as after any await.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --lower-closures --lower-async-functions %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --lower-closures --lower-async-functions %s | zarn-opt -allow-unregistered-dialect -split-input-file | FileCheck %s --check-prefix=GONE
// The closure lowering leaves such an await alone and suspends the others.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --lower-closures %s | FileCheck %s --check-prefix=CLOSURES
// GONE-NOT: !co.routine
// GONE-NOT: co.invoke
// GONE-NOT: co.hot_invoke
// GONE-NOT: co.await
// GONE-NOT: co.get_results
// GONE-NOT: co.destroy
// GONE-NOT: co.get_callback_ptr
// GONE-NOT: co.set_byref_error_result

// A hot invocation in a synchronous function becomes a cold start with its
// slots in the header (error in element 4, result in element 5), the
// blocking run, the read of its results and the free of its frame.
// CHECK-LABEL: brox.func @plain(
// CHECK-SAME: %[[X:[^:]*]]: i32, %[[E:[^:]*]]: !brox.pointer<i8>, %[[R:[^:]*]]: !brox.pointer<index>) -> i1 {
// CHECK-NEXT:   %[[H:.*]] = brox.call @raising_ramp(%[[X]])
// CHECK-NEXT:   %[[E4:.*]] = brox.struct.gep %[[H]][4]
// CHECK-NEXT:   %[[E4C:.*]] = pop.pointer.bitcast %[[E4]]
// CHECK-NEXT:   pop.store {{ *}}%[[E]], %[[E4C]]
// CHECK-NEXT:   %[[E5:.*]] = brox.struct.gep %[[H]][5]
// CHECK-NEXT:   %[[E5C:.*]] = pop.pointer.bitcast %[[E5]]
// CHECK-NEXT:   pop.store {{ *}}%[[R]], %[[E5C]]
// CHECK-NEXT:   brox.call @co_blocking_run(%[[H]])
// CHECK-NEXT:   %[[F:.*]] = pop.pointer.bitcast %[[H]]
// CHECK-NEXT:   %[[RES:.*]] = brox.struct.gep %[[F]][7]
// CHECK-NEXT:   %[[V0:.*]] = brox.struct.gep %[[RES]][0]
// CHECK-NEXT:   %[[V:.*]] = pop.load {{ *}}%[[V0]]
// CHECK-NEXT:   pop.aligned_free %[[H]]
// CHECK-NEXT:   brox.return %[[V]] : i1
// An await of a coroutine that came from elsewhere, here an argument: its
// result slot goes to element 5, then the same run, read and free.
// CHECK-LABEL: brox.func @taken(
// CHECK-SAME: %[[H:[^:]*]]: !brox.pointer<struct<{{.*}}>>, %[[R:[^:]*]]: !brox.pointer<index>) {
// CHECK-NEXT:   %[[E5:.*]] = brox.struct.gep %[[H]][5]
// CHECK-NEXT:   %[[E5C:.*]] = pop.pointer.bitcast %[[E5]]
// CHECK-NEXT:   pop.store {{ *}}%[[R]], %[[E5C]]
// CHECK-NEXT:   brox.call @co_blocking_run(%[[H]])
// CHECK:        pop.aligned_free %[[H]]
// CHECK-NEXT:   brox.return
// So does the await of a synchronous closure, lifted into a function of
// its own.
// CHECK-LABEL: brox.func @closes_closure_0(
// CHECK-SAME: %[[H:[^:]*]]: !brox.pointer<struct<{{.*}}>>) capturing {
// CHECK-NEXT:   brox.call @co_blocking_run(%[[H]])
// CHECK:        pop.aligned_free %[[H]]
// CHECK-NEXT:   brox.return
// An asynchronous caller still suspends: the hot ramp completes it by
// resuming it.
// CHECK-LABEL: brox.func @suspends_resume(
// CHECK-NOT:    @co_blocking_run
// CHECK:        brox.call @raising_hot_ramp(
// CHECK-NOT:    @co_blocking_run
// CHECK:        co.suspend.end
// CHECK-NOT:    @co_blocking_run
// CHECK:        brox.return
// CHECK-NEXT: }
// The blocking run: a chain slot on the stack, a reference to the device
// held off its workers (made when there is none), the runtime's completion
// callback and that slot in the coroutine's callback record (header
// elements 2 and 3), the resume function from
// element 1 started on any worker of a device made here, or called on this
// thread of the device that was current, the wait, and the reference given
// back.
// CHECK-LABEL: brox.func @co_blocking_run(
// CHECK-SAME: %[[H:[^:]*]]: !brox.pointer<struct<(i32, pointer<none>, (!brox.pointer<none>) -> (), pointer<none>, pointer<none>, pointer<none>, index)>>) {
// CHECK-NEXT:   %[[SLOT:.*]] = pop.stack_allocation 1 x pointer<none>
// CHECK-NEXT:   %[[CHAIN:.*]] = pop.pointer.bitcast %[[SLOT]] : !brox.pointer<pointer<none>> to !brox.pointer<none>
// CHECK-NEXT:   %[[CUR:.*]] = pop.external_call @BROX_CompilerRT_Korvo_GetCurrentCPUDevice() : () -> !brox.pointer<none>
// CHECK-NEXT:   %[[ADDR:.*]] = pop.pointer_to_index %[[CUR]]
// CHECK-NEXT:   %[[ZERO:.*]] = index.constant 0
// CHECK-NEXT:   %[[NULL:.*]] = index.cmp eq(%[[ADDR]], %[[ZERO]])
// CHECK-NEXT:   %[[OWNED:.*]] = pop.cast_from_builtin %[[NULL]] : i1 to !brox.scalar<bool>
// CHECK-NEXT:   %[[DEV:.*]] = pop.external_call @BROX_CompilerRT_Korvo_HoldCPUDevice()
// CHECK-NEXT:   pop.external_call @BROX_CompilerRT_Korvo_InitializeChain(%[[CHAIN]])
// CHECK-NEXT:   %[[E2:.*]] = brox.struct.gep %[[H]][2]
// CHECK-NEXT:   %[[REC:.*]] = pop.pointer.bitcast %[[E2]]
// CHECK-NEXT:   %[[CBP:.*]] = pop.external_call @BROX_CompilerRT_Korvo_CompletionCallback() : () -> !brox.pointer<none>
// CHECK-NEXT:   %[[CB:.*]] = pop.pointer.bitcast %[[CBP]] : !brox.pointer<none> to !brox.generator<(!brox.pointer<none>) -> ()>
// CHECK-NEXT:   %[[FN:.*]] = brox.struct.gep %[[REC]][0]
// CHECK-NEXT:   pop.store {{ *}}%[[CB]], %[[FN]]
// CHECK-NEXT:   %[[ARG:.*]] = brox.struct.gep %[[REC]][1]
// CHECK-NEXT:   pop.store {{ *}}%[[CHAIN]], %[[ARG]]
// CHECK-NEXT:   %[[E1:.*]] = brox.struct.gep %[[H]][1]
// CHECK-NEXT:   %[[E1C:.*]] = pop.pointer.bitcast %[[E1]]
// CHECK-NEXT:   %[[RESUME:.*]] = pop.load {{ *}}%[[E1C]]
// CHECK-NEXT:   hlcf.if %[[OWNED]] {
// CHECK-NEXT:     %[[ANY:.*]] = brox.param.constant: scalar<si64> = <-1>
// CHECK-NEXT:     pop.external_call @BROX_CompilerRT_Korvo_Execute(%[[RESUME]], %[[H]], %[[ANY]])
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   } else {
// CHECK-NEXT:     brox.call_indirect %[[RESUME]](%[[H]])
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   }
// CHECK-NEXT:   pop.external_call @BROX_CompilerRT_Korvo_Wait(%[[CHAIN]])
// CHECK-NEXT:   pop.external_call @BROX_CompilerRT_Korvo_DestroyChain(%[[CHAIN]])
// CHECK-NEXT:   pop.external_call @BROX_CompilerRT_Korvo_ReleaseCPUDevice(%[[DEV]])
// CHECK-NEXT:   brox.return
// CLOSURES-LABEL: brox.func @taken(
// CLOSURES-SAME: %[[H:[^:]*]]: !co.routine, %[[R:[^:]*]]: !brox.pointer<index>) {
// CLOSURES-NEXT:   co.await %[[H]], %[[R]] : (!co.routine, !brox.pointer<index>) -> ()
// CLOSURES-NEXT:   brox.return
// CLOSURES-LABEL: brox.func @closes_closure_0(
// CLOSURES-SAME: %[[H:[^:]*]]: !co.routine) capturing {
// CLOSURES-NEXT:   co.await %[[H]] : (!co.routine) -> ()
// CLOSURES-NEXT:   brox.return
// CLOSURES-LABEL: brox.func @suspends_too(
// CLOSURES-NOT:    co.await
// CLOSURES:        co.suspend
// CLOSURES-NOT:    co.await
// CLOSURES:        brox.return
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @raising(%x: i32, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<index> byref_result) throws|async -> i1 {
  "test.use"(%x, %e, %r) : (i32, !brox.pointer<i8>, !brox.pointer<index>) -> ()
  co.suspend {
  } {co.resume_index = 1 : i32}
  %f = "test.flag"() : () -> i1
  brox.return %f : i1
}
brox.func @plain(%x: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<index>) -> i1 {
  %v = co.hot_invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<index> byref_result) throws|async -> i1: @raising](%x, %e, %r)
  brox.return %v : i1
}
brox.func @taken(%h: !co.routine, %r: !brox.pointer<index>) {
  co.await %h, %r : (!co.routine, !brox.pointer<index>) -> ()
  brox.return
}
brox.func @closes(%h: !co.routine) {
  %k = brox.stage_closure = () capturing -> () {
    co.await %h : (!co.routine) -> ()
    brox.return
  }
  brox.return
}
brox.func @suspends(%x: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<index>) async {
  %v = co.hot_invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<index> byref_result) throws|async -> i1: @raising](%x, %e, %r)
  "test.use"(%v) : (i1) -> ()
  brox.return
}
brox.func @suspends_too(%h: !co.routine) async {
  co.await %h : (!co.routine) -> ()
  brox.return
}
brox.func @main(%x: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<index>, %h: !co.routine) {
  %a = co.invoke[(i32, !brox.pointer<i8>, !brox.pointer<index>) async -> (): @suspends](%x, %e, %r)
  %b = co.invoke[(!co.routine) async -> (): @suspends_too](%h)
  brox.return
}
}

// -----

// Without a synchronous await nothing is added.
// CHECK-LABEL: brox.func @caller(
// CHECK-NOT: co_blocking
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @callee() async {
  brox.return
}
brox.func @caller() {
  %h = co.invoke[() async -> (): @callee]()
  co.destroy %h
  brox.return
}
}
