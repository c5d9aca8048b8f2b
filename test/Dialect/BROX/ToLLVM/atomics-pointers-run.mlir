// A compare-exchange of pointers runs: the first exchange finds the slot
// null and stores the address of a variable, the second expects null, finds
// that address and leaves it. The result adds 1 for the first success, 2 for
// the second failure, 4 and 8 for the old values seen (null, then the
// address) and 16 for the address left in the slot.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-lli %s | FileCheck %s
// CHECK: result: 31

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @main() -> i64 {
  %one = llvm.mlir.constant(1 : i64) : i64
  %null = llvm.mlir.zero : !llvm.ptr
  %x = llvm.alloca %one x i64 {alignment = 8 : i64} : (i64) -> !llvm.ptr
  %slot = llvm.alloca %one x !llvm.ptr {alignment = 8 : i64} : (i64) -> !llvm.ptr
  llvm.store %null, %slot : !llvm.ptr, !llvm.ptr
  %p = builtin.unrealized_conversion_cast %slot : !llvm.ptr to !brox.pointer<!brox.pointer<!brox.scalar<si64>>>
  %n = builtin.unrealized_conversion_cast %null : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %a = builtin.unrealized_conversion_cast %x : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %first = pop.atomic.cmpxchg %p, %n, %a seq_cst seq_cst : !brox.pointer<!brox.pointer<!brox.scalar<si64>>>
  %second = pop.atomic.cmpxchg %p, %n, %n acq_rel acquire : !brox.pointer<!brox.pointer<!brox.scalar<si64>>>
  %r1 = builtin.unrealized_conversion_cast %first : !brox.struct<(!brox.pointer<!brox.scalar<si64>>, !brox.scalar<bool>)> to !llvm.struct<packed (ptr, i1, array<7 x i8>)>
  %r2 = builtin.unrealized_conversion_cast %second : !brox.struct<(!brox.pointer<!brox.scalar<si64>>, !brox.scalar<bool>)> to !llvm.struct<packed (ptr, i1, array<7 x i8>)>
  %old1 = llvm.extractvalue %r1[0] : !llvm.struct<packed (ptr, i1, array<7 x i8>)>
  %ok1 = llvm.extractvalue %r1[1] : !llvm.struct<packed (ptr, i1, array<7 x i8>)>
  %old2 = llvm.extractvalue %r2[0] : !llvm.struct<packed (ptr, i1, array<7 x i8>)>
  %ok2 = llvm.extractvalue %r2[1] : !llvm.struct<packed (ptr, i1, array<7 x i8>)>
  %left = llvm.load %slot : !llvm.ptr -> !llvm.ptr
  %true = llvm.mlir.constant(true) : i1
  %failed2 = llvm.xor %ok2, %true : i1
  %sawNull = llvm.icmp "eq" %old1, %null : !llvm.ptr
  %sawX = llvm.icmp "eq" %old2, %x : !llvm.ptr
  %leftX = llvm.icmp "eq" %left, %x : !llvm.ptr
  %b0 = llvm.zext %ok1 : i1 to i64
  %b1 = llvm.zext %failed2 : i1 to i64
  %b2 = llvm.zext %sawNull : i1 to i64
  %b3 = llvm.zext %sawX : i1 to i64
  %b4 = llvm.zext %leftX : i1 to i64
  %c1 = llvm.shl %b1, %one : i64
  %two = llvm.mlir.constant(2 : i64) : i64
  %three = llvm.mlir.constant(3 : i64) : i64
  %four = llvm.mlir.constant(4 : i64) : i64
  %c2 = llvm.shl %b2, %two : i64
  %c3 = llvm.shl %b3, %three : i64
  %c4 = llvm.shl %b4, %four : i64
  %s1 = llvm.or %b0, %c1 : i64
  %s2 = llvm.or %s1, %c2 : i64
  %s3 = llvm.or %s2, %c3 : i64
  %s4 = llvm.or %s3, %c4 : i64
  llvm.return %s4 : i64
}
}
