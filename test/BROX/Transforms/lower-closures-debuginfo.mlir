// RUN: zarn-opt --lower-closures %s -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// The rewritten scopes verify after a round trip too.
// RUN: zarn-opt --lower-closures %s -mlir-print-debuginfo -emit-bytecode | zarn-opt -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'

// Each body inlined from g into f keeps its own subprogram, now named by
// the new function's symbol and, in the source, "closure.N" or
// "async_closure.N" under its old name; a closure with a name of its own
// is called by that name in the source too. The new functions take the
// bodies' locations without the call sites, which the operations that
// replace the bodies take instead.

!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#spf = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#spg = #debuginfo.subprogram<sourceName = <(fn)"g">> : !fnty
#spc = #debuginfo.subprogram<sourceName = <(fn)"c">> : !fnty
#spn = #debuginfo.subprogram<sourceName = <(fn)"n">> : !fnty
#spa = #debuginfo.subprogram<sourceName = <(fn)"a">> : !fnty

// CHECK-LABEL: brox.func @f_closure_0() {
// CHECK-NEXT:   brox.return loc(fused<#debuginfo.subprogram<sourceName = <"closure.0" from <(fn)"c">>, linkageName = "f_closure_0"> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":3:9])
// CHECK-NEXT: } loc(fused<#debuginfo.subprogram<sourceName = <"closure.0" from <(fn)"c">>, linkageName = "f_closure_0"> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":3:1])
// CHECK-NEXT: brox.func @named() {
// CHECK-NEXT:   brox.return loc(fused<#debuginfo.subprogram<sourceName = <"named" from <(fn)"n">>, linkageName = "named"> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":4:9])
// CHECK-NEXT: } loc(fused<#debuginfo.subprogram<sourceName = <"named" from <(fn)"n">>, linkageName = "named"> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":4:1])
// CHECK-NEXT: brox.func @f_async_closure_1() async {
// CHECK-NEXT:   brox.return loc(fused<#debuginfo.subprogram<sourceName = <"async_closure.1" from <(fn)"a">>, linkageName = "f_async_closure_1"> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":5:9])
// CHECK-NEXT: } loc(fused<#debuginfo.subprogram<sourceName = <"async_closure.1" from <(fn)"a">>, linkageName = "f_async_closure_1"> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["f.zn":5:1])
// CHECK-NEXT: brox.func @f() {
// CHECK-NEXT:   brox.create_closure[() -> (): @f_closure_0]()  loc(callsite(fused<[[SPG]]>["g.zn":3:2] at fused<[[SPF]]>["f.zn":2:7]))
// CHECK-NEXT:   brox.create_closure[() -> (): @named]()  loc(callsite(fused<[[SPG]]>["g.zn":4:2] at fused<[[SPF]]>["f.zn":3:7]))
// CHECK-NEXT:   co.invoke[() async -> (): @f_async_closure_1]() loc(callsite(fused<[[SPG]]>["g.zn":5:2] at fused<[[SPF]]>["f.zn":4:7]))
// CHECK-NEXT:   brox.return loc(fused<[[SPF]]>["f.zn":7:1])
brox.func @f() {
  %0 = brox.stage_closure = () {
    brox.return loc(fused<#spc>["f.zn":3:9])
  } loc(fused<#spc>[fused<#debuginfo.call_loc<loc(callsite(fused<#spg>["g.zn":3:2] at fused<#spf>["f.zn":2:7]))>>["f.zn":3:1]])
  %1 = brox.stage_closure = () {
    brox.return loc(fused<#spn>["f.zn":4:9])
  } {name = "named"} loc(fused<#spn>[fused<#debuginfo.call_loc<loc(callsite(fused<#spg>["g.zn":4:2] at fused<#spf>["f.zn":3:7]))>>["f.zn":4:1]])
  %2 = co.execute {
    brox.return loc(fused<#spa>["f.zn":5:9])
  } loc(fused<#spa>[fused<#debuginfo.call_loc<loc(callsite(fused<#spg>["g.zn":5:2] at fused<#spf>["f.zn":4:7]))>>["f.zn":5:1]])
  brox.return loc(fused<#spf>["f.zn":7:1])
} loc(fused<#spf>["f.zn":1:1])
