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
