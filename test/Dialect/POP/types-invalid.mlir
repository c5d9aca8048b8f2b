// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// The size is read at type index; bytecode reaches the type's own check.
// expected-error @+1 {{attribute type different than expected: expected 'index', but got 'i32'}}
"test.op"() {a = !pop.array<#brox.param.decl.ref<"N"> : i32, i32>} : () -> ()

// -----

// expected-error @+1 {{expected non-negative array size}}
"test.op"() {a = !pop.array<-1, i32>} : () -> ()

// -----

// expected-error @+1 {{unknown  type `vector` in dialect `pop`}}
"test.op"() {a = !pop.vector<4>} : () -> ()

// -----

// expected-error @+1 {{attribute type different than expected: expected '!brox.param_list<type>', but got '!brox.param_list<index>'}}
"test.op"() {a = !pop.union<[#brox.param.decl.ref<"V"> : !brox.param_list<index>]>} : () -> ()
