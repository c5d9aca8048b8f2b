// Errors of the function and compilation queries.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// The target is read against the target type, so a value of another type
// fails as it is read (the check itself is tested on the builders).
// expected-error@+2 {{custom parser failed to parse parameter 'target'}}
// expected-error@+1 {{attribute type different than expected: expected '!brox.target', but got 'index'}}
"test.op"() {a = #brox.compile_offload_closure<#brox.param.decl.ref<"T"> : index, #brox.unknown : i1> : !brox.string} : () -> ()

// -----

// expected-error@+2 {{custom parser failed to parse parameter 'target'}}
// expected-error@+1 {{integer literal not valid for specified type}}
"test.op"() {a = #brox.get_linkage_name<3, #brox.unknown : i1> : !brox.string} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.compile_offload_closure<#brox.param.decl.ref<"T"> : !brox.target, #brox.unknown : i1>} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.get_linkage_name<#brox.param.decl.ref<"T"> : !brox.target, #brox.unknown : i1>} : () -> ()

// -----

// expected-error@+2 {{custom parser failed to parse parameter 'target'}}
// expected-error@+1 {{expected attribute value}}
"test.op"() {a = #brox.get_linkage_name<, #brox.unknown : i1> : !brox.string} : () -> ()

// -----

// expected-error@+1 {{failed to parse BROX_CompileOffloadClosureAttr parameter 'func' which is to be a `TypedAttr`}}
"test.op"() {a = #brox.compile_offload_closure<#brox.param.decl.ref<"T"> : !brox.target, @f> : !brox.string} : () -> ()

// -----

// expected-error@+1 {{failed to parse BROX_GetLinkageNameAttr parameter 'func' which is to be a `TypedAttr`}}
"test.op"() {a = #brox.get_linkage_name<#brox.param.decl.ref<"T"> : !brox.target, @f> : !brox.string} : () -> ()

// -----

// The index constant 6 is no emission kind.
// expected-error@+1 {{emissionKind operand should evaluate to either 'asm', 'llvm', 'llvm-opt', 'object', 'llvm-bitcode', or 'llvm-opt-bitcode'}}
"test.op"() {a = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, 6, "", false, 0> : !brox.string} : () -> ()

// -----

// An index constant far beyond the kinds is no kind either.
// expected-error@+1 {{emissionKind operand should evaluate to either 'asm', 'llvm', 'llvm-opt', 'object', 'llvm-bitcode', or 'llvm-opt-bitcode'}}
"test.op"() {a = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, 4294967297, "", false, 0> : !brox.string} : () -> ()

// -----

// An emission kind of another integer type is refused even when it holds a
// kind's value.
// expected-error@+2 {{custom parser failed to parse parameter 'emissionKind'}}
// expected-error@+1 {{attribute type different than expected: expected 'index', but got 'i64'}}
"test.op"() {a = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, #brox.param.decl.ref<"K"> : i64, "", false, 0> : !brox.string} : () -> ()

// -----

// expected-error@+2 {{custom parser failed to parse parameter 'emissionKind'}}
// expected-error@+1 {{the immediate emission kind must be either '=asm', '=llvm', '=llvm-opt', '=object', '=llvm-bitcode', or '=llvm-opt-bitcode'}}
"test.op"() {a = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =llvm-fast, "", false, 0> : !brox.string} : () -> ()

// -----

// expected-error@+2 {{custom parser failed to parse parameter 'emissionOptions'}}
// expected-error@+1 {{attribute type different than expected: expected '!brox.string', but got 'index'}}
"test.op"() {a = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =asm, #brox.param.decl.ref<"O"> : index, false, 0> : !brox.string} : () -> ()

// -----

// The target is read first.
// expected-error@+2 {{custom parser failed to parse parameter 'target'}}
// expected-error@+1 {{attribute type different than expected: expected '!brox.target', but got 'i1'}}
"test.op"() {a = #brox.compile_assembly<#brox.param.decl.ref<"T"> : i1, 7, #brox.param.decl.ref<"O"> : index, false, 0> : !brox.string} : () -> ()

// -----

// expected-error@+1 {{failed to parse BROX_CompileAssemblyAttr parameter 'propagateError' which is to be a `BoolAttr`}}
"test.op"() {a = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =asm, "", 1, 0> : !brox.string} : () -> ()

// -----

// expected-error@+2 {{custom parser failed to parse parameter 'func'}}
// expected-error@+1 {{expected attribute value}}
"test.op"() {a = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =asm, "", true, :i1> : !brox.string} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =asm, "", true, 0>} : () -> ()

// -----

// expected-error@+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.get_function_is_raising<#brox.unknown : i1> : f32} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.get_function_is_raising<#brox.unknown : i1>} : () -> ()

// -----

// expected-error@+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.get_function_parameter_names<#brox.unknown : i1> : index} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.get_function_parameter_names<#brox.unknown : i1>} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.get_function_parameter_count<#brox.unknown : i1>} : () -> ()

// -----

// The answers have one type: a query declared with another is refused.
// expected-error@+1 {{'get_function_parameter_count' is of type 'index', not 'i64'; declare the query's type as 'index' or '!brox.scalar<index>'}}
"test.op"() {a = #brox.get_function_parameter_count<#brox.unknown : i1> : i64} : () -> ()

// -----

// expected-error@+1 {{'get_function_parameter_count' is of type 'index', not '!brox.string'}}
"test.op"() {a = #brox.get_function_parameter_count<#brox.unknown : i1> : !brox.string} : () -> ()

// -----

// expected-error@+1 {{'get_function_parameter_count' is of type 'index', not '!brox.simd<2, index>'}}
"test.op"() {a = #brox.get_function_parameter_count<#brox.unknown : i1> : !brox.simd<2, index>} : () -> ()

// -----

// expected-error@+1 {{'get_source_name' is of type '!brox.string', not 'i5'; declare the query's type as '!brox.string'}}
"test.op"() {a = #brox.get_source_name<#brox.unknown : i1> : i5} : () -> ()

// -----

// expected-error@+1 {{'get_source_name' is of type '!brox.string', not 'index'}}
"test.op"() {a = #brox.get_source_name<#brox.unknown : i1> : index} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_GetSourceNameAttr parameter 'func' which is to be a `TypedAttr`}}
"test.op"() {a = #brox.get_source_name<@f> : !brox.string} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_LinkageNameAttr parameter 'mangle' which is to be a `BoolAttr`}}
"test.op"() {a = #brox.linkage_name<"f" : !brox.string, 1>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_LinkageNameAttr parameter 'name' which is to be a `TypedAttr`}}
"test.op"() {a = #brox.linkage_name<@f, true>} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.get_type_name<i32, true>} : () -> ()

// -----

// expected-error@+1 {{failed to parse BROX_GetTypeNameAttr parameter 'qualifiedBuiltins' which is to be a `TypedAttr`}}
"test.op"() {a = #brox.get_type_name<i32, @q> : !brox.string} : () -> ()
