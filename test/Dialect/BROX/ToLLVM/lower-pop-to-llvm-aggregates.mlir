// Arrays and strings stay SSA aggregates; a repeat above 64 elements is one
// constant when its elements are constants and otherwise a slot filled by
// doubling copies. Unions go through a stack slot where they stand.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -allow-unregistered-dialect | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @arrays
// CHECK-SAME: (%[[A:.*]]: i64, %[[B:.*]]: i64, %[[P:.*]]: !llvm.ptr, %[[ARR:.*]]: !llvm.array<3 x i64>)
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.array<3 x i64>
// CHECK: %[[C0:.*]] = llvm.insertvalue %[[A]], %[[U]][0] : !llvm.array<3 x i64>
// CHECK: %[[C1:.*]] = llvm.insertvalue %[[B]], %[[C0]][1] : !llvm.array<3 x i64>
// CHECK: %[[C2:.*]] = llvm.insertvalue %[[A]], %[[C1]][2] : !llvm.array<3 x i64>
// CHECK: llvm.mlir.undef : !llvm.array<0 x i64>
// CHECK: %[[R:.*]] = llvm.mlir.undef : !llvm.array<5 x i64>
// CHECK: %[[R0:.*]] = llvm.insertvalue %[[A]], %[[R]][0]
// CHECK: %[[R1:.*]] = llvm.insertvalue %[[B]], %[[R0]][1]
// CHECK: %[[R2:.*]] = llvm.insertvalue %[[A]], %[[R1]][2]
// CHECK: %[[R3:.*]] = llvm.insertvalue %[[B]], %[[R2]][3]
// CHECK: %[[R4:.*]] = llvm.insertvalue %[[A]], %[[R3]][4]
// CHECK: llvm.extractvalue %[[ARR]][1] : !llvm.array<3 x i64>
// CHECK: llvm.insertvalue %[[B]], %[[ARR]][2] : !llvm.array<3 x i64>
// CHECK: llvm.getelementptr inbounds %[[P]][0, %[[A]]] : (!llvm.ptr, i64) -> !llvm.ptr, !llvm.array<4 x i64>
llvm.func @arrays(%aa: i64, %bb: i64, %pp: !llvm.ptr, %arr: !llvm.array<3 x i64>) {
  %given = builtin.unrealized_conversion_cast %arr : !llvm.array<3 x i64> to !pop.array<3, index>
  %a = builtin.unrealized_conversion_cast %aa : i64 to index
  %b = builtin.unrealized_conversion_cast %bb : i64 to index
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!pop.array<4, index>>
  %0 = pop.array.create [%a, %b, %a] : !pop.array<3, index>
  %1 = pop.array.create [] : !pop.array<0, index>
  %2 = pop.array.repeat [%a, %b] : !pop.array<5, index>
  %3 = pop.array.get %given[1] : !pop.array<3, index>
  %4 = pop.array.replace %b, %given[2] : !pop.array<3, index>
  %5 = pop.array.gep %p[%a] : !brox.pointer<!pop.array<4, index>>
  "test.use"(%0, %1, %2, %3, %4, %5) : (!pop.array<3, index>, !pop.array<0, index>, !pop.array<5, index>, index, !pop.array<3, index>, !brox.pointer<index>) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @long_repeats
// CHECK-SAME: (%[[A:.*]]: i32)
// CHECK: llvm.mlir.constant(dense<[7, 9, 7, 9, {{.*}}, 7, 9, 7]> : tensor<65xi32>) : !llvm.array<65 x i32>
// CHECK-NOT: llvm.insertvalue
// CHECK: %[[S:.*]] = llvm.alloca %{{.*}} x !llvm.array<100 x i32> {alignment = 4 : i64}
// CHECK: llvm.intr.lifetime.start %[[S]]
// CHECK: %[[E0:.*]] = llvm.getelementptr inbounds %[[S]][0, 0]
// CHECK: llvm.store %[[A]], %[[E0]]
// CHECK: %[[E1:.*]] = llvm.getelementptr inbounds %[[S]][0, 1]
// CHECK: llvm.store %{{.*}}, %[[E1]]
// CHECK: %[[D2:.*]] = llvm.getelementptr inbounds %[[S]][0, 2]
// CHECK: %[[N8:.*]] = llvm.mlir.constant(8 : i64)
// CHECK: "llvm.intr.memcpy"(%[[D2]], %[[S]], %[[N8]])
// CHECK: llvm.getelementptr inbounds %[[S]][0, 4]
// CHECK: llvm.mlir.constant(16 : i64)
// CHECK: llvm.getelementptr inbounds %[[S]][0, 8]
// CHECK: llvm.mlir.constant(32 : i64)
// CHECK: llvm.getelementptr inbounds %[[S]][0, 16]
// CHECK: llvm.mlir.constant(64 : i64)
// CHECK: llvm.getelementptr inbounds %[[S]][0, 32]
// CHECK: llvm.mlir.constant(128 : i64)
// CHECK: llvm.getelementptr inbounds %[[S]][0, 64]
// CHECK: llvm.mlir.constant(144 : i64)
// CHECK: llvm.load %[[S]] : !llvm.ptr -> !llvm.array<100 x i32>
llvm.func @long_repeats(%aa: i32) {
  %c7 = llvm.mlir.constant(7 : i32) : i32
  %c9 = llvm.mlir.constant(9 : i32) : i32
  %a = builtin.unrealized_conversion_cast %aa : i32 to !brox.scalar<si32>
  %s7 = builtin.unrealized_conversion_cast %c7 : i32 to !brox.scalar<si32>
  %s9 = builtin.unrealized_conversion_cast %c9 : i32 to !brox.scalar<si32>
  %0 = pop.array.repeat [%s7, %s9] : !pop.array<65, !brox.scalar<si32>>
  %1 = pop.array.repeat [%a, %s9] : !pop.array<100, !brox.scalar<si32>>
  "test.use"(%0, %1) : (!pop.array<65, !brox.scalar<si32>>, !pop.array<100, !brox.scalar<si32>>) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @strings
// CHECK-SAME: (%[[S:.*]]: !llvm.struct<(ptr, i64)>)
// CHECK: llvm.extractvalue %[[S]][0] : !llvm.struct<(ptr, i64)>
// CHECK: llvm.extractvalue %[[S]][1] : !llvm.struct<(ptr, i64)>
llvm.func @strings(%ss: !llvm.struct<(ptr, i64)>) {
  %s = builtin.unrealized_conversion_cast %ss : !llvm.struct<(ptr, i64)> to !brox.string
  %0 = pop.string.address %s
  %1 = pop.string.size %s
  "test.use"(%0, %1) : (!brox.pointer<!brox.scalar<si8>>, index) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @unions
// CHECK-SAME: (%[[W:.*]]: i32)
// CHECK: %[[S:.*]] = llvm.alloca %{{.*}} x !llvm.struct<packed (f32)> {alignment = 4 : i64}
// CHECK: llvm.intr.lifetime.start %[[S]]
// CHECK: llvm.store %[[W]], %[[S]] : i32, !llvm.ptr
// CHECK: %[[U:.*]] = llvm.load %[[S]] : !llvm.ptr -> !llvm.struct<packed (f32)>
// CHECK: %[[T:.*]] = llvm.alloca %{{.*}} x !llvm.struct<packed (f32)> {alignment = 4 : i64}
// CHECK: llvm.store %[[U]], %[[T]]
// CHECK: llvm.load %[[T]] : !llvm.ptr -> f32
// CHECK: llvm.intr.lifetime.end %[[S]]
// CHECK: llvm.intr.lifetime.end %[[T]]
llvm.func @unions(%ww: i32) {
  %w = builtin.unrealized_conversion_cast %ww : i32 to i32
  %0 = pop.union.wrap %w : i32 as <i32, f32>
  %1 = pop.union.unwrap %0 : <i32, f32> as f32
  "test.use"(%1) : (f32) -> ()
  llvm.return
}
}
