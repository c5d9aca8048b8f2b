// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse LIT_FnMetaOriginDataAttr parameter 'numImplicitOriginDecls' which is to be a `size_t`}}
"test.op"() {a = #lit.fn_meta_origin_data<x>} : () -> ()

// -----

// expected-error @+2 {{integer value too large}}
// expected-error @+1 {{failed to parse LIT_FnMetaOriginDataAttr parameter 'numImplicitOriginDecls' which is to be a `size_t`}}
"test.op"() {a = #lit.fn_meta_origin_data<18446744073709551616>} : () -> ()

// -----

// expected-error @+1 {{integer literal not valid for specified type}}
"test.op"() {a = #lit.fn_meta_origin_data<0, 5>} : () -> ()

// -----

// expected-error @+1 {{failed to parse LIT_FnMetaOriginDataAttr parameter 'isNestedOriginsReadOnly' which is to be a `bool`}}
"test.op"() {a = #lit.fn_meta_origin_data<0, {}, maybe>} : () -> ()

// -----

// expected-error @+1 {{failed to parse LIT_FnMetaOriginDataAttr parameter 'isNestedOriginsReadOnly' which is to be a `bool`}}
"test.op"() {a = #lit.fn_meta_origin_data<0, {}, 2>} : () -> ()

// -----

// expected-error @+1 {{failed to parse LIT_FnMetaOriginDataAttr parameter 'definesInteriorOrigins' which is to be a `bool`}}
"test.op"() {a = #lit.fn_meta_origin_data<0, {}, true, yes>} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = #lit.fn_meta_origin_data<0, {}, true, true, true>} : () -> ()
