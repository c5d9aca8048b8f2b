// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Rationals in lowest terms with a positive denominator.
// CHECK: a = #pop.float_literal<1|2> : !pop.float_literal
"test.op"() {a = #pop.float_literal<3|6> : !pop.float_literal} : () -> ()
// CHECK: a = #pop.float_literal<-1|2> : !pop.float_literal
"test.op"() {a = #pop.float_literal<2|-4> : !pop.float_literal} : () -> ()
// CHECK: a = #pop.float_literal<0|1> : !pop.float_literal
"test.op"() {a = #pop.float_literal<-0|5> : !pop.float_literal} : () -> ()
// CHECK: a = #pop.float_literal<nan> : !pop.float_literal
"test.op"() {a = #pop.float_literal<nan> : !pop.float_literal} : () -> ()
// CHECK: a = #pop.float_literal<neg_zero> : !pop.float_literal
"test.op"() {a = #pop.float_literal<#pop<float_literal.special_values neg_zero>> : !pop.float_literal} : () -> ()

// Exact arithmetic folds when read.
// CHECK: a = #pop.float_literal<3|10> : !pop.float_literal
"test.op"() {a = #pop.float_literal_bin<add #pop.float_literal<1|10>, #pop.float_literal<2|10>> : !pop.float_literal} : () -> ()
// Division by zero is NaN.
// CHECK: a = #pop.float_literal<nan> : !pop.float_literal
"test.op"() {a = #pop.float_literal_bin<truediv #pop.float_literal<1|1>, #pop.float_literal<0|1>> : !pop.float_literal} : () -> ()
// CHECK: a = #pop.float_literal<neg_zero> : !pop.float_literal
"test.op"() {a = #pop.float_literal_bin<floordiv #pop.float_literal<0|1>, #pop.float_literal<-3|1>> : !pop.float_literal} : () -> ()
// CHECK: a = #pop.float_literal<-4|1> : !pop.float_literal
"test.op"() {a = #pop.float_literal_bin<floordiv #pop.float_literal<-7|1>, #pop.float_literal<2|1>> : !pop.float_literal} : () -> ()
// CHECK: a = #pop.float_literal_bin<mul F, #pop.float_literal<1|5>> : !pop.float_literal
"test.op"() {a = #pop.float_literal_bin<mul F, #pop.float_literal<2|10>> : !pop.float_literal} : () -> ()

// CHECK: a = true
"test.op"() {a = #pop.float_literal_cmp<eq #pop.float_literal<neg_zero>, #pop.float_literal<0|1>> : i1} : () -> ()
// CHECK: a = true
"test.op"() {a = #pop.float_literal_cmp<ne #pop.float_literal<nan>, #pop.float_literal<nan>> : i1} : () -> ()
// CHECK: a = false
"test.op"() {a = #pop.float_literal_cmp<ge #pop.float_literal<nan>, #pop.float_literal<1|1>> : i1} : () -> ()
// CHECK: a = #pop.float_literal_cmp<lt F, #pop.float_literal<1|2>> : i1
"test.op"() {a = #pop.float_literal_cmp<lt F, #pop.float_literal<1|2>> : i1} : () -> ()

// CHECK: a = true
"test.op"() {a = #pop.float_literal_isa<normal #pop.float_literal<0|1>> : i1} : () -> ()
// CHECK: a = false
"test.op"() {a = #pop.float_literal_isa<neg_zero #pop.float_literal<0|1>> : i1} : () -> ()
// CHECK: a = #pop.float_literal_isa<nan F> : i1
"test.op"() {a = #pop.float_literal_isa<nan F> : i1} : () -> ()

// CHECK: a = #pop.float_literal<-5|1> : !pop.float_literal
"test.op"() {a = #pop.int_to_float_literal<-5> : !pop.float_literal} : () -> ()
// CHECK: a = #pop.int_to_float_literal<N> : !pop.float_literal
"test.op"() {a = #pop.int_to_float_literal<N> : !pop.float_literal} : () -> ()
// CHECK: a = #pop.int_literal<-3> : !pop.int_literal
"test.op"() {a = #pop.float_to_int_literal<#pop.float_literal<-7|2>> : !pop.int_literal} : () -> ()
// CHECK: a = #pop.int_literal<0> : !pop.int_literal
"test.op"() {a = #pop.float_to_int_literal<#pop.float_literal<inf>> : !pop.int_literal} : () -> ()
// CHECK: a = #pop.float_to_int_literal<F> : !pop.int_literal
"test.op"() {a = #pop.float_to_int_literal<F> : !pop.int_literal} : () -> ()
