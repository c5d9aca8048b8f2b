// Interior references: a reference whose origin is an interior of another
// value is valid only while that interior origin is live and was defined
// before the reference was formed. Each interior origin is reported once.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes -verify-diagnostics

// A write through the base ends the interior; the reference read after it
// is reported once, with the write.
lit.fn @invalidated(%v: !lit.ref<i32, mut v_o> mut) {
  %r = lit.var.decl "r" ref : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
  lit.ref.store %e, %r : <!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  %k = brox.param.constant : i32 = <7>
  // expected-note @+1 {{origin was invalidated here}}
  lit.ref.store %k, %v : <i32, mut v_o>
  // expected-error @+1 {{use of invalidated interior reference 'v_o'}}
  %l = lit.ref.load %r : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  %l2 = lit.ref.load %r : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  lit.return
  lit.end_fn
}

// Defined again after the reference was formed.
lit.fn @formed_before_redefinition(%v: !lit.ref<i32, mut v_o> mut) {
  %r = lit.var.decl "r" ref : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
  lit.ref.store %e, %r : <!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  %k = brox.param.constant : i32 = <7>
  lit.ref.store %k, %v : <i32, mut v_o>
  // expected-note @+1 {{origin was defined here, after the reference was formed}}
  %e2 = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
  // expected-error @+1 {{use of invalidated interior reference 'v_o'}}
  %l = lit.ref.load %r : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  lit.return
  lit.end_fn
}

// Defined again in both branches of an if: the if is the definition point.
lit.fn @redefined_in_if(%v: !lit.ref<i32, mut v_o> mut, %c: !brox.scalar<bool>) {
  %r = lit.var.decl "r" ref : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
  lit.ref.store %e, %r : <!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  %k = brox.param.constant : i32 = <7>
  lit.ref.store %k, %v : <i32, mut v_o>
  // expected-note @+1 {{origin was defined inside this control structure}}
  hlcf.if %c {
    %a = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
    hlcf.yield
  } else {
    %b = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
    hlcf.yield
  }
  // expected-error @+1 {{use of invalidated interior reference 'v_o'}}
  %l = lit.ref.load %r : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  lit.return
  lit.end_fn
}

// Defined only in the then branch: after the if it is not live and records
// that definition. Defined only in the else branch: it records nothing.
lit.fn @defined_in_then_only(%v: !lit.ref<i32, mut v_o> mut, %c: !brox.scalar<bool>) {
  %r = lit.var.decl "r" ref : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  hlcf.if %c {
    // expected-note @+1 {{origin was invalidated here}}
    %a = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["it"]}>
    hlcf.yield
  } else {
    hlcf.yield
  }
  %s = lit.var.decl "s" ref : !lit.ref<!lit.ref<i32, mut {v_o, v_o["it"]}>, mut s_o>
  lit.ownership.mark_initialized %s : <!lit.ref<i32, mut {v_o, v_o["it"]}>, mut s_o>
  // expected-error @+1 {{use of invalidated interior reference 'v_o'}}
  %l = lit.ref.load %s : !lit.ref<!lit.ref<i32, mut {v_o, v_o["it"]}>, mut s_o>
  lit.ownership.mark_initialized %r : <!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  hlcf.if %c {
    hlcf.yield
  } else {
    %b = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
    hlcf.yield
  }
  // expected-error @+1 {{use of a never-initialized interior reference 'v_o'}}
  %m = lit.ref.load %r : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  lit.return
  lit.end_fn
}

// Defined nowhere before the read.
lit.fn @never_defined(%v: !lit.ref<i32, mut v_o> mut) {
  %r = lit.var.decl "r" ref : !lit.ref<!lit.ref<i32, mut {v_o, v_o["it"]}>, mut r_o>
  lit.ownership.mark_initialized %r : <!lit.ref<i32, mut {v_o, v_o["it"]}>, mut r_o>
  // expected-error @+1 {{use of a never-initialized interior reference 'v_o'}}
  %l = lit.ref.load %r : !lit.ref<!lit.ref<i32, mut {v_o, v_o["it"]}>, mut r_o>
  lit.return
  lit.end_fn
}

// Live since the function's entry: reading through it is fine.
lit.fn @live_on_entry(%v: !lit.ref<i32, mut v_o> mut, %p: !lit.ref<!lit.ref<i32, mut {v_o, v_o["it"]}>, mut p_o> mut) {
  %l = lit.ref.load %p : !lit.ref<!lit.ref<i32, mut {v_o, v_o["it"]}>, mut p_o>
  lit.return
  lit.end_fn
}

// The base itself holds nothing: the base is reported, not the interior.
lit.fn @base_uninitialized() {
  // expected-note @+1 {{'b' declared here}}
  %b = lit.var.decl "b" var : !lit.ref<i32, mut b_o>
  %q = lit.var.decl "q" ref : !lit.ref<!lit.ref<i32, mut {b_o, b_o["it"]}>, mut q_o>
  lit.ownership.mark_initialized %q : <!lit.ref<i32, mut {b_o, b_o["it"]}>, mut q_o>
  // expected-error @+1 {{use of uninitialized value 'b'}}
  %m = lit.ref.load %q : !lit.ref<!lit.ref<i32, mut {b_o, b_o["it"]}>, mut q_o>
  lit.return
  lit.end_fn
}

// An interior received from the caller must be left as it came.
lit.fn @closure_invalidates(%v: !lit.ref<i32, mut v_o> mut, %p: !lit.ref<i32, mut {v_o, v_o["it"]}>) {
  %k = brox.param.constant : i32 = <7>
  // expected-error @+1 {{incorrect invalidation in closure of references into 'v_o'}}
  lit.ref.store %k, %v : <i32, mut v_o>
  lit.return
  lit.end_fn
}

// An interior name that is a parameter cannot be followed: the first
// definition is reported, the second is not.
lit.fn @parametric_name(%v: !lit.ref<i32, mut v_o> mut) {
  brox.param.declare N : !brox.string = <"buf">
  // expected-error @+1 {{interior origin name must be a string literal, it cannot be parametric when used}}
  %a = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o[N]}>
  %b = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o[N]}>
  lit.return
  lit.end_fn
}

// The loop body ends the interior and defines it again for the next round,
// so a reference formed before the loop is invalid from the second round on.
// Only the definition point at the loop head changes between the rounds,
// not which bits or interior origins are live.
lit.fn @redefined_each_round(%v: !lit.ref<i32, mut v_o> mut) {
  %r = lit.var.decl "r" ref : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
  lit.ref.store %e, %r : <!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
  // expected-note @+1 {{origin was defined inside this control structure}}
  lit.loop {
    // expected-error @+1 {{use of invalidated interior reference 'v_o'}}
    %l = lit.ref.load %r : !lit.ref<!lit.ref<i32, mut {v_o, v_o["buf"]}>, mut r_o>
    %k = brox.param.constant : i32 = <7>
    lit.ref.store %k, %v : <i32, mut v_o>
    %again = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.end_fn
}

// A reference into the whole subtree below a value is ended by a write
// through any field of that value, and not by a write elsewhere.
lit.struct.decl @P {
  lit.struct.field f : i32
}
lit.fn @subtree(%v: !lit.ref<!lit.struct<@P>, mut v_o> mut, %w: !lit.ref<i32, mut w_o> mut) {
  %r = lit.var.decl "r" ref : !lit.ref<!lit.ref<!lit.struct<@P>, mut #lit.origin.subtree<#brox.param.decl.ref<"v_o"> : !lit.origin<true>> : !lit.origin<true>>, mut r_o>
  %e = lit.ref.upcast %v : <!lit.struct<@P>, mut v_o> -> <!lit.struct<@P>, mut #lit.origin.subtree<#brox.param.decl.ref<"v_o"> : !lit.origin<true>> : !lit.origin<true>>
  lit.ref.store %e, %r : <!lit.ref<!lit.struct<@P>, mut #lit.origin.subtree<#brox.param.decl.ref<"v_o"> : !lit.origin<true>> : !lit.origin<true>>, mut r_o>
  %k = brox.param.constant : i32 = <7>
  lit.ref.store %k, %w : <i32, mut w_o>
  %l = lit.ref.load %r : !lit.ref<!lit.ref<!lit.struct<@P>, mut #lit.origin.subtree<#brox.param.decl.ref<"v_o"> : !lit.origin<true>> : !lit.origin<true>>, mut r_o>
  %vf = lit.ref.struct.ger %v[f] : <!lit.struct<@P>, mut v_o> -> i32
  // expected-note @+1 {{origin was invalidated here}}
  lit.ref.store %k, %vf : <i32, mut v_o->f>
  // expected-error @+1 {{use of invalidated interior reference 'v_o'}}
  %m = lit.ref.load %r : !lit.ref<!lit.ref<!lit.struct<@P>, mut #lit.origin.subtree<#brox.param.decl.ref<"v_o"> : !lit.origin<true>> : !lit.origin<true>>, mut r_o>
  lit.return
  lit.end_fn
}

// A call that hands out a reference into a value reaches the value through
// its argument, but does not end the references it handed out before: both
// stay good until the value itself is written.
!at = !brox.generator<<>!lit.fn<defines_interior_origins (!lit.ref<i32, mut v_o> mut) -> !lit.ref<i32, mut {v_o, v_o["buf"]}>> metadata #brox.pog_list<[]>>

lit.fn @at defines_interior_origins(%v: !lit.ref<i32, mut v_o> mut) -> !lit.ref<i32, mut {v_o, v_o["buf"]}> {
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["buf"]}>
  lit.return %e : !lit.ref<i32, mut {v_o, v_o["buf"]}>
  lit.end_fn
}

lit.fn @handed_out_twice(%v: !lit.ref<i32, mut v_o> mut) {
  %a = lit.call @at(%v) : !at
  %b = lit.call @at(%v) : !at
  %la = lit.ref.load %a : !lit.ref<i32, mut {v_o, v_o["buf"]}>
  %lb = lit.ref.load %b : !lit.ref<i32, mut {v_o, v_o["buf"]}>
  %k = brox.param.constant : i32 = <7>
  // expected-note @+1 {{origin was invalidated here}}
  lit.ref.store %k, %v : <i32, mut v_o>
  // expected-error @+1 {{use of invalidated interior reference 'v_o'}}
  %again = lit.ref.load %a : !lit.ref<i32, mut {v_o, v_o["buf"]}>
  lit.return
  lit.end_fn
}
