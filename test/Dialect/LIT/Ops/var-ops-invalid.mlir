// Every parser and verifier message of the local variables and their
// lifetime markers.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics -allow-unregistered-dialect

// expected-error @+1 {{expected a mutable !lit.ref<> result type}}
%x = lit.var.decl "x" var : !lit.ref<i32, imm x_o>

// -----

// expected-error @+1 {{expected a mutable !lit.ref<> result type}}
%x = lit.var.decl "x" var : !lit.ref<i32, #lit.any.origin : !lit.origin<#brox.param.decl.ref<"m"> : !brox.scalar<bool>>>

// -----

// expected-error @+1 {{expected a mutable !lit.ref<> result type}}
%x = lit.var.decl "x" var : i32

// -----

// expected-error @+1 {{expected a !lit.ref<> with named origin}}
%x = lit.var.decl "x" var : !lit.ref<i32, mut #lit.any.origin>

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
%x = lit.var.decl [1] var : !lit.ref<i32, mut x_o>

// -----

// expected-error @+1 {{expected ':'}}
%x = lit.var.decl "x" var {a} : !lit.ref<i32, mut x_o>

// -----

// The inherent attributes have their places in the text.
// expected-error @+1 {{'lit.var.decl' op attribute 'name' failed to satisfy constraint: string attribute}}
%x = lit.var.decl "x" var : !lit.ref<i32, mut x_o> {name = 1}

// -----

// expected-error @+1 {{'lit.var.decl' op requires attribute 'kind'}}
%x = "lit.var.decl"() <{name = "x", paramDecl = #brox<param.decl x_o : !lit.origin<true>>}> : () -> !lit.ref<i32, mut x_o>

// -----

// expected-error @+1 {{'lit.var.decl' op requires attribute 'name'}}
%x = "lit.var.decl"() <{kind = #lit<var.decl.kind var>, paramDecl = #brox<param.decl x_o : !lit.origin<true>>}> : () -> !lit.ref<i32, mut x_o>

// -----

// expected-error @+1 {{'lit.var.decl' op requires attribute 'paramDecl'}}
%x = "lit.var.decl"() <{kind = #lit<var.decl.kind var>, name = "x"}> : () -> !lit.ref<i32, mut x_o>

// -----

// expected-error @+1 {{invalid properties {kind = 1 : i64, name = "x", paramDecl = 3 : i64} for op lit.var.decl: Invalid attribute `kind` in property conversion: 1 : i64}}
%x = "lit.var.decl"() <{kind = 1, name = "x", paramDecl = 3}> : () -> !lit.ref<i32, mut x_o>

// -----

// expected-error @+1 {{Invalid attribute `paramDecl` in property conversion: 3 : i64}}
%x = "lit.var.decl"() <{kind = #lit<var.decl.kind var>, name = "x", paramDecl = 3}> : () -> !lit.ref<i32, mut x_o>

// -----

// expected-error @+1 {{'lit.var.decl' op result #0 must be pointer type that tracks an origin, but got 'i32'}}
%x = "lit.var.decl"() <{kind = #lit<var.decl.kind var>, name = "x", paramDecl = #brox<param.decl x_o : !lit.origin<true>>}> : () -> i32

// -----

// A `paramDecl` other than the result's origin would not survive the text.
// expected-error @+1 {{'lit.var.decl' op expects 'paramDecl' to be the mutable origin parameter that the result's origin names, but it is #brox<param.decl y_o : !lit.origin<true>>}}
%x = "lit.var.decl"() <{kind = #lit<var.decl.kind var>, name = "x", paramDecl = #brox<param.decl y_o : !lit.origin<true>>}> : () -> !lit.ref<i32, mut x_o>

// -----

// expected-error @+1 {{'lit.var.decl' op expects 'paramDecl' to be the mutable origin parameter that the result's origin names, but it is #brox<param.decl x_o : !lit.origin<false>>}}
%x = "lit.var.decl"() <{kind = #lit<var.decl.kind var>, name = "x", paramDecl = #brox<param.decl x_o : !lit.origin<false>>}> : () -> !lit.ref<i32, imm x_o>

// -----

%i = "test.value"() : () -> i32
// expected-error @+1 {{'lit.var.lifetime.start' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
"lit.var.lifetime.start"(%i) : (i32) -> ()

// -----

%i = "test.value"() : () -> i32
// expected-error @+1 {{'lit.var.lifetime.end' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
"lit.var.lifetime.end"(%i) : (i32) -> ()

// -----

%i = "test.value"() : () -> i32
// expected-error @+1 {{invalid kind of type specified: expected lit.ref, but found '!brox.scalar<bool>'}}
lit.var.lifetime.end %i : !brox.scalar<bool>

// -----

%x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.var.lifetime.start' op requires a single operand}}
"lit.var.lifetime.start"(%x, %x) : (!lit.ref<i32, mut x_o>, !lit.ref<i32, mut x_o>) -> ()

// -----

%x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
// expected-error @+1 {{invalid properties {a = 1 : i64} for op lit.var.lifetime.start: this operation does not support properties}}
"lit.var.lifetime.start"(%x) <{a = 1}> : (!lit.ref<i32, mut x_o>) -> ()
