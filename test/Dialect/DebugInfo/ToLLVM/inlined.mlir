// Inlined code: call sites, call-location metadata and the scopes inside
// them are converted together, and a line-table marker keeps them.
// RUN: zarn-opt %s --convert-debuginfo-to-llvm --mlir-print-debuginfo | FileCheck %s

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#caller = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"caller">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#callee = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"callee">, file = #file, line = 20> : !debuginfo.subroutine<() -> (): DW_CC_normal>

// CHECK-LABEL: llvm.func @caller
// CHECK-NEXT: llvm.inline_asm has_side_effects asm_dialect = att "nop", ""  : () -> () loc([[MARKER:#loc[0-9]+]])
// CHECK-NEXT: llvm.return loc([[RET:#loc[0-9]+]])
// CHECK-NOT: debuginfo
// CHECK: #[[CALLER:.*]] = #llvm.di_subprogram<{{.*}}name = "caller"
// CHECK-NEXT: #[[CALLEE:.*]] = #llvm.di_subprogram<{{.*}}name = "callee"
// CHECK-NEXT: = loc(fused<#[[CALLER]]>
// CHECK-NEXT: [[CALLEE_LOC:#loc[0-9]+]] = loc(fused<#[[CALLEE]]>[#loc{{[0-9]+}}])
// CHECK-NEXT: [[CALL_SITE:#loc[0-9]+]] = loc(fused<#[[CALLER]]>[#loc{{[0-9]+}}])
// CHECK-NEXT: [[MARKER]] = loc(callsite([[CALLEE_LOC]] at [[CALL_SITE]]))
// The call location recorded as metadata becomes the location itself.
// CHECK-NEXT: [[INNER:#loc[0-9]+]] = loc(fused<[[CALL_SITE]]>[#loc{{[0-9]+}}])
// CHECK-NEXT: [[RET]] = loc(fused<#[[CALLER]]>{{\[}}[[INNER]]{{\]}})
llvm.func @caller() {
  debuginfo.line_table_loc loc(callsite(fused<#callee>["a.zarn":21:3] at fused<#caller>["a.zarn":2:3]))
  llvm.return loc(fused<#caller>[fused<#debuginfo.call_loc<loc(fused<#caller>["a.zarn":2:3])>>["a.zarn":3:1]])
} loc(fused<#caller>["a.zarn":1:1])
