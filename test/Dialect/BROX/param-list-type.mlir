// The element of a parameter-list type is in a parameter position: it reads
// in the short and the full form and prints in the short form.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.short"
// CHECK-SAME: a = #brox.unknown : !brox.param_list<string>
// CHECK-SAME: b = #brox.unknown : !brox.param_list<type>
// CHECK-SAME: c = #brox.unknown : !brox.param_list<<index>index>
// CHECK-SAME: d = #brox.unknown : !brox.param_list<param_list<string>>
// CHECK-SAME: e = #brox.unknown : !brox.param_list<index>
// CHECK-SAME: f = #brox.unknown : !brox.param_list<function_type<(i32) -> i64>>
"test.short"() {a = #brox.unknown : !brox.param_list<string>, b = #brox.unknown : !brox.param_list<type>, c = #brox.unknown : !brox.param_list<<index>index>, d = #brox.unknown : !brox.param_list<param_list<string>>, e = #brox.unknown : !brox.param_list<index>, f = #brox.unknown : !brox.param_list<function_type<(i32) -> i64>>} : () -> ()

// The full forms read back as the same types.
// CHECK-LABEL: "test.full"
// CHECK-SAME: a = #brox.unknown : !brox.param_list<string>
// CHECK-SAME: b = #brox.unknown : !brox.param_list<type>
// CHECK-SAME: c = #brox.unknown : !brox.param_list<<index>index>
// CHECK-SAME: d = #brox.unknown : !brox.param_list<param_list<string>>
"test.full"() {a = #brox.unknown : !brox.param_list<!brox.string>, b = #brox.unknown : !brox.param_list<!brox.type>, c = #brox.unknown : !brox.param_list<!brox.generator<<index>index>>, d = #brox.unknown : !brox.param_list<!brox.param_list<!brox.string>>} : () -> ()
