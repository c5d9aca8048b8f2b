// Stack allocations become allocas where they stand, aligned to at least
// the ABI alignment, with lifetime markers; a slot written once hands the
// stored value to the loads the store dominates.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file -allow-unregistered-dialect | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @slots
// CHECK: %[[C4:.*]] = llvm.mlir.constant(4 : i64) : i64
// CHECK: %[[A:.*]] = llvm.alloca %[[C4]] x f32 {alignment = 4 : i64} : (i64) -> !llvm.ptr
// CHECK: llvm.intr.lifetime.start %[[A]] : !llvm.ptr
// CHECK: %[[C1:.*]] = llvm.mlir.constant(1 : i64) : i64
// CHECK: %[[B:.*]] = llvm.alloca %[[C1]] x i64 {alignment = 8 : i64} : (i64) -> !llvm.ptr
// CHECK: llvm.intr.lifetime.start %[[B]] : !llvm.ptr
// CHECK: %[[C:.*]] = llvm.alloca %{{.*}} x i64 {alignment = 64 : i64} : (i64) -> !llvm.ptr
// CHECK: llvm.intr.lifetime.start %[[C]] : !llvm.ptr
// CHECK: "test.use"
// CHECK-NEXT: llvm.intr.lifetime.end %[[A]] : !llvm.ptr
// CHECK-NEXT: llvm.intr.lifetime.end %[[B]] : !llvm.ptr
// CHECK-NEXT: llvm.intr.lifetime.end %[[C]] : !llvm.ptr
// CHECK-NEXT: llvm.return
llvm.func @slots() {
  %0 = pop.stack_allocation 4 x !brox.scalar<f32>
  %1 = pop.stack_allocation 1 x !brox.scalar<si64> align 1
  %2 = pop.stack_allocation 1 x !brox.scalar<si64> align 64
  "test.use"(%0, %1, %2) : (!brox.pointer<!brox.scalar<f32>>, !brox.pointer<!brox.scalar<si64>>, !brox.pointer<!brox.scalar<si64>>) -> ()
  llvm.return
}

// A slot with marked lifetimes starts dead; each marker becomes one LLVM
// marker per operand where it stands.
// CHECK-LABEL: llvm.func @marked
// CHECK: %[[A:.*]] = llvm.alloca %{{.*}} x i32
// CHECK-NOT: lifetime
// CHECK: llvm.intr.lifetime.end %[[A]] : !llvm.ptr
// CHECK: %[[B:.*]] = llvm.alloca %{{.*}} x i8
// CHECK-NOT: lifetime
// CHECK: llvm.intr.lifetime.end %[[B]] : !llvm.ptr
// CHECK-NEXT: llvm.intr.lifetime.start %[[A]] : !llvm.ptr
// CHECK-NEXT: llvm.intr.lifetime.start %[[B]] : !llvm.ptr
// CHECK-NEXT: "test.use"
// CHECK-NEXT: llvm.intr.lifetime.end %[[A]] : !llvm.ptr
// CHECK-NEXT: llvm.return
llvm.func @marked() {
  %0 = pop.stack_allocation 1 x !brox.scalar<si32> marked
  %1 = pop.stack_allocation 3 x !brox.scalar<si8> marked
  pop.stack_alloc.lifetime.start(%0, %1) : !brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<si8>>
  "test.use"(%0, %1) : (!brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<si8>>) -> ()
  pop.stack_alloc.lifetime.end(%0) : !brox.pointer<!brox.scalar<si32>>
  llvm.return
}

// One store followed by two loads: the loads go, their users see the
// stored value, and the store stays.
// CHECK-LABEL: llvm.func @forwarded
// CHECK-SAME: (%[[V:.*]]: i32)
// CHECK: %[[A:.*]] = llvm.alloca
// CHECK: llvm.store %[[V]], %[[A]]
// CHECK-NOT: llvm.load
// CHECK: "test.use"(%[[X:.*]], %[[X]])
llvm.func @forwarded(%vv: i32) {
  %v = builtin.unrealized_conversion_cast %vv : i32 to !brox.scalar<si32>
  %0 = pop.stack_allocation 1 x !brox.scalar<si32>
  pop.store %v, %0 : !brox.pointer<!brox.scalar<si32>>
  %1 = pop.load %0 : !brox.pointer<!brox.scalar<si32>>
  %2 = pop.load %0 : !brox.pointer<!brox.scalar<si32>>
  "test.use"(%1, %2) : (!brox.scalar<si32>, !brox.scalar<si32>) -> ()
  llvm.return
}

// Nothing is forwarded past a load before the store, a second store, a
// volatile load, another use, or a store in a nested region.
// CHECK-LABEL: llvm.func @kept
// CHECK-COUNT-5: llvm.load
llvm.func @kept(%vv: i32, %nn: i64) {
  %v = builtin.unrealized_conversion_cast %vv : i32 to !brox.scalar<si32>
  %n = builtin.unrealized_conversion_cast %nn : i64 to index
  %0 = pop.stack_allocation 1 x !brox.scalar<si32>
  %1 = pop.load %0 : !brox.pointer<!brox.scalar<si32>>
  pop.store %v, %0 : !brox.pointer<!brox.scalar<si32>>
  %2 = pop.stack_allocation 1 x !brox.scalar<si32>
  pop.store %v, %2 : !brox.pointer<!brox.scalar<si32>>
  pop.store %v, %2 : !brox.pointer<!brox.scalar<si32>>
  %3 = pop.load %2 : !brox.pointer<!brox.scalar<si32>>
  %4 = pop.stack_allocation 1 x !brox.scalar<si32>
  pop.store %v, %4 : !brox.pointer<!brox.scalar<si32>>
  %5 = pop.load volatile %4 : !brox.pointer<!brox.scalar<si32>>
  %6 = pop.stack_allocation 1 x !brox.scalar<si32>
  pop.store %v, %6 : !brox.pointer<!brox.scalar<si32>>
  %7 = pop.offset %6[%n] : !brox.pointer<!brox.scalar<si32>>
  %8 = pop.load %6 : !brox.pointer<!brox.scalar<si32>>
  %9 = pop.stack_allocation 1 x !brox.scalar<si32>
  "test.region"() ({
    pop.store %v, %9 : !brox.pointer<!brox.scalar<si32>>
    "test.end"() : () -> ()
  }) : () -> ()
  %10 = pop.load %9 : !brox.pointer<!brox.scalar<si32>>
  "test.use"(%1, %3, %5, %7, %8, %10) : (!brox.scalar<si32>, !brox.scalar<si32>, !brox.scalar<si32>, !brox.pointer<!brox.scalar<si32>>, !brox.scalar<si32>, !brox.scalar<si32>) -> ()
  llvm.return
}
}

// -----

// With alloca address space 5: a slot without an address space of its own
// lies there and is used through a cast to address space 0, and markers
// strip the cast; one that names address space 5 needs no cast.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128-A5">} {
// CHECK-LABEL: llvm.func @alloca_space
// CHECK: %[[A:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 4 : i64} : (i64) -> !llvm.ptr<5>
// CHECK-NEXT: llvm.intr.lifetime.end %[[A]] : !llvm.ptr<5>
// CHECK-NEXT: %[[G:.*]] = llvm.addrspacecast %[[A]] : !llvm.ptr<5> to !llvm.ptr
// CHECK: %[[B:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 4 : i64} : (i64) -> !llvm.ptr<5>
// CHECK-NOT: addrspacecast
// CHECK: llvm.intr.lifetime.start %[[B]] : !llvm.ptr<5>
// CHECK-NEXT: llvm.intr.lifetime.start %[[A]] : !llvm.ptr<5>
// CHECK: "test.use"(%{{.*}}, %{{.*}})
llvm.func @alloca_space() {
  %0 = pop.stack_allocation 1 x !brox.scalar<si32> marked
  %1 = pop.stack_allocation 1 x !brox.scalar<si32> address_space 5
  pop.stack_alloc.lifetime.start(%0) : !brox.pointer<!brox.scalar<si32>>
  "test.use"(%0, %1) : (!brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<si32>, 5>) -> ()
  llvm.return
}
}
