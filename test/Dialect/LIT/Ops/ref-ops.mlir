// Loads, stores, retyped references and the conversions between references
// and core pointers: their text, read back from text, the generic form and
// bytecode.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// The value types are never written: they are the element type of the
// reference. Only a move writes its reference type in full; the attribute
// dictionary comes before the colon, except after an immutable view.
// CHECK-LABEL: lit.fn @access(%s: !lit.ref<i32, mut s_o, 1>) {
// CHECK-NEXT:    %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
// CHECK-NEXT:    %0 = lit.ref.load %x : <i32, mut x_o>
// CHECK-NEXT:    %1 = lit.ref.load %s {copy} : <i32, mut s_o, 1>
// CHECK-NEXT:    %2 = lit.load.consume %x : !lit.ref<i32, mut x_o>
// CHECK-NEXT:    %3 = lit.load.consume %s {move} : !lit.ref<i32, mut s_o, 1>
// CHECK-NEXT:    lit.ref.store %0, %x : <i32, mut x_o>
// CHECK-NEXT:    lit.ref.store %3, %s {init} : <i32, mut s_o, 1>
// CHECK-NEXT:    %4 = lit.ref.immut %x : <i32, mut x_o>
// CHECK-NEXT:    %5 = lit.ref.immut %s : <i32, mut s_o, 1> {view}
// CHECK-NEXT:    lit.return
lit.fn @access(%s: !lit.ref<i32, mut s_o, 1>) {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %v = lit.ref.load %x : !lit.ref<i32, mut x_o>
  %w = lit.ref.load %s {copy} : <i32, mut s_o, 1>
  %m = lit.load.consume %x : !lit.ref<i32, mut x_o>
  %n = lit.load.consume %s {move} : !lit.ref<i32, mut s_o, 1>
  lit.ref.store %v, %x : <i32, mut x_o>
  lit.ref.store %n, %s {init} : !lit.ref<i32, mut s_o, 1>
  %i = lit.ref.immut %x : <i32, mut x_o>
  %j = lit.ref.immut %s : <i32, mut s_o, 1> {view}
  lit.return
  lit.end_fn
}

// An upcast keeps element type and address space; its result origin covers
// the source origin: the same origin, a union holding it, the any-origin,
// or an immutable origin over the immutable view of a mutable one. A
// reference of the any-origin takes any origin of no more mutability, as an
// unsafe pointer's element given the origin of its holder. Element types
// need only be equal up to sugar.
// CHECK-LABEL: lit.fn @upcasts(
// CHECK:         %0 = lit.ref.upcast %a : <i32, mut a_o> -> <i32, mut a_o>
// CHECK-NEXT:    %1 = lit.ref.upcast %a : <i32, mut a_o> -> <i32, mut {a_o, b_o}>
// CHECK-NEXT:    %2 = lit.ref.upcast %a {widened} : <i32, mut a_o> -> <i32, mut #lit.any.origin>
// CHECK-NEXT:    %3 = lit.ref.upcast %a : <i32, mut a_o> -> <i32, muttoimm a_o>
// CHECK-NEXT:    %4 = lit.ref.upcast %a : <i32, mut a_o> -> <i32, imm #lit.any.origin>
// CHECK-NEXT:    %5 = lit.ref.upcast %b : <i8, imm b_o, 2> -> <i8, imm #lit.any.origin, 2>
// CHECK-NEXT:    %6 = lit.ref.upcast %t : <#alias_T{{[0-9]*}}, mut a_o> -> <i32, mut a_o>
// CHECK-NEXT:    %7 = lit.ref.upcast %any : <i32, mut #lit.any.origin> -> <i32, mut a_o>
// CHECK-NEXT:    %8 = lit.ref.upcast %any : <i32, mut #lit.any.origin> -> <i32, imm b_o>
lit.fn @upcasts(%a: !lit.ref<i32, mut a_o>, %b: !lit.ref<i8, imm b_o, 2>,
                %t: !lit.ref<!brox.param<#brox<sugar alias, !brox.type, T, i32> : !brox.type>, mut a_o>,
                %any: !lit.ref<i32, mut #lit.any.origin>) {
  %0 = lit.ref.upcast %a : <i32, mut a_o> -> <i32, mut a_o>
  %1 = lit.ref.upcast %a : <i32, mut a_o> -> <i32, mut {b_o, a_o}>
  %2 = lit.ref.upcast %a {widened} : <i32, mut a_o> -> <i32, mut #lit.any.origin>
  %3 = lit.ref.upcast %a : <i32, mut a_o> -> !lit.ref<i32, muttoimm a_o>
  %4 = lit.ref.upcast %a : <i32, mut a_o> -> <i32, imm #lit.any.origin>
  %5 = lit.ref.upcast %b : !lit.ref<i8, imm b_o, 2> -> <i8, imm #lit.any.origin, 2>
  %6 = lit.ref.upcast %t : <!brox.param<#brox<sugar alias, !brox.type, T, i32> : !brox.type>, mut a_o> -> <i32, mut a_o>
  %7 = lit.ref.upcast %any : <i32, mut #lit.any.origin> -> <i32, mut a_o>
  %8 = lit.ref.upcast %any : <i32, mut #lit.any.origin> -> <i32, imm b_o>
  lit.return
  lit.end_fn
}

// The pointer of `lit.ref.from_pointer`, `lit.ref.from_pointer.repl` and
// `lit.ref.to_pointer` is never written: it is the reference's own pointer
// type. The flags are keywords, in this order; the session variable's name
// stays in the attribute dictionary. The core-pointer conversions tie only
// the address spaces together.
// CHECK-LABEL: lit.fn @pointers(
// CHECK:         %0 = lit.ref.from_pointer %p : <i32, mut #lit.any.origin>
// CHECK-NEXT:    %1 = lit.ref.from_pointer %p start_uninit : <i32, mut #lit.any.origin>
// CHECK-NEXT:    %2 = lit.ref.from_pointer %p end_uninit : <i32, mut #lit.any.origin> {tag}
// CHECK-NEXT:    %3 = lit.ref.from_pointer %q start_uninit end_uninit : <f64, imm q_o, 3>
// CHECK-NEXT:    %4 = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin> {name = "result"}
// CHECK-NEXT:    %5 = lit.ref.from_pointer.repl %q : <f64, imm q_o, 3> {name = "with space", tag}
// CHECK-NEXT:    %6 = lit.ref.to_pointer %3 : <f64, imm q_o, 3>
// CHECK-NEXT:    %7 = lit.ref.from_pointer %6 : <f64, imm q_o, 3>
// CHECK-NEXT:    %8 = lit.ref.from_brox_ptr %p : <i32> -> <f32, imm #lit.any.origin>
// CHECK-NEXT:    %9 = lit.ref.from_brox_ptr %n {tag} : <i8, 3, nonnull> -> <f64, imm q_o, 3>
// CHECK-NEXT:    %10 = lit.ref.to_brox_ptr %0 : <i32, mut #lit.any.origin> -> <i8, nonnull>
// CHECK-NEXT:    %11 = lit.ref.to_brox_ptr %3 : <f64, imm q_o, 3> -> <i32, 3>
lit.fn @pointers(%p: !brox.pointer<i32>, %q: !brox.pointer<f64, 3>,
                 %n: !brox.pointer<i8, 3, nonnull>) {
  %0 = lit.ref.from_pointer %p : <i32, mut #lit.any.origin>
  %1 = lit.ref.from_pointer %p start_uninit : <i32, mut #lit.any.origin>
  %2 = lit.ref.from_pointer %p end_uninit : !lit.ref<i32, mut #lit.any.origin> {tag}
  %3 = lit.ref.from_pointer %q start_uninit end_uninit : <f64, imm q_o, 3>
  %4 = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin> {name = "result"}
  %5 = lit.ref.from_pointer.repl %q : <f64, imm q_o, 3> {tag, name = "with space"}
  %6 = lit.ref.to_pointer %3 : <f64, imm q_o, 3>
  %7 = lit.ref.from_pointer %6 : <f64, imm q_o, 3>
  %8 = lit.ref.from_brox_ptr %p : <i32> -> <f32, imm #lit.any.origin>
  %9 = lit.ref.from_brox_ptr %n {tag} : !brox.pointer<i8, 3, nonnull> -> <f64, imm q_o, 3>
  %10 = lit.ref.to_brox_ptr %0 : <i32, mut #lit.any.origin> -> !brox.pointer<i8, nonnull>
  %11 = lit.ref.to_brox_ptr %3 : <f64, imm q_o, 3> -> <i32, 3>
  lit.return
  lit.end_fn
}

// Only the flags and the name are properties.
// GENERIC: "lit.ref.load"(%{{.*}}) {copy} : (!lit.ref<i32, mut s_o, 1>) -> i32
// GENERIC: "lit.load.consume"(%{{.*}}) : (!lit.ref<i32, mut x_o>) -> i32
// GENERIC: "lit.ref.store"(%{{.*}}, %{{.*}}) : (i32, !lit.ref<i32, mut x_o>) -> ()
// GENERIC: "lit.ref.immut"(%{{.*}}) : (!lit.ref<i32, mut x_o>) -> !lit.ref<i32, muttoimm x_o>
// GENERIC: "lit.ref.upcast"(%{{.*}}) : (!lit.ref<i32, mut a_o>) -> !lit.ref<i32, mut {a_o, b_o}>
// GENERIC: "lit.ref.from_pointer"(%{{.*}}) : (!brox.pointer<i32>) -> !lit.ref<i32, mut #lit.any.origin>
// GENERIC: "lit.ref.from_pointer"(%{{.*}}) <{startUninit}> : (!brox.pointer<i32>) -> !lit.ref<i32, mut #lit.any.origin>
// GENERIC: "lit.ref.from_pointer"(%{{.*}}) <{endUninit}> {tag} : (!brox.pointer<i32>) -> !lit.ref<i32, mut #lit.any.origin>
// GENERIC: "lit.ref.from_pointer"(%{{.*}}) <{endUninit, startUninit}> : (!brox.pointer<f64, 3>) -> !lit.ref<f64, imm q_o, 3>
// GENERIC: "lit.ref.from_pointer.repl"(%{{.*}}) <{name = "result"}> : (!brox.pointer<i32>) -> !lit.ref<i32, mut #lit.any.origin>
// GENERIC: "lit.ref.to_pointer"(%{{.*}}) : (!lit.ref<f64, imm q_o, 3>) -> !brox.pointer<f64, 3>
// GENERIC: "lit.ref.from_brox_ptr"(%{{.*}}) : (!brox.pointer<i32>) -> !lit.ref<f32, imm #lit.any.origin>
// GENERIC: "lit.ref.to_brox_ptr"(%{{.*}}) : (!lit.ref<i32, mut #lit.any.origin>) -> !brox.pointer<i8, nonnull>
