// Poison values left for what no path reads (the coroutine lowering makes
// them for values of a state that has run) become LLVM poison of the
// converted type, so that no `ub` operation reaches the translation, also
// in a function that holds no `pop` operation.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -allow-unregistered-dialect | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @poisons
// CHECK: %[[I:.*]] = llvm.mlir.poison : i64
// CHECK: %[[IC:.*]] = builtin.unrealized_conversion_cast %[[I]] : i64 to index
// CHECK: %[[P:.*]] = llvm.mlir.poison : !llvm.ptr
// CHECK: %[[PC:.*]] = builtin.unrealized_conversion_cast %[[P]] : !llvm.ptr to !brox.pointer<none>
// CHECK: %[[S:.*]] = llvm.mlir.poison : i32
// CHECK: %[[SC:.*]] = builtin.unrealized_conversion_cast %[[S]] : i32 to !brox.scalar<si32>
// CHECK: "test.use"(%[[IC]], %[[PC]], %[[SC]])
// CHECK-NOT: ub.
llvm.func @poisons() {
  %0 = ub.poison : index
  %1 = ub.poison : !brox.pointer<none>
  %2 = ub.poison : !brox.scalar<si32>
  "test.use"(%0, %1, %2) : (index, !brox.pointer<none>, !brox.scalar<si32>) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @poison_compared
// CHECK: %[[V:.*]] = llvm.mlir.poison : i64
// CHECK: llvm.icmp "eq" %arg0, %[[V]] : i64
// CHECK-NOT: ub.
llvm.func @poison_compared(%n: i64) -> i1 {
  %0 = ub.poison : index
  %i = builtin.unrealized_conversion_cast %n : i64 to index
  %1 = index.cmp eq(%i, %0)
  llvm.return %1 : i1
}
}
