// A hand-written LLVM-dialect module whose body is a loop of structured
// control flow summing 1 to 10 compiles to an object and runs in the JIT,
// through the object compiler's pipeline and its lower-control-flow.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-llc %s -o %t/sum.o --cache-dir=%t/cache > /dev/null
// RUN: env HOME=%t zarn-lli %t/sum.o | FileCheck %s
// RUN: env HOME=%t zarn-lli %s | FileCheck %s
// CHECK: result: 55

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @main() -> i64 {
  %zero = llvm.mlir.constant(0 : i64) : i64
  %one = llvm.mlir.constant(1 : i64) : i64
  %ten = llvm.mlir.constant(10 : i64) : i64
  %r = hlcf.loop (%i = %one : i64, %s = %zero : i64) -> i64 {
    %done = llvm.icmp "sgt" %i, %ten : i64
    %dc = builtin.unrealized_conversion_cast %done : i1 to !brox.scalar<bool>
    hlcf.if %dc {
      hlcf.break %s : i64
    } else {
      hlcf.yield
    }
    %s2 = llvm.add %s, %i : i64
    %i2 = llvm.add %i, %one : i64
    hlcf.continue %i2, %s2 : i64, i64
  }
  llvm.return %r : i64
}
}
