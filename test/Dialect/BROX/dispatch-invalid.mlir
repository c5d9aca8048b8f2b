// The errors of the core dialect's attribute and type dispatch.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error@+1 {{unknown attribute `x` in dialect `brox`}}
"test.op"() {a = #brox.x} : () -> ()

// -----

// expected-error@+1 {{unknown attribute `param.decl.refs` in dialect `brox`}}
"test.op"() {a = #brox.param.decl.refs<"N"> : index} : () -> ()

// -----

// A keyword that is neither a core type name nor registered names itself.
// expected-error@+1 {{unknown type `foo` in dialect `brox`}}
"test.op"() {a = !brox.foo} : () -> ()

// -----

// Keywords of other dialects' types are unknown until those dialects load;
// loading the core dialect loads `lit`, whose `meta` wants its parameters
// (BROXDialectTest holds the core dialect alone to its message).
// expected-error@+1 {{expected '<'}}
"test.op"() {a = !brox.meta} : () -> ()

// -----

// expected-error@+1 {{unknown dtype 'si33'}}
"test.op"() {a = !brox.scalar<si33>} : () -> ()

// -----

// expected-error@+1 {{expected '<'}}
"test.op"() {a = !brox.scalar} : () -> ()

// -----

// expected-error@+1 {{expected '>'}}
"test.op"() {a = !brox.scalar<f32, f32>} : () -> ()

// -----

// expected-error@+2 {{expected attribute value}}
// expected-error@+1 {{failed to parse BROX_MLIRDeferredType parameter 'attr' which is to be a `Attribute`}}
"test.op"() {a = !brox.deferred_type<>} : () -> ()

// -----

// expected-error@+1 {{expected '<'}}
"test.op"() {a = !brox.deferred_type} : () -> ()

// -----

// expected-error@+2 {{expected attribute name}}
// expected-error@+1 {{failed to parse BROX_EnvAttr parameter 'values' which is to be a `DictionaryAttr`}}
"test.op"() {a = #brox.env<{1}>} : () -> ()

// -----

// expected-error@+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.simd<1> : i32} : () -> ()

// -----

// expected-error@+1 {{SIMD constant requires a concrete type}}
"test.op"() {a = #brox.simd<1> : !brox.simd<#brox.unknown : index, #brox.dtype.constant<si32> : !brox.dtype>} : () -> ()

// -----

// A kind that computes its type compares it with a written one.
// expected-error@+1 {{attribute type different than expected: expected 'i32', but got 'index'}}
"test.op"() {a = #brox.param_list.size<:param_list<index> *?> : i32} : () -> ()

// -----

// expected-error@+1 {{attribute type different than expected: expected 'i1', but got '!brox.dtype'}}
"test.op"() {a = #brox.dtype.constant<f32> : i1} : () -> ()

// -----

// An element of an array of one core class must be of that class.
// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_ParamDeclArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<ParamDeclAttr>`}}
"test.op"() {a = #brox<param.decls[#brox.trait_symbol<@T>]>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_ParameterExprArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<TypedAttr>`}}
"test.op"() {a = #brox<exprs[unit]>} : () -> ()
