// SIMD operations: one-element vectors are scalars, so element access,
// splats and reductions pass them through and shuffles of them build their
// vector element by element; a shuffle of one entry gives the chosen
// element; bitwise operations and reductions on floats work on their bits.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm),reconcile-unrealized-casts)" %s -allow-unregistered-dialect | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @elements
// CHECK-SAME: (%[[V:.*]]: vector<8xi32>, %[[S:.*]]: i32, %[[N:.*]]: i64)
// CHECK: %[[E:.*]] = llvm.extractelement %[[V]][%[[N]] : i64] : vector<8xi32>
// CHECK: %[[I:.*]] = llvm.insertelement %[[S]], %[[V]][%[[N]] : i64] : vector<8xi32>
// CHECK: "test.use"(%[[E]], %[[S]], %[[I]], %[[S]]) : (i32, i32, vector<8xi32>, i32) -> ()
llvm.func @elements(%v: vector<8xi32>, %s: i32, %n: i64) {
  %vec = builtin.unrealized_conversion_cast %v : vector<8xi32> to !brox.simd<8, si32>
  %one = builtin.unrealized_conversion_cast %s : i32 to !brox.scalar<si32>
  %pos = builtin.unrealized_conversion_cast %n : i64 to index
  %0 = pop.simd.extractelement %vec[%pos] : !brox.simd<8, si32>
  %1 = pop.simd.extractelement %one[%pos] : !brox.scalar<si32>
  %2 = pop.simd.insertelement %one, %vec[%pos] : !brox.simd<8, si32>
  %3 = pop.simd.insertelement %one, %one[%pos] : !brox.scalar<si32>
  %c0 = builtin.unrealized_conversion_cast %0 : !brox.scalar<si32> to i32
  %c1 = builtin.unrealized_conversion_cast %1 : !brox.scalar<si32> to i32
  %c2 = builtin.unrealized_conversion_cast %2 : !brox.simd<8, si32> to vector<8xi32>
  %c3 = builtin.unrealized_conversion_cast %3 : !brox.scalar<si32> to i32
  "test.use"(%c0, %c1, %c2, %c3) : (i32, i32, vector<8xi32>, i32) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @shuffles
// CHECK-SAME: (%[[X:.*]]: f32, %[[Y:.*]]: f32, %[[A:.*]]: vector<4xi32>, %[[B:.*]]: vector<4xi32>)
// Two one-element inputs with mask [1, 0]: the right input, then the left.
// CHECK: %[[U:.*]] = llvm.mlir.undef : vector<2xf32>
// CHECK: %[[P0:.*]] = llvm.mlir.constant(0 : i32) : i32
// CHECK: %[[R0:.*]] = llvm.insertelement %[[Y]], %[[U]][%[[P0]] : i32] : vector<2xf32>
// CHECK: %[[P1:.*]] = llvm.mlir.constant(1 : i32) : i32
// CHECK: %[[R1:.*]] = llvm.insertelement %[[X]], %[[R0]][%[[P1]] : i32] : vector<2xf32>
// Mask [0, 0, 0, 0]: the left input four times.
// CHECK: %[[U4:.*]] = llvm.mlir.undef : vector<4xf32>
// CHECK-COUNT-4: llvm.insertelement %[[X]]
// CHECK: %[[SV:.*]] = llvm.shufflevector %[[A]], %[[B]] [0, 5, 2, 7] : vector<4xi32>
// CHECK: %[[WIDE:.*]] = llvm.shufflevector %[[A]], %[[B]] [0, 1, 2, 3, 4, 5, 6, 7] : vector<4xi32>
// One entry: the chosen element, from the right input when it is above
// the left input's lanes.
// CHECK: %[[L6:.*]] = llvm.mlir.constant(2 : i32) : i32
// CHECK: %[[ONE:.*]] = llvm.extractelement %[[B]][%[[L6]] : i32] : vector<4xi32>
// CHECK: "test.use"(%[[R1]], %[[SV]], %[[WIDE]], %[[ONE]], %[[Y]]) : (vector<2xf32>, vector<4xi32>, vector<8xi32>, i32, f32) -> ()
llvm.func @shuffles(%x: f32, %y: f32, %a: vector<4xi32>, %b: vector<4xi32>) {
  %l = builtin.unrealized_conversion_cast %x : f32 to !brox.scalar<f32>
  %r = builtin.unrealized_conversion_cast %y : f32 to !brox.scalar<f32>
  %va = builtin.unrealized_conversion_cast %a : vector<4xi32> to !brox.simd<4, si32>
  %vb = builtin.unrealized_conversion_cast %b : vector<4xi32> to !brox.simd<4, si32>
  %0 = pop.simd.shuffle !brox.scalar<f32> %l, %r -> !brox.simd<2, f32> : !pop.array<2, index> [1, 0]
  %1 = pop.simd.shuffle !brox.scalar<f32> %l, %r -> !brox.simd<4, f32> : !pop.array<4, index> [0, 0, 0, 0]
  %2 = pop.simd.shuffle !brox.simd<4, si32> %va, %vb -> !brox.simd<4, si32> : !pop.array<4, index> [0, 5, 2, 7]
  %3 = pop.simd.shuffle !brox.simd<4, si32> %va, %vb -> !brox.simd<8, si32> : !pop.array<8, index> [0, 1, 2, 3, 4, 5, 6, 7]
  %4 = pop.simd.shuffle !brox.simd<4, si32> %va, %vb -> !brox.scalar<si32> : !pop.array<1, index> [6]
  %5 = pop.simd.shuffle !brox.scalar<f32> %l, %r -> !brox.scalar<f32> : !pop.array<1, index> [1]
  %c0 = builtin.unrealized_conversion_cast %0 : !brox.simd<2, f32> to vector<2xf32>
  %c2 = builtin.unrealized_conversion_cast %2 : !brox.simd<4, si32> to vector<4xi32>
  %c3 = builtin.unrealized_conversion_cast %3 : !brox.simd<8, si32> to vector<8xi32>
  %c4 = builtin.unrealized_conversion_cast %4 : !brox.scalar<si32> to i32
  %c5 = builtin.unrealized_conversion_cast %5 : !brox.scalar<f32> to f32
  "test.use"(%c0, %c2, %c3, %c4, %c5) : (vector<2xf32>, vector<4xi32>, vector<8xi32>, i32, f32) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @splats_and_selects
// CHECK-SAME: (%[[S:.*]]: i16, %[[C:.*]]: vector<4xi1>, %[[A:.*]]: vector<4xf64>, %[[B:.*]]: vector<4xf64>)
// CHECK: %[[U:.*]] = llvm.mlir.undef : vector<8xi16>
// CHECK: %[[Z:.*]] = llvm.mlir.constant(0 : i32) : i32
// CHECK: %[[I:.*]] = llvm.insertelement %[[S]], %[[U]][%[[Z]] : i32] : vector<8xi16>
// CHECK: %[[SP:.*]] = llvm.shufflevector %[[I]], %[[U]] [0, 0, 0, 0, 0, 0, 0, 0] : vector<8xi16>
// CHECK: %[[SEL:.*]] = llvm.select %[[C]], %[[A]], %[[B]] : vector<4xi1>, vector<4xf64>
// CHECK: "test.use"(%[[SP]], %[[S]], %[[SEL]]) : (vector<8xi16>, i16, vector<4xf64>) -> ()
llvm.func @splats_and_selects(%s: i16, %c: vector<4xi1>, %a: vector<4xf64>, %b: vector<4xf64>) {
  %x = builtin.unrealized_conversion_cast %s : i16 to !brox.scalar<ui16>
  %cond = builtin.unrealized_conversion_cast %c : vector<4xi1> to !brox.simd<4, bool>
  %va = builtin.unrealized_conversion_cast %a : vector<4xf64> to !brox.simd<4, f64>
  %vb = builtin.unrealized_conversion_cast %b : vector<4xf64> to !brox.simd<4, f64>
  %0 = pop.simd.splat %x : !brox.simd<8, ui16>
  %1 = pop.simd.splat %x : !brox.scalar<ui16>
  %2 = pop.simd.select %cond, %va, %vb : !brox.simd<4, f64>
  %c0 = builtin.unrealized_conversion_cast %0 : !brox.simd<8, ui16> to vector<8xi16>
  %c1 = builtin.unrealized_conversion_cast %1 : !brox.scalar<ui16> to i16
  %c2 = builtin.unrealized_conversion_cast %2 : !brox.simd<4, f64> to vector<4xf64>
  "test.use"(%c0, %c1, %c2) : (vector<8xi16>, i16, vector<4xf64>) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @logic_and_reductions
// CHECK-SAME: (%[[P:.*]]: vector<4xi1>, %[[I:.*]]: vector<4xi32>, %[[F:.*]]: vector<4xf32>, %[[H:.*]]: f16, %[[Q:.*]]: i1, %[[R:.*]]: vector<4xi1>, %[[J:.*]]: vector<4xi32>, %[[G:.*]]: vector<4xf32>, %[[K:.*]]: f16)
// CHECK: llvm.and %[[I]], %[[J]] {tag} : vector<4xi32>
// CHECK: llvm.or %[[P]], %[[R]] : vector<4xi1>
// CHECK: llvm.xor %[[I]], %[[J]] : vector<4xi32>
// Floats: the bits, and back.
// CHECK: %[[FB:.*]] = llvm.bitcast %[[F]] : vector<4xf32> to vector<4xi32>
// CHECK: %[[GB:.*]] = llvm.bitcast %[[G]] : vector<4xf32> to vector<4xi32>
// CHECK: %[[FX:.*]] = llvm.xor %[[FB]], %[[GB]] {tag} : vector<4xi32>
// CHECK: %[[XF:.*]] = llvm.bitcast %[[FX]] : vector<4xi32> to vector<4xf32>
// CHECK: %[[HB:.*]] = llvm.bitcast %[[H]] : f16 to i16
// CHECK: %[[KB:.*]] = llvm.bitcast %[[K]] : f16 to i16
// CHECK: %[[HO:.*]] = llvm.or %[[HB]], %[[KB]] : i16
// CHECK: %[[OH:.*]] = llvm.bitcast %[[HO]] : i16 to f16
// CHECK: %[[RO:.*]] = "llvm.intr.vector.reduce.or"(%[[P]]) : (vector<4xi1>) -> i1
// CHECK: %[[RA:.*]] = "llvm.intr.vector.reduce.and"(%[[I]]) : (vector<4xi32>) -> i32
// CHECK: %[[RB:.*]] = llvm.bitcast %[[F]] : vector<4xf32> to vector<4xi32>
// CHECK: %[[RF:.*]] = "llvm.intr.vector.reduce.or"(%[[RB]]) : (vector<4xi32>) -> i32
// CHECK: %[[RFF:.*]] = llvm.bitcast %[[RF]] : i32 to f32
// CHECK: "test.use"(%[[XF]], %[[OH]], %[[RO]], %[[RA]], %[[RFF]], %[[Q]])
llvm.func @logic_and_reductions(%p: vector<4xi1>, %i: vector<4xi32>, %f: vector<4xf32>, %h: f16, %q: i1, %pp: vector<4xi1>, %ii: vector<4xi32>, %ff: vector<4xf32>, %hh: f16) {
  %b = builtin.unrealized_conversion_cast %p : vector<4xi1> to !brox.simd<4, bool>
  %s = builtin.unrealized_conversion_cast %i : vector<4xi32> to !brox.simd<4, si32>
  %g = builtin.unrealized_conversion_cast %f : vector<4xf32> to !brox.simd<4, f32>
  %k = builtin.unrealized_conversion_cast %h : f16 to !brox.scalar<f16>
  %one = builtin.unrealized_conversion_cast %q : i1 to !brox.scalar<bool>
  %b2 = builtin.unrealized_conversion_cast %pp : vector<4xi1> to !brox.simd<4, bool>
  %s2 = builtin.unrealized_conversion_cast %ii : vector<4xi32> to !brox.simd<4, si32>
  %g2 = builtin.unrealized_conversion_cast %ff : vector<4xf32> to !brox.simd<4, f32>
  %k2 = builtin.unrealized_conversion_cast %hh : f16 to !brox.scalar<f16>
  %0 = pop.simd.and %s, %s2 {tag} : !brox.simd<4, si32>
  %1 = pop.simd.or %b, %b2 : !brox.simd<4, bool>
  %2 = pop.simd.xor %s, %s2 : !brox.simd<4, si32>
  %3 = pop.simd.xor %g, %g2 {tag} : !brox.simd<4, f32>
  %4 = pop.simd.or %k, %k2 : !brox.scalar<f16>
  %5 = pop.simd.reduce_or %b : !brox.simd<4, bool>
  %6 = pop.simd.reduce_and %s : !brox.simd<4, si32>
  %7 = pop.simd.reduce_or %g : !brox.simd<4, f32>
  %8 = pop.simd.reduce_and %one : !brox.scalar<bool>
  %c3 = builtin.unrealized_conversion_cast %3 : !brox.simd<4, f32> to vector<4xf32>
  %c4 = builtin.unrealized_conversion_cast %4 : !brox.scalar<f16> to f16
  %c5 = builtin.unrealized_conversion_cast %5 : !brox.scalar<bool> to i1
  %c6 = builtin.unrealized_conversion_cast %6 : !brox.scalar<si32> to i32
  %c7 = builtin.unrealized_conversion_cast %7 : !brox.scalar<f32> to f32
  %c8 = builtin.unrealized_conversion_cast %8 : !brox.scalar<bool> to i1
  "test.use"(%c3, %c4, %c5, %c6, %c7, %c8) : (vector<4xf32>, f16, i1, i32, f32, i1) -> ()
  llvm.return
}
}
