// One exported function whose helper reads and writes a mutable internal
// global, and an internal constant string: the per-function splitter finds
// a single root and hands the module on whole.
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.mlir.global internal @state(0 : i32) : i32
  llvm.mlir.global internal constant @text("hi\00") : !llvm.array<3 x i8>

  llvm.func internal @bump() -> i32 {
    %p = llvm.mlir.addressof @state : !llvm.ptr
    %old = llvm.load %p : !llvm.ptr -> i32
    %one = llvm.mlir.constant(1 : i32) : i32
    %new = llvm.add %old, %one : i32
    llvm.store %new, %p : i32, !llvm.ptr
    llvm.return %new : i32
  }
  llvm.func @only() -> !llvm.ptr {
    %v = llvm.call @bump() : () -> i32
    %t = llvm.mlir.addressof @text : !llvm.ptr
    llvm.return %t : !llvm.ptr
  }
}
