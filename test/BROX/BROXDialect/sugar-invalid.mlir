// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{sugared value of type 'i32' and expanded value of type 'index' differ; sugar keeps the type of its value}}
"test.op"() {a = #brox.sugar<alias, 1 : i32, 3 : index, 3 : index> : i32} : () -> ()

// -----

// expected-error @+1 {{a member name goes exactly with 'member_alias' sugar; add or remove 'memberName'}}
"test.op"() {a = #brox.sugar<alias, memberName = "m", 1 : index, 3 : index, 3 : index> : index} : () -> ()

// -----

// expected-error @+1 {{a member name goes exactly with 'member_alias' sugar; add or remove 'memberName'}}
"test.op"() {a = #brox.sugar<member_alias, 1 : index, 3 : index, 3 : index> : index} : () -> ()

// -----

// expected-error @+2 {{failed to parse BROX_SugarAttr parameter 'kind' which is to be a `SugarKind`}}
// expected-error @+1 {{expected one of [aibuiltin, preserved, member_alias, alias] for What kind of sugar a SugarAttr was formed from}}
"test.op"() {a = #brox.sugar<sweet, 1 : index, 3 : index, 3 : index> : index} : () -> ()
