// The verifier of argument/parameter lists, as the list's own text reads it:
// the order of passing kinds, inferred parameters, variadic conventions and
// defaults of variadic entries.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{'inferred' parameter follows non-inferred parameter}}
"test.op"() {a = #brox.pog_list<[<"a", pos, not_vararg>, <"b", inferred, not_vararg>]>} : () -> ()

// -----

// expected-error @+1 {{inferred passing kind cannot follow pos_or_kw}}
"test.op"() {a = #brox.pog_list<[<"a", pos_or_kw, not_vararg>, <"b", inferred, not_vararg>]>} : () -> ()

// -----

// expected-error @+1 {{pos_or_kw passing kind cannot follow kw}}
"test.op"() {a = #brox.pog_list<[<"a", kw, not_vararg>, <"b", pos_or_kw, not_vararg>]>} : () -> ()

// -----

// expected-error @+1 {{kw passing kind cannot follow implicit}}
"test.op"() {a = #brox.pog_list<[<"a", implicit, not_vararg>, <"b", kw, not_vararg>]>} : () -> ()

// -----

// expected-error @+1 {{variadic convention not specified}}
"test.op"() {a = #brox.pog_list<[<"xs", pos_or_kw, pos_vararg>]>} : () -> ()

// -----

// expected-error @+1 {{pack convention specified without pack}}
"test.op"() {a = #brox.pog_list<[<"k", kw, kw_vararg>], read>} : () -> ()

// -----

// expected-error @+1 {{default value of variadic must be UnknownAttr}}
"test.op"() {a = #brox.pog_list<[<"x", pos_or_kw, pos_vararg, default 3>], read>} : () -> ()

// -----

// expected-error @+1 {{default value of variadic pack must be UnknownAttr}}
"test.op"() {a = #brox.pog_list<[<"xs", pos_or_kw, pack_vararg, default 3>], owned>} : () -> ()

// -----

// expected-error @+1 {{default value of variadic must be UnknownAttr}}
"test.op"() {a = #brox.pog_list<[<"k", kw, kw_vararg, default 3>]>} : () -> ()
