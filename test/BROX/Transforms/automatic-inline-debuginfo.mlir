// RUN: zarn-opt -allow-unregistered-dialect %s '-automatic-inline=update-debug-info=immediate optimization-level=0' -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,UPDATED,LEVEL0 -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// RUN: zarn-opt -allow-unregistered-dialect %s '-automatic-inline=update-debug-info=deferred optimization-level=0' -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,UPDATED,LEVEL0 -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// RUN: zarn-opt -allow-unregistered-dialect %s '-automatic-inline=update-debug-info=deferred optimization-level=1' -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,UPDATED,LEVEL1 -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// RUN: zarn-opt -allow-unregistered-dialect %s '-automatic-inline=update-debug-info=never optimization-level=0' -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,NEVER -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'

// Inlined bodies keep verifying in every mode, and no scope keeps the
// marker of a deferred update. Immediately or at the end, the inlined ops
// become located as called at the call. Without updates, the scopes of
// @f's ops do not match @g's function and the verifier rejects them after
// the pipeline: then the whole function is taken as called at its own
// location, which verifies. At level 0 a line-table entry keeps each call
// site whose callee has a subprogram.

// CHECK-NOT: inliner_debuginfo_update
// CHECK-LABEL: brox.func export @caller()
// LEVEL0-NEXT: debuginfo.line_table_loc loc(fused<[[SPG]]>["g.zn":2:7])
// NEVER-NEXT: debuginfo.line_table_loc loc(callsite(fused<[[SPG]]>["g.zn":2:7] at fused<[[SPG]]>["g.zn":1:1]))
// LEVEL1-NOT: debuginfo.line_table_loc
// UPDATED-NEXT: "test.value"() : () -> () loc(callsite(fused<[[SPF]]>["f.zn":2:1] at fused<[[SPG]]>["g.zn":2:7]))
// NEVER-NEXT: "test.value"() : () -> () loc(callsite(fused<[[SPF]]>["f.zn":2:1] at fused<[[SPG]]>["g.zn":1:1]))
// LEVEL0-NEXT: debuginfo.line_table_loc loc(fused<[[SPG]]>["g.zn":3:7])
// NEVER-NEXT: debuginfo.line_table_loc
// CHECK-NEXT: hlcf.loop "inlined_cf_scope" {
// UPDATED: hlcf.break "inlined_cf_scope" loc(callsite(fused<[[SPF]]>["f.zn":6:1] at fused<[[SPG]]>["g.zn":3:7]))
// CHECK: brox.return
// CHECK-NOT: inliner_debuginfo_update
// CHECK-NOT: brox.func @callee
// CHECK-NOT: brox.func @branchy

!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#spf = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#spg = #debuginfo.subprogram<sourceName = <(fn)"g">> : !fnty

brox.func export @caller() {
  brox.call @callee() : () -> () loc(fused<#spg>["g.zn":2:7])
  brox.call @branchy() : () -> () loc(fused<#spg>["g.zn":3:7])
  brox.return loc(fused<#spg>["g.zn":4:1])
} loc(fused<#spg>["g.zn":1:1])
brox.func @callee() always_inline {
  "test.value"() : () -> () loc(fused<#spf>["f.zn":2:1])
  brox.return loc(fused<#spf>["f.zn":3:1])
} loc(fused<#spf>["f.zn":1:1])
brox.func @branchy() always_inline {
  %c = "test.cond"() : () -> !brox.scalar<bool> loc(fused<#spf>["f.zn":5:1])
  hlcf.if %c {
    brox.return loc(fused<#spf>["f.zn":6:1])
  } else {
    hlcf.yield loc(fused<#spf>["f.zn":7:1])
  } loc(fused<#spf>["f.zn":5:2])
  brox.return loc(fused<#spf>["f.zn":8:1])
} loc(fused<#spf>["f.zn":4:1])

// A body inlined with its own inlined scopes: in the deferred mode the marks
// of the nested scopes are processed with the outer one. Either way the op
// is called at both call sites.
// CHECK-LABEL: brox.func export @outer()
// UPDATED: "test.value"() : () -> () loc(callsite({{.*}}"f.zn":2:1] at {{.*}}"g.zn":2:7]{{.*}} at fused<[[SPG]]>["g.zn":11:3]
// CHECK-NOT: inliner_debuginfo_update
brox.func export @outer() {
  brox.call @caller_twin() : () -> () loc(fused<#spg>["g.zn":11:3])
  brox.return loc(fused<#spg>["g.zn":12:1])
} loc(fused<#spg>["g.zn":10:1])
brox.func @caller_twin() always_inline {
  brox.call @callee() : () -> () loc(fused<#spg>["g.zn":2:7])
  brox.call @branchy() : () -> () loc(fused<#spg>["g.zn":3:7])
  brox.return loc(fused<#spg>["g.zn":4:1])
} loc(fused<#spg>["g.zn":1:1])
