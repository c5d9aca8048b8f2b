// Core functions, calls with several results, a struct value, a source
// location and compile-time constants, lowered by lower-brox-to-llvm and
// then compiled to an object and run in the JIT through the object
// compiler's pipeline. Arithmetic is written in the LLVM dialect on the
// converted values, as the pop lowering will produce it.
// RUN: rm -rf %t && mkdir -p %t
// RUN: zarn-opt -lower-brox-to-llvm %s -o %t/lowered.mlir
// RUN: env HOME=%t zarn-llc %t/lowered.mlir -o %t/funcs.o --cache-dir=%t/cache > /dev/null
// RUN: env HOME=%t zarn-lli %t/funcs.o | FileCheck %s
// RUN: env HOME=%t zarn-lli %t/lowered.mlir | FileCheck %s
// divmod(47, 5) = (9, 2); 9 * 4 + 2 = 38, plus the line 7 of the source
// location, minus the struct's field 1 (3): 42.
// CHECK: result: 42

#caller = loc("main.zarn":7:2)
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @divmod(%a: i64, %b: i64) -> (i64, i64) no_inline {
  %q = llvm.sdiv %a, %b : i64
  %r = llvm.srem %a, %b : i64
  brox.return %q, %r : i64, i64
}
brox.func @combine(%q: i64, %e: !brox.struct<()>, %r: i64) -> i64 {
  %four = brox.param.constant : i64 = <4>
  %m = llvm.mul %q, %four : i64
  %s = llvm.add %m, %r : i64
  brox.return %s : i64
}
brox.func export @main() -> i64 {
  %a = brox.param.constant : i64 = <47>
  %b = brox.param.materialize : i64 = <5>
  %qr:2 = brox.call @divmod(%a, %b) : (i64, i64) -> (i64, i64)
  %empty = brox.struct.create() : !brox.struct<()>
  %c = brox.call @combine(%qr#0, %empty, %qr#1) : (i64, !brox.struct<()>, i64) -> i64
  %line, %col, %file = brox.source_loc[0] loc(callsite("inner.zarn":1:1 at #caller))
  %l = builtin.unrealized_conversion_cast %line : index to i64
  %sum = llvm.add %c, %l : i64
  %three = brox.param.constant : i64 = <3>
  %pair = brox.struct.create(%sum, %three) : !brox.struct<(i64, i64)>
  %x = brox.struct.extract %pair[0] : <(i64, i64)>
  %y = brox.struct.extract %pair[1] : <(i64, i64)>
  %res = llvm.sub %x, %y : i64
  brox.return %res : i64
}
}
