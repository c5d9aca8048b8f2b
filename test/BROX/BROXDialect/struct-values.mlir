// Struct and variant values in the parameter-value text: braces with the
// fields in order, and a payload with its alternative index; each reads
// back, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

"test.op"() {v1 = #brox.struct.extract<:!brox.struct<(index, i32)> {1, 7}, #brox.unknown : index> : i32} : () -> ()
// CHECK: "test.op"() {v1 = #brox.struct.extract<:struct<(index, i32)> { 1, 7 }, *?> : i32} : () -> ()
"test.op"() {v2 = #brox.struct.extract<:!brox.struct<()> {}, #brox.unknown : index> : i32} : () -> ()
// CHECK: "test.op"() {v2 = #brox.struct.extract<:struct<()> {  }, *?> : i32} : () -> ()
"test.op"() {v3 = #brox.struct.extract<:!brox.variant<i8, i32> {:i32 7, 1}, #brox.unknown : index> : i32} : () -> ()
// CHECK: "test.op"() {v3 = #brox.struct.extract<:variant<i8, i32> {:i32 7, 1}, *?> : i32} : () -> ()
"test.op"() {v4 = #brox.struct.extract<:!brox.variant<index, i32> {3, 0}, #brox.unknown : index> : i32} : () -> ()
// CHECK: "test.op"() {v4 = #brox.struct.extract<:variant<index, i32> {3, 0}, *?> : i32} : () -> ()
