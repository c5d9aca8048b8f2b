// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+2 {{expected Q::BROX::LIT::TypeConvention to be one of: memory_only, register_passable, register_passable_trivial, unspecified}}
// expected-error @+1 {{failed to parse LIT_TypeConventionAttr parameter 'value' which is to be a `Q::BROX::LIT::TypeConvention`}}
"test.op"() {a = #lit<type_convention trivial>} : () -> ()

// -----

// Keywords are case-sensitive.
// expected-error @+2 {{expected Q::BROX::LIT::VarDeclKind to be one of: var, ref, bind, bound, imp, synth, arg, initoutarg}}
// expected-error @+1 {{failed to parse LIT_VarDeclKindAttr parameter 'value' which is to be a `Q::BROX::LIT::VarDeclKind`}}
"test.op"() {a = #lit<var.decl.kind Var>} : () -> ()

// -----

// expected-error @+2 {{expected ::Q::BROX::LIT::ImplicitConversionKind to be one of: none, implicit, deprecated}}
// expected-error @+1 {{failed to parse LIT_ImplicitConversionKindAttr parameter 'value' which is to be a `::Q::BROX::LIT::ImplicitConversionKind`}}
"test.op"() {a = #lit<implicit_conversion "explicit">} : () -> ()

// -----

// A number is neither a keyword nor a string.
// expected-error @+2 {{expected valid keyword or string}}
// expected-error @+1 {{failed to parse LIT_VarDeclKindAttr parameter 'value' which is to be a `Q::BROX::LIT::VarDeclKind`}}
"test.op"() {a = #lit<var.decl.kind 1>} : () -> ()
