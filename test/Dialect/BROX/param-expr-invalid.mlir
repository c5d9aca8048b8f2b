// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+2 {{expected one of [add, mul, mul_no_wrap, and, or, xor, max, min, shl, shr, div, mod, eq, lt, le, cond, current_target, target_has_feature, target_get_field, accelerator_arch, cross_compilation, get_env, get_sizeof, get_alignof, apply, apply_result_slot, rebind, ptr_bitcast, load_from_mem, variadic_ptr_map, variadic_ptrremove_map, attr_to_str, data_to_str, string_address, str_concat, function_get_arg_types, div_s, div_u, ceil_div_s, ceil_div_u, floor_div_s, rem_s, rem_u] for Parameter Operator Code, got: plus}}
// expected-error @+1 {{failed to parse BROX_ParamOperatorAttr parameter 'opcode' which is to be a `POC`}}
"test.op"() {a = #brox.param.expr<plus, 1 : index> : index} : () -> ()

// -----

// expected-error @+2 {{expected keyword for Parameter Operator Code}}
// expected-error @+1 {{failed to parse BROX_ParamOperatorAttr parameter 'opcode' which is to be a `POC`}}
"test.op"() {a = #brox.param.expr<15, 1 : index> : index} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse BROX_ParamOperatorAttr parameter 'operands' which is to be a `::llvm::ArrayRef<TypedAttr>`}}
"test.op"() {a = #brox.param.expr<add, unit> : index} : () -> ()

// -----

// expected-error @+1 {{add operator must have at least one operand}}
"test.op"() {a = #brox.param.expr<add> : index} : () -> ()

// -----

// expected-error @+1 {{rem_u must have two operands}}
"test.op"() {a = #brox.param.expr<rem_u, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{result type should match operand types}}
"test.op"() {a = #brox.param.expr<mul, 1 : index> : i64} : () -> ()

// -----

// Builtin floats take part in arithmetic only as SIMD values.
// expected-error @+1 {{operator requires an index, integer or float type}}
"test.op"() {a = #brox.param.expr<add, 1.0 : f32> : f32} : () -> ()

// -----

// expected-error @+1 {{operator requires an index or integer type}}
"test.op"() {a = #brox.param.expr<shl, 1.0 : f32, 2.0 : f32> : f32} : () -> ()

// -----

// The common operand check comes first.
// expected-error @+1 {{operand type mismatch}}
"test.op"() {a = #brox.param.expr<eq, 1 : index, 2 : i64> : !brox.scalar<bool>} : () -> ()

// -----

// expected-error @+1 {{comparison operators must have two operands}}
"test.op"() {a = #brox.param.expr<eq, 1 : index, 2 : index, 3 : index> : !brox.scalar<bool>} : () -> ()

// -----

// expected-error @+1 {{comparisons return simd<bool>}}
"test.op"() {a = #brox.param.expr<lt, 1 : index, 2 : index> : i1} : () -> ()

// -----

// expected-error @+1 {{eq operands must be numeric; use '#brox.param.identical' to compare values of type !brox.string}}
"test.op"() {a = #brox.param.expr<eq, #brox.param.decl.ref<"s"> : !brox.string, #brox.param.decl.ref<"t"> : !brox.string> : !brox.scalar<bool>} : () -> ()

// -----

// expected-error @+1 {{conditional expressions must have three operands}}
"test.op"() {a = #brox.param.expr<cond, #brox<simd true> : !brox.scalar<bool>, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{conditional expression operand 0 must be a `scalar<bool>`}}
"test.op"() {a = #brox.param.expr<cond, 1 : index, 1 : index, 2 : index> : index} : () -> ()

// -----

// expected-error @+1 {{conditional expression operands 1 and 2 must have the same type}}
"test.op"() {a = #brox.param.expr<cond, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, 1 : index, 2 : i64> : index} : () -> ()

// -----

// expected-error @+1 {{result type should match operands 1 and 2 types}}
"test.op"() {a = #brox.param.expr<cond, #brox.param.decl.ref<"p"> : !brox.scalar<bool>, 1 : index, 2 : index> : i64} : () -> ()

// -----

// expected-error @+1 {{'current_target' expected no operands}}
"test.op"() {a = #brox.param.expr<current_target, 1 : index> : !brox.target} : () -> ()

// -----

// expected-error @+1 {{'current_target' must return a target type}}
"test.op"() {a = #brox.param.expr<current_target> : index} : () -> ()

// -----

// Both target queries name target_get_field.
// expected-error @+1 {{target_get_field must have two operands}}
"test.op"() {a = #brox.param.expr<target_has_feature, #brox.param.decl.ref<"t"> : !brox.target> : i1} : () -> ()

// -----

// expected-error @+1 {{target_get_field operand 0 must be a target type}}
"test.op"() {a = #brox.param.expr<target_get_field, 1 : index, #brox.param.decl.ref<"s"> : !brox.string> : !brox.string} : () -> ()

// -----

// expected-error @+1 {{target_get_field operand 1 must be a string type}}
"test.op"() {a = #brox.param.expr<target_get_field, #brox.param.decl.ref<"t"> : !brox.target, 1 : index> : !brox.string} : () -> ()

// -----

// expected-error @+1 {{'accelerator_arch' expected no operands}}
"test.op"() {a = #brox.param.expr<accelerator_arch, 1 : index> : !brox.string} : () -> ()

// -----

// expected-error @+1 {{'accelerator_arch' must return a string type}}
"test.op"() {a = #brox.param.expr<accelerator_arch> : index} : () -> ()

// -----

// expected-error @+1 {{'cross_compilation' expected no operands}}
"test.op"() {a = #brox.param.expr<cross_compilation, 1 : index> : i1} : () -> ()

// -----

// expected-error @+1 {{cross_compilation return i1}}
"test.op"() {a = #brox.param.expr<cross_compilation> : index} : () -> ()

// -----

// expected-error @+1 {{'get_env' expects one string-typed operand}}
"test.op"() {a = #brox.param.expr<get_env, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{'get_env' must return index, i1, or string}}
"test.op"() {a = #brox.param.expr<get_env, #brox.param.decl.ref<"s"> : !brox.string> : si1} : () -> ()

// -----

// expected-error @+1 {{get_sizeof operator requires two operands}}
"test.op"() {a = #brox.param.expr<get_sizeof, #brox.param.decl.ref<"T"> : !brox.type> : index} : () -> ()

// -----

// expected-error @+1 {{get_alignof operand 0 should be a type expression}}
"test.op"() {a = #brox.param.expr<get_alignof, 1 : index, #brox.param.decl.ref<"t"> : !brox.target> : index} : () -> ()

// -----

// expected-error @+1 {{get_sizeof operand 1 should be a !brox.target}}
"test.op"() {a = #brox.param.expr<get_sizeof, #brox.param.decl.ref<"T"> : !brox.type, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{get_alignof should return index}}
"test.op"() {a = #brox.param.expr<get_alignof, #brox.param.decl.ref<"T"> : !brox.type, #brox.param.decl.ref<"t"> : !brox.target> : i64} : () -> ()

// -----

// expected-error @+1 {{'apply' expected a callee operand}}
"test.op"() {a = #brox.param.expr<apply> : index} : () -> ()

// -----

// expected-error @+1 {{'apply_result_slot' expected a callee operand}}
"test.op"() {a = #brox.param.expr<apply_result_slot> : index} : () -> ()

// -----

!parametric = !brox.generator<<index>(index) -> index>
// expected-error @+1 {{'apply' function cannot be parametric: #brox.param.decl.ref<"f">}}
"test.op"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !parametric, 1 : index> : index} : () -> ()

// -----

!two = !brox.generator<(index, index) -> index>
// expected-error @+1 {{'apply' function expected 2 inputs but got 1}}
"test.op"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !two, 1 : index> : index} : () -> ()

// -----

!two = !brox.generator<(index, index) -> index>
// expected-error @+2 {{'apply' operand #1 type i64 does not match expected type index}}
// expected-note @+1 {{callee: #brox.param.decl.ref<"f">}}
"test.op"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !two, 1 : index, 2 : i64> : index} : () -> ()

// -----

!none = !brox.generator<(index) -> ()>
// expected-error @+1 {{'apply' function must return one result}}
"test.op"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !none, 1 : index> : index} : () -> ()

// -----

!one = !brox.generator<(index) -> i64>
// expected-error @+1 {{'apply' function result type must be index but got i64}}
"test.op"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !one, 1 : index> : index} : () -> ()

// -----

// The result slot of a callee is its last argument, and has no operand.
!slot = !brox.generator<(index, !brox.pointer<i64, 0>) -> ()>
// expected-error @+1 {{'apply_result' function result type must be i64 but got index}}
"test.op"() {a = #brox.param.expr<apply_result_slot, #brox.param.decl.ref<"f"> : !slot, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{'apply' expects a function value as its callee, but got a value of type index; pass a value of a function signature type}}
"test.op"() {a = #brox.param.expr<apply, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{'rebind' expects one operand}}
"test.op"() {a = #brox.param.expr<rebind, 1 : index, 2 : index> : i64} : () -> ()

// -----

// expected-error @+1 {{'ptr_bitcast' requires operand and result types to both be pointers}}
"test.op"() {a = #brox.param.expr<ptr_bitcast, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{'load_from_mem' expects one operand}}
"test.op"() {a = #brox.param.expr<load_from_mem> : index} : () -> ()

// -----

// expected-error @+1 {{'variadic_ptr_map' requires 2 operands}}
"test.op"() {a = #brox.param.expr<variadic_ptr_map, #brox.param.decl.ref<"l"> : !brox.param_list<!brox.type>> : !brox.param_list<!brox.type>} : () -> ()

// -----

// expected-error @+1 {{'variadic_ptr_map' operand should have !brox.param_list<type> type, not index}}
"test.op"() {a = #brox.param.expr<variadic_ptr_map, 1 : index, 0 : index> : index} : () -> ()

// -----

// expected-error @+1 {{'variadic_ptr_map' addr space operand should have 'index' type}}
"test.op"() {a = #brox.param.expr<variadic_ptr_map, #brox.param.decl.ref<"l"> : !brox.param_list<!brox.type>, 0 : i64> : !brox.param_list<!brox.type>} : () -> ()

// -----

// expected-error @+1 {{'variadic_ptrremove_map' requires 1 operand}}
"test.op"() {a = #brox.param.expr<variadic_ptrremove_map> : !brox.param_list<!brox.type>} : () -> ()

// -----

// expected-error @+1 {{'variadic_ptrremove_map' operand should have !brox.param_list<type> type, not index}}
"test.op"() {a = #brox.param.expr<variadic_ptrremove_map, 1 : index> : !brox.param_list<!brox.type>} : () -> ()

// -----

// expected-error @+1 {{'variadic_ptrremove_map' result should be !brox.param_list<type> type, not index}}
"test.op"() {a = #brox.param.expr<variadic_ptrremove_map, #brox.param.decl.ref<"l"> : !brox.param_list<!brox.type>> : index} : () -> ()

// -----

// expected-error @+1 {{'data_to_str' expects two operands, one string slice and a variadic of string slices}}
"test.op"() {a = #brox.param.expr<data_to_str, #brox.param.decl.ref<"s"> : !brox.string> : !brox.string} : () -> ()

// -----

// expected-error @+1 {{'string_address' expects one '!brox.string'}}
"test.op"() {a = #brox.param.expr<string_address, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{'str_concat' expects two !brox.string operands}}
"test.op"() {a = #brox.param.expr<str_concat, 1 : index, 2 : index> : !brox.string} : () -> ()

// -----

// expected-error @+1 {{'function_get_arg_types' expects one !brox.func operand, but got nothing.}}
"test.op"() {a = #brox.param.expr<function_get_arg_types> : !brox.param_list<!brox.type>} : () -> ()

// -----

// expected-error @+1 {{'function_get_arg_types' expects one brox.paramref or typeconstantattr operand, but got: 3 : index}}
"test.op"() {a = #brox.param.expr<function_get_arg_types, 3 : index> : !brox.param_list<!brox.type>} : () -> ()

// -----

// expected-error @+1 {{'function_get_arg_types' operand paramref's type should be a signature, but got: index}}
"test.op"() {a = #brox.param.expr<function_get_arg_types, #brox.param.decl.ref<"f"> : index> : !brox.param_list<!brox.type>} : () -> ()
