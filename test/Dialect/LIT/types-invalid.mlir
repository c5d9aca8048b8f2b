// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{unknown type `bogus` in dialect `lit`}}
"test.op"() {a = !lit.bogus} : () -> ()

// -----

// Keywords are whole words.
// expected-error @+1 {{unknown type `Meta` in dialect `lit`}}
"test.op"() {a = !lit.Meta<i32>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_ModuleType parameter 'symbol' which is to be a `SymbolRefAttr`}}
"test.op"() {a = !lit.module<"m">} : () -> ()

// -----

// expected-error @+2 {{expected non-function type}}
// expected-error @+1 {{failed to parse LIT_MetaType parameter 'type' which is to be a `Type`}}
"test.op"() {a = !lit.meta<>} : () -> ()

// -----

// expected-error @+2 {{expected non-function type}}
// expected-error @+1 {{failed to parse LIT_REPLResultRefType parameter 'elementType' which is to be a `Type`}}
"test.op"() {a = !lit.replresultref<1>} : () -> ()

// -----

// expected-error @+1 {{expected '<'}}
"test.op"() {a = !lit.meta} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = !lit.trait<@A @B>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
"test.op"() {a = !lit.trait<"A">} : () -> ()

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
"test.op"() {a = !lit.trait<@A where true>} : () -> ()
