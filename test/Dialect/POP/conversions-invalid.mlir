// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<1|2>>} : () -> ()

// -----

// The conversion is to a SIMD type, never to a literal or builtin type.
// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<1|2>> : f64} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #pop.float_literal_convert<#pop.float_literal<1|2>> : !pop.float_literal} : () -> ()

// -----

// expected-error @+1 {{Invalid cast operands: input and output must be SIMD types}}
"test.op"() {a = #pop.cast<1 : index> : !brox.scalar<si32>} : () -> ()

// -----

// expected-error @+1 {{Invalid cast operands: input has 2 elements but output has 4}}
"test.op"() {a = #pop.cast<#brox.param.decl.ref<"X"> : !brox.simd<2, si32>> : !brox.simd<4, f32>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #pop.cast<#brox<simd 1> : !brox.scalar<si32>>} : () -> ()

// -----

// expected-error @+1 {{Input type 'si32' is invalid: must be ui8}}
"test.op"() {a = #pop.dtype_from_ui8<#brox.param.decl.ref<"U"> : si32>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse POP_CastAttr parameter 'arg' which is to be a `TypedAttr`}}
"test.op"() {a = #pop.cast<> : !brox.scalar<si32>} : () -> ()
