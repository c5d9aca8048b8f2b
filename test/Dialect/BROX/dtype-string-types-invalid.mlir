// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a BROX type}}
"test.op"() {a = !brox.param_list<>} : () -> ()

// -----

// expected-error @+1 {{expected '<'}}
"test.op"() {a = !brox.param_list} : () -> ()

// -----

// expected-error @+1 {{unbalanced '<' character in pretty dialect name}}
"test.op"() {a = !brox.param_list<index} : () -> ()

// -----

// Text that a type does not read is an error, not dropped.
// expected-error @+1 {{unexpected text after type '!brox.dtype'; remove it}}
"test.op"() {a = !brox.dtype<f32>} : () -> ()

// -----

// expected-error @+1 {{unexpected text after type '!brox.string'; remove it}}
"test.op"() {a = !brox.string<>} : () -> ()
