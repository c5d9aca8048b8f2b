// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Doc strings print through their alias, defined at the top.
// CHECK-DAG: #doc_string = #lit.doc.string<"Adds two numbers.">
// CHECK-DAG: [[LOC:#loc[0-9]*]] = loc("lib/math.zarn":3:5)
// CHECK-DAG: #doc_string1 = #lit.doc.string<"Sums.", [[LOC]]>

// CHECK-LABEL: "test.deprecation"
// CHECK-SAME: a = #lit.deprecation<"use g">
// CHECK-SAME: b = #lit.deprecation<"'f' is deprecated, use 'g' instead", "g">
"test.deprecation"() {a = #lit.deprecation<"use g">,
  b = #lit.deprecation<"'f' is deprecated, use 'g' instead", "g">} : () -> ()

// CHECK-LABEL: "test.unavailable"
// CHECK-SAME: a = #lit.unavailable<"gone">
// CHECK-SAME: b = #lit.unavailable<"'f' is unavailable, use 'h' instead", "h">
"test.unavailable"() {a = #lit.unavailable<"gone">,
  b = #lit.unavailable<"'f' is unavailable, use 'h' instead", "h">} : () -> ()

// CHECK-LABEL: "test.doc"
// CHECK-SAME: a = #doc_string
// CHECK-SAME: b = #doc_string1
"test.doc"() {a = #lit.doc.string<"Adds two numbers.">,
  b = #lit.doc.string<"Sums.", loc("lib/math.zarn":3:5)>} : () -> ()

// A relative path needs no component; an absolute one has at least one.
// CHECK-LABEL: "test.import"
// CHECK-SAME: a = #lit.import_path<2>
// CHECK-SAME: b = #lit.import_path<0, ["math"]>
// CHECK-SAME: c = #lit.import_path<1, ["a", "b"]>
// CHECK-SAME: d = #lit.import_path<4294967295>
"test.import"() {a = #lit.import_path<2>, b = #lit.import_path<0, ["math"]>,
  c = #lit.import_path<1, ["a", "b"]>, d = #lit.import_path<4294967295>} : () -> ()

// The operation's name and attributes follow the mnemonic after a space
// each; its type is none and does not print.
// CHECK-LABEL: "test.unbound"
// CHECK-SAME: a = #lit<unbound_mlir_operation "index.add" {}>
// CHECK-SAME: b = #lit<unbound_mlir_operation "arith.constant" {value = 1 : i32}>
"test.unbound"() {a = #lit<unbound_mlir_operation "index.add" {}>,
  b = #lit<unbound_mlir_operation "arith.constant" {value = 1 : i32}>} : () -> ()
