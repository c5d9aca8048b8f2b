// An aggregate expression whose field index lies beyond the aggregate is an
// error of the operation that holds it, and the lowering fails.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics --convert-debuginfo-to-llvm

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#a = #debuginfo.local_variable<scope = #sp, name = "a"> : !debuginfo.array<4 x !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>>

llvm.func @f(%arg0: i32) {
  // expected-error @below {{aggregate expression field 4 is out of range for an array of 4 elements; the index counts elements from 0}}
  // expected-error @below {{failed to legalize operation 'debuginfo.value' that was explicitly marked illegal}}
  debuginfo.value #a #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 4> : !debuginfo.array<4 x !debuginfo.basic<Int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>> = %arg0 : i32
  llvm.return loc(fused<#sp>["a.zarn":3:1])
} loc(fused<#sp>["a.zarn":1:1])

// -----

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#s = #debuginfo.local_variable<scope = #sp, name = "s"> : !debuginfo.unresolved<!llvm.struct<(i32, i32)>>

llvm.func @g(%arg0: i32) {
  // expected-error @below {{aggregate expression field 2 is out of range for a struct of 2 members; the index counts members from 0}}
  // expected-error @below {{failed to legalize operation 'debuginfo.value' that was explicitly marked illegal}}
  debuginfo.value #s #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 2> : !debuginfo.unresolved<!llvm.struct<(i32, i32)>> = %arg0 : i32
  llvm.return loc(fused<#sp>["a.zarn":3:1])
} loc(fused<#sp>["a.zarn":1:1])

// -----

#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#p = #debuginfo.local_variable<scope = #sp, name = "p"> : !debuginfo.struct<S(<p: !debuginfo.ti.ptr<i32>>)>

// A target-independent pointer that reaches the lowering has no LLVM form.
llvm.func @h(%arg0: !llvm.ptr) {
  // expected-error @below {{has no LLVM debug metadata form; members belong in structs and target-independent pointers are resolved by the lowering to LLVM}}
  // expected-error @below {{failed to legalize operation 'debuginfo.kill' that was explicitly marked illegal}}
  debuginfo.kill #p
  llvm.return
}

