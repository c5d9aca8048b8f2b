// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Constant operands fold when read.
// CHECK: a = #brox<simd -128> : !brox.scalar<si8>
"test.op"() {a = #pop.simd_neg<#brox<simd -128> : !brox.scalar<si8>>} : () -> ()
// CHECK: a = #brox<simd 255> : !brox.scalar<ui8>
"test.op"() {a = #pop.simd_neg<#brox<simd 1> : !brox.scalar<ui8>>} : () -> ()
// CHECK: a = #brox.simd<false, true> : !brox.simd<2, bool>
"test.op"() {a = #pop.simd_neg<#brox.simd<true, false> : !brox.simd<2, bool>>} : () -> ()
// CHECK: a = #brox<simd "-0"> : !brox.scalar<f32>
"test.op"() {a = #pop.simd_neg<#brox<simd "0.0"> : !brox.scalar<f32>>} : () -> ()
// CHECK: a = #brox<simd -1> : !brox.scalar<index>
"test.op"() {a = #pop.simd_neg<#brox<simd 1> : !brox.scalar<index>>} : () -> ()
// CHECK: a = #brox<simd "-1"> : !brox.scalar<f32>
"test.op"() {a = #pop.simd_floor<#brox<simd "-0.5"> : !brox.scalar<f32>>} : () -> ()
// CHECK: a = #brox<simd "-0"> : !brox.scalar<f32>
"test.op"() {a = #pop.simd_ceil<#brox<simd "-0.5"> : !brox.scalar<f32>>} : () -> ()
// CHECK: a = #brox<simd "-1"> : !brox.scalar<f32>
"test.op"() {a = #pop.simd_trunc<#brox<simd "-1.7"> : !brox.scalar<f32>>} : () -> ()
// CHECK: a = #brox<simd 7> : !brox.scalar<si32>
"test.op"() {a = #pop.simd_floor<#brox<simd 7> : !brox.scalar<si32>>} : () -> ()
// CHECK: a = #brox.simd<"2", "4", "-2"> : !brox.simd<3, f32>
"test.op"() {a = #pop.simd_round<#brox.simd<"2.5", "3.5", "-2.5"> : !brox.simd<3, f32>>} : () -> ()
// CHECK: a = #brox<simd -2147483648> : !brox.scalar<si32>
"test.op"() {a = #pop.simd_abs<#brox<simd -2147483648> : !brox.scalar<si32>>} : () -> ()
// An index whose 32- and 64-bit absolute values differ waits for a target.
// CHECK: a = #pop.simd_abs<#brox<simd 4294967295> : !brox.scalar<index>> : !brox.scalar<index>
"test.op"() {a = #pop.simd_abs<#brox<simd 4294967295> : !brox.scalar<index>>} : () -> ()
// CHECK: a = #pop.simd_neg<#brox.param.decl.ref<"X"> : !brox.scalar<si8>> : !brox.scalar<si8>
"test.op"() {a = #pop.simd_neg<#brox.param.decl.ref<"X"> : !brox.scalar<si8>>} : () -> ()

// CHECK: a = #brox<simd 255> : !brox.scalar<ui8>
"test.op"() {a = #pop.simd_sub<#brox<simd 0> : !brox.scalar<ui8>, #brox<simd 1> : !brox.scalar<ui8>>} : () -> ()
// CHECK: a = #brox<simd "-2"> : !brox.scalar<f32>
"test.op"() {a = #pop.simd_sub<#brox<simd "1.0"> : !brox.scalar<f32>, #brox<simd "3.0"> : !brox.scalar<f32>>} : () -> ()
// CHECK: a = #brox<simd false> : !brox.scalar<bool>
"test.op"() {a = #pop.simd_sub<#brox<simd true> : !brox.scalar<bool>, #brox<simd true> : !brox.scalar<bool>>} : () -> ()
// CHECK: a = #brox<simd 18446744073709551615> : !brox.scalar<uindex>
"test.op"() {a = #pop.simd_sub<#brox<simd 0> : !brox.scalar<uindex>, #brox<simd 1> : !brox.scalar<uindex>>} : () -> ()
// Signed differences are core expressions.
// CHECK-NOT: a = #pop.simd_sub<{{.*}}si32
"test.op"() {a = #pop.simd_sub<#brox.param.decl.ref<"X"> : !brox.scalar<si32>, #brox<simd 1> : !brox.scalar<si32>>} : () -> ()

// CHECK: a = #brox<simd -2147483648> : !brox.scalar<si32>
"test.op"() {a = #pop.simd_shl<#brox<simd 1> : !brox.scalar<si32>, #brox<simd 31> : !brox.scalar<ui32>>} : () -> ()
// CHECK: a = #pop.simd_shl<#brox<simd 1> : !brox.scalar<si32>, #brox<simd 32> : !brox.scalar<ui32>> : !brox.scalar<si32>
"test.op"() {a = #pop.simd_shl<#brox<simd 1> : !brox.scalar<si32>, #brox<simd 32> : !brox.scalar<ui32>>} : () -> ()
// CHECK: a = #brox<simd -4> : !brox.scalar<si32>
"test.op"() {a = #pop.simd_shr<#brox<simd -8> : !brox.scalar<si32>, #brox<simd 1> : !brox.scalar<ui32>>} : () -> ()
// CHECK: a = #brox<simd 2147483648> : !brox.scalar<index>
"test.op"() {a = #pop.simd_shl<#brox<simd 1> : !brox.scalar<index>, #brox<simd 31> : !brox.scalar<uindex>>} : () -> ()
// CHECK: a = #pop.simd_shl<#brox<simd 1> : !brox.scalar<index>, #brox<simd 32> : !brox.scalar<uindex>> : !brox.scalar<index>
"test.op"() {a = #pop.simd_shl<#brox<simd 1> : !brox.scalar<index>, #brox<simd 32> : !brox.scalar<uindex>>} : () -> ()

// CHECK: a = #brox<simd true> : !brox.scalar<bool>
"test.op"() {a = #pop.simd_reduce_or<#brox.simd<false, false, true, false> : !brox.simd<4, bool>> : !brox.scalar<bool>} : () -> ()
// CHECK: a = #brox<simd 8> : !brox.scalar<ui8>
"test.op"() {a = #pop.simd_reduce_and<#brox.simd<12, 10> : !brox.simd<2, ui8>> : !brox.scalar<ui8>} : () -> ()
// CHECK: a = #pop.simd_reduce_or<#brox.simd<"1", "2"> : !brox.simd<2, f32>> : !brox.scalar<f32>
"test.op"() {a = #pop.simd_reduce_or<#brox.simd<"1", "2"> : !brox.simd<2, f32>> : !brox.scalar<f32>} : () -> ()
// A one-element vector is its own reduction.
// CHECK: a = #brox.param.decl.ref<"S"> : !brox.scalar<ui8>
"test.op"() {a = #pop.simd_reduce_or<#brox.param.decl.ref<"S"> : !brox.scalar<ui8>> : !brox.scalar<ui8>} : () -> ()
