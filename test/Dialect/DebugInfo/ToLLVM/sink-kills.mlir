// Kills are delayed to the end of the source line, and of the code inlined
// from it, on which they were issued.
// RUN: zarn-opt %s -split-input-file --convert-debuginfo-to-llvm | FileCheck %s

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#callee = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"g">, file = #file, line = 30> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
#w = #debuginfo.local_variable<scope = #callee, name = "w"> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>

// CHECK-LABEL: llvm.func @rest_of_line
// CHECK: llvm.add
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %{{.*}} : !llvm.struct<()>
// CHECK-NEXT: llvm.mul
llvm.func @rest_of_line() -> i32 {
  %0 = llvm.mlir.constant(1 : i32) : i32 loc(fused<#sp>["a.zarn":10:1])
  debuginfo.value #v = %0 : i32 loc(fused<#sp>["a.zarn":10:1])
  debuginfo.kill #v loc(fused<#sp>["a.zarn":10:2])
  %1 = llvm.add %0, %0 : i32 loc(fused<#sp>["a.zarn":10:5])
  %2 = llvm.mul %1, %1 : i32 loc(fused<#sp>["a.zarn":11:1])
  llvm.return %2 : i32 loc(fused<#sp>["a.zarn":11:2])
} loc(fused<#sp>["a.zarn":1:1])

// A value of the variable later on the same line cancels the kill.
// CHECK-LABEL: llvm.func @rebound
// CHECK-NOT: llvm.mlir.undef
// CHECK: llvm.return
llvm.func @rebound() -> i32 {
  %0 = llvm.mlir.constant(1 : i32) : i32 loc(fused<#sp>["a.zarn":10:1])
  debuginfo.kill #v loc(fused<#sp>["a.zarn":10:2])
  debuginfo.value #v = %0 : i32 loc(fused<#sp>["a.zarn":10:3])
  llvm.return %0 : i32 loc(fused<#sp>["a.zarn":11:2])
} loc(fused<#sp>["a.zarn":1:1])

// A kill in inlined code waits for the first operation after the inlined
// code; one at the end of the block waits before the terminator.
// CHECK-LABEL: llvm.func @inlined
// CHECK: llvm.add
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.sub
// CHECK-NEXT: llvm.mul
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.return
llvm.func @inlined() -> i32 {
  %0 = llvm.mlir.constant(1 : i32) : i32 loc(fused<#sp>["a.zarn":12:1])
  debuginfo.value #w = %0 : i32 loc(callsite(fused<#callee>["a.zarn":31:1] at fused<#sp>["a.zarn":12:1]))
  debuginfo.kill #w loc(callsite(fused<#callee>["a.zarn":31:2] at fused<#sp>["a.zarn":12:1]))
  %1 = llvm.add %0, %0 : i32 loc(callsite(fused<#callee>["a.zarn":31:5] at fused<#sp>["a.zarn":12:1]))
  %2 = llvm.sub %1, %0 : i32 loc(fused<#sp>["a.zarn":12:5])
  %3 = llvm.mul %2, %2 : i32 loc(fused<#sp>["a.zarn":13:1])
  debuginfo.kill #v loc(fused<#sp>["a.zarn":13:2])
  llvm.return %3 : i32 loc(fused<#sp>["a.zarn":13:3])
} loc(fused<#sp>["a.zarn":1:1])

// A kill without a frame of its own joins the frame still pending; with none
// pending it stays where it is.
// CHECK-LABEL: llvm.func @no_frame
// CHECK: llvm.mlir.constant
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %{{.*}} : !llvm.struct<()>
// CHECK-NEXT: llvm.mlir.constant
// CHECK-NEXT: llvm.add
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %{{.*}} : !llvm.struct<()>
// CHECK-NEXT: llvm.mul
llvm.func @no_frame() -> i32 {
  %0 = llvm.mlir.constant(1 : i32) : i32 loc("a.zarn":9:1)
  debuginfo.kill #v loc("a.zarn":9:2)
  %1 = llvm.mlir.constant(2 : i32) : i32 loc(fused<#sp>["a.zarn":10:1])
  debuginfo.kill #v loc("a.zarn":10:2)
  %2 = llvm.add %0, %1 : i32 loc(fused<#sp>["a.zarn":10:5])
  %3 = llvm.mul %2, %2 : i32 loc(fused<#sp>["a.zarn":11:1])
  llvm.return %3 : i32 loc(fused<#sp>["a.zarn":11:2])
} loc(fused<#sp>["a.zarn":1:1])

// -----

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = true, emissionKind = LineTablesOnly>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>

// With line tables only, kills stay where they are.
// CHECK-LABEL: llvm.func @line_tables_only
// CHECK: llvm.mlir.constant
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.add
llvm.func @line_tables_only() -> i32 {
  %0 = llvm.mlir.constant(1 : i32) : i32 loc(fused<#sp>["a.zarn":10:1])
  debuginfo.kill #v loc(fused<#sp>["a.zarn":10:2])
  %1 = llvm.add %0, %0 : i32 loc(fused<#sp>["a.zarn":10:5])
  llvm.return %1 : i32 loc(fused<#sp>["a.zarn":11:1])
} loc(fused<#sp>["a.zarn":1:1])
