// An atomic read-modify-write cannot run in a wider type, since memory holds
// the narrow value. On the floats of 8 bits the exchange and the bitwise
// operators work on the bits that carry the value (the refusals are in the
// -invalid file).
// RUN: zarn-opt --split-input-file --pass-pipeline="builtin.module(llvm.func(legalize-pop-operations,lower-pop-to-llvm),reconcile-unrealized-casts)" %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @small_float_bits
// CHECK-SAME: (%[[P:[^:]*]]: !llvm.ptr, %[[V:[^:]*]]: i8, %[[F:[^:]*]]: f32)
// CHECK: llvm.atomicrmw xchg %[[P]], %[[V]] seq_cst : !llvm.ptr, i8
// CHECK: llvm.atomicrmw _and %[[P]], %[[V]] seq_cst : !llvm.ptr, i8
// CHECK: llvm.atomicrmw nand %[[P]], %[[V]] seq_cst : !llvm.ptr, i8
// CHECK: llvm.atomicrmw _or %[[P]], %[[V]] acquire : !llvm.ptr, i8
// CHECK: llvm.atomicrmw _xor %[[P]], %[[V]] release : !llvm.ptr, i8
// CHECK: llvm.atomicrmw xchg %[[P]], %[[V]] seq_cst : !llvm.ptr, i8
// Wider floats compute as before.
// CHECK: llvm.atomicrmw fadd %[[P]], %[[F]] seq_cst : !llvm.ptr, f32
llvm.func @small_float_bits(%pp: !llvm.ptr, %vv: i8, %ff: f32) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<f8e4m3fn>>
  %v = builtin.unrealized_conversion_cast %vv : i8 to !brox.scalar<f8e4m3fn>
  %q = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<f8e8m0fnu>>
  %w = builtin.unrealized_conversion_cast %vv : i8 to !brox.scalar<f8e8m0fnu>
  %pf = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<f32>>
  %f = builtin.unrealized_conversion_cast %ff : f32 to !brox.scalar<f32>
  %0 = pop.atomic.rmw xchg(%p, %v) seq_cst : !brox.pointer<!brox.scalar<f8e4m3fn>>
  %1 = pop.atomic.rmw and(%p, %v) seq_cst : !brox.pointer<!brox.scalar<f8e4m3fn>>
  %2 = pop.atomic.rmw nand(%p, %v) seq_cst : !brox.pointer<!brox.scalar<f8e4m3fn>>
  %3 = pop.atomic.rmw or(%p, %v) acquire : !brox.pointer<!brox.scalar<f8e4m3fn>>
  %4 = pop.atomic.rmw xor(%p, %v) release : !brox.pointer<!brox.scalar<f8e4m3fn>>
  %5 = pop.atomic.rmw xchg(%q, %w) seq_cst : !brox.pointer<!brox.scalar<f8e8m0fnu>>
  %6 = pop.atomic.rmw add(%pf, %f) seq_cst : !brox.pointer<!brox.scalar<f32>>
  llvm.return
}
}
