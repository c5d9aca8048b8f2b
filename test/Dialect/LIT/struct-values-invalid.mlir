// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #lit.struct<{}>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #lit.struct<{}> : i32} : () -> ()

// -----

// expected-error @+1 {{expected '='}}
"test.op"() {a = #lit.struct<{x 1}> : !lit.struct<@P>} : () -> ()

// -----

// The extracted field's type is only known from the text.
// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #lit.struct.extract<:!lit.struct<@P> S, "x">} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse LIT_StructExtractAttr parameter 'field' which is to be a `StringAttr`}}
"test.op"() {a = #lit.struct.extract<:!lit.struct<@P> S, x> : index} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_StructExtractAttr parameter 'field' which is to be a `StringAttr`}}
"test.op"() {a = #lit.struct.extract<:!lit.struct<@P> S, 1> : index} : () -> ()
