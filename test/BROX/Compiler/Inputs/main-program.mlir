// A whole program: `main` is defined here and linked on its own.
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.func internal @twice(%x: i32) -> i32 {
    %y = llvm.add %x, %x : i32
    llvm.return %y : i32
  }
  llvm.func internal @plus_one(%x: i32) -> i32 {
    %one = llvm.mlir.constant(1 : i32) : i32
    %y = llvm.add %x, %one : i32
    llvm.return %y : i32
  }
  llvm.func @main() -> i32 {
    %c = llvm.mlir.constant(20 : i32) : i32
    %a = llvm.call @twice(%c) : (i32) -> i32
    %b = llvm.call @plus_one(%a) : (i32) -> i32
    llvm.return %b : i32
  }
}
