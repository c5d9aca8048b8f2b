// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Every keyword of the three enumerations reads and prints back after the
// mnemonic and one space.
// CHECK: a = #lit<type_convention memory_only>
"test.op"() {a = #lit<type_convention memory_only>} : () -> ()
// CHECK: a = #lit<type_convention register_passable>
"test.op"() {a = #lit<type_convention register_passable>} : () -> ()
// CHECK: a = #lit<type_convention register_passable_trivial>
"test.op"() {a = #lit<type_convention register_passable_trivial>} : () -> ()
// CHECK: a = #lit<type_convention unspecified>
"test.op"() {a = #lit<type_convention unspecified>} : () -> ()
// CHECK: a = #lit<var.decl.kind var>
"test.op"() {a = #lit<var.decl.kind var>} : () -> ()
// CHECK: a = #lit<var.decl.kind ref>
"test.op"() {a = #lit<var.decl.kind ref>} : () -> ()
// CHECK: a = #lit<var.decl.kind bind>
"test.op"() {a = #lit<var.decl.kind bind>} : () -> ()
// CHECK: a = #lit<var.decl.kind bound>
"test.op"() {a = #lit<var.decl.kind bound>} : () -> ()
// CHECK: a = #lit<var.decl.kind imp>
"test.op"() {a = #lit<var.decl.kind imp>} : () -> ()
// CHECK: a = #lit<var.decl.kind synth>
"test.op"() {a = #lit<var.decl.kind synth>} : () -> ()
// CHECK: a = #lit<var.decl.kind arg>
"test.op"() {a = #lit<var.decl.kind arg>} : () -> ()
// CHECK: a = #lit<var.decl.kind initoutarg>
"test.op"() {a = #lit<var.decl.kind initoutarg>} : () -> ()
// CHECK: a = #lit<implicit_conversion none>
"test.op"() {a = #lit<implicit_conversion none>} : () -> ()
// CHECK: a = #lit<implicit_conversion implicit>
"test.op"() {a = #lit<implicit_conversion implicit>} : () -> ()
// CHECK: a = #lit<implicit_conversion deprecated>
"test.op"() {a = #lit<implicit_conversion deprecated>} : () -> ()

// A quoted keyword is the keyword; it prints bare.
// CHECK: a = #lit<type_convention register_passable>
"test.op"() {a = #lit<type_convention "register_passable">} : () -> ()
