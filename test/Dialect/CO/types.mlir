// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s

// The coroutine handle, alone, inside other types and as a value's type.

// CHECK: "test.op"() {a = !co.routine, b = tuple<!co.routine, !co.routine>, c = !brox.pointer<!co.routine>} : () -> ()
"test.op"() {a = !co.routine, b = tuple<!co.routine, !co.routine>, c = !brox.pointer<!co.routine>} : () -> ()

// CHECK: %[[H:.*]] = "test.value"() : () -> !co.routine
// CHECK-NEXT: "test.use"(%[[H]]) : (!co.routine) -> ()
%h = "test.value"() : () -> !co.routine
"test.use"(%h) : (!co.routine) -> ()
