// A pass instance lowers every function of a target with one pattern set,
// built for the first, while what the patterns learn about a function stays
// with it: whether its module's LLVM data layout is the target's, which
// decides whether a load or store states its alignment, and the dominance
// that forwards a stack slot's only store to its loads. The functions of
// the three modules meet the same patterns in turn.
// RUN: zarn-opt -allow-unregistered-dialect --mlir-disable-threading --pass-pipeline="builtin.module(builtin.module(llvm.func(lower-pop-to-llvm)))" %s | FileCheck %s
// The same with a pass instance for each thread.
// RUN: zarn-opt -allow-unregistered-dialect --pass-pipeline="builtin.module(builtin.module(llvm.func(lower-pop-to-llvm)))" %s | FileCheck %s

module {
// The module's layout is the target's: an access at its type's ABI
// alignment states none.
module attributes {llvm.data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @stamped
// CHECK: llvm.store %{{.*}}, %{{.*}} : i64, !llvm.ptr
// CHECK-NEXT: llvm.load %{{.*}} : !llvm.ptr -> i64
llvm.func @stamped(%pp: !llvm.ptr, %ww: i64) {
  %w = builtin.unrealized_conversion_cast %ww : i64 to !brox.scalar<si64>
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  pop.store %w, %p : !brox.pointer<!brox.scalar<si64>>
  %0 = pop.load %p : !brox.pointer<!brox.scalar<si64>>
  llvm.return
}

// CHECK-LABEL: llvm.func @forwarded_first
// CHECK-SAME: (%[[V:.*]]: i32)
// CHECK: %[[C:.*]] = builtin.unrealized_conversion_cast %[[V]]
// CHECK: llvm.store %[[V]]
// CHECK-NOT: llvm.load
// CHECK: "test.use"(%[[C]])
llvm.func @forwarded_first(%vv: i32) {
  %v = builtin.unrealized_conversion_cast %vv : i32 to !brox.scalar<si32>
  %0 = pop.stack_allocation 1 x !brox.scalar<si32>
  pop.store %v, %0 : !brox.pointer<!brox.scalar<si32>>
  %1 = pop.load %0 : !brox.pointer<!brox.scalar<si32>>
  "test.use"(%1) : (!brox.scalar<si32>) -> ()
  llvm.return
}
}

// The same target, but the module's LLVM layout aligns i64 to 4: every
// access keeps its alignment, although the function before it, lowered by
// the same patterns, stated none.
module attributes {llvm.data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:32-i128:128-f80:128-n8:16:32:64-S128", Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @other_layout
// CHECK: llvm.store %{{.*}}, %{{.*}} {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.load %{{.*}} {alignment = 8 : i64} : !llvm.ptr -> i64
llvm.func @other_layout(%pp: !llvm.ptr, %ww: i64) {
  %w = builtin.unrealized_conversion_cast %ww : i64 to !brox.scalar<si64>
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  pop.store %w, %p : !brox.pointer<!brox.scalar<si64>>
  %0 = pop.load %p : !brox.pointer<!brox.scalar<si64>>
  llvm.return
}

// A load before the store in another function is not forwarded, and the
// next function's is.
// CHECK-LABEL: llvm.func @kept
// CHECK: llvm.load %{{.*}} {alignment = 4 : i64}
// CHECK: llvm.store %{{.*}} {alignment = 4 : i64}
llvm.func @kept(%vv: i32) {
  %v = builtin.unrealized_conversion_cast %vv : i32 to !brox.scalar<si32>
  %0 = pop.stack_allocation 1 x !brox.scalar<si32>
  %1 = pop.load %0 : !brox.pointer<!brox.scalar<si32>>
  pop.store %v, %0 : !brox.pointer<!brox.scalar<si32>>
  "test.use"(%1) : (!brox.scalar<si32>) -> ()
  llvm.return
}
}

// The target's layout again, after a module without it.
module attributes {llvm.data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @last_of_same_target
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr, %[[W:.*]]: i64, %[[V:.*]]: i32)
// CHECK: llvm.store %[[W]], %[[P]] : i64, !llvm.ptr
// CHECK: %[[C:.*]] = builtin.unrealized_conversion_cast %[[V]]
// CHECK-NOT: llvm.load
// CHECK: "test.use"(%[[C]])
llvm.func @last_of_same_target(%pp: !llvm.ptr, %ww: i64, %vv: i32) {
  %w = builtin.unrealized_conversion_cast %ww : i64 to !brox.scalar<si64>
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  pop.store %w, %p : !brox.pointer<!brox.scalar<si64>>
  %v = builtin.unrealized_conversion_cast %vv : i32 to !brox.scalar<si32>
  %0 = pop.stack_allocation 1 x !brox.scalar<si32>
  pop.store %v, %0 : !brox.pointer<!brox.scalar<si32>>
  %1 = pop.load %0 : !brox.pointer<!brox.scalar<si32>>
  "test.use"(%1) : (!brox.scalar<si32>) -> ()
  llvm.return
}
}
}
