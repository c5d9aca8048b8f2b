// Sugar keeps the written form beside the value; builtin-call sugar over an
// integer is not made, and alias sugar named by a reference gets an alias.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-DAG: #alias_w = #brox.sugar<alias, #brox.param.decl.ref<"w`1"> : index, 4 : index, 4 : index> : index
// CHECK-DAG: #alias_width = #brox.sugar<alias, #brox.param.decl.ref<"width"> : index, 3 : index, 3 : index> : index
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #alias_width
// CHECK-SAME: b = 3 : index
// CHECK-SAME: c = #brox.sugar<member_alias, memberName = "m", #brox.param.decl.ref<"f"> : index, #brox.param.decl.ref<"g"> : index, #brox.param.decl.ref<"g"> : index> : index
// CHECK-SAME: d = #brox.sugar<preserved, #brox.param.decl.ref<"p"> : index, #brox.param.decl.ref<"q"> : index, #brox.param.decl.ref<"q"> : index> : index
"test.op"() {a = #brox.sugar<alias, #brox.param.decl.ref<"width"> : index, 3 : index, 3 : index> : index, b = #brox.sugar<aibuiltin, #brox.param.decl.ref<"f"> : index, 3 : index, 3 : index> : index, c = #brox.sugar<member_alias, memberName = "m", #brox.param.decl.ref<"f"> : index, #brox.param.decl.ref<"g"> : index, #brox.param.decl.ref<"g"> : index> : index, d = #brox.sugar<preserved, #brox.param.decl.ref<"p"> : index, #brox.param.decl.ref<"q"> : index, #brox.param.decl.ref<"q"> : index> : index} : () -> ()

// The stored canonical form is computed, not taken from the text (see the
// alias definition above), and the alias name stops at the backquote.
// CHECK: "test.op"() {a = #alias_w} : () -> ()
"test.op"() {a = #brox.sugar<alias, #brox.param.decl.ref<"w`1"> : index, 4 : index, 5 : index> : index} : () -> ()
