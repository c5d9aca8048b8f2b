// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #brox.cast_from_builtin<5 : si32>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.cast_from_builtin<5 : si32> : si32} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #brox.cast_to_builtin<#brox<simd 5> : !brox.scalar<si32>>} : () -> ()

// -----

// expected-error @+1 {{failed to parse BROX_CastToBuiltinAttr parameter 'arg' which is to be a `TypedAttr`}}
"test.op"() {a = #brox.cast_to_builtin<unit> : i32} : () -> ()

// -----

// expected-error @+1 {{Invalid operand type: must be SIMDType}}
"test.op"() {a = #brox.cast_to_builtin<5 : i32> : i32} : () -> ()

// -----

// expected-error @+1 {{cannot convert from scalar dtype si32 to ui32}}
"test.op"() {a = #brox.cast_to_builtin<#brox.param.decl.ref<"x"> : !brox.scalar<si32>> : ui32} : () -> ()

// -----

// expected-error @+1 {{cannot convert to scalar dtype si32 from ui32}}
"test.op"() {a = #brox.cast_from_builtin<#brox.param.decl.ref<"x"> : ui32> : !brox.scalar<si32>} : () -> ()

// -----

// expected-error @+1 {{expected a rank 1 non-scalable vector}}
"test.op"() {a = #brox.cast_from_builtin<#brox.param.decl.ref<"x"> : index> : !brox.simd<4, index>} : () -> ()

// -----

// expected-error @+1 {{expected vector<8xT>}}
"test.op"() {a = #brox.cast_to_builtin<#brox.param.decl.ref<"x"> : !brox.simd<8, f32>> : vector<4xf32>} : () -> ()

// -----

// expected-error @+1 {{cannot convert from SIMD dtype si32 to vector element f32}}
"test.op"() {a = #brox.cast_to_builtin<#brox.param.decl.ref<"x"> : !brox.simd<4, si32>> : vector<4xf32>} : () -> ()
