// The kinds without a bytecode entry are stored as their text and read
// back through the dialect's parser.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s -o %t.bc
// RUN: grep -a -c '#brox.trait_ref<' %t.bc
// RUN: grep -a -c '#brox.is_refined_type<' %t.bc
// RUN: grep -a -c '!brox.func_gen_type_builder<' %t.bc
// RUN: zarn-opt -allow-unregistered-dialect %t.bc | FileCheck %s

"test.op"() {a = #brox.trait_ref<[@Copyable]> : !brox.type} : () -> ()
// CHECK: a = #brox.trait_ref<[@Copyable]> : !brox.type
"test.op"() {b = #brox.is_refined_type<#brox.unknown : !brox.type, #brox.unknown : !brox.type> : !brox.scalar<bool>} : () -> ()
// CHECK: b = #brox.is_refined_type<*?, *?> : !brox.scalar<bool>
"test.op"() {c = !brox.func_gen_type_builder<#brox.unknown : !brox.non_struct_type, #brox.unknown : !brox.param_list<!brox.type>, #brox.unknown : !brox.type, #brox.unknown : !brox.non_struct_type>} : () -> ()
// CHECK: c = !brox.func_gen_type_builder<#brox.unknown : !brox.non_struct_type, #brox.unknown : !brox.param_list<type>, #brox.unknown : !brox.type, #brox.unknown : !brox.non_struct_type>
