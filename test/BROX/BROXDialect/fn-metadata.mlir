// Function metadata: one convention per argument, the effect flags as a
// string, and further metadata of another dialect; and the target as a
// value. Every form reads back to the same attribute, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.fn_metadata<[read, owned], "throws"> : !brox.non_struct_type
// CHECK-SAME: b = #brox.fn_metadata<[], "none"> : !brox.non_struct_type
// The convention "mutref" is one word, a quoted convention reads like a bare
// one, and effects print in their fixed order.
// CHECK-SAME: c = #brox.fn_metadata<[mutref, byref_error, read_mem], "throws|async|cabi"> : !brox.non_struct_type
"test.op"() {a = #brox.fn_metadata<[read, owned], "throws"> : !brox.non_struct_type, b = #brox.fn_metadata<[], "none">, c = #brox.fn_metadata<[mutref, "byref_error", read_mem], " cabi | throws|async">} : () -> ()

// Attributes that differ only in their effects are different attributes.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.fn_metadata<[owned], "none"> : !brox.non_struct_type
// CHECK-SAME: b = #brox.fn_metadata<[owned], "capturing|refresult"> : !brox.non_struct_type
"test.op"() {a = #brox.fn_metadata<[owned], "none">, b = #brox.fn_metadata<[owned], "refresult|capturing">} : () -> ()

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: t = #brox.target<<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e", index_bit_width = 64>> : !brox.target
"test.op"() {t = #brox<target<<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e", index_bit_width = 64>>> : !brox.target} : () -> ()
