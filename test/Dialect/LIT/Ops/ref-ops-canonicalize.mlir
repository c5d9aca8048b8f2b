// What generic simplification may do to references: an immutable view of a
// reference that is already immutable is that reference; the pure
// conversions go when unused; loads, moves, stores and the other
// conversions stay, used or not, for the lifetime checker to see.
// RUN: zarn-opt %s -canonicalize -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt %s -cse -allow-unregistered-dialect | FileCheck %s --check-prefix=CSE

// CHECK-LABEL: lit.fn @views(
// CHECK-SAME:    %[[S:[a-z0-9]+]]: !lit.ref<i32, imm s_o>
// CHECK-NEXT:    %x = lit.var.decl
// CHECK-NEXT:    %[[MUT:.*]] = lit.ref.immut %x : <i32, mut x_o>
// CHECK-NEXT:    %[[SYM:.*]] = lit.ref.immut %a : <i32, mut=m, a_o>
// CHECK-NEXT:    "test.use"(%[[MUT]], %[[S]], %[[S]], %[[SYM]])
lit.fn @views(%s: !lit.ref<i32, imm s_o>, %a: !lit.ref<i32, mut=m, a_o>) {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %i = lit.ref.immut %x : <i32, mut x_o>
  %j = lit.ref.immut %s : <i32, imm s_o>
  // A view of a view is the first view once the second folds.
  %jj = lit.ref.immut %j : <i32, imm s_o>
  // A mutability that is a parameter is not known to be immutable.
  %k = lit.ref.immut %a : <i32, mut=m, a_o>
  "test.use"(%i, %j, %jj, %k) : (!lit.ref<i32, muttoimm x_o>, !lit.ref<i32, imm s_o>, !lit.ref<i32, imm s_o>, !lit.ref<i32, imm (mutcast mut=m, a_o)>) -> ()
  lit.return
  lit.end_fn
}

// CHECK-LABEL: lit.fn @unused(
// CHECK-NEXT:    %x = lit.var.decl
// CHECK-NEXT:    lit.ref.load %x
// CHECK-NEXT:    lit.load.consume %x
// CHECK-NEXT:    lit.ref.store
// CHECK-NEXT:    lit.ref.immut %x
// CHECK-NEXT:    lit.ref.to_pointer %x
// CHECK-NEXT:    lit.ref.from_pointer %p
// CHECK-NEXT:    lit.ref.from_pointer.repl %p
// CHECK-NEXT:    lit.return
lit.fn @unused(%p: !brox.pointer<i32>, %v: i32) {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %0 = lit.ref.load %x : <i32, mut x_o>
  %1 = lit.load.consume %x : !lit.ref<i32, mut x_o>
  lit.ref.store %v, %x : <i32, mut x_o>
  %2 = lit.ref.immut %x : <i32, mut x_o>
  %3 = lit.ref.upcast %x : <i32, mut x_o> -> <i32, mut #lit.any.origin>
  %4 = lit.ref.to_pointer %x : <i32, mut x_o>
  %5 = lit.ref.from_pointer %p start_uninit : <i32, mut #lit.any.origin>
  %6 = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin> {name = "v"}
  %7 = lit.ref.from_brox_ptr %p : <i32> -> <i8, imm #lit.any.origin>
  %8 = lit.ref.to_brox_ptr %x : <i32, mut x_o> -> <i8>
  lit.return
  lit.end_fn
}

// Equal pure conversions are one; equal loads and moves are not.
// CSE-LABEL: lit.fn @merged(
// CSE-NEXT:    %[[U:.*]] = lit.ref.upcast %x
// CSE-NEXT:    %[[P:.*]] = lit.ref.to_brox_ptr %x
// CSE-NEXT:    %[[R:.*]] = lit.ref.from_brox_ptr %[[P]]
// CSE-NEXT:    %[[L1:.*]] = lit.ref.load %x
// CSE-NEXT:    %[[L2:.*]] = lit.ref.load %x
// CSE-NEXT:    %[[M1:.*]] = lit.load.consume %x
// CSE-NEXT:    %[[M2:.*]] = lit.load.consume %x
// CSE-NEXT:    "test.use"(%[[U]], %[[U]], %[[R]], %[[R]], %[[L1]], %[[L2]], %[[M1]], %[[M2]])
lit.fn @merged(%x: !lit.ref<i32, mut x_o>) {
  %u1 = lit.ref.upcast %x : <i32, mut x_o> -> <i32, mut #lit.any.origin>
  %p1 = lit.ref.to_brox_ptr %x : <i32, mut x_o> -> <i8>
  %r1 = lit.ref.from_brox_ptr %p1 : <i8> -> <i32, imm #lit.any.origin>
  %u2 = lit.ref.upcast %x : <i32, mut x_o> -> <i32, mut #lit.any.origin>
  %p2 = lit.ref.to_brox_ptr %x : <i32, mut x_o> -> <i8>
  %r2 = lit.ref.from_brox_ptr %p2 : <i8> -> <i32, imm #lit.any.origin>
  %l1 = lit.ref.load %x : <i32, mut x_o>
  %l2 = lit.ref.load %x : <i32, mut x_o>
  %m1 = lit.load.consume %x : !lit.ref<i32, mut x_o>
  %m2 = lit.load.consume %x : !lit.ref<i32, mut x_o>
  "test.use"(%u1, %u2, %r1, %r2, %l1, %l2, %m1, %m2) : (!lit.ref<i32, mut #lit.any.origin>, !lit.ref<i32, mut #lit.any.origin>, !lit.ref<i32, imm #lit.any.origin>, !lit.ref<i32, imm #lit.any.origin>, i32, i32, i32, i32) -> ()
  lit.return
  lit.end_fn
}
