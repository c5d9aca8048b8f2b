// Kernels marked with their identifiers, as the offload compilation marks
// them: @scale stands alone; @tick and @tock share a mutable counter and so
// stay in one split; @helper is exported but no kernel.
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.mlir.global internal @ticks(0 : i32) : i32

  llvm.func @scale(%x: i32) -> i32 attributes {passthrough = [["brox.offload.kernelid", "7"]]} {
    %c3 = llvm.mlir.constant(3 : i32) : i32
    %y = llvm.mul %x, %c3 : i32
    llvm.return %y : i32
  }
  llvm.func @tick(%by: i32) -> i32 attributes {passthrough = [["brox.offload.kernelid", "0x1F"]]} {
    %p = llvm.mlir.addressof @ticks : !llvm.ptr
    %old = llvm.load %p : !llvm.ptr -> i32
    %new = llvm.add %old, %by : i32
    llvm.store %new, %p : i32, !llvm.ptr
    llvm.return %new : i32
  }
  llvm.func @tock() -> i32 attributes {passthrough = [["brox.offload.kernelid", "017"]]} {
    %p = llvm.mlir.addressof @ticks : !llvm.ptr
    %v = llvm.load %p : !llvm.ptr -> i32
    llvm.return %v : i32
  }
  llvm.func @helper(%x: i32) -> i32 {
    llvm.return %x : i32
  }
}
