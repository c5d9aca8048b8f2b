// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK: a = #pop.int_literal<16> : !pop.int_literal
"test.op"() {a = #pop.int_literal<0x10> : !pop.int_literal} : () -> ()
// Wider than 64 bits, either sign.
// CHECK: a = #pop.int_literal<-123456789012345678901234567890> : !pop.int_literal
"test.op"() {a = #pop.int_literal<-123456789012345678901234567890> : !pop.int_literal} : () -> ()
// CHECK: a = #pop.int_literal<340282366920938463463374607431768211456> : !pop.int_literal
"test.op"() {a = #pop.int_literal<340282366920938463463374607431768211456> : !pop.int_literal} : () -> ()

// Constant operands fold when read; the operator may be written in full.
// CHECK: a = #pop.int_literal<-4> : !pop.int_literal
"test.op"() {a = #pop.int_literal_bin<floordiv #pop.int_literal<-7> : !pop.int_literal, #pop.int_literal<2> : !pop.int_literal> : !pop.int_literal} : () -> ()
// CHECK: a = #pop.int_literal<2> : !pop.int_literal
"test.op"() {a = #pop.int_literal_bin<#pop<int_literal.bin_kind mod> #pop.int_literal<-7> : !pop.int_literal, #pop.int_literal<3> : !pop.int_literal> : !pop.int_literal} : () -> ()
// CHECK: a = #pop.int_literal<1267650600228229401496703205376> : !pop.int_literal
"test.op"() {a = #pop.int_literal_bin<lshift #pop.int_literal<1> : !pop.int_literal, #pop.int_literal<100> : !pop.int_literal> : !pop.int_literal} : () -> ()
// A result past 2^20 bits is not computed.
// CHECK: a = #pop.int_literal_bin<pow #pop.int_literal<2> : !pop.int_literal, #pop.int_literal<2000000> : !pop.int_literal> : !pop.int_literal
"test.op"() {a = #pop.int_literal_bin<pow #pop.int_literal<2> : !pop.int_literal, #pop.int_literal<2000000> : !pop.int_literal> : !pop.int_literal} : () -> ()
// A symbolic operand keeps the expression, operands as written.
// CHECK: a = #pop.int_literal_bin<sub #brox.param.decl.ref<"N"> : !pop.int_literal, #pop.int_literal<4> : !pop.int_literal> : !pop.int_literal
"test.op"() {a = #pop.int_literal_bin<sub #brox.param.decl.ref<"N"> : !pop.int_literal, #pop.int_literal<4> : !pop.int_literal> : !pop.int_literal} : () -> ()

// Comparisons read their operands as parameter values.
// CHECK: a = true
"test.op"() {a = #pop.int_literal_cmp<le -3, 4> : i1} : () -> ()
// CHECK: a = false
"test.op"() {a = #pop.int_literal_cmp<#pop<int_literal.cmp_pred eq> 3, 4> : i1} : () -> ()
// CHECK: a = #pop.int_literal_cmp<gt N, 4> : i1
"test.op"() {a = #pop.int_literal_cmp<gt N, 4> : i1} : () -> ()

// Conversions wrap to the dtype and splat to the type.
// CHECK: a = #brox<simd 44> : !brox.scalar<ui8>
"test.op"() {a = #pop.int_literal_convert<300> : !brox.scalar<ui8>} : () -> ()
// CHECK: a = #brox<simd 255> : !brox.simd<2, ui8>
"test.op"() {a = #pop.int_literal_convert<-1> : !brox.simd<2, ui8>} : () -> ()
// CHECK: a = #brox<simd true> : !brox.scalar<bool>
"test.op"() {a = #pop.int_literal_convert<5> : !brox.scalar<bool>} : () -> ()
// A dtype still a parameter keeps the conversion.
// CHECK: a = #pop.int_literal_convert<5> : !brox.simd<1, D>
"test.op"() {a = #pop.int_literal_convert<5> : !brox.simd<1, #brox.param.decl.ref<"D"> : !brox.dtype>} : () -> ()
