// Errors of partial bindings in the attribute's text and in the
// `bind_params(...)` value form.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{expected a value of a generator type to bind parameters to, got 'index'; write the generator's type after ':'}}
"test.op"() {a = #brox.bind_params<:index 1>} : () -> ()

// -----

// A value beyond the last input is left to the attribute's own text.
// expected-error @+1 {{expected '>'}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>index> g, 1, 2>} : () -> ()

// -----

// expected-error @+1 {{bind_params discharged mask has size 1 but the generator has 0 body constraints}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>index> g | "1">} : () -> ()

// -----

// expected-error @+1 {{bind_params discharged mask has size 1 but the generator has 2 body constraints}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>index metadata #brox.pog_list<[<"a", pos, not_vararg>] {<true, loc("s.zarn":1:2)>, <true, loc("s.zarn":1:2)>}>> g | "1">} : () -> ()

// -----

// expected-error @+1 {{bind_params discharged mask has size 2 but the generator has 1 body constraint}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>index metadata #brox.pog_list<[<"a", pos, not_vararg>] {<true, loc("s.zarn":1:2)>}>> g | "10">} : () -> ()

// -----

// expected-error @+1 {{expected discharged mask to contain only '0' and '1'}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>index> g | "1x">} : () -> ()

// -----

// expected-error @+1 {{expected string}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>index> g | 1>} : () -> ()

// -----

// expected-error @+1 {{caller input parameter #0 has type 'i64' but callee expected type 'index'}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>index> g, :i64 1>} : () -> ()

// -----

// expected-error @+1 {{expected a BROX type}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>index> g, : 1>} : () -> ()

// -----

// The written type is compared with the inferred one.
// expected-error @+1 {{attribute type different than expected: expected '!brox.generator<<index>index>', but got 'index'}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>index> g, 1> : !brox.generator<<index>index>} : () -> ()

// -----

// expected-error @+1 {{bind_params result type mismatch: expected 'index' but inferred '!brox.generator<<index>index>'}}
"test.op"() {a = #brox.param_list<bind_params(:!brox.generator<<index, index>index> g, 1)> : !brox.param_list<index>} : () -> ()

// -----

// The value form needs the generator's type.
// expected-error @+1 {{unknown expression bind_params}}
"test.op"() {a = #brox.param_list<bind_params(g, 1)> : !brox.param_list<index>} : () -> ()

// -----

// A symbol constant with every parameter bound has no slot for more.
// expected-error @+1 {{bind_params cannot bind #brox.symbol.constant<@f<1>> : !brox.generator<<index>() -> ()>, whose parameters are all bound; leave one open with '?'}}
"test.op"() {a = #brox.bind_params<:!brox.generator<<index>() -> ()> #brox.symbol.constant<@f<1>> : !brox.generator<<index>() -> ()>, 2>} : () -> ()

// -----

// expected-error @+1 {{failed to parse BROX_TypeGeneratorRefAttr parameter 'symbol' which is to be a `SymbolRefAttr`}}
"test.op"() {a = #brox.genref<1>} : () -> ()

// -----

// expected-error @+1 {{failed to parse BROX_TypeInstanceRefAttr parameter 'symbol' which is to be a `SymbolRefAttr`}}
"test.op"() {a = #brox.instref<"S">} : () -> ()
