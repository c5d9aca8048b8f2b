// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error@+1 {{unknown  type `routines` in dialect `co`}}
"test.op"() {a = !co.routines} : () -> ()

// -----

// expected-error@+1 {{unknown  type `handle` in dialect `co`}}
"test.op"() {a = !co.handle} : () -> ()

// -----

// Nothing follows the keyword: parameters and other text are refused, not
// dropped.
// expected-error@+1 {{unexpected text after type '!co.routine'; remove it}}
"test.op"() {a = !co.routine<i32>} : () -> ()

// -----

// expected-error@+1 {{unexpected text after type '!co.routine'; remove it}}
"test.op"() {a = !co<routine<i32>>} : () -> ()

// -----

// expected-error@+1 {{unexpected text after type '!co.routine'; remove it}}
"test.op"() {a = !co<routine foo>} : () -> ()
