// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK: a = !pop.array<4, i32>
"test.op"() {a = !pop.array<4, i32>} : () -> ()
// A length still a parameter.
// CHECK: a = !pop.array<N, f32>
"test.op"() {a = !pop.array<N, f32>} : () -> ()
// Inner arrays and unions use the short form; the core dialect reads it.
// CHECK: a = !pop.array<2, array<3, i8>>
"test.op"() {a = !pop.array<2, !pop.array<3, i8>>} : () -> ()
// CHECK: a = !pop.array<4, i32>
"test.op"() {a = !brox.array<4, i32>} : () -> ()
// CHECK: a = !pop.union<array<2, i8>, i64>
"test.op"() {a = !pop.union<array<2, i8>, i64>} : () -> ()
// CHECK: a = !pop.union<>
"test.op"() {a = !pop.union<>} : () -> ()
// CHECK: a = !pop.union<i32, f32>
"test.op"() {a = !pop.union<i32, f32>} : () -> ()
// Members still a variadic parameter.
// CHECK: a = !pop.union<[Ts]>
"test.op"() {a = !pop.union<[Ts]>} : () -> ()
// CHECK: a = !pop.int_literal
"test.op"() {a = !pop.int_literal} : () -> ()
// CHECK: a = !pop.float_literal
"test.op"() {a = !pop.float_literal} : () -> ()
// CHECK: a = !brox.param_list<array<2, index>>
"test.op"() {a = !brox.param_list<array<2, index>>} : () -> ()
