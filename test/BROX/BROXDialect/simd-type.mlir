// The SIMD type: constant counts print as integers, constant dtypes by
// name, parameters in full; a one-element SIMD prints as "scalar". Every
// form reads back to the same type, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = !brox.simd<4, f32>
// CHECK-SAME: b = !brox.scalar<si32>
// CHECK-SAME: c = !brox.simd<0, complex<f32>>
// CHECK-SAME: d = !brox.simd<65536, ui4>
// CHECK-SAME: e = !brox.simd<#brox.param.decl.ref<"N"> : index, bool>
// CHECK-SAME: f = !brox.simd<8, #brox.param.decl.ref<"D"> : !brox.dtype>
// CHECK-SAME: g = !brox.simd<3, uindex>
// CHECK-SAME: h = !brox.scalar<address>
"test.op"() {a = !brox.simd<4, f32>, b = !brox.simd<1, si32>, c = !brox.simd<0, complex<f32>>, d = !brox.simd<65536, ui4>, e = !brox.simd<#brox.param.decl.ref<"N"> : index, bool>, f = !brox.simd<8, #brox.param.decl.ref<"D"> : !brox.dtype>, g = !brox.simd<3, uindex>, h = !brox.simd<1, address>} : () -> ()

// A constant dtype written in full is the same type as its name.
// CHECK: "test.op"() {a = !brox.simd<2, si8>} : () -> ()
"test.op"() {a = !brox.simd<2, #brox.dtype.constant<si8> : !brox.dtype>} : () -> ()

// A count written in full as an index integer is the same type.
// CHECK: "test.op"() {a = !brox.simd<2, si8>} : () -> ()
"test.op"() {a = !brox.simd<2 : index, si8>} : () -> ()
