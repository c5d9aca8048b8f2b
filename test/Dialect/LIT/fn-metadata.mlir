// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// The count alone when the captures are empty and both flags are clear; an
// empty capture set is written only when a flag after it is set, so all
// eight combinations of captures and flags read back as themselves.
// CHECK-LABEL: "test.combinations"
// CHECK-SAME: a0 = #lit.fn_meta_origin_data<0>
// CHECK-SAME: a1 = #lit.fn_meta_origin_data<0, {}, false, true>
// CHECK-SAME: a2 = #lit.fn_meta_origin_data<0, {}, true>
// CHECK-SAME: a3 = #lit.fn_meta_origin_data<0, {}, true, true>
// CHECK-SAME: b0 = #lit.fn_meta_origin_data<3, {mut #lit.any.origin}>
// CHECK-SAME: b1 = #lit.fn_meta_origin_data<3, {mut #lit.any.origin}, false, true>
// CHECK-SAME: b2 = #lit.fn_meta_origin_data<3, {mut #lit.any.origin}, true>
// CHECK-SAME: b3 = #lit.fn_meta_origin_data<3, {mut #lit.any.origin}, true, true>
"test.combinations"() {
  a0 = #lit.fn_meta_origin_data<0>,
  a1 = #lit.fn_meta_origin_data<0, {}, false, true>,
  a2 = #lit.fn_meta_origin_data<0, {}, true>,
  a3 = #lit.fn_meta_origin_data<0, {}, true, true>,
  b0 = #lit.fn_meta_origin_data<3, {mut #lit.any.origin : !lit.origin<true>}>,
  b1 = #lit.fn_meta_origin_data<3, {mut #lit.any.origin : !lit.origin<true>}, false, true>,
  b2 = #lit.fn_meta_origin_data<3, {mut #lit.any.origin : !lit.origin<true>}, true>,
  b3 = #lit.fn_meta_origin_data<3, {mut #lit.any.origin : !lit.origin<true>}, true, true>
} : () -> ()

// The flags also read as 0 and 1; defaults need not be written; clear
// trailing fields are dropped.
// CHECK-LABEL: "test.spellings"
// CHECK-SAME: a = #lit.fn_meta_origin_data<1, {}, true, true>
// CHECK-SAME: b = #lit.fn_meta_origin_data<2>
// CHECK-SAME: c = #lit.fn_meta_origin_data<0, {}, true>
"test.spellings"() {
  a = #lit.fn_meta_origin_data<1, {}, 1, 1>,
  b = #lit.fn_meta_origin_data<2, {}, false, false>,
  c = #lit.fn_meta_origin_data<0, {}, 1, 0>
} : () -> ()

// A symbolic capture set stays as written.
// CHECK-LABEL: "test.symbolic"
// CHECK-SAME: a = #lit.fn_meta_origin_data<0, S>
"test.symbolic"() {a = #lit.fn_meta_origin_data<0, S>} : () -> ()
