// Errors of function, function literal, generator and builder types.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{func type with 'byref_error' argument must be 'throws'}}
"test.op"() {a = !brox.func<(!brox.pointer<i8>, !brox.pointer<i8> byref_error) -> ()>} : () -> ()

// -----

// expected-error @+1 {{func type cannot have more than one argument with 'byref_error'}}
"test.op"() {a = !brox.func<(!brox.pointer<i8> byref_error, !brox.pointer<i8> byref_error) throws -> ()>} : () -> ()

// -----

// expected-error @+1 {{func type cannot have more than one argument with 'byref_result'}}
"test.op"() {a = !brox.func<(!brox.pointer<i8> byref_result, !brox.pointer<i8> byref_result) -> ()>} : () -> ()

// -----

// expected-error @+1 {{'byref_result' argument must be the last argument}}
"test.op"() {a = !brox.func<(!brox.pointer<i8> byref_result, !brox.pointer<i8> byref_error) throws -> ()>} : () -> ()

// -----

// expected-error @+1 {{'byref_error' argument must be the last argument before any `byref_result` argument}}
"test.op"() {a = !brox.func<(!brox.pointer<i8> byref_error, !brox.pointer<i8>) throws -> ()>} : () -> ()

// -----

// expected-error @+1 {{argument #1 with convention 'mut' in func type should be a `!brox.pointer` but got: i32}}
"test.op"() {a = !brox.func<(!brox.pointer<i8> mut, i32 mut) -> ()>} : () -> ()

// -----

// A variadic argument is checked by its elements.
// expected-error @+1 {{argument #0 with convention 'ref' in func type should be a `!brox.pointer` but got: i8}}
"test.op"() {a = !brox.func<(!brox.param_list<i8> ref) -> ()>} : () -> ()

// -----

// expected-error @+1 {{number of arguments does not match number of argument names: 0 != 1}}
"test.op"() {a = !brox.func<() -> () args #brox.pog_list<[<"x", pos, not_vararg>]>>} : () -> ()

// -----

// expected-error @+1 {{expected a valid input convention}}
"test.op"() {a = !brox.func<(i32 borrowed) -> ()>} : () -> ()

// -----

// The type reads through the signature parser: a type that is not a
// signature, and no type at all.
// expected-error @+1 {{expected a signature type}}
"test.op"() {a = !brox.func<i32>} : () -> ()

// -----

// expected-error @+1 {{expected a signature type}}
"test.op"() {a = !brox.func<!brox.generator<<index>index>>} : () -> ()

// -----

// expected-error @+1 {{expected '<' or '(' to begin a signature}}
"test.op"() {a = !brox.func<>} : () -> ()

// -----

// Passability is no effect of a function.
// expected-error @+1 {{'register_passable' is not an effect of a signature; remove it}}
"test.op"() {a = !brox.func<() register_passable -> ()>} : () -> ()

// -----

// The results of a signature are required.
// expected-error @+1 {{expected '->'}}
"test.op"() {a = !brox.func<(i32)>} : () -> ()

// -----

// Generator metadata describes every input or none.
// expected-error @+1 {{generator metadata has 1 entries but the generator has 2 input parameters; give one entry per input or none}}
"test.op"() {a = !brox.generator<<index, index>index metadata #brox.pog_list<[<"a", pos, not_vararg>]>>} : () -> ()

// -----

// expected-error @+1 {{expected '<' or '(' to begin a generator}}
"test.op"() {a = !brox.generator<index>} : () -> ()

// -----

// expected-error @+1 {{expected a FuncSymbolAttr attribute to construct a FuncLiteralType}}
"test.op"() {a = !brox.func.literal<:i32 1>} : () -> ()

// -----

// expected-error @+1 {{brox.func_gen_type_builder expect to have !brox.param_list type}}
"test.op"() {a = !brox.func_gen_type_builder<#brox.unknown : !brox.non_struct_type, #brox.unknown : i1, #brox.type<i64, i64> : !brox.type, #brox.fn_metadata<[], "none">>} : () -> ()

// -----

// expected-error @+1 {{parameter declarations should have !brox.non_struct_type type, not i1}}
"test.op"() {a = !brox.func_gen_type_builder<#brox.unknown : i1, #brox.unknown : !brox.param_list<!brox.type>, #brox.type<i64, i64> : !brox.type, #brox.fn_metadata<[], "none">>} : () -> ()

// -----

// expected-error @+1 {{function metadata should have !brox.non_struct_type type, not i1}}
"test.op"() {a = !brox.func_gen_type_builder<#brox.unknown : !brox.non_struct_type, #brox.unknown : !brox.param_list<!brox.type>, #brox.type<i64, i64> : !brox.type, #brox.unknown : i1>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse BROX_FuncGeneratorTypeBuilderType parameter 'resultType' which is to be a `TypedAttr`}}
"test.op"() {a = !brox.func_gen_type_builder<#brox.unknown : !brox.non_struct_type, #brox.unknown : !brox.param_list<!brox.type>, >} : () -> ()

// -----

// Concrete pieces whose metadata does not suit the arguments build no
// function type.
// expected-error @+1 {{argument #0 with convention 'mut' in func type should be a `!brox.pointer` but got: i32}}
"test.op"() {a = !brox.func_gen_type_builder<#brox<fn_gen_builder.param.decls[]>, #brox.param_list<#brox.type<i32, i32> : !brox.type> : !brox.param_list<!brox.type>, #brox.type<i64, i64> : !brox.type, #brox.fn_metadata<[mut], "none">>} : () -> ()
