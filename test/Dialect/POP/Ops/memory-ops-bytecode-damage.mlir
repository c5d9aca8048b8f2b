// Every cut-off prefix of a file holding the memory operations, each with
// its properties, fails with a message, never a crash.
// RUN: zarn-opt -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/../../Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s
// CHECK: truncations, 0 not failing cleanly

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>, %n: index) {
  %0 = pop.load nontemporal atomic syncscope("s") seq_cst %p align<4> : !brox.pointer<!brox.scalar<si32>>
  pop.store nontemporal %v, %p align<8> : !brox.pointer<!brox.scalar<si32>>
  pop.memcpy volatile %p, %p, %n : !brox.pointer<!brox.scalar<si32>> -> !brox.pointer<!brox.scalar<si32>>
  %1 = pop.stack_allocation 2 x i32 align 4 marked
  pop.stack_alloc.lifetime.start(%1) : !brox.pointer<i32>
  %2 = pop.global_alloc "g" 1 x i32 align 4 = <7> {memoryType = #pop<global_alloc_addr_space gpu_shared>}
  %3 = pop.global_constant: i32 = <7> align 4
  %4 = pop.compiler.global_load "x" : i32
  pop.compiler.global_store "x", %4 : i32
  %5 = pop.extern_ptr_symbol "environ" alignment<8> : <i8>
  %6 = pop.external_call @printf(%n, %n) attributes {numFixedArgs = 1 : index, argAttrs = [{}], memory = 3 : i32} : (index, index) -> i32
  %7 = pop.inline_asm side_effecting operand_attrs = [{}] "nop", "r", (%n) : (index) -> i32
  %8 = pop.atomic.cmpxchg weak %p, %v, %v syncscope("s") seq_cst monotonic align 4 : !brox.pointer<!brox.scalar<si32>>
  %9 = pop.atomic.rmw xchg(%p, %v) acquire : !brox.pointer<!brox.scalar<si32>>
  pop.fence syncscope("agent") release
  %10 = pop.aligned_alloc %n, %n : <i8>
  pop.aligned_free %10 : <i8>
  %11 = pop.call_llvm_intrinsic side_effecting "llvm.foo", (%n) {fastmathFlags = #pop<fmf fast>} : (index) -> index
  brox.return
}
