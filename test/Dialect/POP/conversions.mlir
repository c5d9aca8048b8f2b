// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Float literals round once, from the exact value.
// CHECK: a = #brox<simd "0.10000000000000001"> : !brox.scalar<f64>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<1|10>> : !brox.scalar<f64>} : () -> ()
// CHECK: a = #brox<simd "0.333333343"> : !brox.simd<4, f32>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<1|3>> : !brox.simd<4, f32>} : () -> ()
// CHECK: a = #brox<simd "0x7FFF"> : !brox.scalar<f16>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<nan>> : !brox.scalar<f16>} : () -> ()
// CHECK: a = #brox<simd "-0"> : !brox.scalar<bf16>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<neg_zero>> : !brox.scalar<bf16>} : () -> ()
// CHECK: a = #pop.float_literal_convert<F> : !brox.scalar<f32>
"test.op"() {a = #pop.float_literal_convert<F> : !brox.scalar<f32>} : () -> ()
// An integer kind takes what the literal's Float64 converts to at run time:
// toward zero, saturating, NaN 0 (index at the signed 64-bit range, uindex
// at the unsigned one); bool is whether it is not zero.
// CHECK: a = #brox<simd 255> : !brox.scalar<ui8>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<300|1>> : !brox.scalar<ui8>} : () -> ()
// CHECK: a = #brox<simd -128> : !brox.scalar<si8>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<-200|1>> : !brox.scalar<si8>} : () -> ()
// CHECK: a = #brox<simd -3> : !brox.simd<2, si16>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<-7|2>> : !brox.simd<2, si16>} : () -> ()
// CHECK: a = #brox<simd 9007199254740992> : !brox.scalar<si64>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<9007199254740993|1>> : !brox.scalar<si64>} : () -> ()
// CHECK: a = #brox<simd 0> : !brox.scalar<si32>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<nan>> : !brox.scalar<si32>} : () -> ()
// CHECK: a = #brox<simd -9223372036854775808> : !brox.scalar<index>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<neg_inf>> : !brox.scalar<index>} : () -> ()
// CHECK: a = #brox<simd 18446744073709551615> : !brox.scalar<uindex>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<inf>> : !brox.scalar<uindex>} : () -> ()
// CHECK: a = #brox<simd true> : !brox.scalar<bool>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<1|2>> : !brox.scalar<bool>} : () -> ()
// CHECK: a = #brox<simd false> : !brox.scalar<bool>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<neg_zero>> : !brox.scalar<bool>} : () -> ()
// A format without the IEEE layout is not converted.
// CHECK: a = #pop.float_literal_convert<#pop.float_literal<1|2>> : !brox.scalar<f8e4m3fn>
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<1|2>> : !brox.scalar<f8e4m3fn>} : () -> ()

// CHECK: a = 6 : index
"test.op"() {a = #pop.string_size<"héllo">} : () -> ()
// CHECK: a = 0 : index
"test.op"() {a = #pop.string_size<"">} : () -> ()
// CHECK: a = #pop.string_size<S> : index
"test.op"() {a = #pop.string_size<S>} : () -> ()
// CHECK: a = "ab" : !brox.string
"test.op"() {a = #pop.string_concat<"a", "b">} : () -> ()
// CHECK: a = #pop.string_concat<"a", S> : !brox.string
"test.op"() {a = #pop.string_concat<"a", S>} : () -> ()

// CHECK: a = #brox<simd 44> : !brox.scalar<ui8>
"test.op"() {a = #pop.cast<#brox<simd 300> : !brox.scalar<si32>> : !brox.scalar<ui8>} : () -> ()
// CHECK: a = #pop.cast<#brox.param.decl.ref<"X"> : !brox.scalar<si32>> : !brox.scalar<f32>
"test.op"() {a = #pop.cast<#brox.param.decl.ref<"X"> : !brox.scalar<si32>> : !brox.scalar<f32>} : () -> ()

// CHECK: a = 3 : ui8
"test.op"() {a = #pop.dtype_to_ui8<index>} : () -> ()
// CHECK: a = 2 : ui8
"test.op"() {a = #pop.dtype_to_ui8<address>} : () -> ()
// CHECK: a = #pop.dtype_to_ui8<D> : ui8
"test.op"() {a = #pop.dtype_to_ui8<D>} : () -> ()
// CHECK: a = #brox.dtype.constant<uindex> : !brox.dtype
"test.op"() {a = #pop.dtype_from_ui8<4 : ui8>} : () -> ()
// A number that names no dtype stays as it is.
// CHECK: a = #pop.dtype_from_ui8<250 : ui8> : !brox.dtype
"test.op"() {a = #pop.dtype_from_ui8<250 : ui8>} : () -> ()
// CHECK: a = #pop.dtype_from_ui8<#brox.param.decl.ref<"U"> : ui8> : !brox.dtype
"test.op"() {a = #pop.dtype_from_ui8<#brox.param.decl.ref<"U"> : ui8>} : () -> ()
