// A function of pop operations compiles to an object through the object
// compiler's pipeline and runs in the JIT: a stack slot written and read, an
// offset into a repeated array in a slot, the most negative integer divided
// and taken the remainder of by -1 without a trap, a float compare that is
// true on NaN, and casts to and from bool.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-llc %s -o %t/pop.o --cache-dir=%t/cache > /dev/null
// RUN: env HOME=%t zarn-lli %t/pop.o | FileCheck %s
// RUN: env HOME=%t zarn-lli %s | FileCheck %s
// 40 + 2 through the slot, element 3 of [2, 7, 2, 7, ...] is 7, the
// remainder of MIN by -1 is 0, MIN / -1 is MIN (1 as a bool cast to si64),
// NaN != NaN is true (1), and 2 and NaN cast to bool are true (1 each): 53.
// CHECK: result: 53

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @quotient(%aa: i64, %bb: i64) -> i64 {
  %a = builtin.unrealized_conversion_cast %aa : i64 to !brox.scalar<si64>
  %b = builtin.unrealized_conversion_cast %bb : i64 to !brox.scalar<si64>
  %q = pop.div %a, %b : !brox.scalar<si64>
  %r = builtin.unrealized_conversion_cast %q : !brox.scalar<si64> to i64
  llvm.return %r : i64
}
llvm.func @remainder(%aa: i64, %bb: i64) -> i64 {
  %a = builtin.unrealized_conversion_cast %aa : i64 to !brox.scalar<si64>
  %b = builtin.unrealized_conversion_cast %bb : i64 to !brox.scalar<si64>
  %q = pop.rem %a, %b : !brox.scalar<si64>
  %r = builtin.unrealized_conversion_cast %q : !brox.scalar<si64> to i64
  llvm.return %r : i64
}
llvm.func @unequal(%xx: f64, %yy: f64) -> i1 {
  %x = builtin.unrealized_conversion_cast %xx : f64 to !brox.scalar<f64>
  %y = builtin.unrealized_conversion_cast %yy : f64 to !brox.scalar<f64>
  %c = pop.cmp ne(%x, %y) : <1, f64>
  %r = builtin.unrealized_conversion_cast %c : !brox.scalar<bool> to i1
  llvm.return %r : i1
}
llvm.func @main() -> i64 {
  %c40 = llvm.mlir.constant(40 : i64) : i64
  %c2 = llvm.mlir.constant(2 : i64) : i64
  %c7 = llvm.mlir.constant(7 : i64) : i64
  %c3 = llvm.mlir.constant(3 : i64) : i64
  %min = llvm.mlir.constant(-9223372036854775808 : i64) : i64
  %m1 = llvm.mlir.constant(-1 : i64) : i64
  %nan = llvm.mlir.constant(0x7FF8000000000000 : f64) : f64
  %a = builtin.unrealized_conversion_cast %c40 : i64 to !brox.scalar<si64>
  %b = builtin.unrealized_conversion_cast %c2 : i64 to !brox.scalar<si64>
  %seven = builtin.unrealized_conversion_cast %c7 : i64 to !brox.scalar<si64>
  %three = builtin.unrealized_conversion_cast %c3 : i64 to index
  %slot = pop.stack_allocation 1 x !brox.scalar<si64>
  %sum = pop.add %a, %b : !brox.scalar<si64>
  pop.store volatile %sum, %slot : !brox.pointer<!brox.scalar<si64>>
  %back = pop.load volatile %slot : !brox.pointer<!brox.scalar<si64>>
  %arr = pop.array.repeat [%b, %seven] : !pop.array<80, !brox.scalar<si64>>
  %aslot = pop.stack_allocation 1 x !pop.array<80, !brox.scalar<si64>>
  pop.store %arr, %aslot : !brox.pointer<!pop.array<80, !brox.scalar<si64>>>
  %first = pop.array.gep %aslot[%three] : !brox.pointer<!pop.array<80, !brox.scalar<si64>>>
  %elt = pop.load %first : !brox.pointer<!brox.scalar<si64>>
  %qq = llvm.call @quotient(%min, %m1) : (i64, i64) -> i64
  %rr = llvm.call @remainder(%min, %m1) : (i64, i64) -> i64
  %q = builtin.unrealized_conversion_cast %qq : i64 to !brox.scalar<si64>
  %r = builtin.unrealized_conversion_cast %rr : i64 to !brox.scalar<si64>
  %mn = builtin.unrealized_conversion_cast %min : i64 to !brox.scalar<si64>
  %isMin = pop.cmp eq(%q, %mn) : <1, si64>
  %isMin64 = pop.cast %isMin : !brox.scalar<bool> to !brox.scalar<si64>
  %ne = llvm.call @unequal(%nan, %nan) : (f64, f64) -> i1
  %nb = builtin.unrealized_conversion_cast %ne : i1 to !brox.scalar<bool>
  %ne64 = pop.cast %nb : !brox.scalar<bool> to !brox.scalar<si64>
  %s1 = pop.add %back, %elt : !brox.scalar<si64>
  %s2 = pop.add %s1, %r : !brox.scalar<si64>
  %s3 = pop.add %s2, %isMin64 : !brox.scalar<si64>
  %s4 = pop.add %s3, %ne64 : !brox.scalar<si64>
  %twoBool = pop.cast %b : !brox.scalar<si64> to !brox.scalar<bool>
  %two64 = pop.cast %twoBool : !brox.scalar<bool> to !brox.scalar<si64>
  %fnan = builtin.unrealized_conversion_cast %nan : f64 to !brox.scalar<f64>
  %nanBool = pop.cast %fnan : !brox.scalar<f64> to !brox.scalar<bool>
  %nan64 = pop.cast %nanBool : !brox.scalar<bool> to !brox.scalar<si64>
  %s5 = pop.add %s4, %two64 : !brox.scalar<si64>
  %s6 = pop.add %s5, %nan64 : !brox.scalar<si64>
  %res = builtin.unrealized_conversion_cast %s6 : !brox.scalar<si64> to i64
  llvm.return %res : i64
}
}
