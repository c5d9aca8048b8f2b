// Shifts, divisions, remainders and comparisons of parameter expressions are
// simplified as they are read; what they simplify to reads back unchanged.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// A left shift by a constant is a product.
"test.op"() {shl = #brox.param.expr<shl, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.simd<3> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// CHECK: shl = #brox.param.expr<mul, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 8> : !brox.scalar<si32>> : !brox.scalar<si32>

// Constant factors of an exact product lose their common divisor.
"test.op"() {div = #brox.param.expr<div, #brox.param.expr<mul_no_wrap, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.simd<6> : !brox.scalar<si32>> : !brox.scalar<si32>, #brox.simd<3> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// CHECK: div = #brox.param.expr<mul_no_wrap, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 2> : !brox.scalar<si32>> : !brox.scalar<si32>

// x may be zero: x / x and x mod x keep their division.
"test.op"() {divself = #brox.param.expr<div, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// CHECK: divself = #brox.param.expr<div, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>> : !brox.scalar<si32>
"test.op"() {modself = #brox.param.expr<mod, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// CHECK: modself = #brox.param.expr<mod, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>> : !brox.scalar<si32>

// A division by a constant zero stays.
"test.op"() {divzero = #brox.param.expr<div, #brox.simd<7> : !brox.scalar<si32>, #brox.simd<0> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// CHECK: divzero = #brox.param.expr<div, #brox<simd 7> : !brox.scalar<si32>, #brox<simd 0> : !brox.scalar<si32>> : !brox.scalar<si32>

// The ceiling division does not overflow.
"test.op"() {ceil = #brox.param.expr<ceil_div_u, #brox.simd<255> : !brox.scalar<ui8>, #brox.simd<2> : !brox.scalar<ui8>> : !brox.scalar<ui8>} : () -> ()
// CHECK: ceil = #brox<simd 128> : !brox.scalar<ui8>

// x <= 5 is x < 6; nothing is above true.
"test.op"() {le = #brox.param.expr<le, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.simd<5> : !brox.scalar<si32>> : !brox.scalar<bool>} : () -> ()
// CHECK: le = #brox.param.expr<lt, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox<simd 6> : !brox.scalar<si32>> : !brox.scalar<bool>
"test.op"() {letrue = #brox.param.expr<le, #brox.param.decl.ref<"b"> : !brox.scalar<bool>, #brox.simd<true> : !brox.scalar<bool>> : !brox.scalar<bool>} : () -> ()
// CHECK: letrue = #brox<simd true> : !brox.scalar<bool>

// Without a target, index comparisons stay as written.
"test.op"() {index = #brox.param.expr<le, #brox.param.decl.ref<"i"> : !brox.scalar<index>, #brox.simd<9223372036854775807> : !brox.scalar<index>> : !brox.scalar<bool>} : () -> ()
// CHECK: index = #brox.param.expr<le, #brox.param.decl.ref<"i"> : !brox.scalar<index>, #brox<simd 9223372036854775807> : !brox.scalar<index>> : !brox.scalar<bool>
