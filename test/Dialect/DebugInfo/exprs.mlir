// Debug expressions print back as written: parsing builds them unfolded.
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-local-scope %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-local-scope %s | zarn-opt -allow-unregistered-dialect -mlir-print-local-scope | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -mlir-print-local-scope | FileCheck %s

// CHECK-LABEL: "test.exprs"
// The leaf is its mnemonic and its type; without a type it prints none.
// CHECK-SAME: a = #debuginfo.expr.irvalue : i32
// CHECK-SAME: b = #debuginfo.expr.irvalue,
// A dereference of a reference-of stays as written.
// CHECK-SAME: c = #debuginfo.expr.deref<#debuginfo.expr.refof<#debuginfo.expr.irvalue : i32> : !llvm.ptr> : i32
// CHECK-SAME: d = #debuginfo.expr.refof<#debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr> : i32> : !llvm.ptr
// CHECK-SAME: e = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 2> : tuple<i8, i8, i32>
// A debug pointer's pointee is the dereference's type.
// CHECK-SAME: f = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ptr<!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}> {sizeInBits = 64, alignInBits = 64}>> : !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
// CHECK-SAME: g = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ti.ptr<!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>> : !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
// Field 2 of a debug struct has that member's type.
// CHECK-SAME: h = #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>, 2> : !debuginfo.struct<S(<a: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <b: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <c: !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>)>
// Any index over a type that is no debug struct.
// CHECK-SAME: i = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 4294967295> : i32
// CHECK-SAME: j = #debuginfo.expr.refof<#debuginfo.expr.refof<#debuginfo.expr.irvalue : i32> : !llvm.ptr> : !llvm.ptr
"test.exprs"() {
  a = #debuginfo.expr.irvalue : i32,
  b = #debuginfo.expr.irvalue,
  c = #debuginfo.expr.deref<#debuginfo.expr.refof<#debuginfo.expr.irvalue : i32> : !llvm.ptr> : i32,
  d = #debuginfo.expr.refof<#debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr> : i32> : !llvm.ptr,
  e = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 2> : tuple<i8, i8, i32>,
  f = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ptr<!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}> {sizeInBits = 64, alignInBits = 64}>> : !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>,
  g = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ti.ptr<!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>> : !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>,
  h = #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>, 2> : !debuginfo.struct<S(<a: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <b: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <c: !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>)>,
  i = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 4294967295> : i32,
  j = #debuginfo.expr.refof<#debuginfo.expr.refof<#debuginfo.expr.irvalue : i32> : !llvm.ptr> : !llvm.ptr
} : () -> ()
