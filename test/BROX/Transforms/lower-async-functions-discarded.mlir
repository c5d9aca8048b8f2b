// A coroutine that owns values with destructors tests `co.discarded` at
// the top of its body. Its cold ramp leaves the resume index at -1, so a
// destroy before the start can tell it from a frame that has run; the
// test in the resume reads the index, clears it to 0 and holds only for a
// frame entered with -2, which a destroy of a never-started frame stores
// before it resumes it with a callback that does nothing. A hot ramp has
// started by construction, and a test that an inlined body brought along
// is false; neither leaves -1 behind. A destroy after the results were
// read only frees the frame.
// RUN: zarn-opt -allow-unregistered-dialect --lower-async-functions %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect --lower-async-functions %s | zarn-opt -allow-unregistered-dialect | FileCheck %s --check-prefix=GONE
// GONE-NOT: co.discarded
// GONE-NOT: co.destroy

// CHECK-LABEL: brox.func @owner_hot_ramp(
// CHECK:        brox.param.constant: i32 = <0>
// CHECK:        %[[NO:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK-NEXT:   hlcf.if %[[NO]] {
// CHECK-NEXT:     "test.release"
// CHECK-LABEL: brox.func @owner_ramp(
// CHECK:        %[[UNSTARTED:.*]] = brox.param.constant: i32 = <-1>
// CHECK-NEXT:   %[[I:.*]] = brox.struct.gep %{{.*}}[0]
// CHECK-NEXT:   pop.store {{ *}}%[[UNSTARTED]], %[[I]]
// CHECK-LABEL: brox.func @owner_resume(
// CHECK-SAME: %[[F:[^:]*]]: !brox.pointer
// CHECK-NEXT:   %[[IP:.*]] = brox.struct.gep %[[F]][0]
// CHECK-NEXT:   %[[IN:.*]] = pop.pointer.bitcast %[[IP]] : !brox.pointer<i32> to !brox.pointer<scalar<ui32>>
// CHECK-NEXT:   %[[INDEX:.*]] = pop.load {{ *}}%[[IN]]
// CHECK-NEXT:   %[[ZERO:.*]] = brox.param.constant: i32 = <0>
// CHECK-NEXT:   pop.store {{ *}}%[[ZERO]], %[[IP]]
// CHECK-NEXT:   %[[DISCARDED:.*]] = brox.param.constant: scalar<ui32> = <4294967294>
// CHECK-NEXT:   %[[TEST:.*]] = pop.cmp eq(%[[INDEX]], %[[DISCARDED]])
// CHECK-NEXT:   hlcf.if %[[TEST]] {
// CHECK:          "test.release"
// CHECK:          brox.return
// CHECK-NEXT:   } else {
// CHECK:        co.suspend {
// CHECK:        "test.release"
// CHECK-LABEL: brox.func @inlined_ramp(
// CHECK:        %[[Z:.*]] = brox.param.constant: i32 = <0>
// CHECK-NEXT:   brox.struct.gep %{{.*}}[0]
// CHECK-NEXT:   pop.store {{ *}}%[[Z]]
// CHECK-LABEL: brox.func @inlined_resume(
// CHECK:          %[[FALSE:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK-NEXT:     "test.use"(%[[FALSE]])
// CHECK-LABEL: brox.func @co_discarded_callback(
// CHECK-SAME: %{{[^:]*}}: !brox.pointer<none>) {
// CHECK-NEXT:   brox.return
// CHECK-NEXT: }
// CHECK-LABEL: brox.func @main(
// CHECK-NEXT:   %[[H:.*]] = brox.call @owner_ramp(
// CHECK-NEXT:   %[[HI:.*]] = brox.struct.gep %[[H]][0]
// CHECK-NEXT:   %[[HIN:.*]] = pop.pointer.bitcast %[[HI]] : !brox.pointer<i32> to !brox.pointer<scalar<ui32>>
// CHECK-NEXT:   %[[HINDEX:.*]] = pop.load {{ *}}%[[HIN]]
// CHECK-NEXT:   %[[NEVER:.*]] = brox.param.constant: scalar<ui32> = <4294967295>
// CHECK-NEXT:   %[[FRESH:.*]] = pop.cmp eq(%[[HINDEX]], %[[NEVER]])
// CHECK-NEXT:   hlcf.if %[[FRESH]] {
// CHECK-NEXT:     %[[MINUS2:.*]] = brox.param.constant: i32 = <-2>
// CHECK-NEXT:     pop.store {{ *}}%[[MINUS2]], %[[HI]]
// CHECK-NEXT:     %[[NOOP:.*]] = brox.create_closure[{{.*}}@co_discarded_callback]()
// CHECK-NEXT:     %[[CB:.*]] = brox.struct.gep %[[H]][2]
// CHECK-NEXT:     pop.store {{ *}}%[[NOOP]], %[[CB]]
// CHECK-NEXT:     %[[RP:.*]] = brox.struct.gep %[[H]][1]
// CHECK-NEXT:     %[[RPC:.*]] = pop.pointer.bitcast %[[RP]]
// CHECK-NEXT:     %[[RESUME:.*]] = pop.load {{ *}}%[[RPC]]
// CHECK-NEXT:     %[[ARG:.*]] = pop.pointer.bitcast %[[H]] : {{.*}} to !brox.pointer<none>
// CHECK-NEXT:     brox.call_indirect %[[RESUME]](%[[ARG]]) : (!brox.pointer<none>) -> ()
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   }
// CHECK-NEXT:   pop.aligned_free %[[H]]
// CHECK-NEXT:   %[[G:.*]] = brox.call @inlined_ramp(
// CHECK-NEXT:   pop.pointer.bitcast %[[G]]
// CHECK-NEXT:   brox.struct.gep
// CHECK-NEXT:   brox.struct.gep
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   pop.aligned_free %[[G]]
// CHECK-NEXT:   brox.return
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @owner(%x: index) async -> index {
  %d = co.discarded : !brox.scalar<bool>
  hlcf.if %d {
    "test.release"(%x) : (index) -> ()
    brox.return %x : index
  } else {
    hlcf.yield
  }
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  "test.release"(%x) : (index) -> ()
  brox.return %x : index
}
brox.func @inlined(%x: index, %c: !brox.scalar<bool>) async -> index {
  hlcf.if %c {
    %d = co.discarded : !brox.scalar<bool>
    "test.use"(%d) : (!brox.scalar<bool>) -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return %x : index
}
brox.func @outer(%x: index) async -> index {
  %v = co.hot_invoke[(index) async -> index: @owner](%x)
  brox.return %v : index
}
brox.func @main(%x: index, %c: !brox.scalar<bool>) {
  %h = co.invoke[(index) async -> index: @owner](%x)
  co.destroy %h
  %g = co.invoke[(index, !brox.scalar<bool>) async -> index: @inlined](%x, %c)
  %r = co.get_results %g : index
  co.destroy %g
  brox.return
}
}
