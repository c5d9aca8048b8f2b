// Uses of values that are not, or only partly, initialised in straight-line
// code: each value is reported once, named down to its first missing
// field, with a note at its declaration; returns check what must be
// initialised when the function ends; the ownership markers check their
// operand.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes -verify-diagnostics -allow-unregistered-dialect

lit.struct.decl @S {
  lit.struct.field a : i32
  lit.struct.field b : i32
}
lit.struct.decl @Point {
  lit.struct.field x : i32
  lit.struct.field y : i32
}
lit.struct.decl @Outer {
  lit.struct.field first : i32
  lit.struct.field pos : !lit.struct<@Point>
}

!take = !brox.generator<<>!lit.fn<(!lit.struct<@S> owned) -> ()> metadata #brox.pog_list<[]>>
!get = !brox.generator<<>!lit.fn<() -> !lit.ref<!lit.struct<@S>, mut #lit.any.origin>> metadata #brox.pog_list<[]>>

// A read before any assignment, then a second read: one message.
lit.fn @read_twice() {
  // expected-note @+1 {{'x' declared here}}
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  // expected-error @+1 {{use of uninitialized value 'x'}}
  %v = lit.ref.load %x : !lit.ref<i32, mut x_o>
  %w = lit.ref.load %x : !lit.ref<i32, mut x_o>
  lit.return
  lit.end_fn
}

// The name follows the fields down to the first one missing.
lit.fn @nested_field_missing() {
  // expected-note @+1 {{'p' declared here}}
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@Outer>, mut p_o>
  %c = brox.param.constant : i32 = <7>
  %f = lit.ref.struct.ger %p[first] : <!lit.struct<@Outer>, mut p_o> -> i32
  lit.ref.store %c, %f : <i32, mut p_o->first>
  %pos = lit.ref.struct.ger %p[pos] : <!lit.struct<@Outer>, mut p_o> -> !lit.struct<@Point>
  %x = lit.ref.struct.ger %pos[x] : <!lit.struct<@Point>, mut p_o->pos> -> i32
  lit.ref.store %c, %x : <i32, mut p_o->pos->x>
  // expected-error @+1 {{use of uninitialized value 'p.pos.y'}}
  %v = lit.load.consume %p : !lit.ref<!lit.struct<@Outer>, mut p_o>
  lit.ownership.use %v : !lit.struct<@Outer>
  lit.return
  lit.end_fn
}

lit.fn @whole_field_missing() {
  // expected-note @+1 {{'p' declared here}}
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@Outer>, mut p_o>
  %c = brox.param.constant : i32 = <7>
  %f = lit.ref.struct.ger %p[first] : <!lit.struct<@Outer>, mut p_o> -> i32
  lit.ref.store %c, %f : <i32, mut p_o->first>
  // expected-error @+1 {{use of uninitialized value 'p.pos'}}
  %v = lit.load.consume %p : !lit.ref<!lit.struct<@Outer>, mut p_o>
  lit.ownership.use %v : !lit.struct<@Outer>
  lit.return
  lit.end_fn
}

// A field reference names the part missing inside that field.
lit.fn @field_reference() {
  // expected-note @+1 {{'p' declared here}}
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@Outer>, mut p_o>
  %c = brox.param.constant : i32 = <7>
  %pos = lit.ref.struct.ger %p[pos] : <!lit.struct<@Outer>, mut p_o> -> !lit.struct<@Point>
  %x = lit.ref.struct.ger %pos[x] : <!lit.struct<@Point>, mut p_o->pos> -> i32
  lit.ref.store %c, %x : <i32, mut p_o->pos->x>
  // expected-error @+1 {{use of uninitialized value 'p.pos.y'}}
  lit.ownership.use %pos : !lit.ref<!lit.struct<@Point>, mut p_o->pos>
  lit.return
  lit.end_fn
}

lit.fn @fields_without_init() {
  // expected-note @+1 {{'s' declared here}}
  %s = lit.var.decl "s" var : !lit.ref<!lit.struct<@S>, mut s_o>
  %c = brox.param.constant : i32 = <7>
  %a = lit.ref.struct.ger %s[a] : <!lit.struct<@S>, mut s_o> -> i32
  lit.ref.store %c, %a : <i32, mut s_o->a>
  %b = lit.ref.struct.ger %s[b] : <!lit.struct<@S>, mut s_o> -> i32
  lit.ref.store %c, %b : <i32, mut s_o->b>
  // expected-error @+1 {{'s' used with all fields manually initialized but without calling an '__init__' method}}
  %v = lit.load.consume %s : !lit.ref<!lit.struct<@S>, mut s_o>
  lit.call @take(%v) : !take
  lit.return
  lit.end_fn
}

// expected-note @+1 {{'s' declared here}}
lit.fn @consume_then_use(%s: !lit.struct<@S> owned) {
  // expected-note @+1 {{value moved here}}
  lit.call @take(%s) : !take
  // expected-error @+1 {{use of uninitialized value 's'; it was moved before this use}}
  lit.call @take(%s) : !take
  lit.call @take(%s) : !take
  lit.return
  lit.end_fn
}

// A mut argument must hold a value again when the function returns; an
// owned one need not.
// expected-note @+1 {{'m' declared here}}
lit.fn @mut_argument(%m: !lit.ref<!lit.struct<@S>, mut m_o> mut, %o: !lit.struct<@S> owned) {
  %v = lit.load.consume %m : !lit.ref<!lit.struct<@S>, mut m_o>
  lit.call @take(%v) : !take
  lit.call @take(%o) : !take
  // expected-error @+1 {{'m' is uninitialized at return from this function}}
  lit.return
  lit.end_fn
}

// The result slot must hold a value at a return, not at a raise; the
// error slot the other way round.
!raiseS = !brox.generator<<>!lit.fn<(!lit.ref<i32, mut #lit.any.origin> byref_error, !lit.ref<i32, mut #lit.any.origin> byref_result) throws -> !brox.scalar<bool>> metadata #brox.pog_list<[]>>
// expected-note @+1 {{'r' declared here}}
lit.fn @result_slot(%c: !brox.scalar<bool>, %e: !lit.ref<i32, mut e_o> byref_error, %r: !lit.ref<i32, mut r_o> byref_result) throws -> !brox.scalar<bool> {
  %k = brox.param.constant : i32 = <7>
  hlcf.if %c {
    lit.ref.store %k, %e : <i32, mut e_o>
    lit.raise
    hlcf.yield
  } else {
    hlcf.yield
  }
  %f = brox.param.constant : !brox.scalar<bool> = <#brox.simd<false> : !brox.scalar<bool>>
  // expected-error @+1 {{'r' is uninitialized at return from this function}}
  lit.return %f : !brox.scalar<bool>
  lit.end_fn
}

// A session variable is checked where the session defines it.
lit.fn @session_variable(%p: !brox.pointer<i32>) {
  %r = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin> {name = "result"}
  %v = lit.ref.load %r : !lit.ref<i32, mut #lit.any.origin>
  lit.return
  lit.end_fn
}

// Destroying a value whose fields are set but which was never initialised
// as a whole is a use of the whole object, which has no field to name.
lit.fn @destroy_without_init() {
  // expected-note @+1 {{'s' declared here}}
  %s = lit.var.decl "s" var : !lit.ref<!lit.struct<@S>, mut s_o>
  %c = brox.param.constant : i32 = <7>
  %a = lit.ref.struct.ger %s[a] : <!lit.struct<@S>, mut s_o> -> i32
  lit.ref.store %c, %a : <i32, mut s_o->a>
  %b = lit.ref.struct.ger %s[b] : <!lit.struct<@S>, mut s_o> -> i32
  lit.ref.store %c, %b : <i32, mut s_o->b>
  // expected-error @+1 {{use of uninitialized value 's'}}
  lit.ownership.mark_destroyed %s : <!lit.struct<@S>, mut s_o>
  lit.return
  lit.end_fn
}

lit.fn @destroy_subfield(%m: !lit.ref<!lit.struct<@S>, mut m_o> mut) {
  %a = lit.ref.struct.ger %m[a] : <!lit.struct<@S>, mut m_o> -> i32
  // expected-error @+1 {{can only mark full values as destroyed, not subfields}}
  lit.ownership.mark_destroyed %a : <i32, mut m_o->a>
  lit.ownership.mark_destroyed %a : <i32, mut m_o->a>
  lit.return
  lit.end_fn
}

// Memory reached only through a reference: the first of the two messages
// about it is the only one of the function.
lit.fn @indirect_consume_and_destroy() {
  %q = lit.call @get() : !get
  // expected-error @+1 {{cannot consume indirect references to values}}
  lit.ownership.mark_consumed %q : <!lit.struct<@S>, mut #lit.any.origin>
  lit.ownership.mark_destroyed %q : <!lit.struct<@S>, mut #lit.any.origin>
  lit.return
  lit.end_fn
}

lit.fn @indirect_destroy() {
  %q = lit.call @get() : !get
  // expected-error @+1 {{can only mark directly tracked values as destroyed}}
  lit.ownership.mark_destroyed %q : <!lit.struct<@S>, mut #lit.any.origin>
  lit.ownership.mark_consumed %q : <!lit.struct<@S>, mut #lit.any.origin>
  lit.return
  lit.end_fn
}

// Never-used variables: a warning, except for names with an underscore; a
// variable an operation still refers to stays.
lit.fn @never_used() {
  // expected-warning @+1 {{variable 'x' was never used, remove it?}}
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  lit.var.lifetime.start %x : !lit.ref<i32, mut x_o>
  lit.var.lifetime.end %x : !lit.ref<i32, mut x_o>
  // expected-warning @+1 {{ref 'r' was never used, remove it?}}
  %r = lit.var.decl "r" ref : !lit.ref<i32, mut r_o>
  %u = lit.var.decl "_u" var : !lit.ref<i32, mut u_o>
  // expected-warning @+1 {{variable 'kept' was never used, remove it?}}
  %k = lit.var.decl "kept" var : !lit.ref<i32, mut k_o>
  "test.sink"(%k) : (!lit.ref<i32, mut k_o>) -> ()
  lit.return
  lit.end_fn
}

// A closure is checked on its own, before the function around it; its
// variables are not the enclosing function's.
lit.fn @outer() {
  // expected-note @+1 {{'x' declared here}}
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  lit.fn @inner() {
    // expected-note @+1 {{'y' declared here}}
    %y = lit.var.decl "y" var : !lit.ref<i32, mut y_o>
    // expected-error @+1 {{use of uninitialized value 'y'}}
    %v = lit.ref.load %y : !lit.ref<i32, mut y_o>
    lit.return
    lit.end_fn
  }
  // expected-error @+1 {{use of uninitialized value 'x'}}
  %w = lit.ref.load %x : !lit.ref<i32, mut x_o>
  lit.return
  lit.end_fn
}
