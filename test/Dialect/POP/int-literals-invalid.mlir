// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected integer value}}
"test.op"() {a = #pop.int_literal<x> : !pop.int_literal} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #pop.int_literal_convert<5>} : () -> ()

// -----

// An operator of another kind is refused where it stands.
// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse POP_IntLiteralBinAttr parameter 'oper' which is to be a `IntLiteralBinKindAttr`}}
"test.op"() {a = #pop.int_literal_bin<#pop<float_literal.bin_kind add> #pop.int_literal<1> : !pop.int_literal, #pop.int_literal<2> : !pop.int_literal> : !pop.int_literal} : () -> ()

// -----

// expected-error @+3 {{expected Q::BROX::POP::IntLiteralBinKind to be one of: add, sub, mul, floordiv, mod, lshift, rshift, and, or, xor, pow}}
// expected-error @+2 {{failed to parse POP_IntLiteralBinKindAttr parameter 'value' which is to be a `Q::BROX::POP::IntLiteralBinKind`}}
// expected-error @+1 {{failed to parse POP_IntLiteralBinAttr parameter 'oper' which is to be a `IntLiteralBinKindAttr`}}
"test.op"() {a = #pop.int_literal_bin<truediv #pop.int_literal<1> : !pop.int_literal, #pop.int_literal<2> : !pop.int_literal> : !pop.int_literal} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse POP_IntLiteralBinAttr parameter 'lhs' which is to be a `TypedAttr`}}
"test.op"() {a = #pop.int_literal_bin<add , #pop.int_literal<2> : !pop.int_literal> : !pop.int_literal} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse POP_IntLiteralBinAttr parameter 'rhs' which is to be a `TypedAttr`}}
"test.op"() {a = #pop.int_literal_bin<add #pop.int_literal<2> : !pop.int_literal, > : !pop.int_literal} : () -> ()

// -----

// expected-error @+3 {{expected Q::BROX::POP::IntLiteralCmpPred to be one of: eq, ne, lt, le, gt, ge}}
// expected-error @+2 {{failed to parse POP_IntLiteralCmpPredAttr parameter 'value' which is to be a `Q::BROX::POP::IntLiteralCmpPred`}}
// expected-error @+1 {{failed to parse POP_IntLiteralCmpAttr parameter 'pred' which is to be a `IntLiteralCmpPredAttr`}}
"test.op"() {a = #pop.int_literal_cmp<less 1, 2> : i1} : () -> ()
