// Globals and constant globals work at run time through the object
// compiler's pipeline: an initialised global written and read, and a
// constant read through its global.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-llc %s -o %t/globals.o --cache-dir=%t/cache > /dev/null
// RUN: env HOME=%t zarn-lli %t/globals.o | FileCheck %s
// RUN: env HOME=%t zarn-lli %s | FileCheck %s
// The global starts at 30 and gets 10 added (40), and the constant is 2.
// CHECK: result: 42

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @main() -> i64 {
  %c10 = llvm.mlir.constant(10 : i64) : i64
  %ten = builtin.unrealized_conversion_cast %c10 : i64 to !brox.scalar<si64>
  %g = pop.global_alloc "counter" 1 x !brox.scalar<si64> = <30>
  %v = pop.load %g : !brox.pointer<!brox.scalar<si64>>
  %w = pop.add %v, %ten : !brox.scalar<si64>
  pop.store %w, %g : !brox.pointer<!brox.scalar<si64>>
  %x = pop.load %g : !brox.pointer<!brox.scalar<si64>>
  %k = pop.global_constant: i64 = <2>
  %y = pop.load %k : !brox.pointer<i64>
  %yy = builtin.unrealized_conversion_cast %y : i64 to !brox.scalar<si64>
  %z = pop.add %x, %yy : !brox.scalar<si64>
  %r = builtin.unrealized_conversion_cast %z : !brox.scalar<si64> to i64
  llvm.return %r : i64
}
}
