// Loads, stores, copies and offsets: explicit alignments win over the ABI
// one, flags and atomic orderings pass through, and offsets
// count elements with an index cast to the width of the pointer's address
// space.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @loads_and_stores
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr, %[[V:.*]]: i64, %[[N:.*]]: i64)
// CHECK: llvm.load %[[P]] {alignment = 8 : i64} : !llvm.ptr -> i64
// CHECK: llvm.load %[[P]] {alignment = 1 : i64} : !llvm.ptr -> i64
// CHECK: llvm.load volatile %[[P]] invariant {alignment = 8 : i64, nontemporal} : !llvm.ptr -> i64
// CHECK: llvm.load %[[P]] atomic syncscope("agent") acquire {alignment = 8 : i64} : !llvm.ptr -> i64
// CHECK: llvm.load %[[P]] atomic seq_cst {alignment = 8 : i64} : !llvm.ptr -> i64
// CHECK: llvm.store %[[V]], %[[P]] {alignment = 2 : i64} : i64, !llvm.ptr
// CHECK: llvm.store volatile %[[V]], %[[P]] {alignment = 8 : i64, nontemporal} : i64, !llvm.ptr
// CHECK: llvm.store %[[V]], %[[P]] atomic syncscope("s") release {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK: "llvm.intr.memcpy"(%[[P]], %[[P]], %[[N]]) <{isVolatile = false}> : (!llvm.ptr, !llvm.ptr, i64) -> ()
// CHECK: "llvm.intr.memcpy"(%[[P]], %[[P]], %[[N]]) <{isVolatile = true}> : (!llvm.ptr, !llvm.ptr, i64) -> ()
llvm.func @loads_and_stores(%pp: !llvm.ptr, %vv: i64, %nn: i64) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %v = builtin.unrealized_conversion_cast %vv : i64 to !brox.scalar<si64>
  %n = builtin.unrealized_conversion_cast %nn : i64 to index
  %0 = pop.load %p : !brox.pointer<!brox.scalar<si64>>
  %1 = pop.load %p align<1> : !brox.pointer<!brox.scalar<si64>>
  %2 = pop.load volatile invariant nontemporal %p : !brox.pointer<!brox.scalar<si64>>
  %3 = pop.load atomic syncscope("agent") acquire %p : !brox.pointer<!brox.scalar<si64>>
  %4 = pop.load atomic seq_cst %p : !brox.pointer<!brox.scalar<si64>>
  pop.store %v, %p align<2> : !brox.pointer<!brox.scalar<si64>>
  pop.store volatile nontemporal %v, %p : !brox.pointer<!brox.scalar<si64>>
  pop.store atomic syncscope("s") release %v, %p : !brox.pointer<!brox.scalar<si64>>
  pop.memcpy %p, %p, %n : !brox.pointer<!brox.scalar<si64>> -> !brox.pointer<!brox.scalar<si64>>
  pop.memcpy volatile %p, %p, %n : !brox.pointer<!brox.scalar<si64>> -> !brox.pointer<!brox.scalar<si64>>
  llvm.return
}

// Accesses through pointers of several element types in one function each
// take their own element type and alignment, whatever access came before:
// an explicit alignment, an atomic ordering or another element type.
// CHECK-LABEL: llvm.func @mixed_accesses
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr, %[[B:.*]]: i8, %[[W:.*]]: i64, %[[F:.*]]: f32)
// CHECK: llvm.store %[[W]], %[[P]] {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.store %[[B]], %[[P]] {alignment = 1 : i64} : i8, !llvm.ptr
// CHECK-NEXT: llvm.store %[[F]], %[[P]] {alignment = 4 : i64} : f32, !llvm.ptr
// CHECK-NEXT: llvm.load %[[P]] {alignment = 1 : i64} : !llvm.ptr -> i8
// CHECK-NEXT: llvm.store %[[W]], %[[P]] {alignment = 16 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.store %[[W]], %[[P]] {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.store %[[W]], %[[P]] atomic seq_cst {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.store volatile %[[W]], %[[P]] {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.store %[[W]], %[[P]] {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.load %[[P]] {alignment = 4 : i64} : !llvm.ptr -> f32
// CHECK-NEXT: llvm.return
llvm.func @mixed_accesses(%pp: !llvm.ptr, %bb: i8, %ww: i64, %ff: f32) {
  %w = builtin.unrealized_conversion_cast %ww : i64 to !brox.scalar<si64>
  %b = builtin.unrealized_conversion_cast %bb : i8 to !brox.scalar<si8>
  %f = builtin.unrealized_conversion_cast %ff : f32 to !brox.scalar<f32>
  %pw = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %pb = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si8>>
  %pf = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<f32>>
  pop.store %w, %pw : !brox.pointer<!brox.scalar<si64>>
  pop.store %b, %pb : !brox.pointer<!brox.scalar<si8>>
  pop.store %f, %pf : !brox.pointer<!brox.scalar<f32>>
  %0 = pop.load %pb : !brox.pointer<!brox.scalar<si8>>
  pop.store %w, %pw align<16> : !brox.pointer<!brox.scalar<si64>>
  pop.store %w, %pw : !brox.pointer<!brox.scalar<si64>>
  pop.store atomic seq_cst %w, %pw : !brox.pointer<!brox.scalar<si64>>
  pop.store volatile %w, %pw : !brox.pointer<!brox.scalar<si64>>
  pop.store %w, %pw : !brox.pointer<!brox.scalar<si64>>
  %1 = pop.load %pf : !brox.pointer<!brox.scalar<f32>>
  llvm.return
}

// CHECK-LABEL: llvm.func @offsets
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr, %[[Q:.*]]: !llvm.ptr<270>, %[[N:.*]]: i64)
// CHECK: llvm.getelementptr inbounds %[[P]][%[[N]]] : (!llvm.ptr, i64) -> !llvm.ptr, f32
// CHECK: %[[T:.*]] = llvm.trunc %[[N]] : i64 to i32
// CHECK: llvm.getelementptr inbounds %[[Q]][%[[T]]] : (!llvm.ptr<270>, i32) -> !llvm.ptr<270>, i16
llvm.func @offsets(%pp: !llvm.ptr, %qq: !llvm.ptr<270>, %nn: i64) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<f32>>
  %q = builtin.unrealized_conversion_cast %qq : !llvm.ptr<270> to !brox.pointer<!brox.scalar<si16>, 270>
  %n = builtin.unrealized_conversion_cast %nn : i64 to index
  %0 = pop.offset %p[%n] : !brox.pointer<!brox.scalar<f32>>
  %1 = pop.offset %q[%n] : !brox.pointer<!brox.scalar<si16>, 270>
  llvm.return
}
}

// -----

// An index narrower than the pointers of the address space is sign
// extended.
module attributes {Q.target_info = #Q.target<triple = "i686-unknown-linux-gnu", arch = "i686", data_layout = "e-m:e-p:32:32-p270:32:32-p271:32:32-p272:64:64-i128:128-f64:32:64-f80:32-n8:16:32-S128">} {
// CHECK-LABEL: llvm.func @widened
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr<272>, %[[N:.*]]: i32)
// CHECK: %[[E:.*]] = llvm.sext %[[N]] : i32 to i64
// CHECK: llvm.getelementptr inbounds %[[P]][%[[E]]] : (!llvm.ptr<272>, i64) -> !llvm.ptr<272>, i8
// CHECK: llvm.load %[[P]] {alignment = 4 : i64} : !llvm.ptr<272> -> f64
llvm.func @widened(%pp: !llvm.ptr<272>, %nn: i32) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr<272> to !brox.pointer<!brox.scalar<ui8>, 272>
  %n = builtin.unrealized_conversion_cast %nn : i32 to index
  %0 = pop.offset %p[%n] : !brox.pointer<!brox.scalar<ui8>, 272>
  %d = builtin.unrealized_conversion_cast %pp : !llvm.ptr<272> to !brox.pointer<!brox.scalar<f64>, 272>
  %1 = pop.load %d : !brox.pointer<!brox.scalar<f64>, 272>
  llvm.return
}
}

// -----

// Index constants that are only stored, one of them twice, are stored as
// LLVM constants of the index width; one that something else uses too is
// lowered for both. A 64-bit and a 32-bit index.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @stored_constants
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr, %[[N:.*]]: i64)
// CHECK: %[[A:.*]] = llvm.mlir.constant(7 : i64) : i64
// CHECK: %[[B:.*]] = llvm.mlir.constant(-2 : i64) : i64
// CHECK: %[[S:.*]] = llvm.add %[[N]], %[[B]] : i64
// CHECK: llvm.store %[[A]], %[[P]] {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK: llvm.store %[[B]], %[[P]] {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK: llvm.store %[[S]], %[[P]] {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK: llvm.store %[[A]], %[[P]] {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK-NOT: unrealized_conversion_cast
// CHECK: llvm.return
llvm.func @stored_constants(%pp: !llvm.ptr, %nn: i64) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<index>
  %n = builtin.unrealized_conversion_cast %nn : i64 to index
  %a = index.constant 7
  %b = index.constant -2
  %s = index.add %b, %n
  pop.store %a, %p : !brox.pointer<index>
  pop.store %b, %p : !brox.pointer<index>
  pop.store %s, %p : !brox.pointer<index>
  pop.store %a, %p : !brox.pointer<index>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "i686-unknown-linux-gnu", arch = "i686", data_layout = "e-m:e-p:32:32-p270:32:32-p271:32:32-p272:64:64-i128:128-f64:32:64-f80:32-n8:16:32-S128">} {
// CHECK-LABEL: llvm.func @stored_narrow_constant
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr)
// CHECK: %[[A:.*]] = llvm.mlir.constant(-1 : i32) : i32
// CHECK: llvm.store %[[A]], %[[P]] {alignment = 4 : i64} : i32, !llvm.ptr
llvm.func @stored_narrow_constant(%pp: !llvm.ptr) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<index>
  %a = index.constant -1
  pop.store %a, %p : !brox.pointer<index>
  llvm.return
}
}
