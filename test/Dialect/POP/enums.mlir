// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK: a = #pop<fmf none>
"test.op"() {a = #pop<fmf none>} : () -> ()
// Flags print in ascending bit order.
// CHECK: a = #pop<fmf nnan|ninf>
"test.op"() {a = #pop<fmf ninf|nnan>} : () -> ()
// All seven flags are "fast".
// CHECK: a = #pop<fmf fast>
"test.op"() {a = #pop<fmf nnan|ninf|nsz|arcp|contract|afn|reassoc>} : () -> ()
// CHECK: a = #pop<fmf fast>
"test.op"() {a = #pop<fmf fast|nnan>} : () -> ()
// Each item stands by itself, and quoted pieces are trimmed.
// CHECK: a = #pop<fmf nnan>
"test.op"() {a = #pop<fmf none|nnan>} : () -> ()
// CHECK: a = #pop<fmf nnan|ninf>
"test.op"() {a = #pop<fmf " nnan | ninf ">} : () -> ()
// CHECK: a = #pop<fmf ninf|nsz|arcp|contract|afn|reassoc>
"test.op"() {a = #pop<fmf ninf|nsz|arcp|contract|afn|reassoc>} : () -> ()
// CHECK: a = #pop<global_alloc_addr_space ignore>
"test.op"() {a = #pop<global_alloc_addr_space ignore>} : () -> ()
// CHECK: a = #pop<global_alloc_addr_space gpu_shared>
"test.op"() {a = #pop<global_alloc_addr_space gpu_shared>} : () -> ()
// A quoted keyword is the keyword.
// CHECK: a = #pop<atomic_ordering seq_cst>
"test.op"() {a = #pop<atomic_ordering "seq_cst">} : () -> ()
// CHECK: a = #pop<atomic_ordering not_atomic>
"test.op"() {a = #pop<atomic_ordering not_atomic>} : () -> ()
// CHECK: a = #pop<bin_op xchg>
"test.op"() {a = #pop<bin_op xchg>} : () -> ()
// CHECK: a = #pop<bin_op min>
"test.op"() {a = #pop<bin_op min>} : () -> ()
// CHECK: a = #pop<int_literal.bin_kind pow>
"test.op"() {a = #pop<int_literal.bin_kind pow>} : () -> ()
// CHECK: a = #pop<int_literal.cmp_pred ge>
"test.op"() {a = #pop<int_literal.cmp_pred ge>} : () -> ()
// CHECK: a = #pop<float_literal.special_values nan>
"test.op"() {a = #pop<float_literal.special_values nan>} : () -> ()
// CHECK: a = #pop<float_literal.bin_kind floordiv>
"test.op"() {a = #pop<float_literal.bin_kind floordiv>} : () -> ()
// CHECK: a = #pop<float_literal.cmp_pred le>
"test.op"() {a = #pop<float_literal.cmp_pred le>} : () -> ()
