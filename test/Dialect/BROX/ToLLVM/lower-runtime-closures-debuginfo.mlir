// RUN: zarn-opt -lower-runtime-closures %s -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s

// A closure inside a subprogram gives its wrapper a subprogram of its own:
// named after the wrapper under the enclosing one, with the wrapper's
// signature and the first file position of the closure, callees first;
// without one, the closure's own location stands in.

#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"f.zn" in "/d">, producer = "kelvo", isOptimized = false, emissionKind = Full>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#spf = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">, linkageName = "f", line = 3, scopeLine = 3, subprogramFlags = Definition> : !fnty

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @callee(%a: i32, %b: i64) -> i32 {
  llvm.return %a : i32
}
llvm.func @f(%x: i32) {
  %c = brox.create_closure[(i32, i64) -> i32: @callee](%x) loc(callsite(fused<#spf>["f.zn":4:7] at "g.zn":1:1))
  %d = brox.create_closure[(i32, i64) -> i32: @callee](%x) loc(fused<#spf>["inner"])
  %e = brox.create_closure[(i32, i64) -> i32: @callee](%x) loc("plain.zn":9:9)
  %g = brox.create_closure[(i32, i64) -> i32: @callee](%x) loc(fused<#spf>["f.zn":5:1])
  llvm.return
}
llvm.func @closure_wrapper_fn_3()
}
// CHECK-LABEL: llvm.func internal @closure_wrapper_fn_0(
// CHECK:       } loc(fused<#debuginfo.subprogram<compileUnit = <sourceLanguage = DW_LANG_C, file = <"f.zn" in "/d">, producer = "kelvo", isOptimized = false, emissionKind = Full>, sourceName = <"closure_wrapper_fn.0" from <(fn)"f">>, linkageName = "closure_wrapper_fn_0", line = 3, scopeLine = 3, subprogramFlags = Definition> : !debuginfo.subroutine<(!llvm.ptr, i64) -> (i32): DW_CC_normal>>["f.zn":4:7])
// CHECK-LABEL: llvm.func internal @closure_wrapper_fn_1(
// CHECK:       } loc(fused<#debuginfo.subprogram<{{.*}}sourceName = <"closure_wrapper_fn.1" from <(fn)"f">>, linkageName = "closure_wrapper_fn_1"{{.*}}>>[fused<#debuginfo.subprogram<{{.*}}sourceName = <(fn)"f">{{.*}}>>["inner"]])
// CHECK-LABEL: llvm.func internal @closure_wrapper_fn_2(
// CHECK:       } loc("plain.zn":9:9)
// The linkage name is the name the symbol table settled on.
// CHECK-LABEL: llvm.func internal @closure_wrapper_fn_3_0(
// CHECK:       } loc(fused<#debuginfo.subprogram<{{.*}}sourceName = <"closure_wrapper_fn.3" from <(fn)"f">>, linkageName = "closure_wrapper_fn_3_0"{{.*}}>>["f.zn":5:1])
