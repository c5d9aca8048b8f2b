// RUN: zarn-opt %s --debuginfo-strip --mlir-print-debuginfo | FileCheck %s --check-prefix=ALL
// RUN: zarn-opt %s --debuginfo-strip=preserveLineTables=true --mlir-print-debuginfo | FileCheck %s --check-prefix=LINES

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#cu_dd = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"b.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = DebugDirectivesOnly>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">, file = #file, line = 1, scopeLine = 1> : !debuginfo.subroutine<(!debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>) -> (): DW_CC_normal>
#sp_dd = #debuginfo.subprogram<compileUnit = #cu_dd, sourceName = <(fn)"g">, line = 5> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x", line = 2> : !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>

// ALL-LABEL: llvm.func @f
// ALL-NOT: debuginfo.
// ALL: llvm.return %{{.*}} : i32 loc([[RET:#loc[0-9]*]])
// ALL-NOT: debuginfo
// ALL: [[RET]] = loc("a.zarn":3:1)

// LINES-DAG: #[[CU:.*]] = #debuginfo.compile_unit<{{.*}}emissionKind = LineTablesOnly>
// LINES-DAG: ![[SUB:[a-z_0-9]+]] = !debuginfo.subroutine<() -> (): DW_CC_normal>
// LINES-DAG: #[[SP:.*]] = #debuginfo.subprogram<compileUnit = #[[CU]], sourceName = <(fn)"f">{{.*}}> : ![[SUB]]
// LINES-LABEL: llvm.func @f
// LINES-NOT: debuginfo.value
// LINES-NOT: debuginfo.kill
// LINES-NOT: debuginfo.line_table_loc
// LINES: llvm.return %arg0 : i32 loc([[RET:#loc[0-9]*]])
// LINES-NOT: local_variable
// LINES: #debuginfo.compile_unit<{{.*}}emissionKind = DebugDirectivesOnly>
// LINES: [[RET]] = loc(fused<#[[SP]]>[#loc{{[0-9]*}}])
llvm.func @f(%arg0: i32 loc(fused<#sp>["a.zarn":1:7])) -> i32 {
  debuginfo.value #x = %arg0 : i32 loc(fused<#sp>["a.zarn":2:1])
  debuginfo.line_table_loc loc(fused<#sp>["a.zarn":2:5])
  debuginfo.kill #x loc(fused<#sp>["a.zarn":2:9])
  llvm.return %arg0 : i32 loc(fused<#sp>["a.zarn":3:1])
} loc(fused<#sp>["a.zarn":1:1])

llvm.func @g() {
  llvm.return loc(fused<#sp_dd>["b.zarn":6:1])
} loc(fused<#sp_dd>["b.zarn":5:1])
