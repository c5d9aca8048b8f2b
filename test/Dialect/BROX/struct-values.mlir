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

// Struct and variant constants as attributes: the fields read against their
// element types, an empty struct through the shortcut for ">", the payload
// with its type unless it is an index.
"test.op"() {s1 = #brox.struct<7, 1> : !brox.struct<(i32, i8)>} : () -> ()
// CHECK: "test.op"() {s1 = #brox.struct<7, 1> : !brox.struct<(i32, i8)>} : () -> ()
"test.op"() {s2 = #brox.struct<> : !brox.struct<()>} : () -> ()
// CHECK: "test.op"() {s2 = #brox.struct<> : !brox.struct<()>} : () -> ()
"test.op"() {s3 = #brox.struct<#brox.unknown : index, 2> : !brox.struct<(index, index) memoryOnly align(16)>} : () -> ()
// CHECK: "test.op"() {s3 = #brox.struct<*?, 2> : !brox.struct<(index, index) memoryOnly align(16)>} : () -> ()
"test.op"() {s4 = #brox.variant<:i32 7, 1> : !brox.variant<i8, i32>} : () -> ()
// CHECK: "test.op"() {s4 = #brox.variant<:i32 7, 1> : !brox.variant<i8, i32>} : () -> ()
"test.op"() {s5 = #brox.variant<3, 0> : !brox.variant<index, i32>} : () -> ()
// CHECK: "test.op"() {s5 = #brox.variant<3, 0> : !brox.variant<index, i32>} : () -> ()
// A constant extraction is the field itself.
"test.op"() {s6 = #brox.struct.extract<:!brox.struct<(index, i32)> {1, 7}, 1> : i32} : () -> ()
// CHECK: "test.op"() {s6 = 7 : i32} : () -> ()
