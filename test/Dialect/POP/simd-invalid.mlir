// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{requires a SIMD-typed operand}}
"test.op"() {a = #pop.simd_floor<1 : index>} : () -> ()

// -----

// expected-error @+1 {{requires two equally-typed SIMD operands}}
"test.op"() {a = #pop.simd_sub<#brox<simd 1> : !brox.scalar<ui8>, #brox<simd 1> : !brox.scalar<ui16>>} : () -> ()

// -----

// expected-error @+1 {{requires a SIMD-type operand}}
"test.op"() {a = #pop.simd_shl<1 : index, 2 : i32>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #pop.simd_reduce_or<#brox<simd 1> : !brox.simd<2, ui8>>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #pop.simd_reduce_or<#brox<simd 1> : !brox.simd<2, ui8>> : i8} : () -> ()

// -----

// The result is one element of the vector's dtype.
// expected-error @+1 {{requires the one-element SIMD type of the vector's dtype, got: '!brox.simd<2, ui8>'}}
"test.op"() {a = #pop.simd_reduce_and<#brox.param.decl.ref<"V"> : !brox.simd<4, ui8>> : !brox.simd<2, ui8>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse POP_SIMDNegAttr parameter 'operand' which is to be a `TypedAttr`}}
"test.op"() {a = #pop.simd_neg<>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse POP_SIMDShrAttr parameter 'shft' which is to be a `TypedAttr`}}
"test.op"() {a = #pop.simd_shr<#brox<simd 1> : !brox.scalar<ui8>, >} : () -> ()
