// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Struct types without values alias by their symbol's alias name, and so
// do their meta types; with values the symbol's own alias is written.
// CHECK-DAG: !Int = !lit.struct<@std::@Int>
// CHECK-DAG: !mt_Int = !lit.meta<!Int>
// CHECK-DAG: #SIMD = #lit<symbol@std.SIMD>

// CHECK-LABEL: "test.structs"
// CHECK-SAME: a = !lit.struct<@Foo>
// CHECK-SAME: b = !Int
// CHECK-SAME: c = !lit.struct<#SIMD <1, 2>>
// CHECK-SAME: d = !lit.struct<@Foo<?>, <index>>
// CHECK-SAME: e = !mt_Int
// CHECK-SAME: f = !lit.struct<@Foo<:i32 1>>
"test.structs"() {a = !lit.struct<@Foo>, b = !lit.struct<@std::@Int>,
  c = !lit.struct<#lit<symbol@std.SIMD> <1, 2>>,
  d = !lit.struct<@Foo<#brox.unbound : index>, !lit.type_signature<index>>,
  e = !lit.meta<!lit.struct<@std::@Int>>,
  f = !lit.struct<@Foo<:i32 1>, !lit.type_signature<>>} : () -> ()

// CHECK-LABEL: "test.signatures"
// CHECK-SAME: a = !lit.type_signature<>
// CHECK-SAME: b = !lit.type_signature<index, i32>
"test.signatures"() {a = !lit.type_signature<>,
  b = !lit.type_signature<index, i32>} : () -> ()

// A symbol where the core dialect expects a type is a struct type.
// CHECK-LABEL: "test.symbol_types"
// CHECK-SAME: a = !brox.param_list<!Int>
// CHECK-SAME: b = !brox.param_list<!lit.struct<@Foo<3>>>
"test.symbol_types"() {a = !brox.param_list<@std::@Int>,
  b = !brox.param_list<@Foo<3>>} : () -> ()

// A type value written as a symbol with values takes the signature of the
// struct meta type it is read as; a struct with another signature is
// written in full.
// CHECK-LABEL: "test.type_values"
// CHECK-SAME: a = !lit.struct<@Bar<:meta<!lit.struct<@Foo<?>, <index>>> @Foo<3>>>
// CHECK-SAME: b = !lit.struct<@Bar<:meta<i32> @Foo<3>>>
// CHECK-SAME: c = !lit.struct<@Bar<:meta<!lit.struct<@Foo<?>, <index>>> !lit.struct<@Foo<3>>>>
// CHECK-SAME: d = !lit.struct<@Bar<:trait<@T> i32>>
"test.type_values"() {
  a = !lit.struct<@Bar<:!lit.meta<!lit.struct<@Foo<?>, <index>>> @Foo<3>>>,
  b = !lit.struct<@Bar<:!lit.meta<i32> @Foo<3>>>,
  c = !lit.struct<@Bar<:!lit.meta<!lit.struct<@Foo<?>, <index>>> !lit.struct<@Foo<3>>>>,
  d = !lit.struct<@Bar<:!lit.trait<@T> i32>>} : () -> ()
