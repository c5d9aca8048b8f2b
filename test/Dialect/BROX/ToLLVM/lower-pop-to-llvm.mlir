// The pass on each function: index operations are rewritten, the operations
// of the module-level lowering and debug information stay, declarations and
// functions with nothing to convert need no target, and values cross into
// operations of other dialects through conversion casts.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file -allow-unregistered-dialect | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @index_ops
// CHECK-SAME: (%[[A:.*]]: i64, %[[B:.*]]: i64)
// CHECK: %[[S:.*]] = llvm.add %[[A]], %[[B]] : i64
// CHECK-NEXT: %[[M:.*]] = llvm.mul %[[S]], %[[A]] : i64
// CHECK-NOT: index.
// CHECK: llvm.return
llvm.func @index_ops(%a: i64, %b: i64) -> i64 {
  %x = builtin.unrealized_conversion_cast %a : i64 to index
  %y = builtin.unrealized_conversion_cast %b : i64 to index
  %s = index.add %x, %y
  %m = index.mul %s, %x
  %r = builtin.unrealized_conversion_cast %m : index to i64
  llvm.return %r : i64
}

// The six operations of the module-level lowering are left in place.
// CHECK-LABEL: llvm.func @module_level
// CHECK: pop.global_constant
// CHECK: pop.extern_ptr_symbol
// CHECK: pop.aligned_alloc
// CHECK: pop.aligned_free
// CHECK: pop.global_alloc
// CHECK: pop.external_call
// CHECK-NOT: pop.
// CHECK: llvm.return
llvm.func @module_level(%n: i64) {
  %size = builtin.unrealized_conversion_cast %n : i64 to index
  %0 = pop.global_constant: i32 = <7>
  %1 = pop.extern_ptr_symbol "errno" alignment<4> : <!brox.scalar<si32>>
  %2 = pop.aligned_alloc %size, %size : <!brox.scalar<si8>>
  pop.aligned_free %2 : !brox.pointer<!brox.scalar<si8>>
  %3 = pop.global_alloc "counter" 1 x !brox.scalar<si64>
  pop.external_call @abort() : () -> ()
  %4 = index.add %size, %size
  llvm.return
}

// A value of a pop operation used by another dialect's operation, and one
// of another dialect used by a pop operation, meet through casts.
// CHECK-LABEL: llvm.func @bridges
// CHECK: %[[SUM:.*]] = llvm.add %{{.*}}, %{{.*}} : i32
// CHECK: %[[C:.*]] = builtin.unrealized_conversion_cast %[[SUM]] : i32 to !brox.scalar<si32>
// CHECK: "test.use"(%[[C]])
llvm.func @bridges(%i: i32) {
  %b = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %s = pop.add %b, %b : !brox.scalar<si32>
  "test.use"(%s) : (!brox.scalar<si32>) -> ()
  llvm.return
}
}

// -----

// Without a target: a declaration, and a function without pop or index
// operations, are left alone.
// CHECK-LABEL: llvm.func @declared(i32) -> i32
// CHECK-LABEL: llvm.func @plain
// CHECK-NEXT: llvm.add
module {
llvm.func @declared(i32) -> i32
llvm.func @plain(%a: i32) -> i32 {
  %s = llvm.add %a, %a : i32
  llvm.return %s : i32
}
}
