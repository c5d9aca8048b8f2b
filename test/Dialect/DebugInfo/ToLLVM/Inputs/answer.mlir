// A small program with debug information in the debuginfo dialect: main
// binds the Zarn variable 'answer' to argc + 41, and 'pair' to (answer,
// answer * 1000) held in two fragments, and returns answer.
#file = #debuginfo.file<"answer.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"answer.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"main" from <(module)"answer">>, linkageName = "main", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<(!debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>, !llvm.ptr) -> (!debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>): DW_CC_normal>
#argc = #debuginfo.local_variable<scope = #sp, name = "argc", file = #file, line = 1, arg = 1> : !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
#answer = #debuginfo.local_variable<scope = #sp, name = "answer", file = #file, line = 3> : !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
#pair = #debuginfo.local_variable<scope = #sp, name = "pair", file = #file, line = 4> : !debuginfo.unresolved<!llvm.struct<"Pair", (i32, i64)>>

module {
  llvm.func @main(%argc: i32 loc(fused<#sp>["answer.zarn":1:10]), %argv: !llvm.ptr loc(fused<#sp>["answer.zarn":1:20])) -> i32 {
    debuginfo.value #argc = %argc : i32 loc(fused<#sp>["answer.zarn":1:10])
    %c41 = llvm.mlir.constant(41 : i32) : i32 loc(fused<#sp>["answer.zarn":3:14])
    %sum = llvm.add %argc, %c41 : i32 loc(fused<#sp>["answer.zarn":3:5])
    debuginfo.value #answer = %sum : i32 loc(fused<#sp>["answer.zarn":3:5])
    %w0 = llvm.sext %sum : i32 to i64 loc(fused<#sp>["answer.zarn":4:5])
    %k = llvm.mlir.constant(1000 : i64) : i64 loc(fused<#sp>["answer.zarn":4:5])
    %wide = llvm.mul %w0, %k : i64 loc(fused<#sp>["answer.zarn":4:5])
    debuginfo.value #pair #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 0> : !debuginfo.unresolved<!llvm.struct<"Pair", (i32, i64)>> = %sum : i32 loc(fused<#sp>["answer.zarn":4:5])
    debuginfo.value #pair #debuginfo.expr.agg<#debuginfo.expr.irvalue : i64, 1> : !debuginfo.unresolved<!llvm.struct<"Pair", (i32, i64)>> = %wide : i64 loc(fused<#sp>["answer.zarn":4:5])
    debuginfo.line_table_loc loc(fused<#sp>["answer.zarn":5:5])
    llvm.return %sum : i32 loc(fused<#sp>["answer.zarn":6:5])
  } loc(fused<#sp>["answer.zarn":1:1])
}
