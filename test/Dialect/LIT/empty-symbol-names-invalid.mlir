// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// Every type and attribute that holds a symbol refuses a name that would not
// print back: the root or any nested name empty.

// expected-error @+1 {{'lit.module' names a symbol with an empty name; write at least one character after '@'}}
"test.op"() {a = !lit.module<@"">} : () -> ()

// -----

// expected-error @+1 {{'lit.module' names a symbol with an empty name}}
"test.op"() {a = !lit.module<@std::@"">} : () -> ()

// -----

// expected-error @+1 {{'lit.symbol' names a symbol with an empty name}}
"test.op"() {a = #lit<symbol@"">} : () -> ()

// -----

// expected-error @+1 {{'lit.symbol' names a symbol with an empty name}}
"test.op"() {a = !lit.struct<@"">} : () -> ()

// -----

// The name is refused before the values it is given are read.
// expected-error @+1 {{'lit.symbol' names a symbol with an empty name}}
"test.op"() {a = !lit.struct<@"" <:!lit.struct<@DType>{W}>>} : () -> ()

// -----

// expected-error @+1 {{'lit.symbol' names a symbol with an empty name}}
"test.op"() {a = !lit.struct<@""::@Int>} : () -> ()

// -----

// expected-error @+1 {{'brox.trait_symbol' names a symbol with an empty name}}
"test.op"() {a = !lit.trait<@std::@Sized, @"">} : () -> ()

// -----

// expected-error @+1 {{'brox.trait_symbol' names a symbol with an empty name}}
"test.op"() {a = #brox.trait_symbol<@"">} : () -> ()

// -----

// expected-error @+1 {{'brox.trait_symbol' names a symbol with an empty name}}
"test.op"() {a = #brox<trait_symbols[<@Eq>, <@"">]>} : () -> ()

// -----

// A name that is not empty is kept as written.
// expected-error @+1 {{'lit.module' names a symbol with an empty name}}
"test.op"() {ok = !lit.module<@" ">, bad = !lit.module<@m::@"">} : () -> ()
