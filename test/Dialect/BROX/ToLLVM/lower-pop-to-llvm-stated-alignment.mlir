// In a module whose LLVM data layout is its target's, loads and stores at
// the ABI alignment of what they access state none, and the LLVM IR still
// gets that alignment; other alignments, and those of atomic accesses, stay. A module with another LLVM
// data layout keeps every alignment.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file | FileCheck %s
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm,reconcile-unrealized-casts))" %s -split-input-file -o %t.mlir
// The target attribute is this system's own; the translation needs none.
// RUN: sed -e 's/Q.target_info = #Q.target<[^>]*>, //' %t.mlir | mlir-translate --mlir-to-llvmir --split-input-file | FileCheck %s --check-prefix=IR

module attributes {llvm.data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @stamped
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr, %[[W:.*]]: i64, %[[B:.*]]: i8, %[[F:.*]]: f32)
// CHECK: llvm.store %[[W]], %[[P]] : i64, !llvm.ptr
// CHECK-NEXT: llvm.store %[[B]], %[[P]] : i8, !llvm.ptr
// CHECK-NEXT: llvm.store %[[F]], %[[P]] : f32, !llvm.ptr
// CHECK-NEXT: llvm.store %[[W]], %[[P]] {alignment = 16 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.store %[[W]], %[[P]] {alignment = 2 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.store %[[W]], %[[P]] atomic seq_cst {alignment = 8 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.load %[[P]] : !llvm.ptr -> i64
// CHECK-NEXT: llvm.load %[[P]] {alignment = 1 : i64} : !llvm.ptr -> i64
// CHECK-NEXT: llvm.load %[[P]] : !llvm.ptr -> f32
// CHECK-NEXT: llvm.return
// IR-LABEL: define void @stamped
// IR-NEXT: store i64 %1, ptr %0, align 8
// IR-NEXT: store i8 %2, ptr %0, align 1
// IR-NEXT: store float %3, ptr %0, align 4
// IR-NEXT: store i64 %1, ptr %0, align 16
// IR-NEXT: store i64 %1, ptr %0, align 2
// IR-NEXT: store atomic i64 %1, ptr %0 seq_cst, align 8
// IR-NEXT: load i64, ptr %0, align 8
// IR-NEXT: load i64, ptr %0, align 1
// IR-NEXT: load float, ptr %0, align 4
llvm.func @stamped(%pp: !llvm.ptr, %ww: i64, %bb: i8, %ff: f32) {
  %w = builtin.unrealized_conversion_cast %ww : i64 to !brox.scalar<si64>
  %b = builtin.unrealized_conversion_cast %bb : i8 to !brox.scalar<si8>
  %f = builtin.unrealized_conversion_cast %ff : f32 to !brox.scalar<f32>
  %pw = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %pb = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si8>>
  %pf = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<f32>>
  pop.store %w, %pw : !brox.pointer<!brox.scalar<si64>>
  pop.store %b, %pb : !brox.pointer<!brox.scalar<si8>>
  pop.store %f, %pf : !brox.pointer<!brox.scalar<f32>>
  pop.store %w, %pw align<16> : !brox.pointer<!brox.scalar<si64>>
  pop.store %w, %pw align<2> : !brox.pointer<!brox.scalar<si64>>
  pop.store atomic seq_cst %w, %pw : !brox.pointer<!brox.scalar<si64>>
  %0 = pop.load %pw : !brox.pointer<!brox.scalar<si64>>
  %1 = pop.load %pw align<1> : !brox.pointer<!brox.scalar<si64>>
  %2 = pop.load %pf : !brox.pointer<!brox.scalar<f32>>
  llvm.return
}
}

// -----

// The i686 layout aligns f64 to 4 where the module's LLVM layout would
// align it to 8: the alignment stays stated.
module attributes {llvm.data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", Q.target_info = #Q.target<triple = "i686-unknown-linux-gnu", arch = "i686", data_layout = "e-m:e-p:32:32-p270:32:32-p271:32:32-p272:64:64-i128:128-f64:32:64-f80:32-n8:16:32-S128">} {
// CHECK-LABEL: llvm.func @other_layout
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr, %[[D:.*]]: f64)
// CHECK: llvm.store %[[D]], %[[P]] {alignment = 4 : i64} : f64, !llvm.ptr
// CHECK-NEXT: llvm.load %[[P]] {alignment = 4 : i64} : !llvm.ptr -> f64
// IR-LABEL: define void @other_layout
// IR-NEXT: store double %1, ptr %0, align 4
// IR-NEXT: load double, ptr %0, align 4
llvm.func @other_layout(%pp: !llvm.ptr, %dd: f64) {
  %d = builtin.unrealized_conversion_cast %dd : f64 to !brox.scalar<f64>
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<f64>>
  pop.store %d, %p : !brox.pointer<!brox.scalar<f64>>
  %0 = pop.load %p : !brox.pointer<!brox.scalar<f64>>
  llvm.return
}
}
