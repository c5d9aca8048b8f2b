// An await of a chain suspends a coroutine, numbered after the suspensions
// before it, and registers the coroutine's resumption with the chain, the
// last thing before the suspension ends; a synchronous function blocks on
// the chain instead. Both are what the asynchronous-function lowering
// accepts.
// RUN: zarn-opt --lower-closures %s | FileCheck %s
// RUN: zarn-opt --lower-closures --lower-async-functions %s | FileCheck %s --check-prefix=LOWERED

// CHECK-LABEL: brox.func @joins(
// CHECK-SAME:    %{{[^:]*}}: index, %[[CHAIN:[^:]*]]: !brox.pointer<none>)
// CHECK:         } {co.resume_index = 1 : i32}
// CHECK:         co.suspend (%[[SELF:.*]]) {
// CHECK-NEXT:      %[[RESUME:.*]] = co.resume %[[SELF]]
// CHECK-NEXT:      pop.external_call @BROX_CompilerRT_Korvo_AndThen(%[[RESUME]], %[[CHAIN]], %[[SELF]])
// CHECK-NEXT:      co.suspend.end
// CHECK-NEXT:    } {co.resume_index = 2 : i32}
// CHECK-NEXT:    brox.return
// CHECK-LABEL: brox.func @blocks(
// CHECK-SAME:    %[[CHAIN:[^:]*]]: !brox.pointer<none>)
// CHECK-NEXT:    pop.external_call @BROX_CompilerRT_Korvo_Wait(%[[CHAIN]])
// CHECK-NEXT:    brox.return
// CHECK-NOT:   co.await_chain

// LOWERED-LABEL: brox.func @joins_resume(
// LOWERED:         pop.external_call @BROX_CompilerRT_Korvo_AndThen(
// LOWERED-NOT:   co.await_chain
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "x86-64", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @leaf(%x: index) async -> index {
  brox.return %x : index
}
brox.func @joins(%x: index, %chain: !brox.pointer<none>) async -> index {
  %a = co.invoke[(index) async -> index: @leaf](%x)
  %y = co.await %a : (!co.routine) -> index
  co.await_chain %chain : !brox.pointer<none>
  brox.return %y : index
}
brox.func @blocks(%chain: !brox.pointer<none>) {
  co.await_chain %chain : !brox.pointer<none>
  brox.return
}
brox.func @main(%x: index, %chain: !brox.pointer<none>) {
  %h = co.invoke[(index, !brox.pointer<none>) async -> index: @joins](%x, %chain)
  co.destroy %h
  brox.return
}
}
