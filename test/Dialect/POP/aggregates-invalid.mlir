// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{array attribute type requires 3 elements but value has 2}}
"test.op"() {a = #pop.array<1, 2> : !pop.array<3, index>} : () -> ()

// -----

// expected-error @+1 {{array attribute expected a concrete size}}
"test.op"() {a = #pop.array<> : !pop.array<N, index>} : () -> ()

// -----

// Elements are read at the element type.
// expected-error @+1 {{attribute type different than expected: expected '!pop.int_literal', but got '!pop.float_literal'}}
"test.op"() {a = #pop.array<1, #pop.float_literal<1|2> : !pop.float_literal, 3> : !pop.array<3, !pop.int_literal>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #pop.array<1>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #pop.array<1> : !pop.union<index>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #pop.union<1> : !pop.array<1, index>} : () -> ()

// -----

// expected-error @+1 {{value type 'index' is not a union element type of '!pop.union<i32, f32>'}}
"test.op"() {a = #pop.union<1> : !pop.union<i32, f32>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{custom parser failed to parse parameter 'value'}}
"test.op"() {a = #pop.union<> : !pop.union<i32, f32>} : () -> ()

// -----

// expected-error @+1 {{expected a 'variadic' type for the input, got: 'index'}}
"test.op"() {a = #pop.variadic_to_array<5>} : () -> ()

// -----

// An array value in a parameter position needs a concrete length.
// expected-error @+1 {{array attribute expected a concrete size}}
"test.op"() {a = #pop.array<[1]> : !pop.array<1, array<N, index>>} : () -> ()

// -----

// expected-error @+1 {{array attribute type requires 2 elements but value has 1}}
"test.op"() {a = #pop.array<[1]> : !pop.array<1, array<2, index>>} : () -> ()
