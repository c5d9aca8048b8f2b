// What the effects of the memory operations let the generic clean-ups do:
// unused plain loads, allocations, symbols and pure calls go; ordered,
// volatile or writing ones stay; loads of one compiler global are not merged
// across a store to it, and identical constants share one global.
// RUN: zarn-opt %s -canonicalize | FileCheck %s
// RUN: zarn-opt %s -cse | FileCheck %s --check-prefix=CSE

// CHECK-LABEL: brox.generator @dead
// CHECK-NEXT: pop.load volatile
// CHECK-NEXT: pop.load volatile<V>
// CHECK-NEXT: pop.load    atomic monotonic
// CHECK-NEXT: pop.stack_allocation
// CHECK-NEXT: pop.memcpy  %
// CHECK-NEXT: pop.stack_allocation
// CHECK-NEXT: pop.memcpy volatile
// CHECK-NEXT: pop.aligned_free
// CHECK-NEXT: pop.atomic.rmw
// CHECK-NEXT: pop.atomic.cmpxchg
// CHECK-NEXT: pop.fence
// CHECK-NEXT: pop.compiler.global_store
// CHECK-NEXT: pop.external_call
// CHECK-NEXT: pop.inline_asm
// CHECK-NEXT: pop.call_llvm_intrinsic side_effecting "llvm.trap"
// CHECK-NEXT: pop.call_llvm_intrinsic side_effecting<V>
// CHECK-NEXT: brox.return
brox.generator @dead<V: i1>(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>, %n: index, %d: !brox.pointer<index>) {
  %0 = pop.load %p : !brox.pointer<!brox.scalar<si32>>
  %1 = pop.load atomic unordered %p : !brox.pointer<!brox.scalar<si32>>
  %2 = pop.load volatile %p : !brox.pointer<!brox.scalar<si32>>
  %3 = pop.load volatile<#brox.param.decl.ref<"V"> : i1> %p : !brox.pointer<!brox.scalar<si32>>
  %4 = pop.load atomic monotonic %p : !brox.pointer<!brox.scalar<si32>>
  %5 = pop.stack_allocation 4 x !brox.scalar<si32>
  pop.memcpy %5, %p, %n : !brox.pointer<!brox.scalar<si32>> -> !brox.pointer<!brox.scalar<si32>>
  %6 = pop.stack_allocation 4 x !brox.scalar<si32>
  pop.memcpy volatile %6, %p, %n : !brox.pointer<!brox.scalar<si32>> -> !brox.pointer<!brox.scalar<si32>>
  %7 = pop.aligned_alloc %n, %n : <index>
  pop.aligned_free %d : <index>
  %8 = pop.global_alloc "g" 1 x i32
  %9 = pop.global_constant: i32 = <7>
  %10 = pop.extern_ptr_symbol "environ" alignment<8> : <i8>
  %11 = pop.compiler.global_load "x" : i32
  %12 = pop.atomic.rmw add(%p, %v) seq_cst : !brox.pointer<!brox.scalar<si32>>
  %13 = pop.atomic.cmpxchg %p, %v, %v seq_cst seq_cst : !brox.pointer<!brox.scalar<si32>>
  pop.fence seq_cst
  pop.compiler.global_store "x", %n : index
  %14 = pop.external_call @getpid() : () -> i32
  pop.inline_asm "", "", () : () -> ()
  %15 = pop.call_llvm_intrinsic "llvm.smax", (%v, %v) : (!brox.scalar<si32>, !brox.scalar<si32>) -> !brox.scalar<si32>
  pop.call_llvm_intrinsic side_effecting "llvm.trap", () : () -> ()
  %16 = pop.call_llvm_intrinsic side_effecting<#brox.param.decl.ref<"V"> : i1> "llvm.readcyclecounter", () : () -> i64
  brox.return
}

// CSE-LABEL: brox.func @merge
// CSE: %[[C:.*]] = pop.global_constant: i32 = <7>
// CSE-NOT: pop.global_constant: i32 = <7>
// CSE: pop.global_constant: i32 = <7> align 8
// CSE: %[[A:.*]] = pop.compiler.global_load "x" : i32
// CSE-NOT: pop.compiler.global_load
// CSE: pop.compiler.global_store "x"
// CSE: %[[B:.*]] = pop.compiler.global_load "x" : i32
// CSE: brox.return %[[C]], %[[C]], %{{.*}}, %[[A]], %[[A]], %[[B]]
brox.func @merge(%v: i32) -> (!brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>, i32, i32, i32) {
  %0 = pop.global_constant: i32 = <7>
  %1 = pop.global_constant: i32 = <7>
  %2 = pop.global_constant: i32 = <7> align 8
  %3 = pop.compiler.global_load "x" : i32
  %4 = pop.compiler.global_load "x" : i32
  pop.compiler.global_store "x", %v : i32
  %5 = pop.compiler.global_load "x" : i32
  brox.return %0, %1, %2, %3, %4, %5 : !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>, i32, i32, i32
}
