// Errors of the parameter declarations and references.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error@+2 {{expected ::Q::BROX::CmpPredicate to be one of: eq, ne, lt, gt, le, ge}}
// expected-error@+1 {{failed to parse BROX_CmpPredicateAttr parameter 'value' which is to be a `::Q::BROX::CmpPredicate`}}
"test.op"() {a = #brox<cmp_pred "equal">} : () -> ()

// -----

// expected-error@+2 {{expected valid keyword or string}}
// expected-error@+1 {{failed to parse BROX_CmpPredicateAttr parameter 'value' which is to be a `::Q::BROX::CmpPredicate`}}
"test.op"() {a = #brox<cmp_pred 3>} : () -> ()

// -----

// expected-error@+1 {{expected string}}
"test.op"() {a = #brox<param.decl *x : index>} : () -> ()

// -----

// expected-error@+1 {{expected valid keyword}}
"test.op"() {a = #brox<param.decl "x" : index>} : () -> ()

// -----

// expected-error@+1 {{expected ':'}}
"test.op"() {a = #brox<param.decl x index>} : () -> ()

// -----

// expected-error@+2 {{expected non-function type}}
// expected-error@+1 {{failed to parse BROX_ParamDeclAttr parameter 'type' which is to be a `Type`}}
"test.op"() {a = #brox<param.decl x : 3>} : () -> ()

// -----

// expected-error@+2 {{expected non-function type}}
// expected-error@+1 {{failed to parse BROX_FnGenBuilderParamDeclAttr parameter 'type' which is to be a `Type`}}
"test.op"() {a = #brox<fn_gen_builder.param.decl x : 3>} : () -> ()

// -----

// expected-error@+2 {{expected string}}
// expected-error@+1 {{failed to parse BROX_ParamDeclArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<ParamDeclAttr>`}}
"test.op"() {a = #brox<param.decls[x : index, *y : i1]>} : () -> ()

// -----

// A complete element must be of the array's own class.
// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_FnGenBuilderParamDeclArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<FnGenBuilderParamDeclAttr>`}}
"test.op"() {a = #brox<fn_gen_builder.param.decls[#brox<param.decl x : index>]>} : () -> ()

// -----

// expected-error@+2 {{expected attribute value}}
// expected-error@+1 {{failed to parse BROX_ParamDeclRefAttr parameter 'name' which is to be a `StringAttr`}}
"test.op"() {a = #brox.param.decl.ref<n> : index} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse BROX_ParamIndexRefAttr parameter 'depth' which is to be a `size_t`}}
"test.op"() {a = #brox.param.index.ref<x, 1> : index} : () -> ()

// -----

// A depth or index is never negative.
// expected-error@+1 {{failed to parse BROX_ParamIndexRefAttr parameter 'index' which is to be a `size_t`}}
"test.op"() {a = #brox.param.index.ref<0, -1> : index} : () -> ()

// -----

// expected-error@+2 {{expected attribute value}}
// expected-error@+1 {{failed to parse BROX_FnGenBuilderParamDeclRefAttr parameter 'name' which is to be a `StringAttr`}}
"test.op"() {a = #brox.fn_gen_builder.param.decl.ref<T, index>} : () -> ()

// -----

// An element of "exprs" must be typed.
// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_ParameterExprArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<TypedAttr>`}}
"test.op"() {a = #brox<exprs[1 : i32, @f]>} : () -> ()
