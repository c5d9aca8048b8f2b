// RUN: zarn-opt %s '--inline-param=optimization-level=0' | FileCheck %s --check-prefix=O0
// RUN: zarn-opt %s --inline-param | FileCheck %s --check-prefix=O1
// RUN: zarn-opt %s '--inline-param=optimization-level=0' -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefix=LOC

// At optimisation level 0 a line-table entry at the call's location stands
// for the inlined call of a generator that has a debug subprogram; the
// copied ops are recorded as inlined at the call.

!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#spf = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#spg = #debuginfo.subprogram<sourceName = <(fn)"g">> : !fnty

brox.generator @f(%a: index) -> index always_inline {
  %s = index.add %a, %a loc(fused<#spf>["f.zn":2:2])
  brox.return %s : index loc(fused<#spf>["f.zn":3:2])
} loc(fused<#spf>["f.zn":1:1])

// O0-LABEL: brox.generator @g(
// O0-NEXT:    debuginfo.line_table_loc
// O0-NEXT:    index.add %arg0, %arg0
// O0-NEXT:    brox.return
// O1-LABEL: brox.generator @g(
// O1-NEXT:    index.add %arg0, %arg0
// O1-NEXT:    brox.return
// LOC-LABEL: brox.generator @g(
// LOC-NEXT:    debuginfo.line_table_loc loc(fused<{{.*}}>["g.zn":2:3])
// LOC-NEXT:    index.add %arg0, %arg0 loc(callsite(fused<{{.*}}"f"{{.*}}>["f.zn":2:2] at fused<{{.*}}"g"{{.*}}>["g.zn":2:3]))
brox.generator @g(%a: index) -> index {
  %r = brox.call @f(%a) : (index) -> index loc(fused<#spg>["g.zn":2:3])
  brox.return %r : index loc(fused<#spg>["g.zn":3:1])
} loc(fused<#spg>["g.zn":1:1])
