// Reference packs, copies between references and the materialisation of
// constants: their text, read back from text, the generic form and bytecode.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// The operand types of a pack follow from its element list and are not
// written; an empty list takes no operands.
// CHECK-LABEL: lit.fn @create(%a: !lit.ref<i32, mut a>, %b: !lit.ref<i64, mut a>, %c: !lit.ref<i32, imm b, 1>) {
// CHECK-NEXT:    %0 = lit.ref.pack.create(%a, %b) : !lit.ref.pack<:param_list<type> [i32, i64], mut a>
// CHECK-NEXT:    %1 = lit.ref.pack.create(%a, %a) {tag} : !lit.ref.pack<:param_list<type> [i32, i32], mut a>
// CHECK-NEXT:    %2 = lit.ref.pack.create() : !lit.ref.pack<:param_list<type> [], mut a>
// CHECK-NEXT:    %3 = lit.ref.pack.create(%c) : !lit.ref.pack<:param_list<type> [i32], imm b, 1>
lit.fn @create(%a: !lit.ref<i32, mut *"a">, %b: !lit.ref<i64, mut *"a">, %c: !lit.ref<i32, imm *"b", 1>) {
  %0 = lit.ref.pack.create(%a, %b) : !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
  %1 = lit.ref.pack.create(%a, %a) {tag} : !lit.ref.pack<:param_list<type> [i32, i32], mut *"a">
  %2 = lit.ref.pack.create() : !lit.ref.pack<:param_list<type> [], mut *"a">
  %3 = lit.ref.pack.create(%c) : !lit.ref.pack<:param_list<type> [i32], imm *"b", 1>
  lit.return
  lit.end_fn
}

// An operand only canonically equal to its element reference verifies; its
// type cannot follow from the pack type, so the text writes it out.
// CHECK-LABEL: lit.fn @canonical(
// CHECK-NEXT:    %0 = lit.ref.pack.create(%a) : (!lit.ref<simd<#alias_one, index>, mut a>) -> !lit.ref.pack<:param_list<type> [scalar<index>], mut a>
// CHECK-NEXT:    %1 = lit.ref.pack.create(%a) : !lit.ref.pack<:param_list<type> [simd<#alias_one, index>], mut a>
lit.fn @canonical(%a: !lit.ref<!brox.simd<#brox<sugar alias, index, one, 1>, index>, mut *"a">) {
  %0 = "lit.ref.pack.create"(%a) : (!lit.ref<!brox.simd<#brox<sugar alias, index, one, 1>, index>, mut *"a">) -> !lit.ref.pack<:param_list<type> [!brox.scalar<index>], mut *"a">
  %1 = lit.ref.pack.create(%a) : (!lit.ref<!brox.simd<#brox<sugar alias, index, one, 1>, index>, mut *"a">) -> !lit.ref.pack<:param_list<type> [!brox.simd<#brox<sugar alias, index, one, 1>, index>], mut *"a">
  lit.return
  lit.end_fn
}

// A constant index into a concrete list gives that element's reference; a
// parameter index, or any index into a list that is a parameter, gives the
// reference to the symbolic element access. The pack type is written
// stripped, and may be read in full.
// CHECK-LABEL: lit.fn @extract<I>(
// CHECK-NEXT:    %0 = lit.ref.pack.extract %p[0] : <:param_list<type> [i32, i64], mut a>
// CHECK-NEXT:    %1 = lit.ref.pack.extract %p[1] {tag} : <:param_list<type> [i32, i64], mut a>
// CHECK-NEXT:    %2 = lit.ref.pack.extract %p[I] : <:param_list<type> [i32, i64], mut a>
// CHECK-NEXT:    %3 = lit.ref.pack.extract %q[0] : <:param_list<type> Ts, imm b, 2>
// CHECK-NEXT:    %4 = lit.ref.pack.extract %q[I] : <:param_list<type> Ts, imm b, 2>
lit.fn @extract<I: index>(%p: !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">, %q: !lit.ref.pack<:param_list<type> Ts, imm *"b", 2>) {
  %0 = lit.ref.pack.extract %p[0] : <:param_list<type> [i32, i64], mut *"a">
  %1 = lit.ref.pack.extract %p[1] {tag} : !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
  %2 = lit.ref.pack.extract %p[#brox.param.decl.ref<"I"> : index] : <:param_list<type> [i32, i64], mut *"a">
  %3 = lit.ref.pack.extract %q[0] : <:param_list<type> Ts, imm *"b", 2>
  %4 = lit.ref.pack.extract %q[I] : <:param_list<type> Ts, imm *"b", 2>
  lit.return
  lit.end_fn
}

// A struct of pointers seen as a pack; a struct or pack whose element list
// is a parameter is not compared with the other side.
// CHECK-LABEL: lit.fn @from_pointers(
// CHECK-NEXT:    %0 = lit.ref.pack.from_pointer_pack %s : <(pointer<i32>, pointer<i64>)> -> <:param_list<type> [i32, i64], mut a>
// CHECK-NEXT:    %1 = lit.ref.pack.from_pointer_pack %s {tag} : <(pointer<i32>, pointer<i64>)> -> <:param_list<type> Ts, mut a>
// CHECK-NEXT:    %2 = lit.ref.pack.from_pointer_pack %t : <Ps> -> <:param_list<type> [i32], mut a, 1>
// CHECK-NEXT:    %3 = lit.ref.pack.from_pointer_pack %e : <()> -> <:param_list<type> [], imm b>
lit.fn @from_pointers(%s: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>, %t: !brox.struct<:param_list<type> Ps>, %e: !brox.struct<()>) {
  %0 = lit.ref.pack.from_pointer_pack %s : <(!brox.pointer<i32>, !brox.pointer<i64>)> -> <:param_list<type> [i32, i64], mut *"a">
  %1 = lit.ref.pack.from_pointer_pack %s {tag} : !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)> -> !lit.ref.pack<:param_list<type> Ts, mut *"a">
  %2 = lit.ref.pack.from_pointer_pack %t : <:param_list<type> Ps> -> <:param_list<type> [i32], mut *"a", 1>
  %3 = lit.ref.pack.from_pointer_pack %e : <()> -> <:param_list<type> [], imm *"b">
  lit.return
  lit.end_fn
}

// Copies need one element type, whatever the origins, mutabilities and
// address spaces; the constant goes right after the destination.
// CHECK-LABEL: lit.fn @writes(
// CHECK-NEXT:    lit.memcpy %a, %b : <i32, imm a> -> <i32, mut b, 1>
// CHECK-NEXT:    lit.memcpy %b, %a {tag} : <i32, mut b, 1> -> <i32, imm a>
// CHECK-NEXT:    lit.materialize_into %b[7 : i32] : <i32, mut b, 1>
// CHECK-NEXT:    lit.materialize_into %s[#brox.simd<1, 2> : !brox.simd<2, si64>] {tag} : <simd<2, si64>, mut c>
lit.fn @writes(%a: !lit.ref<i32, imm *"a">, %b: !lit.ref<i32, mut *"b", 1>, %s: !lit.ref<!brox.simd<2, si64>, mut *"c">) {
  lit.memcpy %a, %b : <i32, imm *"a"> -> !lit.ref<i32, mut *"b", 1>
  lit.memcpy %b, %a {tag} : !lit.ref<i32, mut *"b", 1> -> <i32, imm *"a">
  lit.materialize_into %b[7 : i32] : <i32, mut *"b", 1>
  lit.materialize_into %s[#brox.simd<1, 2> : !brox.simd<2, si64>] {tag} : !lit.ref<!brox.simd<2, si64>, mut *"c">
  lit.return
  lit.end_fn
}

// GENERIC: "lit.ref.pack.create"(%{{.*}}, %{{.*}}) : (!lit.ref<i32, mut a>, !lit.ref<i64, mut a>) -> !lit.ref.pack<:param_list<type> [i32, i64], mut a>
// GENERIC: "lit.ref.pack.extract"(%{{.*}}) <{index = 0 : index}> : (!lit.ref.pack<:param_list<type> [i32, i64], mut a>) -> !lit.ref<i32, mut a>
// GENERIC: "lit.ref.pack.extract"(%{{.*}}) <{index = 1 : index}> {tag} : (!lit.ref.pack<:param_list<type> [i32, i64], mut a>) -> !lit.ref<i64, mut a>
// GENERIC: "lit.ref.pack.extract"(%{{.*}}) <{index = #brox.param.decl.ref<"I"> : index}> : (!lit.ref.pack<:param_list<type> [i32, i64], mut a>) -> !lit.ref<#brox.param_list.get<:param_list<type> [i32, i64], I>, mut a>
// GENERIC: "lit.ref.pack.extract"(%{{.*}}) <{index = 0 : index}> : (!lit.ref.pack<:param_list<type> Ts, imm b, 2>) -> !lit.ref<#brox.param_list.get<:param_list<type> Ts, 0>, imm b, 2>
// GENERIC: "lit.ref.pack.extract"(%{{.*}}) <{index = #brox.param.decl.ref<"I"> : index}> : (!lit.ref.pack<:param_list<type> Ts, imm b, 2>) -> !lit.ref<#brox.param_list.get<:param_list<type> Ts, I>, imm b, 2>
// GENERIC: "lit.ref.pack.from_pointer_pack"(%{{.*}}) : (!brox.struct<(pointer<i32>, pointer<i64>)>) -> !lit.ref.pack<:param_list<type> [i32, i64], mut a>
// GENERIC: "lit.memcpy"(%{{.*}}, %{{.*}}) : (!lit.ref<i32, imm a>, !lit.ref<i32, mut b, 1>) -> ()
// GENERIC: "lit.materialize_into"(%{{.*}}) <{value = 7 : i32}> : (!lit.ref<i32, mut b, 1>) -> ()
