// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a type}}
"test.op"() {a = #brox<sugar preserved, !brox.type, T, []>} : () -> ()

// -----

// expected-error @+1 {{expected a type}}
"test.op"() {a = #brox<sugar preserved, !brox.non_struct_type, T, [i8, ]>} : () -> ()

// -----

// expected-error @+1 {{expected ']'}}
"test.op"() {a = #brox<sugar preserved, !brox.type, T, [i8, i32 i64]>} : () -> ()
