// RUN: zarn-opt %s --convert-debuginfo-to-llvm --mlir-print-debuginfo | FileCheck %s

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"add" from <(module)"geo">>, linkageName = "geo_add", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<(!debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>, !llvm.ptr) -> (!debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>): DW_CC_normal>
#block = #debuginfo.lexical_block<scope = #sp, file = <"a.zarn" in "/src">, line = 2, column = 3>
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 1, arg = 1> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
#p = #debuginfo.local_variable<scope = #block, name = "p", line = 3> : !debuginfo.unresolved<!llvm.ptr>
#y = #debuginfo.local_variable<scope = #block, name = "y", line = 4> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>

// The function's subprogram converts once: its distinct identifier is shared
// by every location and variable of the function.
// CHECK-DAG: #[[CU:.*]] = #llvm.di_compile_unit<id = distinct[{{[0-9]+}}]<>, sourceLanguage = DW_LANG_C, file = #{{.*}}, producer = "kelvo", isOptimized = false, emissionKind = Full>
// CHECK-DAG: #[[SP:.*]] = #llvm.di_subprogram<id = distinct[{{[0-9]+}}]<>, compileUnit = #[[CU]], scope = #{{.*}}, name = "add", linkageName = "geo_add", file = #{{.*}}, line = 1, scopeLine = 1, subprogramFlags = Definition, type = #{{.*}}, annotations = #llvm.di_annotation<name = "zarn_source_name", value = "fn geo.add">>
// CHECK-DAG: #[[BLOCK:.*]] = #llvm.di_lexical_block<scope = #[[SP]], file = #{{.*}}, line = 2, column = 3>
// CHECK-DAG: #llvm.di_local_variable<scope = #[[SP]], name = "x", file = #{{.*}}, line = 1, arg = 1, type = #{{.*}}>
// CHECK-DAG: #llvm.di_local_variable<scope = #[[BLOCK]], name = "p", line = 3, type = #{{.*}}>
// CHECK-DAG: #llvm.di_derived_type<tag = DW_TAG_pointer_type, baseType = #{{.*}}, sizeInBits = 64, alignInBits = 64, dwarfAddressSpace = 0>

// CHECK-LABEL: llvm.func @add
// CHECK-SAME: %arg0: i32 loc(fused<#[[SP]]>["a.zarn":1:9])
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %arg0 : i32 loc(fused<#[[SP]]>["a.zarn":1:1])
// A dereference of the pointer: DW_OP_deref.
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_deref]> = %arg1 : !llvm.ptr loc(fused<#[[BLOCK]]>["a.zarn":3:1])
// A reference-of has no LLVM form: the record goes.
// CHECK-NOT: llvm.intr.dbg.value
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<()>
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %[[U]] : !llvm.struct<()> loc(fused<#[[BLOCK]]>["a.zarn":5:1])
// CHECK-NEXT: llvm.inline_asm has_side_effects "nop", "" : () -> () loc(fused<#[[BLOCK]]>["a.zarn":6:1])
// CHECK-NEXT: llvm.return %arg0 : i32 loc(fused<#[[SP]]>["a.zarn":7:1])
// CHECK-NEXT: } loc(fused<#[[SP]]>["a.zarn":1:1])
// CHECK-NOT: debuginfo
llvm.func @add(%arg0: i32 loc(fused<#sp>["a.zarn":1:9]), %arg1: !llvm.ptr loc(fused<#sp>["a.zarn":1:17])) -> i32 {
  debuginfo.value #x = %arg0 : i32 loc(fused<#sp>["a.zarn":1:1])
  debuginfo.value #y #debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr> : i32 = %arg1 : !llvm.ptr loc(fused<#block>["a.zarn":3:1])
  debuginfo.value #p #debuginfo.expr.refof<#debuginfo.expr.irvalue : i32> : !llvm.ptr = %arg0 : i32 loc(fused<#block>["a.zarn":4:1])
  debuginfo.kill #y loc(fused<#block>["a.zarn":5:1])
  debuginfo.line_table_loc loc(fused<#block>["a.zarn":6:1])
  llvm.return %arg0 : i32 loc(fused<#sp>["a.zarn":7:1])
} loc(fused<#sp>["a.zarn":1:1])

// A module without debug information is left as it is.
// CHECK-LABEL: llvm.func @plain
// CHECK-NEXT: llvm.return loc("b.zarn":1:1)
llvm.func @plain() {
  llvm.return loc("b.zarn":1:1)
} loc("b.zarn":1:1)
