// Element-wise arithmetic and bitwise operations choose their float, signed
// or unsigned form by the element dtype; fast-math flags pass through, and
// signed division and remainder run by 1 where the divisor is -1.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -allow-unregistered-dialect | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @add_sub_mul
// CHECK-SAME: (%[[F:.*]]: vector<4xf32>, %[[G:.*]]: vector<4xf32>, %[[I:.*]]: i32, %[[J:.*]]: i32, %[[K:.*]]: i64, %[[L:.*]]: i64)
// CHECK: llvm.fadd %[[F]], %[[G]] {fastmathFlags = #llvm.fastmath<nnan, contract>} : vector<4xf32>
// CHECK: llvm.add %[[I]], %[[J]] : i32
// CHECK: llvm.fsub %[[F]], %[[G]] {fastmathFlags = #llvm.fastmath<fast>} : vector<4xf32>
// CHECK: llvm.sub %[[K]], %[[L]] : i64
// CHECK: llvm.fmul %[[F]], %[[G]] : vector<4xf32>
// CHECK: llvm.mul %[[I]], %[[J]] : i32
llvm.func @add_sub_mul(%f: vector<4xf32>, %g: vector<4xf32>, %i: i32, %j: i32, %k: i64, %l: i64) {
  %a = builtin.unrealized_conversion_cast %f : vector<4xf32> to !brox.simd<4, f32>
  %b = builtin.unrealized_conversion_cast %g : vector<4xf32> to !brox.simd<4, f32>
  %x = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %y = builtin.unrealized_conversion_cast %j : i32 to !brox.scalar<si32>
  %m = builtin.unrealized_conversion_cast %k : i64 to !brox.scalar<uindex>
  %n = builtin.unrealized_conversion_cast %l : i64 to !brox.scalar<uindex>
  %0 = pop.add %a, %b {fastmathFlags = #pop<fmf nnan|contract>} : !brox.simd<4, f32>
  %1 = pop.add %x, %y {fastmathFlags = #pop<fmf fast>} : !brox.scalar<si32>
  %2 = pop.sub %a, %b {fastmathFlags = #pop<fmf fast>} : !brox.simd<4, f32>
  %3 = pop.sub %m, %n : !brox.scalar<uindex>
  %4 = pop.mul %a, %b {fastmathFlags = #pop<fmf none>} : !brox.simd<4, f32>
  %5 = pop.mul %x, %y : !brox.scalar<si32>
  llvm.return
}

// CHECK-LABEL: llvm.func @division
// CHECK-SAME: (%[[I:.*]]: i32, %[[J:.*]]: i32, %[[V:.*]]: vector<2xi64>, %[[W:.*]]: vector<2xi64>, %[[D:.*]]: f64, %[[E:.*]]: f64)
// CHECK: %[[M1:.*]] = llvm.mlir.constant(-1 : i32) : i32
// CHECK: %[[P1:.*]] = llvm.mlir.constant(1 : i32) : i32
// CHECK: %[[IS:.*]] = llvm.icmp "eq" %[[J]], %[[M1]] : i32
// CHECK: %[[BY:.*]] = llvm.select %[[IS]], %[[P1]], %[[J]] : i1, i32
// CHECK: %[[Q:.*]] = llvm.sdiv exact %[[I]], %[[BY]] : i32
// CHECK: %[[Z:.*]] = llvm.mlir.constant(0 : i32) : i32
// CHECK: %[[NEG:.*]] = llvm.sub %[[Z]], %[[I]] : i32
// CHECK: llvm.select %[[IS]], %[[NEG]], %[[Q]] : i1, i32
// CHECK: %[[VM1:.*]] = llvm.mlir.constant(dense<-1> : vector<2xi64>) : vector<2xi64>
// CHECK: %[[VP1:.*]] = llvm.mlir.constant(dense<1> : vector<2xi64>) : vector<2xi64>
// CHECK: %[[VIS:.*]] = llvm.icmp "eq" %[[W]], %[[VM1]] : vector<2xi64>
// CHECK: %[[VBY:.*]] = llvm.select %[[VIS]], %[[VP1]], %[[W]] : vector<2xi1>, vector<2xi64>
// CHECK: llvm.srem %[[V]], %[[VBY]] : vector<2xi64>
// CHECK: llvm.udiv exact %[[I]], %[[J]] : i32
// CHECK: llvm.urem %[[I]], %[[J]] : i32
// CHECK: llvm.fdiv %[[D]], %[[E]] : f64
// CHECK: llvm.frem %[[D]], %[[E]] : f64
llvm.func @division(%i: i32, %j: i32, %v: vector<2xi64>, %w: vector<2xi64>, %d: f64, %e: f64) {
  %x = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %y = builtin.unrealized_conversion_cast %j : i32 to !brox.scalar<si32>
  %a = builtin.unrealized_conversion_cast %v : vector<2xi64> to !brox.simd<2, index>
  %b = builtin.unrealized_conversion_cast %w : vector<2xi64> to !brox.simd<2, index>
  %u = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<ui32>
  %t = builtin.unrealized_conversion_cast %j : i32 to !brox.scalar<ui32>
  %f = builtin.unrealized_conversion_cast %d : f64 to !brox.scalar<f64>
  %g = builtin.unrealized_conversion_cast %e : f64 to !brox.scalar<f64>
  %0 = pop.div %x, %y {isExact} : !brox.scalar<si32>
  %1 = pop.rem %a, %b : !brox.simd<2, index>
  %2 = pop.div %u, %t {isExact} : !brox.scalar<ui32>
  %3 = pop.rem %u, %t : !brox.scalar<ui32>
  %4 = pop.div %f, %g {isExact} : !brox.scalar<f64>
  %5 = pop.rem %f, %g : !brox.scalar<f64>
  llvm.return
}

// CHECK-LABEL: llvm.func @extrema
// CHECK-SAME: (%[[P:.*]]: i1, %[[Q:.*]]: i1, %[[I:.*]]: i8, %[[J:.*]]: i8, %[[F:.*]]: f32, %[[G:.*]]: f32)
// CHECK: llvm.intr.umax(%[[P]], %[[Q]]) : (i1, i1) -> i1
// CHECK: llvm.intr.umin(%[[P]], %[[Q]]) : (i1, i1) -> i1
// CHECK: llvm.intr.smax(%[[I]], %[[J]]) : (i8, i8) -> i8
// CHECK: llvm.intr.umin(%[[I]], %[[J]]) : (i8, i8) -> i8
// CHECK: llvm.intr.maxnum(%[[F]], %[[G]]) : (f32, f32) -> f32
// CHECK: llvm.intr.minnum(%[[F]], %[[G]]) : (f32, f32) -> f32
llvm.func @extrema(%p: i1, %q: i1, %i: i8, %j: i8, %f: f32, %g: f32) {
  %bp = builtin.unrealized_conversion_cast %p : i1 to !brox.scalar<bool>
  %bq = builtin.unrealized_conversion_cast %q : i1 to !brox.scalar<bool>
  %si = builtin.unrealized_conversion_cast %i : i8 to !brox.scalar<si8>
  %sj = builtin.unrealized_conversion_cast %j : i8 to !brox.scalar<si8>
  %ui = builtin.unrealized_conversion_cast %i : i8 to !brox.scalar<ui8>
  %uj = builtin.unrealized_conversion_cast %j : i8 to !brox.scalar<ui8>
  %ff = builtin.unrealized_conversion_cast %f : f32 to !brox.scalar<f32>
  %fg = builtin.unrealized_conversion_cast %g : f32 to !brox.scalar<f32>
  %0 = pop.max %bp, %bq : !brox.scalar<bool>
  %1 = pop.min %bp, %bq : !brox.scalar<bool>
  %2 = pop.max %si, %sj : !brox.scalar<si8>
  %3 = pop.min %ui, %uj : !brox.scalar<ui8>
  %4 = pop.max %ff, %fg : !brox.scalar<f32>
  %5 = pop.min %ff, %fg : !brox.scalar<f32>
  llvm.return
}

// Absolute value: nothing for unsigned kinds, "llvm.abs" with a false
// poison flag for signed ones, "llvm.fabs" for floats.
// CHECK-LABEL: llvm.func @unary
// CHECK-SAME: (%[[I:.*]]: i32, %[[V:.*]]: vector<4xi32>, %[[F:.*]]: vector<4xf32>, %[[N:.*]]: i64)
// CHECK: %[[FALSE:.*]] = llvm.mlir.constant(false) : i1
// CHECK: llvm.call_intrinsic "llvm.abs"(%[[I]], %[[FALSE]]) : (i32, i1) -> i32
// CHECK: llvm.call_intrinsic "llvm.fabs"(%[[F]]) : (vector<4xf32>) -> vector<4xf32>
// CHECK: %[[ZV:.*]] = llvm.mlir.constant(dense<0> : vector<4xi32>) : vector<4xi32>
// CHECK: llvm.sub %[[ZV]], %[[V]] : vector<4xi32>
// CHECK: %[[ZN:.*]] = llvm.mlir.constant(0 : i64) : i64
// CHECK: llvm.sub %[[ZN]], %[[N]] : i64
// CHECK: llvm.fneg %[[F]] : vector<4xf32>
// CHECK-NOT: pop.
// CHECK: "test.use"
llvm.func @unary(%i: i32, %v: vector<4xi32>, %f: vector<4xf32>, %n: i64) {
  %x = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %u = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<ui32>
  %sv = builtin.unrealized_conversion_cast %v : vector<4xi32> to !brox.simd<4, si32>
  %fv = builtin.unrealized_conversion_cast %f : vector<4xf32> to !brox.simd<4, f32>
  %ix = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<index>
  %0 = pop.abs %x : !brox.scalar<si32>
  %1 = pop.abs %u : !brox.scalar<ui32>
  %2 = pop.abs %fv : !brox.simd<4, f32>
  %3 = pop.neg %sv : !brox.simd<4, si32>
  %4 = pop.neg %ix : !brox.scalar<index>
  %5 = pop.neg %fv : !brox.simd<4, f32>
  %c = builtin.unrealized_conversion_cast %1 : !brox.scalar<ui32> to i32
  "test.use"(%c) : (i32) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @fma_and_bits
// CHECK-SAME: (%[[I:.*]]: i32, %[[F:.*]]: f32, %[[P:.*]]: i1, %[[Q:.*]]: i1)
// CHECK: %[[PR:.*]] = llvm.mul %[[I]], %[[I]] : i32
// CHECK: llvm.add %[[PR]], %[[I]] : i32
// CHECK: llvm.intr.fma(%[[F]], %[[F]], %[[F]]) {fastmathFlags = #llvm.fastmath<contract>} : (f32, f32, f32) -> f32
// CHECK: llvm.and %[[P]], %[[Q]] {tag} : i1
// CHECK: llvm.or %[[P]], %[[Q]] : i1
// CHECK: llvm.xor %[[P]], %[[Q]] : i1
// CHECK: llvm.shl %[[I]], %[[I]] : i32
// CHECK: llvm.shl %[[I]], %[[I]] : i32
llvm.func @fma_and_bits(%i: i32, %f: f32, %p: i1, %q: i1) {
  %x = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %u = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<ui32>
  %g = builtin.unrealized_conversion_cast %f : f32 to !brox.scalar<f32>
  %0 = pop.fma %x, %x, %x : !brox.scalar<si32>
  %1 = pop.fma %g, %g, %g {fastmathFlags = #pop<fmf contract>} : !brox.scalar<f32>
  %2 = pop.and %p, %q {tag}
  %3 = pop.or %p, %q
  %4 = pop.xor %p, %q
  %5 = pop.shl %x, %x : !brox.scalar<si32>
  %6 = pop.shl %u, %u : !brox.scalar<ui32>
  llvm.return
}
}
