// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#file = #debuginfo.file<"a.zn" in "/src">
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">, file = #file, line = 1> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 2> : !int

// expected-error@+1 {{'debuginfo.kill' op requires attribute 'valueInfo'}}
"debuginfo.kill"() : () -> ()

// -----

"test.op"() ({
^bb0(%v: i64):
  // expected-error@+1 {{'debuginfo.value' op requires attribute 'conversionExpr'}}
  "debuginfo.value"(%v) : (i64) -> ()
}) : () -> ()

// -----

!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
"test.op"() ({
^bb0(%v: i64):
  // expected-error@+1 {{'debuginfo.value' op requires attribute 'valueInfo'}}
  "debuginfo.value"(%v) <{conversionExpr = #debuginfo.expr.irvalue : i64}> : (i64) -> ()
}) : () -> ()

// -----

// expected-error@+1 {{'debuginfo.kill' op attribute 'valueInfo' failed to satisfy constraint: A variable or subprogram argument description.}}
"debuginfo.kill"() {valueInfo = 1 : i32} : () -> ()

// -----

!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !int
"test.op"() ({
^bb0(%v: i64):
  // expected-error@+1 {{'debuginfo.value' op attribute 'conversionExpr' failed to satisfy constraint: DIExprAttr instance}}
  "debuginfo.value"(%v) {conversionExpr = 1 : i64, valueInfo = #x} : (i64) -> ()
}) : () -> ()

// -----

// expected-error@+1 {{Invalid attribute `valueInfo` in property conversion: 1 : i32}}
"debuginfo.kill"() <{valueInfo = 1 : i32}> : () -> ()

// -----

// expected-error@+1 {{expected DictionaryAttr to set properties}}
"debuginfo.kill"() <1 : i32> : () -> ()

// -----

!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !int
"test.op"() ({
^bb0(%v: !llvm.token):
  // expected-error@+1 {{'debuginfo.value' op operand #0 must be any non-token type, but got '!llvm.token'}}
  debuginfo.value #x #debuginfo.expr.irvalue : i64 = %v : !llvm.token
}) : () -> ()

// -----

!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !int
"test.op"() ({
^bb0(%v: i32):
  // expected-error@+1 {{'debuginfo.value' op conversion expression leaf type '!llvm.ptr' does not match actual IR Value type 'i32'}}
  debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr> : !int = %v : i32
}) : () -> ()

// -----

// The leaf under several nodes is the one checked.
!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !int
"test.op"() ({
^bb0(%v: i32):
  // expected-error@+1 {{'debuginfo.value' op conversion expression leaf type '!llvm.ptr' does not match actual IR Value type 'i32'}}
  debuginfo.value #x #debuginfo.expr.agg<#debuginfo.expr.refof<#debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr> : i64> : !llvm.ptr, 1> : tuple<i8, !llvm.ptr> = %v : i32
}) : () -> ()

// -----

!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !int
"test.op"() ({
^bb0(%v: i32):
  // expected-error@+1 {{expected a DIExprAttr interface attribute}}
  debuginfo.value #x 1 : i32 = %v : i32
}) : () -> ()

// -----

// expected-error@+1 {{invalid kind of attribute specified}}
debuginfo.kill #debuginfo.file<"a.zn" in "/src">

// -----

// The generic form refuses properties for an operation that has none.
// expected-error@+1 {{this operation does not support properties}}
"debuginfo.line_table_loc"() <{a = 1 : i32}> : () -> ()
