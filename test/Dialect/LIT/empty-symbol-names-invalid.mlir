// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// Every type and attribute of the dialects that holds a symbol refuses a
// name that would not print back: the root or a nested name empty, with one
// error at the name.

// expected-error @+1 {{a symbol name cannot be empty; write at least one character between the quotes after '@'}}
"test.op"() {a = !lit.module<@"">} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = !lit.module<@std::@"">} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #lit<symbol@"">} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = !lit.struct<@"">} : () -> ()

// -----

// The name is refused before the values it is given are read.
// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = !lit.struct<@"" <:!lit.struct<@DType>{W}>>} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = !lit.struct<@""::@Int>} : () -> ()

// -----

// A type value written as the struct's symbol.
// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = !lit.struct<@Bar<:!lit.meta<!lit.struct<@Foo>> @"">>} : () -> ()

// -----

// A symbol where a core type is expected names a struct.
// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = !brox.pointer<@"">} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = !lit.trait<@std::@Sized, @"">} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #brox.trait_symbol<@"">} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #brox<trait_symbols[<@Eq>, <@"">]>} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #brox.trait_ref<[@Copyable, @""]> : !brox.type} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #brox.genref<@""> : !brox.type} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #brox.instref<@S::@""> : !brox.type} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #brox.symbol.constant<@""> : !brox.generator<() -> ()>} : () -> ()

// -----

// A function value written as its symbol alone.
// expected-error @+1 {{a symbol name cannot be empty}}
%0 = brox.param.constant : !brox.generator<() -> ()> = <@"">

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #brox.func.symbol<@""> : !brox.func<() -> ()>} : () -> ()

// -----

// The parent's name is refused; the nested function's name is a string,
// which reads back empty.
// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #brox.closure.symbol<@"", "", #brox.closure_method<call>> : !brox.generator<() -> ()>} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #brox<link.dependencies[@lib, @""]>} : () -> ()

// -----

// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {a = #Q<symbols[@outer::@"", @f]>} : () -> ()

// -----

// A name that is not empty is kept as written; the error is at the empty
// one.
// expected-error @+1 {{a symbol name cannot be empty}}
"test.op"() {ok = !lit.module<@" ">, bad = !lit.module<@m::@"">} : () -> ()
