// RUN: zarn-opt -allow-unregistered-dialect -lower-brox-to-llvm -split-input-file -verify-diagnostics %s | FileCheck %s

// The LLVM struct of (i8, i64) puts padding between the elements, so
// element 1 lives in field 2 and every index is remapped. A replace
// inserts its first operand into its second. The field address is no
// inbounds access and keeps the pointer's address space.
// CHECK-LABEL: llvm.func internal @remapped
// CHECK-SAME:    (%[[A:[a-z0-9]+]]: i8 {llvm.noundef}, %[[B:[a-z0-9]+]]: i64 {llvm.noundef}, %[[P:[a-z0-9]+]]: !llvm.ptr<3> {llvm.noundef}, %[[Q:[a-z0-9]+]]: !llvm.ptr {llvm.noundef}, %[[T:[a-z0-9]+]]: !llvm.struct<packed (i8, array<7 x i8>, i64)> {llvm.noundef})
// CHECK-NEXT:    %[[U:.*]] = llvm.mlir.undef : !llvm.struct<packed (i8, array<7 x i8>, i64)>
// CHECK-NEXT:    %[[S0:.*]] = llvm.insertvalue %[[A]], %[[U]][0]
// CHECK-NEXT:    %[[S1:.*]] = llvm.insertvalue %[[B]], %[[S0]][2]
// CHECK-NEXT:    %[[E:.*]] = llvm.extractvalue %[[T]][2]
// CHECK-NEXT:    %[[R:.*]] = llvm.insertvalue %[[E]], %[[S1]][2]
// CHECK:         %[[G:.*]] = llvm.getelementptr %[[P]][0, 2] : (!llvm.ptr<3>) -> !llvm.ptr<3>, !llvm.struct<packed (i8, array<7 x i8>, i64)>
// CHECK:         %[[G0:.*]] = llvm.getelementptr %[[Q]][0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<packed (i8, array<7 x i8>, i64)>
// CHECK:         %[[EMPTY:.*]] = llvm.mlir.undef : !llvm.struct<()>
// CHECK:         "test.use"
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @remapped(%a: i8, %b: i64, %p: !brox.pointer<!brox.struct<(i8, i64)>, 3>, %q: !brox.pointer<!brox.struct<(i8, i64)>>, %t: !brox.struct<(i8, i64)>) {
  %s = brox.struct.create(%a, %b) : !brox.struct<(i8, i64)>
  %e = brox.struct.extract %t[1] : <(i8, i64)>
  %r = brox.struct.replace %e, %s[1] : !brox.struct<(i8, i64)>
  %g = brox.struct.gep %p[1] : <!brox.struct<(i8, i64)>, 3>
  %g0 = brox.struct.gep %q[0] : <!brox.struct<(i8, i64)>>
  %none = brox.struct.create() : !brox.struct<()>
  "test.use"(%r, %g, %g0, %none) : (!brox.struct<(i8, i64)>, !brox.pointer<i64, 3>, !brox.pointer<i8>, !brox.struct<()>) -> ()
  brox.return
}
}

// -----

// An index that is still a parameter expression cannot be lowered.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @param_index(%s: !brox.struct<(i8, i8)>) {
  // expected-error @+2 {{'brox.struct.extract' op expected constant index for LLVM lowering}}
  // expected-error @+1 {{failed to legalize operation 'brox.struct.extract'}}
  %e = brox.struct.extract %s[#brox.param.decl.ref<"n"> : index] : <(i8, i8)>
  brox.return
}
}
