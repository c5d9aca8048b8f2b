// Parameter and type-value types: a type value whose representation is the
// type itself is that type, both for !brox.param and !brox.typevalue; a
// type value with another representation is a !brox.param of its
// representation but stays wrapped as a !brox.typevalue; any other value
// is kept as written. Every form reads back to the same type, also through
// bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-DAG: #[[TV:.+]] = #brox.type<i64, i32> : !brox.type
// The sugar names itself alias_T too, so the type's alias gets a suffix.
// CHECK-DAG: #alias_T = #brox<sugar alias, !brox.type, T, U> : !brox.type
// CHECK-DAG: ![[ALIAS_T:alias_T[0-9]*]] = !brox.param<#alias_T>
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = i32
// CHECK-SAME: b = !brox.simd<4, f32>
// CHECK-SAME: c = i32
// CHECK-SAME: d = !brox.typevalue<#[[TV]]>
// CHECK-SAME: e = i32
// CHECK-SAME: f = !brox.param<#brox.param.decl.ref<"T"> : !brox.type>
// CHECK-SAME: g = !brox.typevalue<#brox.param.decl.ref<"T"> : !brox.type>
// CHECK-SAME: h = !brox.pointer<i8>
"test.op"() {a = !brox.param<i32>, b = !brox.typevalue<!brox.simd<4, f32>>, c = !brox.param<#brox.type<i64, i32> : !brox.type>, d = !brox.typevalue<#brox.type<i64, i32> : !brox.type>, e = !brox.typevalue<#brox.type<i32, i32> : !brox.type>, f = !brox.param<#brox.param.decl.ref<"T"> : !brox.type>, g = !brox.typevalue<#brox.param.decl.ref<"T"> : !brox.type>, h = !brox.param<pointer<i8>>} : () -> ()

// Sugar over a reference is kept as written, and alias sugar over a
// reference named T gives the alias alias_T.
// CHECK: "test.op"() {a = ![[ALIAS_T]]} : () -> ()
"test.op"() {a = !brox.param<#brox<sugar alias, !brox.type, T, U> : !brox.type>} : () -> ()
