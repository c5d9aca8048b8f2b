// Placeholder, type-relation, cast and trait attributes: each reads, folds
// where its builder folds, prints, and reads back the same, also through
// bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Placeholders: without a written type unknown, singleton and unbound are
// of the builtin none type (which MLIR does not print); none is always of
// the core none type.
// CHECK: "test.op"() {a = #brox.unknown, b = #brox.unknown : index, c = #brox.singleton, d = #brox.unbound : !brox.type, e = #brox.none : !brox.none} : () -> ()
"test.op"() {a = #brox.unknown, b = #brox.unknown : index, c = #brox.singleton, d = #brox.unbound : !brox.type, e = #brox.none} : () -> ()

// A conformance query over a literal list of types is one query per
// element joined by "and"; the empty list conforms (true). Anything else,
// an upcast of a list reference included, stays one query. Operands are
// type values: the type prefix only when it is not the type of types.
// CHECK: "test.op"() {a = #brox.type_conforms_to_trait<T, Tr> : !brox.scalar<bool>, b = #brox<simd true> : !brox.scalar<bool>, c = #brox.type_conforms_to_trait<i32, Tr> : !brox.scalar<bool>, d = #brox.param.expr<and, #brox.type_conforms_to_trait<i32, Tr> : !brox.scalar<bool>, #brox.type_conforms_to_trait<i64, Tr> : !brox.scalar<bool>> : !brox.scalar<bool>, e = #brox.type_conforms_to_trait<:param_list<non_struct_type> upcast(:param_list<type> Ts), Tr> : !brox.scalar<bool>, f = #brox.type_conforms_to_trait<:param_list<type> Ts, :non_struct_type Tr> : !brox.scalar<bool>} : () -> ()
"test.op"() {a = #brox.type_conforms_to_trait<T, Tr>, b = #brox.type_conforms_to_trait<:!brox.param_list<!brox.type> [], Tr>, c = #brox.type_conforms_to_trait<:param_list<!brox.type> [i32], Tr>, d = #brox.type_conforms_to_trait<:param_list<!brox.type> [i32, i64], Tr>, e = #brox.type_conforms_to_trait<:!brox.param_list<!brox.non_struct_type> #brox.upcast<#brox.param.decl.ref<"Ts"> : !brox.param_list<!brox.type>> : !brox.param_list<!brox.non_struct_type>, Tr>, f = #brox.type_conforms_to_trait<:!brox.param_list<!brox.type> Ts, :!brox.non_struct_type Tr>} : () -> ()

// Refinement is kept as written.
// CHECK: "test.op"() {a = #brox.is_refined_type<T, U> : !brox.scalar<bool>, b = #brox.is_refined_type<:non_struct_type T, i32> : !brox.scalar<bool>} : () -> ()
"test.op"() {a = #brox.is_refined_type<T, U>, b = #brox.is_refined_type<:!brox.non_struct_type T, i32>} : () -> ()

// An upcast to the value's own type is the value; casts of casts collapse;
// a literal list casts element by element; a type value is retyped.
// CHECK: "test.op"() {a = #brox.param.decl.ref<"T"> : !brox.type, b = #brox.upcast<#brox.param.decl.ref<"T"> : !brox.non_struct_type> : !brox.type, c = #brox.upcast<#brox.param.decl.ref<"T"> : !brox.non_struct_type> : i64, d = #brox.param_list<upcast(:non_struct_type T), i32> : !brox.param_list<type>, e = #brox.type<i32> : !brox.type} : () -> ()
"test.op"() {a = #brox.upcast<#brox.param.decl.ref<"T"> : !brox.type> : !brox.type, b = #brox.upcast<#brox.param.decl.ref<"T"> : !brox.non_struct_type> : !brox.type, c = #brox.upcast<#brox.upcast<#brox.param.decl.ref<"T"> : !brox.non_struct_type> : !brox.type> : i64, d = #brox.upcast<#brox.param_list<T, i32> : !brox.param_list<!brox.non_struct_type>> : !brox.param_list<!brox.type>, e = #brox.upcast<#brox.type<i32, i32> : !brox.non_struct_type> : !brox.type} : () -> ()

// A downcast to the value's own type is the value; a downcast looks
// through an upcast below it.
// CHECK: "test.op"() {a = #brox.param.decl.ref<"T"> : !brox.type, b = #brox.downcast<T> : !brox.non_struct_type, c = #brox.param.decl.ref<"T"> : !brox.non_struct_type, d = #brox.downcast<:non_struct_type T> : i64} : () -> ()
"test.op"() {a = #brox.downcast<T> : !brox.type, b = #brox.downcast<T> : !brox.non_struct_type, c = #brox.downcast<:!brox.type #brox.upcast<#brox.param.decl.ref<"T"> : !brox.non_struct_type> : !brox.type> : !brox.non_struct_type, d = #brox.downcast<:!brox.type #brox.upcast<#brox.param.decl.ref<"T"> : !brox.non_struct_type> : !brox.type> : i64} : () -> ()

// Extensions, an empty list of them included, read back.
// CHECK: "test.op"() {a = #brox.extension<T, []> : !brox.type, b = #brox.extension<T, [U, :non_struct_type V]> : !brox.type} : () -> ()
"test.op"() {a = #brox.extension<T, []> : !brox.type, b = #brox.extension<T, [U, :!brox.non_struct_type V]> : !brox.type} : () -> ()

// Trait symbols; lists of them print their elements in short form.
// CHECK: "test.op"() {a = #brox.trait_symbol<@A::@B>, b = #brox<trait_symbols[]>, c = #brox<trait_symbols[<@A>, <@B::@C>]>} : () -> ()
"test.op"() {a = #brox.trait_symbol<@A::@B>, b = #brox<trait_symbols[]>, c = #brox<trait_symbols[<@A>, #brox.trait_symbol<@B::@C>]>} : () -> ()

// Witness lookups keep their type value, trait and member name.
// CHECK: "test.op"() {a = #brox.get_witness<T, @Tr, "copy"> : index, b = #brox.get_witness<:non_struct_type T, @Tr::@Sub, "x"> : i32} : () -> ()
"test.op"() {a = #brox.get_witness<T, @Tr, "copy"> : index, b = #brox.get_witness<:!brox.non_struct_type T, @Tr::@Sub, "x"> : i32} : () -> ()

// Type values write their representation only when it differs; one that
// only wraps a parameter value of the same type reads as that value.
// CHECK: "test.op"() {a = #brox.type<i32> : !brox.type, b = #brox.type<simd<4, f32>>, c = #brox.param.decl.ref<"T"> : !brox.type, d = #brox.type<!brox.param<T>> : !brox.non_struct_type}
"test.op"() {a = #brox.type<i32, i32> : !brox.type, b = #brox.type<simd<4, f32>>, c = #brox.type<!brox.param<T>> : !brox.type, d = #brox.type<!brox.param<T>> : !brox.non_struct_type} : () -> ()

// In the shared value syntax a conformance query over a literal list of
// types folds as the attribute does.
// CHECK: "test.op"() {a = !brox.param<:scalar<bool> and(conforms_to(:type i32, :type U), conforms_to(:type i64, :type U))>, b = !brox.param<:scalar<bool> true>}
"test.op"() {a = !brox.param<:scalar<bool> conforms_to(:param_list<!brox.type> [i32, i64], :type U)>, b = !brox.param<:scalar<bool> conforms_to(:param_list<!brox.type> [], :type U)>} : () -> ()
