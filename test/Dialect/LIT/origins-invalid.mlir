// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #lit.any.origin} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #lit.static.origin : i32} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #lit.implicit.origin.ref<0, 1>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #lit.implicit.origin.ref<0, 1> : i32} : () -> ()

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse ImplicitOriginRefAttr parameter 'depth' which is to be a `size_t`}}
"test.op"() {a = #lit.implicit.origin.ref<x, 1> : !lit.origin<true>} : () -> ()

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse ImplicitOriginRefAttr parameter 'index' which is to be a `size_t`}}
"test.op"() {a = #lit.implicit.origin.ref<0, > : !lit.origin<true>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse OriginFieldAttr parameter 'base' which is to be a `TypedAttr`}}
"test.op"() {a = #lit.origin.field<@s, "x"> : !lit.origin<true>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse OriginFieldAttr parameter 'field' which is to be a `StringAttr`}}
"test.op"() {a = #lit.origin.field<#lit.static.origin : !lit.origin<false>, 1> : !lit.origin<false>} : () -> ()

// -----

// A field is never formed over a subtree.
// expected-error @+1 {{a field origin cannot be formed over a subtree origin}}
"test.op"() {a = #lit.origin.field<#lit.origin.subtree<#lit.static.origin : !lit.origin<false>> : !lit.origin<false>, "x"> : !lit.origin<false>} : () -> ()

// -----

// expected-error @+1 {{the base of a field origin must be an origin}}
"test.op"() {a = #lit.origin.field<1 : i32, "x"> : !lit.origin<false>} : () -> ()

// -----

// expected-error @+1 {{userName must be of `!brox.string` type}}
"test.op"() {a = #lit.interior.origin<#lit.static.origin : !lit.origin<false>, "n"> : !lit.origin<false>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse InteriorOriginAttr parameter 'userName' which is to be a `TypedAttr`}}
"test.op"() {a = #lit.interior.origin<#lit.static.origin : !lit.origin<false>, @n> : !lit.origin<false>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse OriginSubtreeAttr parameter 'base' which is to be a `TypedAttr`}}
"test.op"() {a = #lit.origin.subtree<unit> : !lit.origin<false>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse OriginMutCastAttr parameter 'operand' which is to be a `TypedAttr`}}
"test.op"() {a = #lit.origin.mutcast<[]> : !lit.origin<true>} : () -> ()

// -----

// expected-error @+1 {{expected an origin, but got a value of type 'i32'}}
"test.op"() {a = #lit.origin.mutcast<1 : i32> : !lit.origin<true>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse OriginEqAttr parameter 'lhs' which is to be a `TypedAttr`}}
"test.op"() {a = #lit.origin.eq<@a, @b>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse OriginEqAttr parameter 'rhs' which is to be a `TypedAttr`}}
"test.op"() {a = #lit.origin.eq<#lit.static.origin : !lit.origin<false>, >} : () -> ()

// -----

// expected-error @+1 {{expected an origin, but got a value of type 'i32'}}
"test.op"() {a = #lit.origin.eq<#lit.static.origin : !lit.origin<false>, 1 : i32>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #lit<origin.union>} : () -> ()

// -----

// A member of another origin type breaks the union.
// expected-error @+1 {{origin union member has type '!lit.origin<false>' but the union has type '!lit.origin<true>'}}
"test.op"() {a = #lit<origin.union <:!lit.origin<false> *"a">> : !lit.origin<true>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #lit.origin.set<{}> : !lit.origin<true>} : () -> ()

// -----

// expected-error @+1 {{expected a '{'}}
"test.op"() {a = #lit.origin.set<[]> : !lit.origin.set} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #lit.origin.set.union<S>} : () -> ()

// -----

// expected-error @+1 {{unknown origin value}}
"test.op"() {a = !lit.ref<i32, imm *x>} : () -> ()

// -----

// expected-error @+1 {{expected integer value}}
"test.op"() {a = !lit.ref<i32, imm *[0, x]>} : () -> ()

// -----

// expected-error @+1 {{expected valid keyword}}
"test.op"() {a = !lit.ref<i32, imm *"a"->1>} : () -> ()

// -----

// The mutability is a scalar bool value.
// expected-error @+1 {{integer literal not valid for specified type}}
"test.op"() {a = !lit.origin<1>} : () -> ()
