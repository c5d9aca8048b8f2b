// Function, function literal, generator and function-type generator builder
// types. Every form reads back to the same type, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Conventions follow their argument's type, read is never written, effects
// print in their fixed order without spaces.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = !brox.func<(index, !brox.pointer<i32> mut) throws|async -> i1>
// CHECK-SAME: b = !brox.func<() -> ()>
// CHECK-SAME: c = !brox.func<(i32 owned) -> (i32, i64)>
// CHECK-SAME: d = !brox.func<(!brox.pointer<i8> byref_error, !brox.pointer<i8> byref_result) throws -> ()>
// CHECK-SAME: e = !brox.func<(!brox.param_list<pointer<i8>> mutref) -> i1>
// A function type as the only result keeps its parentheses.
// CHECK-SAME: f = !brox.func<() -> ((i32) -> i32)>
// The argument list follows the signature.
// CHECK-SAME: g = !brox.func<(i32) -> () args #brox.pog_list<[<"x", pos_or_kw, pos_vararg>], >>
"test.op"() {a = !brox.func<(index read, !brox.pointer<i32> mut) async | throws -> i1>, b = !brox.func<() -> ()>, c = !brox.func<(i32 owned) -> (i32, i64)>, d = !brox.func<(!brox.pointer<i8> byref_error, !brox.pointer<i8> byref_result) throws -> ()>, e = !brox.func<(!brox.param_list<!brox.pointer<i8>> mutref) -> i1>, f = !brox.func<() -> ((i32) -> i32)>, g = !brox.func<(i32) -> () args #brox.pog_list<[<"x", pos_or_kw, pos_vararg>], read>>} : () -> ()

// Generators: inputs between angle brackets, then the body; a function
// body without inputs is the bare signature; a body that is a value that
// stands for a type is written as that value.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = !brox.generator<<index>index>
// CHECK-SAME: b = !brox.generator<<>index>
// CHECK-SAME: c = !brox.generator<(i32) -> i32>
// CHECK-SAME: d = !brox.generator<<type>T>
// CHECK-SAME: e = !brox.generator<<index, type>(i32 owned) -> (i32, i64) metadata #brox.pog_list<[<"a", pos, not_vararg>, <"b", kw, not_vararg, default 3>]>>
// CHECK-SAME: f = !brox.generator<<index>>
// CHECK-SAME: g = !brox.pointer<(i32) -> i32>
"test.op"() {a = !brox.generator<<index>index>, b = !brox.generator<<>index>, c = !brox.generator<(i32) -> i32>, d = !brox.generator<<!brox.type>#brox.param.decl.ref<"T"> : !brox.type>, e = !brox.generator<<index, !brox.type>(i32 owned) -> (i32, i64) metadata #brox.pog_list<[<"a", pos, not_vararg>, <"b", kw, not_vararg, default 3>]>>, f = !brox.generator<<index>>, g = !brox.pointer<(i32) -> i32>} : () -> ()

// A function literal names one function.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = !brox.func.literal<:!brox.func<() -> ()> #brox.func.symbol<@f>>
// CHECK-SAME: b = !brox.func.literal<:!brox.func<() -> ()> #brox.func.symbol<@g>>
"test.op"() {a = !brox.func.literal<:!brox.func<() -> ()> #brox.func.symbol<@f>>, b = !brox.func.literal<:!brox.func<() -> ()> #brox.func.symbol<@g>>} : () -> ()

// A builder whose declarations are not known yet stays a builder; concrete
// pieces read as the generator they describe, with the declared names
// turned into positions and surplus conventions dropped.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = !brox.func_gen_type_builder<#brox.unknown : !brox.non_struct_type, #brox.param_list<i32> : !brox.param_list<type>, #brox.type<i64> : !brox.type, #brox.fn_metadata<[read], "none"> : !brox.non_struct_type>
// CHECK-SAME: b = !brox.generator<<type>(i32, !brox.param<*(0,0)>) throws -> i64>
// CHECK-SAME: c = !brox.generator<() -> i64>
"test.op"() {a = !brox.func_gen_type_builder<#brox.unknown : !brox.non_struct_type, #brox.param_list<#brox.type<i32, i32> : !brox.type> : !brox.param_list<!brox.type>, #brox.type<i64, i64> : !brox.type, #brox.fn_metadata<[read], "none">>, b = !brox.func_gen_type_builder<#brox<fn_gen_builder.param.decls[T : !brox.type]>, #brox.param_list<#brox.type<i32, i32> : !brox.type, #brox.fn_gen_builder.param.decl.ref<"T", !brox.type> : !brox.type> : !brox.param_list<!brox.type>, #brox.type<i64, i64> : !brox.type, #brox.fn_metadata<[read, read, owned], "throws">>, c = !brox.func_gen_type_builder<#brox<fn_gen_builder.param.decls[]>, #brox.param_list<> : !brox.param_list<!brox.type>, #brox.type<i64, i64> : !brox.type, #brox.fn_metadata<[owned], "none">>} : () -> ()
