// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,NONE -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline=debuginfo=deferred %s -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,UPDATED -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline=debuginfo=immediate %s -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefixes=CHECK,UPDATED -DSPF='#debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>' -DSPG='#debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>'
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s -emit-bytecode | zarn-opt -allow-unregistered-dialect -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s --check-prefix=ROUND

// A closure's callee moves into a staged closure: it takes the callee's
// location and records the closure's creation as its call site; the
// captured values replace the first arguments and the rest stay arguments
// of the closure. Its returns stay returns.

!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#spf = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#spg = #debuginfo.subprogram<sourceName = <(fn)"g">> : !fnty

// CHECK-LABEL: brox.func @caller(
// NONE-NEXT: %[[S:.*]] = brox.stage_closure = (%[[B:.*]]: i64 loc({{.*}}inline-closures.mlir":[[# @LINE + 22]]:23)) capturing -> i32 {
// UPDATED-NEXT: %[[S:.*]] = brox.stage_closure = (%[[B:.*]]: i64 loc(callsite({{.*}}inline-closures.mlir":[[# @LINE + 21]]:23 at fused<[[SPF]]>[fused<#debuginfo.call_loc<loc(fused<[[SPG]]>["g.zn":2:3])>>["f.zn":1:1]]))) capturing -> i32 {
// The inner locations are the callee's own.
// CHECK-NEXT: "test.use"(%arg0, %[[B]]) : (i32, i64) -> i32 loc(fused<[[SPF]]>["f.zn":2:2])
// A call in tail position stops being a tail call.
// CHECK-NEXT: brox.call @g() : () -> i32 loc(fused<[[SPF]]>["f.zn":3:2])
// CHECK-NEXT: brox.call musttail @g() : () -> i32 loc(fused<[[SPF]]>["f.zn":3:3])
// CHECK-NEXT: brox.return %{{.*}} : i32 loc(fused<[[SPF]]>["f.zn":4:2])
// CHECK-NEXT: } loc(fused<[[SPF]]>[fused<#debuginfo.call_loc<loc(fused<[[SPG]]>["g.zn":2:3])>>["f.zn":1:1]])
// CHECK-NEXT: "test.keep"(%[[S]])
// ROUND-LABEL: brox.func @caller(
// ROUND-NEXT: brox.stage_closure = (%{{.*}}: i64) capturing -> i32 {
// ROUND-NEXT: "test.use"
// ROUND-NEXT: brox.call @g() : () -> i32{{$}}
// ROUND-NEXT: brox.call musttail @g() : () -> i32{{$}}
// ROUND-NEXT: brox.return
brox.func @caller(%x: i32) -> i32 {
  %c = brox.create_closure[(i32, i64) -> i32: @f](%x) loc(fused<#spg>["g.zn":2:3])
  "test.keep"(%c) : (!brox.generator<(i64) capturing -> i32>) -> () loc(fused<#spg>["g.zn":2:9])
  brox.return %x : i32 loc(fused<#spg>["g.zn":3:1])
} loc(fused<#spg>["g.zn":1:1])

brox.func @f(%a: i32, %b: i64) -> i32 {
  %0 = "test.use"(%a, %b) : (i32, i64) -> i32 loc(fused<#spf>["f.zn":2:2])
  %1 = brox.call tail @g() : () -> i32 loc(fused<#spf>["f.zn":3:2])
  %2 = brox.call musttail @g() : () -> i32 loc(fused<#spf>["f.zn":3:3])
  brox.return %0 : i32 loc(fused<#spf>["f.zn":4:2])
} loc(fused<#spf>["f.zn":1:1])

brox.func @g() -> i32 no_inline {
  %0 = "test.value"() : () -> i32
  brox.return %0 : i32
}
