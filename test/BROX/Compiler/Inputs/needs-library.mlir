// Calls a function that only a bitcode library defines.
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.func @library_answer() -> i32
  llvm.func @answer() -> i32 {
    %r = llvm.call @library_answer() : () -> i32
    llvm.return %r : i32
  }
} loc("/some/folder/needs-library.zarn":1:1)
