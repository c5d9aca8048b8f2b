// The struct and type queries in their text: the type value asked about,
// the field name or index and the target as complete attributes, and the
// result type after the attribute where it is a parameter; each reads back,
// also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

"test.op"() {q = #brox.struct_field_types<!brox.struct<(i32, i8)>> : !brox.param_list<!brox.type>} : () -> ()
// CHECK: "test.op"() {q = #brox.struct_field_types<struct<(i32, i8)>> : !brox.param_list<type>} : () -> ()
"test.op"() {q = #brox.struct_field_names<#brox.unknown : !brox.type> : !brox.param_list<!brox.string>} : () -> ()
// CHECK: "test.op"() {q = #brox.struct_field_names<*?> : !brox.param_list<string>} : () -> ()
"test.op"() {q = #brox.struct_field_index_by_name<!brox.struct_inst<"S"(a: i32)>, "a" : !brox.string> : index} : () -> ()
// CHECK: "test.op"() {q = #brox.struct_field_index_by_name<struct_inst<"S"(a: i32)>, "a" : !brox.string> : index} : () -> ()
"test.op"() {q = #brox.struct_field_type_by_name<#brox.unknown : !brox.type, "a" : !brox.string> : !brox.type} : () -> ()
// CHECK: "test.op"() {q = #brox.struct_field_type_by_name<*?, "a" : !brox.string> : !brox.type} : () -> ()
// The offset queries compute their type; a written index is compared.
"test.op"() {q = #brox.struct_field_offset_by_index<#brox.unknown : !brox.type, 1 : index, #brox.unknown : !brox.target> : index} : () -> ()
// CHECK: "test.op"() {q = #brox.struct_field_offset_by_index<*?, 1 : index, #brox.unknown : !brox.target> : index} : () -> ()
"test.op"() {q = #brox.struct_field_offset_by_name<#brox.unknown : !brox.type, "a" : !brox.string, #brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", features = "", data_layout = "e", index_bit_width = 64>> : !brox.target>} : () -> ()
// CHECK: "test.op"() {q = #brox.struct_field_offset_by_name<*?, "a" : !brox.string, #brox.target<<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e", index_bit_width = 64>> : !brox.target> : index} : () -> ()
"test.op"() {q = #brox.is_struct_type<i32> : i1} : () -> ()
// CHECK: "test.op"() {q = #brox.is_struct_type<i32> : i1} : () -> ()
"test.op"() {q = #brox.fn_type_is_cabi<:!brox.type #brox.unknown> : i1} : () -> ()
// CHECK: "test.op"() {q = #brox.fn_type_is_cabi<*?> : i1} : () -> ()
"test.op"() {q = #brox.get_base_type_name<!brox.struct<()>>} : () -> ()
// CHECK: "test.op"() {q = #brox.get_base_type_name<struct<()>> : !brox.string} : () -> ()
