// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// The values are read at the one type written before them.
// expected-error @+1 {{integer value doesn't fit into 8 bits: 300}}
"test.op"() {a = #brox<sugar alias, !brox.scalar<si8>, 1, 300> : !brox.scalar<si8>} : () -> ()

// -----

// Only member aliases carry a member name, and they always do.
// expected-error @+1 {{expected non-function type}}
"test.op"() {a = #brox<sugar alias, "m", index, x, 3> : index} : () -> ()

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
"test.op"() {a = #brox<sugar member_alias, index, x, 3> : index} : () -> ()

// -----

// expected-error @+1 {{expected one of [aibuiltin, preserved, member_alias, alias] for What kind of sugar a SugarAttr was formed from, got: sweet}}
"test.op"() {a = #brox<sugar sweet, index, x, 3> : index} : () -> ()

// -----

// expected-error @+1 {{expected keyword for What kind of sugar a SugarAttr was formed from}}
"test.op"() {a = #brox<sugar , index, x, 3> : index} : () -> ()
