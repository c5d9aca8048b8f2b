// The textual forms of struct and variant types: every element form, every
// flag form, the pack keyword and the alignment; each reads back, also
// through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

"test.op"() {t1 = !brox.struct<(i32, i8)>} : () -> ()
// CHECK: "test.op"() {t1 = !brox.struct<(i32, i8)>} : () -> ()
"test.op"() {t2 = !brox.struct<()>} : () -> ()
// CHECK: "test.op"() {t2 = !brox.struct<()>} : () -> ()
"test.op"() {t3 = !brox.struct<(i32) memoryOnly align(16)>} : () -> ()
// CHECK: "test.op"() {t3 = !brox.struct<(i32) memoryOnly align(16)>} : () -> ()
"test.op"() {t4 = !brox.struct<#brox.unknown : !brox.param_list<!brox.type> isParamPack>} : () -> ()
// CHECK: "test.op"() {t4 = !brox.struct<*? isParamPack>} : () -> ()
"test.op"() {t5 = !brox.struct<(!brox.simd<3, f32>, i32) memoryOnly(#brox.unknown : i1)>} : () -> ()
// CHECK: "test.op"() {t5 = !brox.struct<(simd<3, f32>, i32) memoryOnly(*?)>} : () -> ()
"test.op"() {t6 = !brox.struct<:!brox.type #brox.unknown>} : () -> ()
// CHECK: "test.op"() {t6 = !brox.struct<:type *?>} : () -> ()
"test.op"() {t7 = !brox.variant<i8, i32>} : () -> ()
// CHECK: "test.op"() {t7 = !brox.variant<i8, i32>} : () -> ()
"test.op"() {t8 = !brox.variant<[#brox.unknown : !brox.param_list<!brox.type>]>} : () -> ()
// CHECK: "test.op"() {t8 = !brox.variant<[*?]>} : () -> ()
"test.op"() {t9 = !brox.variant<[[]]>} : () -> ()
// CHECK: "test.op"() {t9 = !brox.variant<{{\[\[\]\]}}>} : () -> ()
// An alignment of 1 is the default and is not written.
"test.op"() {t10 = !brox.struct<(i8) align(1)>} : () -> ()
// CHECK: "test.op"() {t10 = !brox.struct<(i8)>} : () -> ()

// Struct instance types: the name alone, parameter names and values, fields
// and each flag form.
"test.op"() {t1 = !brox.struct_inst<"Name"[p]<7>(f: i32)>} : () -> ()
// CHECK: "test.op"() {t1 = !brox.struct_inst<"Name"[p]<7>(f: i32)>} : () -> ()
"test.op"() {t2 = !brox.struct_inst<"S">} : () -> ()
// CHECK: "test.op"() {t2 = !brox.struct_inst<"S">} : () -> ()
"test.op"() {t3 = !brox.struct_inst<"S" memoryOnly>} : () -> ()
// CHECK: "test.op"() {t3 = !brox.struct_inst<"S" memoryOnly>} : () -> ()
"test.op"() {t4 = !brox.struct_inst<"Pair"[T, n]<:!brox.type i32, 2>(first: i32, second: !brox.simd<2, f32>) memoryOnly(#brox.unknown : i1)>} : () -> ()
// CHECK: "test.op"() {t4 = !brox.struct_inst<"Pair"[T, n]<:type i32, 2>(first: i32, second: simd<2, f32>) memoryOnly(*?)>} : () -> ()

// A concrete list written as a value is the same type as the list of types.
"test.op"() {n1 = !brox.variant<[[i8, i32]]>, n2 = !brox.struct<:!brox.param_list<!brox.type> [i8, i32]>} : () -> ()
// CHECK: "test.op"() {n1 = !brox.variant<i8, i32>, n2 = !brox.struct<(i8, i32)>} : () -> ()
