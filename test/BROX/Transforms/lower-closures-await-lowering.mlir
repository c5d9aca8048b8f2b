// The suspensions that closure lowering makes for awaits are the ones the
// asynchronous-function lowering accepts.
// RUN: zarn-opt --lower-closures --lower-async-functions %s | FileCheck %s

// A coroutine with two awaits, invoked cold from a function and hot from
// another coroutine: the cold resume and the hot ramp store each
// suspension's own number into element 0 before it.
// CHECK-LABEL: brox.func @twice_hot_ramp(
// CHECK:        %[[ONE:.*]] = brox.param.constant: i32 = <1>
// CHECK-NEXT:   %[[E0:.*]] = brox.struct.gep %{{.*}}[0]
// CHECK-NEXT:   pop.store {{ *}}%[[ONE]], %[[E0]]
// CHECK-NOT:    co.suspend
// CHECK:      brox.func @twice_ramp(
// CHECK:      brox.func @twice_resume(
// CHECK:        %[[ONE:.*]] = brox.param.constant: i32 = <1>
// CHECK-NEXT:   %[[E0:.*]] = brox.struct.gep %{{.*}}[0]
// CHECK-NEXT:   pop.store {{ *}}%[[ONE]], %[[E0]]
// CHECK-NEXT:   co.suspend {
// CHECK:        } {co.resume_index = 1 : i32}
// CHECK:        %[[TWO:.*]] = brox.param.constant: i32 = <2>
// CHECK-NEXT:   %[[E0:.*]] = brox.struct.gep %{{.*}}[0]
// CHECK-NEXT:   pop.store {{ *}}%[[TWO]], %[[E0]]
// CHECK-NEXT:   co.suspend {
// CHECK:        } {co.resume_index = 2 : i32}
// CHECK-NOT:  co.await
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "x86-64", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @leaf(%x: index) async -> index {
  brox.return %x : index
}
brox.func @twice(%x: index) async -> index {
  %a = co.invoke[(index) async -> index: @leaf](%x)
  %y = co.await %a : (!co.routine) -> index
  %b = co.invoke[(index) async -> index: @leaf](%y)
  %z = co.await %b : (!co.routine) -> index
  brox.return %z : index
}
brox.func @hot(%x: index) async -> index {
  %v = co.hot_invoke[(index) async -> index: @twice](%x)
  brox.return %v : index
}
brox.func @main(%x: index) {
  %h = co.invoke[(index) async -> index: @twice](%x)
  %g = co.invoke[(index) async -> index: @hot](%x)
  co.destroy %h
  co.destroy %g
  brox.return
}
}
