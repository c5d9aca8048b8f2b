// Sugar keeps the written form beside the value; builtin-call sugar over an
// integer is not made, and alias sugar named by a reference gets an alias.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-DAG: #alias_w = #brox<sugar alias, index, *"w`1", 4> : index
// CHECK-DAG: #alias_width = #brox<sugar alias, index, width, 3> : index
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #alias_width
// CHECK-SAME: b = 3 : index
// CHECK-SAME: c = #brox<sugar member_alias, "m", index, f, g> : index
// CHECK-SAME: d = #brox<sugar preserved, index, p, q> : index
"test.op"() {a = #brox<sugar alias, index, width, 3> : index, b = #brox<sugar aibuiltin, index, f, 3> : index, c = #brox<sugar member_alias, "m", index, f, g> : index, d = #brox<sugar preserved, index, p, q> : index} : () -> ()

// The canonical form is computed, never written, and the alias name stops
// at the backquote.
// CHECK: "test.op"() {a = #alias_w} : () -> ()
"test.op"() {a = #brox<sugar alias, index, *"w`1", 4> : index} : () -> ()
