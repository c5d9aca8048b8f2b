// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// The dialect has no bytecode interface: its attributes travel as text.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.unroll"
// CHECK-SAME: a = #hlcf<unroll_level none>
// CHECK-SAME: b = #hlcf<unroll_level full>
// CHECK-SAME: c = #hlcf<unroll_level 8>
// CHECK-SAME: d = #hlcf<unroll_level 1>
// CHECK-SAME: e = #hlcf<unroll_level 2147483647>
"test.unroll"() {a = #hlcf<unroll_level none>, b = #hlcf<unroll_level full>,
                 c = #hlcf<unroll_level 8>, d = #hlcf<unroll_level 1>,
                 e = #hlcf<unroll_level 2147483647>} : () -> ()

// A quoted keyword reads like the bare one.
// CHECK-LABEL: "test.predicates"
// CHECK-SAME: a = #hlcf<for_loop_bound_cmp_predicate sgt>
// CHECK-SAME: b = #hlcf<for_loop_bound_cmp_predicate slt>
// CHECK-SAME: c = #hlcf<for_loop_bound_cmp_predicate sge>
// CHECK-SAME: d = #hlcf<for_loop_bound_cmp_predicate sle>
"test.predicates"() {a = #hlcf<for_loop_bound_cmp_predicate sgt>,
                     b = #hlcf<for_loop_bound_cmp_predicate slt>,
                     c = #hlcf<for_loop_bound_cmp_predicate sge>,
                     d = #hlcf<for_loop_bound_cmp_predicate "sle">} : () -> ()

// CHECK-LABEL: "test.compute"
// CHECK-SAME: a = #hlcf<for_loop_ind_var_compute add>
// CHECK-SAME: b = #hlcf<for_loop_ind_var_compute sub>
"test.compute"() {a = #hlcf<for_loop_ind_var_compute add>,
                  b = #hlcf<for_loop_ind_var_compute sub>} : () -> ()
