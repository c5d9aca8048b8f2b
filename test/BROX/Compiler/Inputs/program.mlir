// Exported entry points that share internal helpers, a constant string and a
// mutable counter; main.c calls them and returns a checksum.
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.mlir.global internal @counter(0 : i32) : i32
  llvm.mlir.global internal constant @greeting("hello\00") : !llvm.array<6 x i8>

  llvm.func internal @square(%x: i32) -> i32 {
    %y = llvm.mul %x, %x : i32
    llvm.return %y : i32
  }
  llvm.func internal @bump(%by: i32) -> i32 {
    %p = llvm.mlir.addressof @counter : !llvm.ptr
    %old = llvm.load %p : !llvm.ptr -> i32
    %new = llvm.add %old, %by : i32
    llvm.store %new, %p : i32, !llvm.ptr
    llvm.return %new : i32
  }
  llvm.func @sum_squares(%a: i32, %b: i32) -> i32 {
    %x = llvm.call @square(%a) : (i32) -> i32
    %y = llvm.call @square(%b) : (i32) -> i32
    %s = llvm.add %x, %y : i32
    llvm.return %s : i32
  }
  llvm.func @count(%by: i32) -> i32 {
    %r = llvm.call @bump(%by) : (i32) -> i32
    llvm.return %r : i32
  }
  llvm.func @count_twice(%by: i32) -> i32 {
    %a = llvm.call @bump(%by) : (i32) -> i32
    %b = llvm.call @bump(%by) : (i32) -> i32
    llvm.return %b : i32
  }
  llvm.func @letter(%i: i64) -> i32 {
    %base = llvm.mlir.addressof @greeting : !llvm.ptr
    %p = llvm.getelementptr %base[%i] : (!llvm.ptr, i64) -> !llvm.ptr, i8
    %c = llvm.load %p : !llvm.ptr -> i8
    %w = llvm.zext %c : i8 to i32
    llvm.return %w : i32
  }
} loc("/some/folder/program.zarn":1:1)
