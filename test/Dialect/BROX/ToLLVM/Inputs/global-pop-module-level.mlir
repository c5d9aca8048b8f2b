// GPU-shared allocations outside any function keep their name with the
// marker; a second one of that name gets the symbol table's uniqued name.
// TOP: llvm.mlir.addressof @buf._gpu_shared_mem : !llvm.ptr<3>
// TOP: llvm.mlir.addressof @buf._gpu_shared_mem_0 : !llvm.ptr<3>
// TOP: llvm.mlir.global internal @buf._gpu_shared_mem() {addr_space = 3 : i32, alignment = 4 : i64} : !llvm.array<2 x i32>
// TOP: llvm.mlir.global internal @buf._gpu_shared_mem_0() {addr_space = 3 : i32, alignment = 4 : i64} : !llvm.array<2 x i32>
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
  %0 = pop.global_alloc "buf" 2 x !brox.scalar<si32> address_space 3 {memoryType = #pop<global_alloc_addr_space gpu_shared>}
  %1 = pop.global_alloc "buf" 2 x !brox.scalar<si32> address_space 3 {memoryType = #pop<global_alloc_addr_space gpu_shared>}
  "test.use"(%0, %1) : (!brox.pointer<!brox.scalar<si32>, 3>, !brox.pointer<!brox.scalar<si32>, 3>) -> ()
}
