// A closure that captures one value and one that captures none, called
// through function values, compile to an object and run in the JIT through
// the object compiler's pipeline and its lower-runtime-closures.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-llc %s -o %t/closure.o --cache-dir=%t/cache > /dev/null
// RUN: env HOME=%t zarn-lli %t/closure.o | FileCheck %s
// RUN: env HOME=%t zarn-lli %s | FileCheck %s
// 40 + 2 through the capturing closure, then 2 * 21 through the plain one,
// summed: 84.
// CHECK: result: 84

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @add(%a: i64, %b: i64) -> i64 {
  %s = llvm.add %a, %b : i64
  llvm.return %s : i64
}
llvm.func @twice(%a: i64) -> i64 {
  %s = llvm.add %a, %a : i64
  llvm.return %s : i64
}
llvm.func @main() -> i64 {
  %x = llvm.mlir.constant(40 : i64) : i64
  %y = llvm.mlir.constant(2 : i64) : i64
  %z = llvm.mlir.constant(21 : i64) : i64
  %c = brox.create_closure[(i64, i64) -> i64: @add](%x)
  %r = brox.call_indirect %c(%y) : (i64) capturing -> i64
  %t = brox.create_closure[(i64) -> i64: @twice]()
  %u = brox.call_indirect %t(%z) : (i64) -> i64
  %sum = llvm.add %r, %u : i64
  llvm.return %sum : i64
}
}
