// The short form of types, read and written in a type position (a
// pointer's pointee): registered keywords bare, generators as <inputs> and
// their body, builtin function types under "function_type". Every form reads
// back to the same type, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = !brox.pointer<<index>i32>
// CHECK-SAME: b = !brox.pointer<<>i32>
// CHECK-SAME: c = !brox.pointer<<index, type>simd<4, f32>>
// CHECK-SAME: d = !brox.pointer<<index>index>
// CHECK-SAME: e = !brox.pointer<<<index>i8>function_type<(i32) -> i64>>
// CHECK-SAME: f = !brox.pointer<<T>scalar<bool>>
// CHECK-SAME: g = !brox.pointer<function_type<(i32) -> i64>>
"test.op"() {a = !brox.pointer<<index>i32>, b = !brox.pointer<<>i32>, c = !brox.pointer<<index, type>simd<4, f32>>, d = !brox.pointer<!brox.generator<<index>index>>, e = !brox.pointer<<<index>i8>function_type<(i32) -> i64>>, f = !brox.pointer<<!brox.param<#brox.param.decl.ref<"T"> : !brox.type>>scalar<bool>>, g = !brox.pointer<function_type<(i32)->i64>>} : () -> ()
