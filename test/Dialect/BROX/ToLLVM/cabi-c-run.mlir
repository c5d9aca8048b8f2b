// C-convention functions taking and returning structs in registers, in
// pairs of registers, by value in memory and through a hidden result
// pointer, compiled to an object and linked with a C program that calls
// them and that they call back.
// RUN: rm -rf %t && mkdir -p %t
// RUN: zarn-opt -lower-brox-to-llvm %s -o %t/lowered.mlir
// RUN: env HOME=%t zarn-llc %t/lowered.mlir -o %t/cabi.o --cache-dir=%t/cache > /dev/null
// RUN: clang-22 -c %S/Inputs/cabi-harness.c -o %t/harness.o
// RUN: bash -c 'clang-22 -fuse-ld=lld --ld-path="$(command -v ld.lld-22)" %t/harness.o %t/cabi.o -o %t/cabi'
// RUN: %t/cabi | FileCheck %s
// mix: p.a + q.a, p.b + q.b + r.b, p.c * r.c
// CHECK: mix: 11 218 900
// CHECK-NEXT: rotate: 8 9 7
// c_combine gives (107, 208, 309); their sum is 624.
// CHECK-NEXT: call: 624

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func export @zarn_mix(%p: !brox.struct<(i8, i8, i8)>, %q: !brox.struct<(i64, i64)>, %r: !brox.struct<(i64, i64, i64)>) cabi -> !brox.struct<(i64, i64, i64)> no_inline {
  %pa8 = brox.struct.extract %p[0] : <(i8, i8, i8)>
  %pb8 = brox.struct.extract %p[1] : <(i8, i8, i8)>
  %pc8 = brox.struct.extract %p[2] : <(i8, i8, i8)>
  %pa = llvm.sext %pa8 : i8 to i64
  %pb = llvm.sext %pb8 : i8 to i64
  %pc = llvm.sext %pc8 : i8 to i64
  %qa = brox.struct.extract %q[0] : <(i64, i64)>
  %qb = brox.struct.extract %q[1] : <(i64, i64)>
  %rb = brox.struct.extract %r[1] : <(i64, i64, i64)>
  %rc = brox.struct.extract %r[2] : <(i64, i64, i64)>
  %a = llvm.add %pa, %qa : i64
  %b0 = llvm.add %pb, %qb : i64
  %b = llvm.add %b0, %rb : i64
  %c = llvm.mul %pc, %rc : i64
  %out = brox.struct.create(%a, %b, %c) : !brox.struct<(i64, i64, i64)>
  brox.return %out : !brox.struct<(i64, i64, i64)>
}
brox.func export @zarn_rotate(%s: !brox.struct<(i32, i32, i32)>) cabi -> !brox.struct<(i32, i32, i32)> no_inline {
  %a = brox.struct.extract %s[0] : <(i32, i32, i32)>
  %b = brox.struct.extract %s[1] : <(i32, i32, i32)>
  %c = brox.struct.extract %s[2] : <(i32, i32, i32)>
  %out = brox.struct.create(%b, %c, %a) : !brox.struct<(i32, i32, i32)>
  brox.return %out : !brox.struct<(i32, i32, i32)>
}
brox.func @c_combine(!brox.struct<(i64, i64, i64)>, !brox.struct<(i32, i32, i32)>) cabi -> !brox.struct<(i32, i32, i32)> attributes {external} {
}
brox.func export @zarn_call_c(%r: !brox.struct<(i64, i64, i64)>, %s: !brox.struct<(i32, i32, i32)>) cabi -> i64 no_inline {
  %t = brox.call @c_combine(%r, %s) : (!brox.struct<(i64, i64, i64)>, !brox.struct<(i32, i32, i32)>) -> !brox.struct<(i32, i32, i32)>
  %a = brox.struct.extract %t[0] : <(i32, i32, i32)>
  %b = brox.struct.extract %t[1] : <(i32, i32, i32)>
  %c = brox.struct.extract %t[2] : <(i32, i32, i32)>
  %ab = llvm.add %a, %b : i32
  %abc = llvm.add %ab, %c : i32
  %w = llvm.sext %abc : i32 to i64
  brox.return %w : i64
}
}
