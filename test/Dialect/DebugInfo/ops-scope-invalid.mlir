// The scope checks report at the operation's own location, which names
// another file; the messages are matched on the error stream.
// RUN: not zarn-opt -allow-unregistered-dialect %s -split-input-file 2>&1 | FileCheck %s

!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !int
"test.op"() ({
^bb0(%v: i32):
  // CHECK: a.zn:1:1: error: 'debuginfo.value' op with fused location must reference a single location, got 2
  debuginfo.value #x = %v : i32 loc(fused<#sp>["a.zn":1:1, "a.zn":2:2])
}) : () -> ()

// -----

!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#file = #debuginfo.file<"a.zn" in "/src">
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#other = #debuginfo.subprogram<sourceName = <(fn)"g">> : !fnty
#block = #debuginfo.lexical_block<scope = #other, file = #file, line = 2, column = 3>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !int
"test.op"() ({
^bb0(%v: i32):
  // CHECK: b.zn:1:1: error: 'debuginfo.value' op location scope must be a child scope of the variable scope:
  // CHECK-NEXT: #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <(fn)"g">>
  // CHECK-NEXT: vs.
  // CHECK-NEXT: #debuginfo.subprogram<sourceName = <(fn)"f">>
  debuginfo.value #x = %v : i32 loc(fused<#block>["b.zn":1:1])
}) : () -> ()

// -----

// The callee's scope decides, not the caller's.
!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#other = #debuginfo.subprogram<sourceName = <(fn)"g">> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !int
"test.op"() ({
^bb0(%v: i32):
  // CHECK: c.zn:1:1: error: 'debuginfo.value' op location scope must be a child scope of the variable scope:
  // CHECK-NEXT: #debuginfo.subprogram<sourceName = <(fn)"g">>
  debuginfo.value #x = %v : i32 loc(callsite(fused<#other>["c.zn":1:1] at fused<#sp>["c.zn":9:9]))
}) : () -> ()
