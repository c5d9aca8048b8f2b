// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{unknown attribute `bogus` in dialect `lit`}}
"test.op"() {a = #lit.bogus} : () -> ()

// -----

// Mnemonics are case-sensitive.
// expected-error @+1 {{unknown attribute `Deprecation` in dialect `lit`}}
"test.op"() {a = #lit<Deprecation<"w">>} : () -> ()

// -----

// expected-error @+1 {{expected valid keyword}}
"test.op"() {a = #lit<"deprecation">} : () -> ()
