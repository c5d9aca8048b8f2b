// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -automatic-inline | FileCheck %s

// A small callee called twice is inlined at both call sites and erased; one
// that is also used as a value, in an attribute or a property, is inlined
// and stays.

// CHECK-LABEL: brox.func export @twice_called
// CHECK-NEXT: "test.a"() : () -> ()
// CHECK-NEXT: "test.a"() : () -> ()
// CHECK-NEXT: "test.b"() : () -> ()
// CHECK-NEXT: "test.use"() {callee = @used_as_value}
// CHECK-NEXT: "test.b"() : () -> ()
// CHECK-NEXT: brox.param.constant{{.*}}<@used_by_property>
// CHECK-NEXT: brox.return
// CHECK-NOT: @small
// CHECK-LABEL: brox.func @used_by_property
// CHECK-NOT: @small
// CHECK-LABEL: brox.func @used_as_value
brox.func export @twice_called() {
  brox.call @small() : () -> ()
  brox.call @small() : () -> ()
  brox.call @used_as_value() : () -> ()
  "test.use"() {callee = @used_as_value} : () -> ()
  brox.call @used_by_property() : () -> ()
  %f = brox.param.constant : !brox.generator<() -> ()> = <#brox.symbol.constant<@used_by_property> : !brox.generator<() -> ()>>
  brox.return
}
brox.func @used_by_property() {
  "test.b"() : () -> ()
  brox.return
}
brox.func @small() {
  "test.a"() : () -> ()
  brox.return
}
brox.func @used_as_value() {
  "test.b"() : () -> ()
  brox.return
}

// -----

// Callees are done before their callers: @top gets @mid with @leaf already
// inside it.

// CHECK-LABEL: brox.func export @top
// CHECK-NEXT: "test.leaf"() : () -> ()
// CHECK-NEXT: "test.mid"() : () -> ()
// CHECK-NEXT: brox.return
// CHECK-NOT: brox.func
brox.func export @top() {
  brox.call @mid() : () -> ()
  brox.return
}
brox.func @mid() {
  brox.call @leaf() : () -> ()
  "test.mid"() : () -> ()
  brox.return
}
brox.func @leaf() {
  "test.leaf"() : () -> ()
  brox.return
}

// -----

// Recursion: a self-recursive function and two functions that call each
// other keep their calls, while their callers outside the cycles inline
// them; a no-inline callee is never inlined; an always-inline callee in its
// caller's cycle is inlined all the same.

// CHECK-LABEL: brox.func export @roots
// CHECK-NEXT: brox.call @self()
// CHECK-NEXT: brox.call @pong()
// CHECK-NEXT: brox.call @never()
// CHECK-NEXT: "test.in_always"() : () -> ()
// CHECK-NEXT: brox.call @cycle_head()
// CHECK-NEXT: brox.return
// CHECK-LABEL: brox.func @self()
// CHECK-NEXT: brox.call @self()
// CHECK-LABEL: brox.func @ping()
// CHECK-NEXT: brox.call @pong()
// CHECK-LABEL: brox.func @pong()
// CHECK-NEXT: brox.call @ping()
// CHECK-LABEL: brox.func @never() no_inline
// CHECK-LABEL: brox.func @cycle_head()
// CHECK-NEXT: "test.in_always"() : () -> ()
// CHECK-NEXT: brox.call @cycle_head()
// CHECK-NEXT: brox.return
// CHECK-NOT: brox.func @always_in_cycle
brox.func export @roots() {
  brox.call @self() : () -> ()
  brox.call @ping() : () -> ()
  brox.call @never() : () -> ()
  brox.call @cycle_head() : () -> ()
  brox.return
}
brox.func @self() {
  brox.call @self() : () -> ()
  brox.return
}
brox.func @ping() {
  brox.call @pong() : () -> ()
  brox.return
}
brox.func @pong() {
  brox.call @ping() : () -> ()
  brox.return
}
brox.func @never() no_inline {
  brox.return
}
brox.func @cycle_head() {
  brox.call @always_in_cycle() : () -> ()
  brox.return
}
brox.func @always_in_cycle() always_inline {
  "test.in_always"() : () -> ()
  brox.call @cycle_head() : () -> ()
  brox.return
}

// -----

// A default-level function called from an always-inline one that it calls:
// the call back makes no cycle of always-inline calls, so the always-inline
// body is inlined.

// CHECK-LABEL: brox.func export @default_caller
// CHECK-NEXT: "test.g"() : () -> ()
// CHECK-NEXT: brox.call @default_caller()
// CHECK-NEXT: brox.return
// CHECK-NOT: brox.func
brox.func export @default_caller() {
  brox.call @always_g() : () -> ()
  brox.return
}
brox.func @always_g() always_inline {
  "test.g"() : () -> ()
  brox.call @default_caller() : () -> ()
  brox.return
}

// -----

// Functions that no root reaches are erased with nothing inlined into them
// from each other, unless something other than a call refers to them; what
// such a function still calls stays too. A function without callers is a
// root and stays; so do declarations.

// CHECK-LABEL: brox.func @no_callers()
// CHECK-NEXT: "test.c"() : () -> ()
// CHECK-NOT: brox.func @lost
// CHECK-LABEL: brox.func @kept_a()
// CHECK-NEXT: brox.call @kept_b()
// CHECK-LABEL: brox.func @kept_b()
// CHECK-NEXT: brox.call @kept_a()
// CHECK-NEXT: brox.call @kept_c()
// CHECK-LABEL: brox.func @kept_c()
// CHECK-NEXT: brox.call @kept_b()
// CHECK-LABEL: brox.func @declared(i32) attributes {external}
// CHECK: "test.refers"() {to = @kept_a}
brox.func @no_callers() {
  brox.call @inlined_into_root() : () -> ()
  brox.return
}
brox.func @inlined_into_root() {
  "test.c"() : () -> ()
  brox.return
}
brox.func @lost_a() {
  brox.call @lost_b() : () -> ()
  brox.return
}
brox.func @lost_b() {
  brox.call @lost_a() : () -> ()
  brox.return
}
brox.func @kept_a() {
  brox.call @kept_b() : () -> ()
  brox.return
}
brox.func @kept_b() {
  brox.call @kept_a() : () -> ()
  brox.call @kept_c() : () -> ()
  brox.return
}
brox.func @kept_c() {
  brox.call @kept_b() : () -> ()
  brox.return
}
brox.func @declared(i32) attributes {external} {
}
"test.refers"() {to = @kept_a} : () -> ()

// -----

// A call whose callee's body cannot take its operands stays, is not counted
// as inlined, and so keeps its callee.

// CHECK-LABEL: brox.func export @mismatched
// CHECK-NEXT: brox.call @takes_nothing(%arg0)
// CHECK-LABEL: brox.func @takes_nothing()
brox.func export @mismatched(%x: i64) {
  brox.call @takes_nothing(%x) : (i64) -> ()
  brox.return
}
brox.func @takes_nothing() {
  brox.return
}

// -----

// A module without functions is left alone.
// CHECK-LABEL: module
// CHECK-NEXT: "test.other"
module {
  "test.other"() : () -> ()
}

// -----

// A cycle of always-inline calls that passes through a function the
// compiler made (the copy of a type holding a list of its own kind, and the
// list's copy) is no error: the made function becomes an ordinary one, the
// written one is inlined into it, and the recursion stays a call (the made
// one is then small enough to inline once into its caller).

// CHECK-LABEL: brox.func export @copies_tree
// CHECK-NEXT: "test.copy_list"() : () -> ()
// CHECK-NEXT: brox.call @made_copy()
// CHECK-LABEL: brox.func @made_copy() {
// CHECK-NEXT: "test.copy_list"() : () -> ()
// CHECK-NEXT: brox.call @made_copy()
// CHECK-NOT: @list_copy
brox.func export @copies_tree() {
  brox.call @made_copy() : () -> ()
  brox.return
}
brox.func @made_copy() always_inline_no_debug {
  brox.call @list_copy() : () -> ()
  brox.return
}
brox.func @list_copy() always_inline {
  "test.copy_list"() : () -> ()
  brox.call @made_copy() : () -> ()
  brox.return
}
