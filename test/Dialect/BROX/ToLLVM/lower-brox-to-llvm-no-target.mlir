// A module written directly in the LLVM dialect, without a target, has
// nothing for the core lowering to do: it keeps its own triple and gets no
// data layout, as the object compiler's own test modules need.
// RUN: zarn-opt -lower-brox-to-llvm %s | FileCheck %s
// CHECK:      module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
// CHECK-NEXT:   llvm.func @answer() -> i64 {
// CHECK-NEXT:     llvm.mlir.constant(42 : i64) : i64
// CHECK-NEXT:     llvm.return
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
llvm.func @answer() -> i64 {
  %0 = llvm.mlir.constant(42 : i64) : i64
  llvm.return %0 : i64
}
}
