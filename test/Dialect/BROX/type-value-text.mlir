// Values of !brox.type and !brox.non_struct_type in the shared value syntax
// (here inside sugar): a type value is written as its type, in the short
// type form, or as [T, R] when its representation R differs; [T] alone
// reads as T. References whose names read as types are quoted. Every form
// reads back to the same value, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect --brox-print-inline-type-values %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect --brox-print-inline-type-values %s | zarn-opt -allow-unregistered-dialect --brox-print-inline-type-values | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect --brox-print-inline-type-values | FileCheck %s

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox<sugar preserved, !brox.type, T, i32> : !brox.type
// CHECK-SAME: b = #brox<sugar preserved, !brox.type, T, [i8, i32]> : !brox.type
// CHECK-SAME: c = #brox<sugar preserved, !brox.type, T, i8> : !brox.type
// CHECK-SAME: d = #brox<sugar preserved, !brox.type, T, simd<4, f32>> : !brox.type
// CHECK-SAME: e = #brox<sugar preserved, !brox.type, T, [simd<4, f32>, i64]> : !brox.type
// CHECK-SAME: f = #brox<sugar preserved, !brox.non_struct_type, T, i32> : !brox.non_struct_type
// CHECK-SAME: g = #brox<sugar preserved, !brox.non_struct_type, T, [i1, i8]> : !brox.non_struct_type
// CHECK-SAME: h = #brox<sugar preserved, !brox.type, *"i32", *"si32"> : !brox.type
// CHECK-SAME: i = #brox<sugar preserved, !brox.type, T, U> : !brox.type
"test.op"() {a = #brox<sugar preserved, !brox.type, T, i32>, b = #brox<sugar preserved, !brox.type, T, [i8, i32]>, c = #brox<sugar preserved, !brox.type, T, [i8]>, d = #brox<sugar preserved, !brox.type, T, simd<4, f32>>, e = #brox<sugar preserved, !brox.type, T, [!brox.simd<4, f32>, i64]>, f = #brox<sugar preserved, !brox.non_struct_type, T, i32>, g = #brox<sugar preserved, !brox.non_struct_type, T, [i1, i8]>, h = #brox<sugar preserved, !brox.type, *"i32", *"si32">, i = #brox<sugar preserved, !brox.type, T, U>} : () -> ()
