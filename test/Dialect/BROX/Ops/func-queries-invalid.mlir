// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// The count is written between the brackets only.
// expected-error @+1 {{attribute 'inlineCount' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
%l, %c, %f = brox.source_loc[1] {inlineCount = 2 : index}

// -----

// expected-error @+1 {{'brox.source_loc' op requires attribute 'inlineCount'}}
%0:3 = "brox.source_loc"() : () -> (index, index, !brox.string)

// -----

// expected-error @+1 {{'brox.source_loc' op attribute 'inlineCount' failed to satisfy constraint: TypedAttr instance index}}
%0:3 = "brox.source_loc"() <{inlineCount = 1 : i64}> : () -> (index, index, !brox.string)

// -----

// expected-error @+1 {{Invalid attribute `inlineCount` in property conversion: [1 : index]}}
%0:3 = "brox.source_loc"() <{inlineCount = [1 : index]}> : () -> (index, index, !brox.string)

// -----

// expected-error @+1 {{'brox.source_loc' op result #1 must be index, but got 'i64'}}
%0:3 = "brox.source_loc"() <{inlineCount = 1 : index}> : () -> (index, i64, !brox.string)

// -----

// expected-error @+1 {{'brox.source_loc' op result #2 must be String type for parameters, but got 'index'}}
%0:3 = "brox.source_loc"() <{inlineCount = 1 : index}> : () -> (index, index, index)

// -----

// expected-error @+1 {{'brox.source_loc' op expected 3 results}}
%0:2 = "brox.source_loc"() <{inlineCount = 1 : index}> : () -> (index, index)

// -----

// expected-error @+1 {{'brox.is_run_in_comptime_interpreter' op result #0 must be !brox.scalar<bool>, but got 'i32'}}
%0 = brox.is_run_in_comptime_interpreter : i32

// -----

// expected-error @+1 {{'brox.is_run_in_comptime_interpreter' op result #0 must be !brox.scalar<bool>, but got '!brox.simd<2, bool>'}}
%0 = brox.is_run_in_comptime_interpreter : !brox.simd<2, bool>

// -----

// expected-error @+1 {{invalid properties {value = 1 : i32} for op brox.is_run_in_comptime_interpreter: this operation does not support properties}}
%0 = "brox.is_run_in_comptime_interpreter"() <{value = 1 : i32}> : () -> !brox.scalar<bool>
