// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// An integer define is always of index type.
// expected-error @+1 {{environment value "N" is an integer not of `index` type}}
"test.op"() {e = #brox.env<{N = 42 : i64}>} : () -> ()

// -----

// expected-error @+1 {{environment value "S" is a string not of `!brox.string` type}}
"test.op"() {e = #brox.env<{S = "x"}>} : () -> ()

// -----

// The first bad entry in name order is the one reported.
// expected-error @+1 {{environment value "A" is neither an index, string, or unit attribute}}
"test.op"() {e = #brox.env<{B = 1.0 : f32, A = [1]}>} : () -> ()
