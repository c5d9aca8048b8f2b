// SIMD constants print a splat as one bare element and other lists in
// brackets; splats of constants fold, splats of parameters stay symbolic.
// Every form reads back to the same attribute, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox<simd 7> : !brox.simd<4, si32>
// CHECK-SAME: b = #brox.simd<1, 2> : !brox.simd<2, si32>
// CHECK-SAME: c = #brox.simd<> : !brox.simd<0, si32>
// CHECK-SAME: d = #brox<simd "1.5"> : !brox.scalar<f32>
// CHECK-SAME: e = #brox<simd true> : !brox.simd<3, bool>
// CHECK-SAME: f = #brox.simd_splat<#brox.param.decl.ref<"x"> : !brox.scalar<si32>> : !brox.simd<4, si32>
// CHECK-SAME: g = #brox<simd 3> : !brox.simd<4, si32>
// CHECK-SAME: h = #brox.simd<-9223372036854775808, 9223372036854775807> : !brox.simd<2, index>
// CHECK-SAME: i = #brox<simd 18446744073709551615> : !brox.scalar<uindex>
// CHECK-SAME: j = #brox.simd<0, 18446744073709551615> : !brox.simd<2, address>
// CHECK-SAME: k = #brox.simd<"-0", "0"> : !brox.simd<2, f64>
// CHECK-SAME: l = #brox<simd -128> : !brox.scalar<si8>
// CHECK-SAME: m = #brox<simd 255> : !brox.scalar<ui8>
"test.op"() {a = #brox.simd<7, 7, 7, 7> : !brox.simd<4, si32>, b = #brox<simd <1, 2>> : !brox.simd<2, si32>, c = #brox<simd <>> : !brox.simd<0, si32>, d = #brox<simd "1.5"> : !brox.simd<1, f32>, e = #brox<simd true> : !brox.simd<3, bool>, f = #brox.simd_splat<#brox.param.decl.ref<"x"> : !brox.simd<1, si32>> : !brox.simd<4, si32>, g = #brox.simd_splat<#brox<simd 3> : !brox.simd<1, si32>> : !brox.simd<4, si32>, h = #brox<simd <-9223372036854775808, 9223372036854775807>> : !brox.simd<2, index>, i = #brox<simd 18446744073709551615> : !brox.simd<1, uindex>, j = #brox.simd<0, 18446744073709551615> : !brox.simd<2, address>, k = #brox.simd<"-0.0", "0.0"> : !brox.simd<2, f64>, l = #brox<simd -128> : !brox.simd<1, si8>, m = #brox<simd 255> : !brox.simd<1, ui8>} : () -> ()

// Only a one-value constant is a scalar: the splat of a wider one stays
// symbolic instead of dropping all lanes but the first.
// CHECK: "test.op"() {a = #brox.simd_splat<#brox.simd<5, 6> : !brox.simd<2, si32>> : !brox.scalar<si32>} : () -> ()
"test.op"() {a = #brox.simd_splat<#brox.simd<5, 6> : !brox.simd<2, si32>> : !brox.simd<1, si32>} : () -> ()

// A splat into an unresolved count stays symbolic.
// CHECK: "test.op"() {a = #brox.simd_splat<#brox<simd 5> : !brox.scalar<si32>> : !brox.simd<N, si32>} : () -> ()
"test.op"() {a = #brox.simd_splat<#brox<simd 5> : !brox.simd<1, si32>> : !brox.simd<#brox.param.decl.ref<"N"> : index, si32>} : () -> ()
