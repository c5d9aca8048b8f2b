// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// Without aliases the variable is written in full, with its type.
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-local-scope %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-local-scope %s | FileCheck %s --check-prefix=LOCAL
// LOCAL: debuginfo.value #debuginfo.local_variable<scope = #debuginfo.subprogram<{{.*}}, name = "x", file = <"a.zn" in "/src">, line = 2> : !debuginfo.basic<Int64 {{.*}}> = %{{.*}} : i64

!int = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#file = #debuginfo.file<"a.zn" in "/src">
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">, file = #file, line = 1> : !fnty
#block = #debuginfo.lexical_block<scope = #sp, file = #file, line = 2, column = 3>
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 2> : !int
#p = #debuginfo.local_variable<scope = #sp, name = "p", file = #file, line = 3> : !debuginfo.ptr<!int {sizeInBits = 64, alignInBits = 64}>

// CHECK-LABEL: "test.ops"
"test.ops"() ({
^bb0(%v: i64, %ptr: !llvm.ptr, %f: f32):
  // The identity expression of the operand's type is left out.
  // CHECK: debuginfo.value #[[X:local_variable[0-9]*]] = %{{.*}} : i64
  debuginfo.value #x = %v : i64
  // CHECK-NEXT: debuginfo.value #[[X]] = %{{.*}} : i64
  debuginfo.value #x #debuginfo.expr.irvalue : i64 = %v : i64
  // An identity expression of another type is kept.
  // CHECK-NEXT: debuginfo.value #[[X]] #{{.*}} = %{{.*}} : i64
  debuginfo.value #x #debuginfo.expr.irvalue : !int = %v : i64
  // A dereference of a pointer operand.
  // CHECK-NEXT: debuginfo.value #[[X]] #{{[a-zA-Z0-9_]*deref[0-9]*}} = %{{.*}} : !llvm.ptr
  debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr> : !int = %ptr : !llvm.ptr
  // Other attributes print in the dictionary, the properties never do.
  // CHECK-NEXT: debuginfo.value #[[X]] = %{{.*}} : i64 {note = 1 : i32}
  debuginfo.value #x = %v : i64 {note = 1 : i32}
  // A location in a lexical block of the variable's subprogram.
  // CHECK-NEXT: debuginfo.value #[[X]] = %{{.*}} : i64
  debuginfo.value #x = %v : i64 loc(fused<#block>["a.zn":4:5])
  // An inlined operation is judged by its callee location.
  // CHECK-NEXT: debuginfo.value #[[X]] = %{{.*}} : i64
  debuginfo.value #x = %v : i64 loc(callsite(fused<#sp>["a.zn":4:5] at fused<#debuginfo.file<"b.zn" in "/src">>["b.zn":1:1]))
  // CHECK-NEXT: debuginfo.kill #[[X]]{{$}}
  debuginfo.kill #x
  // CHECK-NEXT: debuginfo.kill #{{local_variable[0-9]*}} {note}
  debuginfo.kill #p {note}
  // CHECK-NEXT: debuginfo.line_table_loc{{$}}
  debuginfo.line_table_loc
  // CHECK-NEXT: debuginfo.line_table_loc {note}
  debuginfo.line_table_loc {note}
  "test.end"() : () -> ()
}) : () -> ()
