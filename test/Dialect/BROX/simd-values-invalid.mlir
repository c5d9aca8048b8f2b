// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #brox<simd 7>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #brox<simd 7> : i32} : () -> ()

// -----

// expected-error @+1 {{only integer, float, bool, and index dtype constants can be parsed}}
"test.op"() {a = #brox<simd 7> : !brox.simd<2, complex<f32>>} : () -> ()

// -----

// expected-error @+1 {{SIMD constant requires a concrete type}}
"test.op"() {a = #brox.simd<1, 2> : !brox.simd<#brox.param.decl.ref<"N"> : index, si32>} : () -> ()

// -----

// A bare scalar is not taken for an unresolved count: a list is expected.
// expected-error @+1 {{expected '<'}}
"test.op"() {a = #brox<simd 7> : !brox.simd<#brox.param.decl.ref<"N"> : index, si32>} : () -> ()

// -----

// expected-error @+1 {{expected ','}}
"test.op"() {a = #brox.simd<1, 2, 3> : !brox.simd<4, si32>} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = #brox.simd<1, 2, 3, 4, 5> : !brox.simd<4, si32>} : () -> ()

// -----

// expected-error @+1 {{integer value doesn't fit into 8 bits: 300}}
"test.op"() {a = #brox<simd 300> : !brox.simd<1, si8>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #brox.simd_splat<#brox<simd 1> : !brox.simd<1, si32>>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.simd_splat<#brox<simd 1> : !brox.simd<1, si32>> : i32} : () -> ()

// -----

// expected-error @+1 {{mismatch between value type 'si32' and splat element type 'f32'}}
"test.op"() {a = #brox.simd_splat<#brox.param.decl.ref<"x"> : !brox.simd<1, si32>> : !brox.simd<4, f32>} : () -> ()

// -----

// expected-error @+1 {{requires a SIMD-type operand}}
"test.op"() {a = #brox.simd_splat<#brox.param.decl.ref<"x"> : index> : !brox.simd<4, si32>} : () -> ()

// -----

// expected-error @+1 {{failed to parse BROX_SIMDSplatAttr parameter 'arg' which is to be a `TypedAttr`}}
"test.op"() {a = #brox.simd_splat<[1]> : !brox.simd<4, si32>} : () -> ()
