// Global allocations, constant globals and external pointer symbols become
// LLVM globals inserted through the module's symbol table; their addresses
// replace the operations.
// RUN: zarn-opt --lower-global-pop-to-llvm %s -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt --lower-global-pop-to-llvm %S/Inputs/global-pop-module-level.mlir -allow-unregistered-dialect | FileCheck %S/Inputs/global-pop-module-level.mlir --check-prefix=TOP
// RUN: zarn-opt --lower-global-pop-to-llvm %s -allow-unregistered-dialect | FileCheck %s --check-prefix=INIT

// CHECK-LABEL: llvm.func @f
// CHECK: %[[A:.*]] = llvm.mlir.addressof @counter : !llvm.ptr
// CHECK: llvm.mlir.addressof @counter_0 : !llvm.ptr
// CHECK: llvm.mlir.addressof @f.buf_0._gpu_shared_mem : !llvm.ptr<3>
// CHECK: llvm.mlir.addressof @f.buf_1._gpu_shared_mem : !llvm.ptr<3>
// CHECK: llvm.mlir.addressof @init : !llvm.ptr
// CHECK: %[[C0:.*]] = llvm.mlir.addressof @global_constant : !llvm.ptr
// CHECK: %[[C1:.*]] = llvm.mlir.addressof @global_constant : !llvm.ptr
// CHECK: llvm.mlir.addressof @global_constant_1 : !llvm.ptr
// CHECK: llvm.mlir.addressof @errno : !llvm.ptr
// CHECK: llvm.mlir.addressof @errno : !llvm.ptr
// CHECK-LABEL: llvm.func @g
// CHECK: llvm.mlir.addressof @g.buf_0._gpu_shared_mem : !llvm.ptr<3>
// Explicit alignment is raised to the ABI alignment of the element.
// CHECK-DAG: llvm.mlir.global internal @counter() {addr_space = 0 : i32, alignment = 8 : i64} : !llvm.array<1 x i64>
// CHECK-DAG: llvm.mlir.global internal @counter_0() {addr_space = 0 : i32, alignment = 16 : i64} : !llvm.array<4 x i32>
// CHECK-DAG: llvm.mlir.global internal @f.buf_0._gpu_shared_mem() {addr_space = 3 : i32, alignment = 4 : i64} : !llvm.array<2 x i32>
// CHECK-DAG: llvm.mlir.global internal @f.buf_1._gpu_shared_mem() {addr_space = 3 : i32, alignment = 4 : i64} : !llvm.array<2 x i32>
// CHECK-DAG: llvm.mlir.global internal @g.buf_0._gpu_shared_mem() {addr_space = 3 : i32, alignment = 4 : i64} : !llvm.array<2 x i32>
// CHECK-DAG: llvm.mlir.global internal constant @global_constant() {addr_space = 0 : i32, alignment = 4 : i64} : i32
// CHECK-DAG: llvm.mlir.global internal constant @global_constant_1() {addr_space = 0 : i32, alignment = 64 : i64} : i32
// The outside symbol keeps its explicit alignment and is declared once.
// CHECK-DAG: llvm.mlir.global external @errno() {addr_space = 0 : i32, alignment = 2 : i64} : i32
// CHECK-NOT: @errno_
// INIT: llvm.mlir.global internal @init() {addr_space = 0 : i32, alignment = 8 : i64} : !llvm.array<1 x i64> {
// INIT-NEXT: %[[V:.*]] = llvm.mlir.constant(5 : i64) : i64
// INIT-NEXT: %[[U:.*]] = llvm.mlir.undef : !llvm.array<1 x i64>
// INIT-NEXT: %[[I:.*]] = llvm.insertvalue %[[V]], %[[U]][0] : !llvm.array<1 x i64>
// INIT-NEXT: llvm.return %[[I]] : !llvm.array<1 x i64>
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f() {
  %0 = pop.global_alloc "counter" 1 x !brox.scalar<si64>
  %1 = pop.global_alloc "counter" 4 x !brox.scalar<si32> align 16
  %2 = pop.global_alloc "buf" 2 x !brox.scalar<si32> address_space 3 {memoryType = #pop<global_alloc_addr_space gpu_shared>}
  %3 = pop.global_alloc "buf" 2 x !brox.scalar<si32> address_space 3 {memoryType = #pop<global_alloc_addr_space gpu_shared>}
  %4 = pop.global_alloc "init" 1 x !brox.scalar<si64> = <5>
  %5 = pop.global_constant: i32 = <7>
  %6 = pop.global_constant: i32 = <7>
  %7 = pop.global_constant: i32 = <7> align 64
  %8 = pop.extern_ptr_symbol "errno" alignment<2> : <!brox.scalar<si32>>
  %9 = pop.extern_ptr_symbol "errno" alignment<2> : <!brox.scalar<si32>>
  "test.use"(%0, %1, %2, %3, %4, %5, %6, %7, %8, %9) : (!brox.pointer<!brox.scalar<si64>>, !brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<si32>, 3>, !brox.pointer<!brox.scalar<si32>, 3>, !brox.pointer<!brox.scalar<si64>>, !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<si32>>) -> ()
  llvm.return
}
llvm.func @g() {
  %0 = pop.global_alloc "buf" 2 x !brox.scalar<si32> address_space 3 {memoryType = #pop<global_alloc_addr_space gpu_shared>}
  "test.use"(%0) : (!brox.pointer<!brox.scalar<si32>, 3>) -> ()
  llvm.return
}
}
