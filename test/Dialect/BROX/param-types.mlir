// Parameter and type-value types: their value is written in the
// type-parameter value syntax (a value of the metatype bare, any other
// value after `:` and its type). A type value whose representation is the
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
// CHECK-SAME: f = !brox.param<T>
// CHECK-SAME: g = !brox.typevalue<T>
// CHECK-SAME: h = !brox.pointer<i8>
"test.op"() {a = !brox.param<i32>, b = !brox.typevalue<!brox.simd<4, f32>>, c = !brox.param<#brox.type<i64, i32> : !brox.type>, d = !brox.typevalue<#brox.type<i64, i32> : !brox.type>, e = !brox.typevalue<#brox.type<i32, i32> : !brox.type>, f = !brox.param<#brox.param.decl.ref<"T"> : !brox.type>, g = !brox.typevalue<#brox.param.decl.ref<"T"> : !brox.type>, h = !brox.param<pointer<i8>>} : () -> ()

// Sugar over a reference is kept as written, and alias sugar over a
// reference named T gives the alias alias_T.
// CHECK: "test.op"() {a = ![[ALIAS_T]]} : () -> ()
"test.op"() {a = !brox.param<#brox<sugar alias, !brox.type, T, U> : !brox.type>} : () -> ()

// Values in the type-parameter syntax: a type reads as the type value of
// itself (so `!brox.param<i32>` is i32), `[T, R]` as a type value with
// another representation, references by name and by position, and values
// of other types after their type. A reference named like a type is quoted
// and reads back as the reference, not as the type.
// CHECK: "test.op"() {
// CHECK-SAME: a = i64
// CHECK-SAME: b = !brox.typevalue<#[[TV]]>
// CHECK-SAME: c = !brox.param<*(1,2)>
// CHECK-SAME: d = !brox.param<:index N>
// CHECK-SAME: e = !brox.param<*"si32">
// CHECK-SAME: f = !brox.typevalue<*"index">
// CHECK-SAME: g = !brox.param<*"a b">
// CHECK-SAME: h = !brox.param<:non_struct_type U>
// CHECK-SAME: i = !brox.param<unit>
// CHECK-SAME: j = !brox.param<*?>
"test.op"() {a = !brox.param<[i32, i64]>, b = !brox.typevalue<[i64, i32]>, c = !brox.param<*(1, 2)>, d = !brox.param<:index N>, e = !brox.param<*"si32">, f = !brox.typevalue<*"index">, g = !brox.param<*"a b">, h = !brox.param<:!brox.non_struct_type U>, i = !brox.param<unit>, j = !brox.param<*?>} : () -> ()
