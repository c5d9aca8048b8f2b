// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a BROX type}}
"test.op"() {a = !brox.param<: N>} : () -> ()

// -----

// expected-error @+1 {{expected a type}}
"test.op"() {a = !brox.typevalue<[i32, ]>} : () -> ()

// -----

// expected-error @+1 {{expected ']'}}
"test.op"() {a = !brox.typevalue<[i32 i64]>} : () -> ()

// -----

// A value of another type than the metatype needs its type written.
// expected-error @+1 {{attribute type different than expected: expected '!brox.type', but got 'index'}}
"test.op"() {a = !brox.param<#brox.param.decl.ref<"N"> : index>} : () -> ()

// -----

// expected-error @+1 {{expected string}}
"test.op"() {a = !brox.param<*N>} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = !brox.param<i32 i32>} : () -> ()
