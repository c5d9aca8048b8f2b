// Casts, reinterpretations, compares and select. Integer casts compare the
// LLVM widths of the two kinds, so kinds narrower than a byte extend and
// truncate too; kinds that share an LLVM type emit nothing. As the folds
// do, `ne` on floats is unordered and a cast to bool tests against zero.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -allow-unregistered-dialect | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @int_casts
// CHECK-SAME: (%[[I:.*]]: i32, %[[N:.*]]: i64, %[[B:.*]]: i1, %[[C:.*]]: i8, %[[Q:.*]]: i2, %[[H:.*]]: i4)
// CHECK: llvm.sext %[[I]] : i32 to i64
// CHECK: llvm.zext %[[I]] : i32 to i64
// CHECK: llvm.trunc %[[N]] : i64 to i32
// CHECK: llvm.zext %[[B]] : i1 to i8
// CHECK: %[[Z8:.*]] = llvm.mlir.constant(0 : i8) : i8
// CHECK: llvm.icmp "ne" %[[C]], %[[Z8]] : i8
// CHECK: llvm.sext %[[Q]] : i2 to i4
// CHECK: llvm.trunc %[[H]] : i4 to i2
// CHECK: llvm.zext %[[H]] : i4 to i8
// CHECK: llvm.trunc %[[C]] : i8 to i4
// CHECK: "test.use"(%{{.*}}, %{{.*}}, %{{.*}})
llvm.func @int_casts(%i: i32, %n: i64, %b: i1, %c: i8, %q: i2, %h: i4) {
  %si32 = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %ui32 = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<ui32>
  %idx = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<index>
  %bool = builtin.unrealized_conversion_cast %b : i1 to !brox.scalar<bool>
  %si8 = builtin.unrealized_conversion_cast %c : i8 to !brox.scalar<si8>
  %si2 = builtin.unrealized_conversion_cast %q : i2 to !brox.scalar<si2>
  %ui4 = builtin.unrealized_conversion_cast %h : i4 to !brox.scalar<ui4>
  %0 = pop.cast %si32 : !brox.scalar<si32> to !brox.scalar<si64>
  %1 = pop.cast %ui32 : !brox.scalar<ui32> to !brox.scalar<index>
  %2 = pop.cast %idx : !brox.scalar<index> to !brox.scalar<si32>
  %3 = pop.cast %bool : !brox.scalar<bool> to !brox.scalar<si8>
  %4 = pop.cast %si8 : !brox.scalar<si8> to !brox.scalar<bool>
  %5 = pop.cast %si2 : !brox.scalar<si2> to !brox.scalar<si4>
  %6 = pop.cast %ui4 : !brox.scalar<ui4> to !brox.scalar<si2>
  %7 = pop.cast %ui4 : !brox.scalar<ui4> to !brox.scalar<ui8>
  %8 = pop.cast %si8 : !brox.scalar<si8> to !brox.scalar<ui4>
  // Equal widths: the operand itself.
  %9 = pop.cast %si32 : !brox.scalar<si32> to !brox.scalar<ui32>
  %10 = pop.cast %idx : !brox.scalar<index> to !brox.scalar<uindex>
  %11 = pop.cast %idx : !brox.scalar<index> to !brox.scalar<si64>
  "test.use"(%9, %10, %11) : (!brox.scalar<ui32>, !brox.scalar<uindex>, !brox.scalar<si64>) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @float_casts
// CHECK-SAME: (%[[I:.*]]: i32, %[[N:.*]]: i64, %[[B:.*]]: i1, %[[F:.*]]: f32, %[[D:.*]]: f64, %[[H:.*]]: f16, %[[V:.*]]: vector<8xf32>)
// CHECK: llvm.sitofp %[[I]] : i32 to f32
// CHECK: llvm.uitofp %[[B]] : i1 to f32
// CHECK: llvm.sitofp %[[N]] : i64 to f64
// CHECK: llvm.uitofp %[[N]] : i64 to f32
// CHECK: %[[ZF:.*]] = llvm.mlir.constant(0.000000e+00 : f32) : f32
// CHECK: llvm.fcmp "une" %[[F]], %[[ZF]] : f32
// CHECK: llvm.fptosi %[[D]] : f64 to i64
// CHECK: llvm.fptoui %[[D]] : f64 to i64
// CHECK: llvm.fptoui %[[F]] : f32 to i32
// CHECK: llvm.fpext %[[H]] : f16 to f32
// CHECK: llvm.fptrunc %[[D]] : f64 to bf16
// CHECK: llvm.fptosi %[[V]] : vector<8xf32> to vector<8xi32>
// CHECK: %[[ZV:.*]] = llvm.mlir.constant(dense<0.000000e+00> : vector<8xf32>) : vector<8xf32>
// CHECK: llvm.fcmp "une" %[[V]], %[[ZV]] : vector<8xf32>
llvm.func @float_casts(%i: i32, %n: i64, %b: i1, %f: f32, %d: f64, %h: f16, %v: vector<8xf32>) {
  %si32 = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %idx = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<index>
  %uidx = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<uindex>
  %bool = builtin.unrealized_conversion_cast %b : i1 to !brox.scalar<bool>
  %f32 = builtin.unrealized_conversion_cast %f : f32 to !brox.scalar<f32>
  %f64 = builtin.unrealized_conversion_cast %d : f64 to !brox.scalar<f64>
  %f16 = builtin.unrealized_conversion_cast %h : f16 to !brox.scalar<f16>
  %v8 = builtin.unrealized_conversion_cast %v : vector<8xf32> to !brox.simd<8, f32>
  %0 = pop.cast %si32 : !brox.scalar<si32> to !brox.scalar<f32>
  %1 = pop.cast %bool : !brox.scalar<bool> to !brox.scalar<f32>
  %2 = pop.cast %idx : !brox.scalar<index> to !brox.scalar<f64>
  %3 = pop.cast %uidx : !brox.scalar<uindex> to !brox.scalar<f32>
  %4 = pop.cast %f32 : !brox.scalar<f32> to !brox.scalar<bool>
  %5 = pop.cast %f64 : !brox.scalar<f64> to !brox.scalar<index>
  %6 = pop.cast %f64 : !brox.scalar<f64> to !brox.scalar<uindex>
  %7 = pop.cast %f32 : !brox.scalar<f32> to !brox.scalar<ui32>
  %8 = pop.cast %f16 : !brox.scalar<f16> to !brox.scalar<f32>
  %9 = pop.cast %f64 : !brox.scalar<f64> to !brox.scalar<bf16>
  %10 = pop.cast %v8 : !brox.simd<8, f32> to !brox.simd<8, si32>
  %11 = pop.cast %v8 : !brox.simd<8, f32> to !brox.simd<8, bool>
  llvm.return
}

// CHECK-LABEL: llvm.func @views
// CHECK-SAME: (%[[V:.*]]: vector<4xf32>, %[[P:.*]]: !llvm.ptr, %[[S:.*]]: !llvm.ptr<3>, %[[C:.*]]: i8)
// CHECK: llvm.bitcast %[[V]] : vector<4xf32> to vector<2xi64>
// CHECK: llvm.addrspacecast %[[S]] : !llvm.ptr<3> to !llvm.ptr
// CHECK: llvm.ptrtoint %[[P]] : !llvm.ptr to i64
// CHECK: llvm.bitcast %[[C]] : i8 to i8
// CHECK: "test.use"(%{{.*}}, %{{.*}}, %{{.*}}, %{{.*}})
llvm.func @views(%v: vector<4xf32>, %p: !llvm.ptr, %s: !llvm.ptr<3>, %c: i8) {
  %a = builtin.unrealized_conversion_cast %v : vector<4xf32> to !brox.simd<4, f32>
  %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !brox.pointer<!brox.scalar<si32>>
  %shared = builtin.unrealized_conversion_cast %s : !llvm.ptr<3> to !brox.pointer<!brox.scalar<si32>, 3>
  %up = builtin.unrealized_conversion_cast %p : !llvm.ptr to !brox.pointer<!pop.union<i32, f32>>
  %byte = builtin.unrealized_conversion_cast %c : i8 to ui8
  %0 = pop.bitcast %a : !brox.simd<4, f32> to !brox.simd<2, ui64>
  %1 = pop.pointer.bitcast %ptr : !brox.pointer<!brox.scalar<si32>> to !brox.pointer<f32>
  %2 = pop.pointer.bitcast %shared : !brox.pointer<!brox.scalar<si32>, 3> to !brox.pointer<!brox.scalar<si32>>
  %3 = pop.pointer_to_index %ptr : !brox.pointer<!brox.scalar<si32>>
  %4 = pop.union.bitcast %up : <!pop.union<i32, f32>> as <f32>
  %5 = pop.dtype.from_ui8 %byte
  %6 = pop.dtype.to_ui8 %5
  %7 = pop.cast_to_builtin %a : !brox.simd<4, f32> to vector<4xf32>
  %8 = pop.cast_from_builtin %7 : vector<4xf32> to !brox.simd<4, f32>
  "test.use"(%1, %4, %6, %8) : (!brox.pointer<f32>, !brox.pointer<f32>, ui8, !brox.simd<4, f32>) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @compares
// CHECK-SAME: (%[[I:.*]]: i32, %[[N:.*]]: i64, %[[B:.*]]: i1, %{{.*}}: !llvm.ptr, %[[D:.*]]: f64, %[[V:.*]]: vector<4xf32>)
// CHECK: llvm.icmp "slt" %[[I]], %[[I]] : i32
// CHECK: llvm.icmp "ult" %[[I]], %[[I]] : i32
// CHECK: llvm.icmp "slt" %[[N]], %[[N]] : i64
// CHECK: llvm.icmp "ult" %[[N]], %[[N]] : i64
// CHECK: llvm.icmp "ult" %[[B]], %[[B]] : i1
// CHECK: llvm.icmp "sge" %[[I]], %[[I]] : i32
// CHECK: llvm.icmp "ule" %[[I]], %[[I]] : i32
// CHECK: llvm.fcmp "une" %[[D]], %[[D]] : f64
// CHECK: llvm.fcmp "oeq" %[[D]], %[[D]] : f64
// CHECK: llvm.fcmp "ogt" %[[V]], %[[V]] : vector<4xf32>
// CHECK: llvm.fcmp "ole" %[[D]], %[[D]] : f64
// CHECK: %[[NE:.*]] = llvm.icmp "ne" %[[I]], %[[I]] : i32
// CHECK: llvm.select %[[NE]], %[[N]], %[[N]] : i1, i64
llvm.func @compares(%i: i32, %n: i64, %b: i1, %p: !llvm.ptr, %d: f64, %v: vector<4xf32>) {
  %si = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %ui = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<ui32>
  %idx = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<index>
  %uidx = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<uindex>
  %bool = builtin.unrealized_conversion_cast %b : i1 to !brox.scalar<bool>
  %f = builtin.unrealized_conversion_cast %d : f64 to !brox.scalar<f64>
  %fv = builtin.unrealized_conversion_cast %v : vector<4xf32> to !brox.simd<4, f32>
  %other = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %0 = pop.cmp lt(%si, %other) : <1, si32>
  %1 = pop.cmp lt(%ui, %ui) : <1, ui32>
  %2 = pop.cmp lt(%idx, %idx) : <1, index>
  %3 = pop.cmp lt(%uidx, %uidx) : <1, uindex>
  %4 = pop.cmp lt(%bool, %bool) : <1, bool>
  %6 = pop.cmp ge(%si, %other) : <1, si32>
  %7 = pop.cmp le(%ui, %ui) : <1, ui32>
  %8 = pop.cmp ne(%f, %f) : <1, f64>
  %9 = pop.cmp eq(%f, %f) : <1, f64>
  %10 = pop.cmp gt(%fv, %fv) : <4, f32>
  %11 = pop.cmp le(%f, %f) : <1, f64>
  %12 = pop.cmp ne(%si, %other) : <1, si32>
  %idx2 = builtin.unrealized_conversion_cast %n : i64 to !brox.scalar<index>
  %13 = pop.select %12, %idx, %idx2 : !brox.scalar<index>
  llvm.return
}
}
