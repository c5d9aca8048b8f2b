// The dtype, string and parameter-list types: the list type nests and takes
// any element type; all read back as printed, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK: "test.op"() {a = !brox.dtype, b = !brox.string} : () -> ()
"test.op"() {a = !brox.dtype, b = !brox.string} : () -> ()

// CHECK: "test.op"() {a = !brox.param_list<param_list<string>>} : () -> ()
"test.op"() {a = !brox.param_list<!brox.param_list<!brox.string>>} : () -> ()

// CHECK: "test.op"() {a = !brox.param_list<dtype>, b = !brox.param_list<f32>, c = !brox.param_list<type>} : () -> ()
"test.op"() {a = !brox.param_list<!brox.dtype>, b = !brox.param_list<f32>, c = !brox.param_list<!brox.type>} : () -> ()

// CHECK: "test.op"() {a = !brox.param_list<vector<4xi8>>} : () -> ()
"test.op"() {a = !brox.param_list<vector<4xi8>>} : () -> ()

// A type parameter stands for the element type as its value: written
// bare, or with its type when that is not `type`, and printed the same way
// when written in full.
// CHECK: "test.op"() {a = !brox.param_list<T>, b = !brox.param_list<T>, c = !brox.param_list<:dtype D>, d = !brox.param_list<param_list<T>>} : () -> ()
"test.op"() {a = !brox.param_list<T>, b = !brox.param_list<!brox.param<T>>, c = !brox.param_list<!brox.param<:!brox.dtype D>>, d = !brox.param_list<!brox.param_list<T>>} : () -> ()
