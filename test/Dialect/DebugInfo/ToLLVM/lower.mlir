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
// CHECK-DAG: #[[INT:.*]] = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "Int", sizeInBits = 32, encoding = DW_ATE_signed>
// CHECK-DAG: #[[OPAQUE:.*]] = #llvm.di_basic_type<tag = DW_TAG_unspecified_type, name = "opaque">
// CHECK-DAG: #[[FILE:.*]] = #llvm.di_file<"a.zarn" in "/src">
// CHECK-DAG: #[[CU:.*]] = #llvm.di_compile_unit<id = distinct[{{[0-9]+}}]<>, sourceLanguage = DW_LANG_C, file = #[[FILE]], producer = "kelvo", isOptimized = false, emissionKind = Full>
// CHECK-DAG: #[[PTR:.*]] = #llvm.di_derived_type<tag = DW_TAG_pointer_type, baseType = #[[OPAQUE]], sizeInBits = 64, alignInBits = 64, dwarfAddressSpace = 0>
// CHECK-DAG: #[[SUB:.*]] = #llvm.di_subroutine_type<callingConvention = DW_CC_normal, types = #[[INT]], #[[INT]], #[[PTR]]>
// CHECK-DAG: #[[SP:.*]] = #llvm.di_subprogram<id = distinct[{{[0-9]+}}]<>, compileUnit = #[[CU]], scope = #[[FILE]], name = "add", linkageName = "geo_add", file = #[[FILE]], line = 1, scopeLine = 1, subprogramFlags = Definition, type = #[[SUB]], annotations = #llvm.di_annotation<name = "zarn_source_name", value = "{{.*}}add">>
// CHECK-DAG: #[[BLOCK:.*]] = #llvm.di_lexical_block<scope = #[[SP]], file = #[[FILE]], line = 2, column = 3>
// CHECK-DAG: #[[X:.*]] = #llvm.di_local_variable<scope = #[[SP]], name = "x", file = #[[FILE]], line = 1, arg = 1, type = #[[INT]]>
// CHECK-DAG: #[[Y:.*]] = #llvm.di_local_variable<scope = #[[BLOCK]], name = "y", line = 4, type = #[[INT]]>
// CHECK-NOT: name = "p"

// CHECK-LABEL: llvm.func @add
// CHECK-SAME: %arg0: i32 loc(fused<#[[SP]]>[#{{.*}}])
// CHECK-NEXT: llvm.intr.dbg.value #[[X]] = %arg0 : i32 loc([[FN_LOC:#loc[0-9]+]])
// A dereference of the pointer: DW_OP_deref. A reference-of has no LLVM
// form: its record goes.
// CHECK-NEXT: llvm.intr.dbg.value #[[Y]] #llvm.di_expression<[DW_OP_deref]> = %arg1 : !llvm.ptr loc([[L3:#loc[0-9]+]])
// CHECK-NEXT: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<()> loc([[L5:#loc[0-9]+]])
// CHECK-NEXT: llvm.intr.dbg.value #[[Y]] = %[[U]] : !llvm.struct<()> loc([[L5]])
// CHECK-NEXT: llvm.inline_asm has_side_effects asm_dialect = att "nop", ""  : () -> () loc([[L6:#loc[0-9]+]])
// CHECK-NEXT: llvm.return %arg0 : i32 loc([[L7:#loc[0-9]+]])
// CHECK-NEXT: } loc([[FN_LOC]])

// A module without debug information is left as it is.
// CHECK-LABEL: llvm.func @plain
// CHECK-NEXT: llvm.return loc([[PLAIN:#loc[0-9]+]])
// CHECK-NEXT: } loc([[PLAIN]])
// CHECK-NOT: debuginfo
// A function without debug information of its own still has the operations
// in it that carry some converted.
// CHECK-LABEL: llvm.func @mixed
// CHECK-NEXT: llvm.inline_asm has_side_effects asm_dialect = att "nop", ""  : () -> () loc([[M1:#loc[0-9]+]])
// CHECK-NEXT: llvm.return loc([[M2:#loc[0-9]+]])
// CHECK-NEXT: } loc([[MIXED:#loc[0-9]+]])
// CHECK-NOT: debuginfo
// CHECK-DAG: [[PLAIN]] = loc("b.zarn":1:1)
// CHECK-DAG: [[MIXED]] = loc("c.zarn":1:1)
// CHECK-DAG: [[M1]] = loc(fused<#[[BLOCK]]>[#{{.*}}])
// CHECK-DAG: [[M2]] = loc(fused<#[[SP]]>[#{{.*}}])
// CHECK-DAG: [[FN_LOC]] = loc(fused<#[[SP]]>[#{{.*}}])
// CHECK-DAG: [[L7]] = loc(fused<#[[SP]]>[#{{.*}}])
// CHECK-DAG: [[L3]] = loc(fused<#[[BLOCK]]>[#{{.*}}])
// CHECK-DAG: [[L5]] = loc(fused<#[[BLOCK]]>[#{{.*}}])
// CHECK-DAG: [[L6]] = loc(fused<#[[BLOCK]]>[#{{.*}}])
llvm.func @add(%arg0: i32 loc(fused<#sp>["a.zarn":1:9]), %arg1: !llvm.ptr loc(fused<#sp>["a.zarn":1:17])) -> i32 {
  debuginfo.value #x = %arg0 : i32 loc(fused<#sp>["a.zarn":1:1])
  debuginfo.value #y #debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr> : i32 = %arg1 : !llvm.ptr loc(fused<#block>["a.zarn":3:1])
  debuginfo.value #p #debuginfo.expr.refof<#debuginfo.expr.irvalue : i32> : !llvm.ptr = %arg0 : i32 loc(fused<#block>["a.zarn":4:1])
  debuginfo.kill #y loc(fused<#block>["a.zarn":5:1])
  debuginfo.line_table_loc loc(fused<#block>["a.zarn":6:1])
  llvm.return %arg0 : i32 loc(fused<#sp>["a.zarn":7:1])
} loc(fused<#sp>["a.zarn":1:1])

llvm.func @plain() {
  llvm.return loc("b.zarn":1:1)
} loc("b.zarn":1:1)

llvm.func @mixed() {
  debuginfo.line_table_loc loc(fused<#block>["c.zarn":2:1])
  llvm.return loc(fused<#sp>["c.zarn":3:1])
} loc("c.zarn":1:1)
