// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline=debuginfo=deferred %s -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,DEFERRED -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPC='#debuginfo.subprogram<sourceName = <(fn)"c">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline=debuginfo=immediate %s -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,IMMEDIATE -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPC='#debuginfo.subprogram<sourceName = <(fn)"c">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// The rewritten scopes verify, also after a round trip.
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline=debuginfo=deferred %s -mlir-print-debuginfo -emit-bytecode | zarn-opt -allow-unregistered-dialect -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,DEFERRED -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPC='#debuginfo.subprogram<sourceName = <(fn)"c">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// Markers alone leave the callee's scopes in the caller, which does not
// verify yet: the output is only looked at for the markers.
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline=debuginfo=mark -verify-each=false %s | FileCheck %s --check-prefix=MARK
// RUN: zarn-opt -allow-unregistered-dialect '-brox-test-inline=debuginfo=mark marker=pending' -verify-each=false %s | FileCheck %s --check-prefix=NAMED
// Without an update the scopes stay wrong and the verifier says so.
// RUN: not zarn-opt -allow-unregistered-dialect -brox-test-inline %s 2>&1 | FileCheck %s --check-prefix=NONE

!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#file = #debuginfo.file<"f.zn" in "/src">
#spf = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#spc = #debuginfo.subprogram<sourceName = <(fn)"c">> : !fnty
#spg = #debuginfo.subprogram<sourceName = <(fn)"g">> : !fnty
#blk = #debuginfo.lexical_block<scope = #spf, file = #file, line = 2, column = 3>

// (It prints in the generic form, as IR that does not verify does.)
// MARK-LABEL: sym_name = "caller"
// MARK-NEXT: ^bb0
// MARK-NEXT: "hlcf.loop"() <{label = "inlined_cf_scope"}>
// MARK: }) {inliner_debuginfo_update = 0 : i8} : () -> i64
// MARK-NEXT: "hlcf.loop"() <{label = "inlined_cf_scope"}>
// MARK: "hlcf.loop"() <{label = "inner"}>
// MARK: }) {inliner_debuginfo_update = 1 : i8} : () -> i64
// MARK: }) {inliner_debuginfo_update = 1 : i8} : () -> i64
// MARK-LABEL: sym_name = "branchy"
// NAMED-LABEL: sym_name = "caller"
// NAMED: }) {pending = 0 : i8} : () -> i64
// NAMED: }) {pending = 1 : i8} : () -> i64
// NAMED-LABEL: sym_name = "branchy"
// NONE: error: 'test.value' op location scope does not match scope of parent func location

// CHECK-LABEL: brox.func @caller
brox.func @caller(%x: i64) -> i64 {
  // A non-trivial container stays and becomes the call site of its body.
  // CHECK: %[[R:.*]] = hlcf.loop "inlined_cf_scope" () -> i64 {
  // CHECK: hlcf.break "inlined_cf_scope" %arg0 : i64 loc(callsite(fused<[[SPF]]>["f.zn":8:3] at fused<[[SPG]]>["g.zn":2:7]))
  // CHECK: hlcf.break "inlined_cf_scope" %{{.*}} : i64 loc(callsite(fused<[[SPF]]>["f.zn":9:1] at fused<[[SPG]]>["g.zn":2:7]))
  // CHECK-NEXT: } loc(fused<[[SPG]]>["g.zn":2:7])
  %0 = brox.call @branchy(%x) : (i64) -> i64 loc(fused<#spg>["g.zn":2:7])
  // A trivial one is folded after its locations were rewritten.
  // Constants lose their scopes.
  // CHECK-NEXT: brox.param.constant = <4> loc("f.zn":2:1)
  // Lexical blocks of the callee stay under the call site.
  // CHECK-NEXT: %[[V:.*]] = "test.value"(%[[R]]) : (i64) -> i64 loc(callsite(fused<#debuginfo.lexical_block<scope = [[SPF]], file = <"f.zn" in "/src">, line = 2, column = 3>>["f.zn":2:5] at fused<[[SPG]]>["g.zn":5:7]))
  // A staged closure records the call site and keeps its inner locations.
  // CHECK-NEXT: brox.stage_closure = () {
  // CHECK-NEXT: brox.return loc(fused<[[SPC]]>["f.zn":3:9])
  // CHECK-NEXT: } loc(fused<[[SPC]]>[fused<#debuginfo.call_loc<loc(callsite(fused<[[SPF]]>["f.zn":3:2] at fused<[[SPG]]>["g.zn":5:7]))>>["f.zn":3:1]])
  // A container inlined earlier and still marked composes its call site
  // with this one, and is folded; an immediate update reads no markers and
  // treats it as any other op.
  // DEFERRED-NEXT: "test.inner"() : () -> () loc(callsite(fused<[[SPF]]>["f.zn":4:2] at callsite(fused<[[SPF]]>["f.zn":4:1] at fused<[[SPG]]>["g.zn":5:7])))
  // IMMEDIATE-NEXT: %[[I:.*]] = hlcf.loop "inner" () -> i64 {
  // IMMEDIATE-NEXT: "test.inner"() : () -> () loc(callsite(fused<[[SPF]]>["f.zn":4:2] at fused<[[SPG]]>["g.zn":5:7]))
  // IMMEDIATE-NEXT: hlcf.break "inner" %[[V]] : i64 loc(callsite(fused<[[SPF]]>["f.zn":4:3] at fused<[[SPG]]>["g.zn":5:7]))
  // IMMEDIATE-NEXT: } {inliner_debuginfo_update = 1 : i8} loc(callsite(fused<[[SPF]]>["f.zn":4:1] at fused<[[SPG]]>["g.zn":5:7]))
  // A source-location query was re-based when it was inlined, and only then.
  // CHECK-NEXT: brox.source_loc[-1] loc(callsite(fused<[[SPF]]>["f.zn":4:9] at fused<[[SPG]]>["g.zn":5:7]))
  // DEFERRED-NEXT: brox.return %[[V]] : i64 loc(fused<[[SPG]]>["g.zn":6:1])
  // IMMEDIATE-NEXT: brox.return %[[I]] : i64 loc(fused<[[SPG]]>["g.zn":6:1])
  %1 = brox.call @scoped(%0) : (i64) -> i64 loc(fused<#spg>["g.zn":5:7])
  brox.return %1 : i64 loc(fused<#spg>["g.zn":6:1])
} loc(fused<#spg>["g.zn":1:1])

brox.func @branchy(%a: i64) -> i64 {
  %c = "test.value"() : () -> !brox.scalar<bool> loc(fused<#spf>["f.zn":7:1])
  hlcf.if %c {
    brox.return %a : i64 loc(fused<#spf>["f.zn":8:3])
  } else {
    hlcf.yield loc(fused<#spf>["f.zn":8:9])
  } loc(fused<#spf>["f.zn":8:1])
  %b = "test.value"() : () -> i64 loc(fused<#spf>["f.zn":8:2])
  brox.return %b : i64 loc(fused<#spf>["f.zn":9:1])
} loc(fused<#spf>["f.zn":6:1])

brox.func @scoped(%a: i64) -> i64 {
  %c = brox.param.constant = <4> loc(fused<#spf>["f.zn":2:1])
  %v = "test.value"(%a) : (i64) -> i64 loc(fused<#blk>["f.zn":2:5])
  %s = brox.stage_closure = () {
    brox.return loc(fused<#spc>["f.zn":3:9])
  } loc(fused<#spc>[fused<#debuginfo.call_loc<loc(fused<#spf>["f.zn":3:2])>>["f.zn":3:1]])
  %0 = hlcf.loop "inner" () -> i64 {
    "test.inner"() : () -> () loc(fused<#spf>["f.zn":4:2])
    hlcf.break "inner" %v : i64 loc(fused<#spf>["f.zn":4:3])
  } {inliner_debuginfo_update = 1 : i8} loc(fused<#spf>["f.zn":4:1])
  %l:3 = brox.source_loc[0] loc(fused<#spf>["f.zn":4:9])
  brox.return %0 : i64 loc(fused<#spf>["f.zn":5:1])
} loc(fused<#spf>["f.zn":1:1])
