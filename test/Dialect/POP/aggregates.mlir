// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK: a = #pop.array<1, 2> : !pop.array<2, index>
"test.op"() {a = #pop.array<1, 2> : !pop.array<2, index>} : () -> ()
// CHECK: a = #pop.array<> : !pop.array<0, i32>
"test.op"() {a = #pop.array<> : !pop.array<0, i32>} : () -> ()
// Elements read as values of the element type.
// CHECK: a = #pop.array<-1, 12345678901234567890123> : !pop.array<2, !pop.int_literal>
"test.op"() {a = #pop.array<-1, 12345678901234567890123> : !pop.array<2, !pop.int_literal>} : () -> ()
// An array in a parameter position is written in square brackets.
// CHECK: a = #pop.array<[1, 2], [3, 4]> : !pop.array<2, array<2, index>>
"test.op"() {a = #pop.array<[1, 2], [3, 4]> : !pop.array<2, array<2, index>>} : () -> ()

// CHECK: a = #pop.union<:scalar<si32> 5> : !pop.union<scalar<si32>, f32>
"test.op"() {a = #pop.union<:scalar<si32> 5> : !pop.union<!brox.scalar<si32>, f32>} : () -> ()
// CHECK: a = #pop.union<7> : !pop.union<index>
"test.op"() {a = #pop.union<7> : !pop.union<index>} : () -> ()
// Members still a parameter accept any value.
// CHECK: a = #pop.union<7> : !pop.union<[Ts]>
"test.op"() {a = #pop.union<7> : !pop.union<[Ts]>} : () -> ()

// A concrete list becomes an array value; a parameter stays symbolic.
// CHECK: a = #pop.array<1, 2, 3> : !pop.array<3, index>
"test.op"() {a = #pop.variadic_to_array<:param_list<index> [1, 2, 3]> : !pop.array<3, index>} : () -> ()
// CHECK: a = #pop.variadic_to_array<:param_list<index> V> : !pop.array<#brox.param_list.size<:param_list<index> V>, index>
"test.op"() {a = #pop.variadic_to_array<:param_list<index> V>} : () -> ()
