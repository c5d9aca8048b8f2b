// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{'param.identical' must have at least two operands}}
"test.op"() {a = #brox.param.identical<#brox.param.decl.ref<"x"> : !brox.scalar<si32>> : !brox.scalar<bool>} : () -> ()

// -----

// expected-error @+1 {{operand type mismatch}}
"test.op"() {a = #brox.param.identical<#brox.param.decl.ref<"x"> : !brox.scalar<si32>, 1 : index> : !brox.scalar<bool>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse BROX_ParamIdenticalAttr parameter 'operands' which is to be a `::llvm::ArrayRef<TypedAttr>`}}
"test.op"() {a = #brox.param.identical<> : !brox.scalar<bool>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse BROX_ParamIdenticalAttr parameter 'operands' which is to be a `::llvm::ArrayRef<TypedAttr>`}}
"test.op"() {a = #brox.param.identical<unit, unit> : !brox.scalar<bool>} : () -> ()

// -----

// The test is a bool, whatever it decides.
// expected-error @+1 {{attribute type different than expected: expected 'index', but got '!brox.scalar<bool>'}}
"test.op"() {a = #brox.param.identical<#brox.param.decl.ref<"x"> : index, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{operation parameter expression must return one result}}
"test.op"() {a = #brox.param.mlir_op<"pop.add", {}> : !brox.generator<() -> ()>} : () -> ()

// -----

// expected-error @+1 {{operation parameter expression must be a concrete signature}}
"test.op"() {a = #brox.param.mlir_op<"pop.add", {}> : !brox.generator<<index>() -> index>} : () -> ()
