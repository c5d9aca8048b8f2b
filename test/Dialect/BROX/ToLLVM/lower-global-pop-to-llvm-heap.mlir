// Aligned heap allocation and release call the runtime library's allocator,
// declared once with LLVM's allocator attributes; no-alias casts call one
// internal identity function whose result aliases nothing.
// RUN: zarn-opt --lower-global-pop-to-llvm %s -split-input-file -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: llvm.func @f
// CHECK-SAME: (%[[ALIGN:[^:]*]]: i64, %[[SIZE:[^:]*]]: i64
// CHECK: %[[A:.*]] = llvm.call @BROX_CompilerRT_AlignedAlloc(%[[ALIGN]], %[[SIZE]]) : (i64, i64) -> !llvm.ptr
// CHECK: %[[B:.*]] = llvm.call @BROX_CompilerRT_AlignedAlloc(%[[SIZE]], %[[ALIGN]]) : (i64, i64) -> !llvm.ptr
// CHECK: %[[N:.*]] = llvm.call @__brox_noalias_cast(%[[A]]) : (!llvm.ptr) -> !llvm.ptr
// CHECK: llvm.call @__brox_noalias_cast(%[[B]]) : (!llvm.ptr) -> !llvm.ptr
// CHECK: llvm.call @BROX_CompilerRT_AlignedFree(%[[N]]) : (!llvm.ptr) -> ()
// CHECK: %[[S:.*]] = llvm.addrspacecast %{{.*}} : !llvm.ptr<3> to !llvm.ptr
// CHECK: llvm.call @BROX_CompilerRT_AlignedFree(%[[S]]) : (!llvm.ptr) -> ()
// CHECK-NOT: llvm.func @BROX_CompilerRT_AlignedAlloc_
// CHECK-DAG: llvm.func @BROX_CompilerRT_AlignedAlloc(i64 {llvm.allocalign}, i64) -> (!llvm.ptr {llvm.noalias}) attributes {passthrough = {{\[\["allockind", "41"\], \["allocsize", "8589934591"\], \["alloc-family", "brox_aligned_allocator"\], \["target-cpu", "x86-64"\], \["target-features", ""\]\]}}
// CHECK-DAG: llvm.func @BROX_CompilerRT_AlignedFree(!llvm.ptr {llvm.allocptr}) attributes {passthrough = {{\[\["allockind", "4"\], \["alloc-family", "brox_aligned_allocator"\], \["target-cpu", "x86-64"\], \["target-features", ""\]\]}}
// CHECK-DAG: llvm.func internal @__brox_noalias_cast(%{{.*}}: !llvm.ptr {llvm.noalias}) -> (!llvm.ptr {llvm.noalias}) attributes {passthrough = ["alwaysinline", "mustprogress", "nofree", "norecurse", "nosync", "nounwind", "willreturn", ["memory", "0"]]}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f(%align: i64, %size: i64, %shared: !llvm.ptr<3>) {
  %a0 = builtin.unrealized_conversion_cast %align : i64 to index
  %s0 = builtin.unrealized_conversion_cast %size : i64 to index
  %0 = pop.aligned_alloc %a0, %s0 : !brox.pointer<!brox.scalar<si64>>
  %1 = pop.aligned_alloc %s0, %a0 : !brox.pointer<!brox.scalar<si64>>
  %2 = pop.noalias_pointer_cast %0 : !brox.pointer<!brox.scalar<si64>>
  %3 = pop.noalias_pointer_cast %1 : !brox.pointer<!brox.scalar<si64>>
  pop.aligned_free %2 : !brox.pointer<!brox.scalar<si64>>
  %sp = builtin.unrealized_conversion_cast %shared : !llvm.ptr<3> to !brox.pointer<!brox.scalar<si64>, 3>
  pop.aligned_free %sp : !brox.pointer<!brox.scalar<si64>, 3>
  "test.use"(%3) : (!brox.pointer<!brox.scalar<si64>>) -> ()
  llvm.return
}
}

// -----

// A module that declares the allocator already keeps its declaration, and
// one without heap operations gets none.
// CHECK-LABEL: llvm.func @BROX_CompilerRT_AlignedAlloc(i64, i64) -> !llvm.ptr
// CHECK-NOT: passthrough
// CHECK-LABEL: llvm.func @g
// CHECK: llvm.call @BROX_CompilerRT_AlignedAlloc
// CHECK-NOT: llvm.func @BROX_CompilerRT
// CHECK-NOT: __brox_noalias_cast
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @BROX_CompilerRT_AlignedAlloc(i64, i64) -> !llvm.ptr
llvm.func @g(%size: i64) {
  %s0 = builtin.unrealized_conversion_cast %size : i64 to index
  %0 = pop.aligned_alloc %s0, %s0 : !brox.pointer<!brox.scalar<si64>>
  "test.use"(%0) : (!brox.pointer<!brox.scalar<si64>>) -> ()
  llvm.return
}
}
