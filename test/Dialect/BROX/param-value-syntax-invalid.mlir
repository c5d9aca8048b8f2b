// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a func type generator type for 'apply'}}
"test.op"() {a = !brox.param<:i64 apply(:i64 f, x)>} : () -> ()

// -----

// Without an explicit type the callee would be read at the result type.
// expected-error @+1 {{expected a func type generator type for 'apply'}}
"test.op"() {a = !brox.param<:i64 apply(f, x)>} : () -> ()

// -----

// expected-error @+1 {{expected a func type generator type for 'apply_result_slot'}}
"test.op"() {a = !brox.param<:i32 apply_result_slot(:!brox.func<(i32) -> ()> f, x)>} : () -> ()

// -----

// expected-error @+1 {{'apply_result_slot' callee must have at least one result}}
"test.op"() {a = !brox.param<:i32 apply_result_slot(:!brox.generator<() -> i32> f)>} : () -> ()

// -----

// Arguments are read at their own types.
// expected-error @+1 {{attribute type different than expected: expected 'i32', but got 'index'}}
"test.op"() {a = !brox.param<:i64 apply(:!brox.generator<(i32) -> i64> f, #brox.param.decl.ref<"n"> : index)>} : () -> ()

// -----

// expected-error @+1 {{expected ','}}
"test.op"() {a = !brox.param<:i64 apply(:!brox.generator<(i32, i32) -> i64> f, x)>} : () -> ()

// -----

// expected-error @+1 {{unknown expression conforms_to}}
"test.op"() {a = !brox.param<:scalar<bool> conforms_to(T, :type U)>} : () -> ()

// -----

// expected-error @+1 {{expected string}}
"test.op"() {a = !brox.param<:index sugar_member_alias(i32, len, n)>} : () -> ()

// -----

// expected-error @+1 {{expected non-function type}}
"test.op"() {a = !brox.param<:index sugar_member_alias("len", n)>} : () -> ()
