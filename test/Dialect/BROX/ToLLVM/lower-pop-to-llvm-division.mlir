// Floor division rounds the truncated quotient toward negative infinity
// with a select, takes a divisor of -1 through the non-trapping quotient of
// pop.div, and is one udiv on unsigned dtypes; rounding is an intrinsic on
// floats and the operand itself on integral dtypes; right shifts are
// arithmetic on signed dtypes and logical on unsigned ones.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm),reconcile-unrealized-casts)" %s -allow-unregistered-dialect | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @floordiv_signed
// CHECK-SAME: (%[[A:.*]]: vector<4xi32>, %[[B:.*]]: vector<4xi32>, %[[I:.*]]: i64, %[[J:.*]]: i64)
// CHECK: %[[M1:.*]] = llvm.mlir.constant(dense<-1> : vector<4xi32>) : vector<4xi32>
// CHECK: %[[P1:.*]] = llvm.mlir.constant(dense<1> : vector<4xi32>) : vector<4xi32>
// CHECK: %[[IS:.*]] = llvm.icmp "eq" %[[B]], %[[M1]] : vector<4xi32>
// CHECK: %[[BY:.*]] = llvm.select %[[IS]], %[[P1]], %[[B]] : vector<4xi1>, vector<4xi32>
// CHECK: %[[T:.*]] = llvm.sdiv %[[A]], %[[BY]] : vector<4xi32>
// CHECK: %[[NEG:.*]] = llvm.sub %{{.*}}, %[[A]] : vector<4xi32>
// CHECK: %[[Q:.*]] = llvm.select %[[IS]], %[[NEG]], %[[T]] : vector<4xi1>, vector<4xi32>
// CHECK: %[[M:.*]] = llvm.mul %[[Q]], %[[B]] : vector<4xi32>
// CHECK: %[[E:.*]] = llvm.icmp "eq" %[[M]], %[[A]] : vector<4xi32>
// CHECK: %[[X:.*]] = llvm.xor %[[A]], %[[B]] : vector<4xi32>
// CHECK: %[[Z:.*]] = llvm.mlir.constant(#Q.dense_array<0, 0, 0, 0> : vector<4xi32>) : vector<4xi32>
// CHECK: %[[W:.*]] = llvm.mlir.constant(#Q.dense_array<31, 31, 31, 31> : vector<4xi32>) : vector<4xi32>
// CHECK: %[[S:.*]] = llvm.ashr %[[X]], %[[W]] : vector<4xi32>
// CHECK: %[[ADJ:.*]] = llvm.select %[[E]], %[[Z]], %[[S]] : vector<4xi1>, vector<4xi32>
// CHECK: llvm.add %[[Q]], %[[ADJ]] : vector<4xi32>
// The index dtype takes the same sequence on scalars of the index width.
// CHECK: %[[ISM:.*]] = llvm.icmp "eq" %[[J]], %{{.*}} : i64
// CHECK: %[[IBY:.*]] = llvm.select %[[ISM]], %{{.*}}, %[[J]] : i1, i64
// CHECK: %[[IT:.*]] = llvm.sdiv %[[I]], %[[IBY]] : i64
// CHECK: %[[IQ:.*]] = llvm.select %[[ISM]], %{{.*}}, %[[IT]] : i1, i64
// CHECK: llvm.mul %[[IQ]], %[[J]] : i64
// CHECK: llvm.xor %[[I]], %[[J]] : i64
// CHECK: %[[IZ:.*]] = llvm.mlir.constant(0 : i64) : i64
// CHECK: %[[IW:.*]] = llvm.mlir.constant(63 : i64) : i64
// CHECK: llvm.ashr %{{.*}}, %[[IW]] : i64
// CHECK: llvm.select %{{.*}}, %[[IZ]], %{{.*}} : i1, i64
// CHECK: llvm.add %[[IQ]], %{{.*}} : i64
llvm.func @floordiv_signed(%v: vector<4xi32>, %w: vector<4xi32>, %i: i64, %j: i64) {
  %a = builtin.unrealized_conversion_cast %v : vector<4xi32> to !brox.simd<4, si32>
  %b = builtin.unrealized_conversion_cast %w : vector<4xi32> to !brox.simd<4, si32>
  %x = builtin.unrealized_conversion_cast %i : i64 to !brox.scalar<index>
  %y = builtin.unrealized_conversion_cast %j : i64 to !brox.scalar<index>
  %0 = pop.floordiv %a, %b : !brox.simd<4, si32>
  %1 = pop.floordiv %x, %y : !brox.scalar<index>
  llvm.return
}

// CHECK-LABEL: llvm.func @floordiv_unsigned_and_float
// CHECK-SAME: (%[[I:.*]]: i8, %[[J:.*]]: i8, %[[N:.*]]: i64, %[[F:.*]]: vector<2xf64>)
// CHECK-NEXT: llvm.udiv %[[I]], %[[J]] : i8
// CHECK-NEXT: llvm.udiv %[[N]], %[[N]] : i64
// CHECK-NEXT: %[[Q:.*]] = llvm.fdiv %[[F]], %[[F]] : vector<2xf64>
// CHECK-NEXT: llvm.call_intrinsic "llvm.floor"(%[[Q]]) : (vector<2xf64>) -> vector<2xf64>
// CHECK-NEXT: llvm.return
llvm.func @floordiv_unsigned_and_float(%i: i8, %j: i8, %n: i64, %f: vector<2xf64>) {
  %a = builtin.unrealized_conversion_cast %i : i8 to !brox.scalar<ui8>
  %b = builtin.unrealized_conversion_cast %j : i8 to !brox.scalar<ui8>
  %u = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<uindex>
  %g = builtin.unrealized_conversion_cast %f : vector<2xf64> to !brox.simd<2, f64>
  %0 = pop.floordiv %a, %b : !brox.scalar<ui8>
  %1 = pop.floordiv %u, %u : !brox.scalar<uindex>
  %2 = pop.floordiv %g, %g : !brox.simd<2, f64>
  llvm.return
}

// CHECK-LABEL: llvm.func @rounding
// CHECK-SAME: (%[[F:.*]]: vector<4xf32>, %[[D:.*]]: f64, %[[I:.*]]: i32, %[[P:.*]]: i1)
// CHECK-NEXT: llvm.call_intrinsic "llvm.ceil"(%[[F]]) : (vector<4xf32>) -> vector<4xf32>
// CHECK-NEXT: llvm.call_intrinsic "llvm.floor"(%[[D]]) : (f64) -> f64
// CHECK-NEXT: llvm.call_intrinsic "llvm.roundeven"(%[[F]]) : (vector<4xf32>) -> vector<4xf32>
// CHECK-NEXT: llvm.call_intrinsic "llvm.trunc"(%[[D]]) : (f64) -> f64
// CHECK-NEXT: "test.use"(%[[I]], %[[I]], %[[I]], %[[P]]) : (i32, i32, i32, i1) -> ()
llvm.func @rounding(%f: vector<4xf32>, %d: f64, %i: i32, %p: i1) {
  %v = builtin.unrealized_conversion_cast %f : vector<4xf32> to !brox.simd<4, f32>
  %s = builtin.unrealized_conversion_cast %d : f64 to !brox.scalar<f64>
  %x = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %u = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<ui32>
  %b = builtin.unrealized_conversion_cast %p : i1 to !brox.scalar<bool>
  %0 = pop.ceil %v : !brox.simd<4, f32>
  %1 = pop.floor %s : !brox.scalar<f64>
  %2 = pop.round %v : !brox.simd<4, f32>
  %3 = pop.trunc %s : !brox.scalar<f64>
  %4 = pop.ceil %x : !brox.scalar<si32>
  %5 = pop.round %u : !brox.scalar<ui32>
  %6 = pop.trunc %x : !brox.scalar<si32>
  %7 = pop.floor %b : !brox.scalar<bool>
  %c4 = builtin.unrealized_conversion_cast %4 : !brox.scalar<si32> to i32
  %c5 = builtin.unrealized_conversion_cast %5 : !brox.scalar<ui32> to i32
  %c6 = builtin.unrealized_conversion_cast %6 : !brox.scalar<si32> to i32
  %c7 = builtin.unrealized_conversion_cast %7 : !brox.scalar<bool> to i1
  "test.use"(%c4, %c5, %c6, %c7) : (i32, i32, i32, i1) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @shifts
// CHECK-SAME: (%[[I:.*]]: i8, %[[N:.*]]: i64, %[[V:.*]]: vector<2xi16>)
// CHECK-NEXT: llvm.ashr %[[I]], %[[I]] : i8
// CHECK-NEXT: llvm.lshr %[[I]], %[[I]] : i8
// CHECK-NEXT: llvm.ashr %[[N]], %[[N]] : i64
// CHECK-NEXT: llvm.lshr %[[N]], %[[N]] : i64
// CHECK-NEXT: llvm.ashr %[[V]], %[[V]] : vector<2xi16>
// CHECK-NEXT: llvm.return
llvm.func @shifts(%i: i8, %n: i64, %v: vector<2xi16>) {
  %s = builtin.unrealized_conversion_cast %i : i8 to !brox.scalar<si8>
  %u = builtin.unrealized_conversion_cast %i : i8 to !brox.scalar<ui8>
  %x = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<index>
  %y = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<uindex>
  %w = builtin.unrealized_conversion_cast %v : vector<2xi16> to !brox.simd<2, si16>
  %0 = pop.shr %s, %s : !brox.scalar<si8>
  %1 = pop.shr %u, %u : !brox.scalar<ui8>
  %2 = pop.shr %x, %x : !brox.scalar<index>
  %3 = pop.shr %y, %y : !brox.scalar<uindex>
  %4 = pop.shr %w, %w : !brox.simd<2, si16>
  llvm.return
}
}
