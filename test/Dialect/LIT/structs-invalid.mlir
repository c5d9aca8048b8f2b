// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{invalid kind of attribute specified}}
"test.op"() {a = !lit.struct<"Foo">} : () -> ()

// -----

// expected-error @+1 {{failed to parse LIT_StructType parameter 'signature' which is to be a `TypeSignatureType`}}
"test.op"() {a = !lit.struct<@Foo, i32>} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = !lit.struct<@Foo @Bar>} : () -> ()
