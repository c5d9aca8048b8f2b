// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{custom parser failed to parse parameter 'param'}}
"test.op"() {a = !brox.param<unit>} : () -> ()

// -----

// expected-error @+1 {{custom parser failed to parse parameter 'typeValue'}}
"test.op"() {a = !brox.typevalue<unit>} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = !brox.param<i32 i32>} : () -> ()
