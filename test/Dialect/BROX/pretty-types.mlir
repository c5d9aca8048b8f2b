// The pretty-type registry: a SIMD type of one element prints with the
// keyword "scalar", a wider one with "simd"; the "scalar" keyword has a
// parser only and reads back to the SIMD type.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s

// CHECK: a = !brox.scalar<si32>
// CHECK-SAME: b = !brox.scalar<si32>
// CHECK-SAME: c = !brox.simd<2, bool>
// CHECK-SAME: d = !brox.scalar<index>
// CHECK-SAME: e = !brox.simd<N, f16>
"test.op"() {a = !brox.simd<1, si32>, b = !brox.scalar<si32>, c = !brox.simd<2, bool>, d = !brox<scalar<index>>, e = !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.dtype.constant<f16> : !brox.dtype>} : () -> ()

// Names with a dot are one keyword.
// CHECK: !brox.func.literal<:!brox.func<() -> ()> #brox.func.symbol<@f>>
"test.op"() {a = !brox.func.literal<:!brox.func<() -> ()> #brox.func.symbol<@f>>} : () -> ()
