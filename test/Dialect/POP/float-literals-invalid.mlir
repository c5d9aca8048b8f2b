// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected rational number with non-zero denominator}}
"test.op"() {a = #pop.float_literal<1|0> : !pop.float_literal} : () -> ()

// -----

// expected-error @+1 {{expected rational number with pipe in parens}}
"test.op"() {a = #pop.float_literal<1> : !pop.float_literal} : () -> ()

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{expected rational number with pipe in parens}}
"test.op"() {a = #pop.float_literal<1|> : !pop.float_literal} : () -> ()

// -----

// Every normal literal has its value.
// expected-error @+1 {{expected a rational number for a normal float literal}}
"test.op"() {a = #pop.float_literal<normal> : !pop.float_literal} : () -> ()

// -----

// expected-error @+3 {{expected Q::BROX::POP::FloatLiteralSpecialValues to be one of: normal, neg_zero, inf, neg_inf, nan}}
// expected-error @+2 {{failed to parse POP_FloatLiteralSpecialValuesAttr parameter 'value' which is to be a `Q::BROX::POP::FloatLiteralSpecialValues`}}
// expected-error @+1 {{expected FloatLiteralSpecialValueAttr}}
"test.op"() {a = #pop.float_literal<pos_zero> : !pop.float_literal} : () -> ()

// -----

// expected-error @+1 {{expected '<' character}}
"test.op"() {a = #pop.float_literal : !pop.float_literal} : () -> ()

// -----

// expected-error @+1 {{expected '>' character}}
"test.op"() {a = #pop.float_literal<nan x> : !pop.float_literal} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse POP_FloatLiteralBinAttr parameter 'oper' which is to be a `FloatLiteralBinKindAttr`}}
"test.op"() {a = #pop.float_literal_bin<#pop<int_literal.bin_kind add> F, F> : !pop.float_literal} : () -> ()

// -----

// expected-error @+3 {{expected Q::BROX::POP::FloatLiteralCmpPred to be one of: eq, ne, lt, le, gt, ge}}
// expected-error @+2 {{failed to parse POP_FloatLiteralCmpPredAttr parameter 'value' which is to be a `Q::BROX::POP::FloatLiteralCmpPred`}}
// expected-error @+1 {{failed to parse POP_FloatLiteralCmpAttr parameter 'pred' which is to be a `FloatLiteralCmpPredAttr`}}
"test.op"() {a = #pop.float_literal_cmp<"" F, F> : i1} : () -> ()

// -----

// expected-error @+3 {{expected valid keyword or string}}
// expected-error @+2 {{failed to parse POP_FloatLiteralSpecialValuesAttr parameter 'value' which is to be a `Q::BROX::POP::FloatLiteralSpecialValues`}}
// expected-error @+1 {{failed to parse POP_FloatLiteralIsaAttr parameter 'kind' which is to be a `FloatLiteralSpecialValuesAttr`}}
"test.op"() {a = #pop.float_literal_isa<5 F> : i1} : () -> ()
