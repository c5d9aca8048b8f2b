// What the check leaves for destructor insertion in functions without
// errors: the marker attributes on operations, and the removal of
// variables that only lifetime bookkeeping refers to.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes -verify-diagnostics | FileCheck %s

lit.struct.decl @S {
  lit.struct.field a : i32
  lit.struct.field b : i32
}

!no_return = !brox.generator<<>!lit.fn<() -> !brox.never> metadata #brox.pog_list<[]>>
!store_any = !brox.generator<<>!lit.fn<(!lit.ref<i32, mut #lit.any.origin> mut) -> ()> metadata #brox.pog_list<[]>>

// A marker on a value that holds nothing is left for destructor insertion
// to skip.
// CHECK-LABEL: lit.fn @destroy_nothing(
// CHECK:         lit.ownership.mark_destroyed %{{.*}} {".zarn.unused.mark_destroyed"}
// CHECK:         lit.ownership.use
lit.fn @destroy_nothing() {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  lit.ownership.mark_destroyed %x : <i32, mut x_o>
  %k = brox.param.constant : i32 = <7>
  lit.ref.store %k, %x : <i32, mut x_o>
  lit.ownership.use %x : !lit.ref<i32, mut x_o>
  lit.return
  lit.end_fn
}

// After a call that never returns, the values fully initialised there:
// the sentinel, then x and the mut argument; y is only partly set.
// CHECK-LABEL: lit.fn @never_returns(
// CHECK:         brox.unreachable {".zarn.live.valueids.after.no.return.call" = array<i32: 0, 1, 3>, isAfterUnreachableCall = true}
lit.fn @never_returns(%m: !lit.ref<i32, mut m_o> mut) {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %y = lit.var.decl "y" var : !lit.ref<!lit.struct<@S>, mut y_o>
  %k = brox.param.constant : i32 = <7>
  lit.ref.store %k, %x : <i32, mut x_o>
  %ya = lit.ref.struct.ger %y[a] : <!lit.struct<@S>, mut y_o> -> i32
  lit.ref.store %k, %ya : <i32, mut y_o->a>
  lit.call @exit() : !no_return
  lit.end_fn
}

// A write through a reference with the any origin may reach every fully
// initialised indirect value defined before it: x (1) and the argument (4);
// z (3) is defined after it and w (2) holds nothing. Destructor insertion
// takes those uses and drops the attribute: x lives past the call even
// though nothing names it there.
// CHECK-LABEL: lit.fn @any_origin_store(
// CHECK:         lit.call @store_any(%{{.*}}) : {{[^{]*}}{{$}}
// CHECK-NOT:     lit.var.lifetime.end
// CHECK:         lit.ownership.use %{{.*}} : !lit.ref<i32, mut x_o>
lit.fn @any_origin_store(%p: !lit.ref<i32, mut #lit.any.origin> mut) {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %w = lit.var.decl "w" var : !lit.ref<i32, mut w_o>
  %k = brox.param.constant : i32 = <7>
  lit.ref.store %k, %x : <i32, mut x_o>
  lit.call @store_any(%p) : !store_any
  %z = lit.var.decl "z" var : !lit.ref<i32, mut z_o>
  lit.ref.store %k, %z : <i32, mut z_o>
  lit.ownership.use %x : !lit.ref<i32, mut x_o>
  lit.ownership.use %z : !lit.ref<i32, mut z_o>
  lit.return
  lit.end_fn
}

// With nothing such a write could reach, no attribute.
// CHECK-LABEL: lit.fn @any_origin_store_nothing(
// CHECK:         lit.call @store_any(%{{.*}}) : {{[^{]*}}{{$}}
lit.fn @any_origin_store_nothing(%p: !lit.ref<i32, mut #lit.any.origin>) {
  lit.call @store_any(%p) : !store_any
  lit.return
  lit.end_fn
}

// An error return while the object an initializer sets up is partly
// initialised.
// CHECK-LABEL: lit.fn @partly_initialized(
// CHECK:         lit.error_return %{{.*}} {".zarn.self.partially.initialized"}
lit.fn @partly_initialized() throws -> !brox.scalar<bool> {
  %self = lit.var.decl "self" initoutarg : !lit.ref<!lit.struct<@S>, mut self_o>
  %k = brox.param.constant : i32 = <7>
  %a = lit.ref.struct.ger %self[a] : <!lit.struct<@S>, mut self_o> -> i32
  lit.ref.store %k, %a : <i32, mut self_o->a>
  lit.raise
  lit.end_fn
}

// Variables only lifetime bookkeeping refers to go with that bookkeeping;
// one a real operation uses stays.
// CHECK-LABEL: lit.fn @removed_variables(
// CHECK-NOT:     lit.var.decl "x"
// CHECK-NOT:     lit.var.decl "_u"
// CHECK-NOT:     lit.var.lifetime
// CHECK:         lit.var.decl "used"
// CHECK-NEXT:    lit.var.lifetime.start
// CHECK-NOT:     lit.var.decl
// CHECK:         brox.return
lit.fn @removed_variables() {
  // expected-warning @+1 {{variable 'x' was never used, remove it?}}
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  lit.var.lifetime.start %x : !lit.ref<i32, mut x_o>
  %i = lit.ref.immut %x : <i32, mut x_o>
  lit.var.lifetime.end %x : !lit.ref<i32, mut x_o>
  %u = lit.var.decl "_u" var : !lit.ref<i32, mut u_o>
  lit.var.lifetime.start %u : !lit.ref<i32, mut u_o>
  %used = lit.var.decl "used" var : !lit.ref<i32, mut used_o>
  lit.var.lifetime.start %used : !lit.ref<i32, mut used_o>
  %k = brox.param.constant : i32 = <7>
  // expected-warning @+1 {{assignment to 'used' was never used; assign to '_' instead?}}
  lit.ref.store %k, %used : <i32, mut used_o>
  lit.return
  lit.end_fn
}

// Bodies that were never resolved, or that start unreachable, are left as
// they are.
// CHECK-LABEL: lit.fn @unresolved()
// CHECK-NEXT:    lit.end_fn unresolved
// CHECK-LABEL: lit.fn @dead(
// CHECK-NEXT:    brox.unreachable{{$}}
lit.fn @unresolved() -> !lit.typecheckerror {
  lit.end_fn unresolved
}
lit.fn @dead(%s: !lit.struct<@S> owned) {
  brox.unreachable
}
