// RUN: zarn-opt %s --elaborate-generators --korvo-workers=1 | FileCheck %s

// Deferred ops become the ops they stand for once the parameters of their
// instance are known; no deferred op is left.

// CHECK-LABEL: brox.func @"make,N=4"() -> i32 {
brox.generator @make<N: index>() -> i32 {
  // Text fragments printed with the parameter's value parse as one
  // attribute.
  // CHECK-NEXT: %[[C:.*]] = llvm.mlir.constant(4 : i32) : i32
  %0 = brox.deferred "llvm.mlir.constant" {value = #brox<attr_ctor_deferred(#brox<to_string_deferred(#brox.param.decl.ref<"N"> : index) elide_type unit>, " : i32")>} : i32
  // A wrapped attribute stands for itself.
  // CHECK-NEXT: llvm.inline_asm has_side_effects "nop", ""
  brox.deferred "llvm.inline_asm" {asm_string = "nop", constraints = "", has_side_effects = #brox<deferred unit>}
  // Properties, given as they are and made of a parameter.
  // CHECK-NEXT: %[[A:.*]] = index.constant 7
  %1 = brox.deferred "index.constant" {value = #brox<deferred unit> : !brox.deferred} : index properties {value = 7 : index}
  // CHECK-NEXT: %[[B:.*]] = index.constant 4
  %2 = brox.deferred "index.constant" {} : index properties {value = #brox.param.decl.ref<"N"> : index}
  // Templates: two parameter values, one of them text; a value that is no
  // fragment prints with its type; operands only.
  // CHECK-NEXT: llvm.mlir.constant(4 : i32) : i32
  %3 = brox.deferred "llvm.mlir.constant(%param<0> : %param<1>) : i32" {fstring_params = [#brox<to_string_deferred(#brox.param.decl.ref<"N"> : index) elide_type unit>, "i32"]} : i32
  // CHECK-NEXT: llvm.mlir.constant(5 : i32) : i32
  %4 = brox.deferred "llvm.mlir.constant(%param<0>) : i32" {fstring_params = [5 : i32]} : i32
  // CHECK-NEXT: index.add %[[A]], %[[B]]
  %5 = brox.deferred "index.add %arg<0>, %arg<1>"(%1, %2 : index, index) {} : index
  // CHECK-NEXT: brox.return %[[C]] : i32
  brox.return %0 : i32
}

// A result type that depends on a parameter.
// CHECK-LABEL: brox.func @"poison,N=1"() -> i64 {
// CHECK-NEXT:    %[[P:.*]] = ub.poison : i64
// CHECK-NEXT:    brox.return %[[P]] : i64
brox.generator @poison<N: index>() -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64], N>> {
  %0 = brox.deferred "ub.poison" {} : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64], N>>
  brox.return %0 : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64], N>>
}

// The result type needs a struct instance that is not made yet: the node
// waits and builds the op once, when it resumes.
brox.struct.generator @S<N: index> = !brox.struct_inst<"S"(a: i64, b: index)> {
}

// CHECK-LABEL: brox.func export @main() -> i32 {
// CHECK-NEXT:    ub.poison : i64
// CHECK-NOT:     ub.poison
// CHECK-NOT:     brox.deferred
// CHECK:         brox.return
brox.generator export @main() -> i32 {
  %0 = brox.deferred "ub.poison" {} : !brox.param<#brox.param_list.get<:param_list<!brox.type> #brox.struct_field_types<#brox.genref<@S<4>> : !brox.type> : !brox.param_list<!brox.type>, 0>>
  %1 = brox.call @poison<1>() : () -> i64
  %r = brox.call @make<4>() : () -> i32
  brox.return %r : i32
}
