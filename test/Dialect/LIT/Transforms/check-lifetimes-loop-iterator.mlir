// A `for` loop keeps its iterator in a hidden variable whose type names an
// interior of what it walks. A change of the walked value in the body is
// reported at the change, with a note where the loop steps on; another
// variable's stale reference is still reported where it is used. A call
// that changes only inside one interior (setting a list's element) ends
// only what lies inside it.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes -verify-diagnostics

// Changes its argument only inside the interior its calls name (a list's
// element setter).
!set = !brox.generator<<>!lit.fn<[1](!lit.ref<i32, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> mut) -> ()> metadata #brox.pog_list<[]>>

// Changed in the body: the next step could not go on.
lit.fn @changed_in_body(%v: !lit.ref<i32, mut v_o> mut, %c: !brox.scalar<bool>) {
  %it = lit.var.decl "$ITER" synth : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["elements"]}>
  lit.ref.store %e, %it : <!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  lit.loop {
    // expected-note @+1 {{the loop over 'v_o' is here}}
    %step = lit.ref.load %it : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else
    }
    %k = brox.param.constant : i32 = <7>
    // expected-error @+1 {{cannot change 'v_o' while a loop iterates over it; iterate over a copy ('v_o.copy()'), or by index, to change it in the loop}}
    lit.ref.store %k, %v : <i32, mut v_o>
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// Changed, then read by element access again (which defines the interior
// anew): the change is still what is reported.
lit.fn @changed_then_defined_again(%v: !lit.ref<i32, mut v_o> mut, %c: !brox.scalar<bool>) {
  %it = lit.var.decl "$ITER" synth : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["elements"]}>
  lit.ref.store %e, %it : <!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  lit.loop {
    // expected-note @+1 {{the loop over 'v_o' is here}}
    %step = lit.ref.load %it : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else
    }
    %k = brox.param.constant : i32 = <7>
    // expected-error @+1 {{cannot change 'v_o' while a loop iterates over it}}
    lit.ref.store %k, %v : <i32, mut v_o>
    %again = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["elements"]}>
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// Changed and then left at once: the loop never steps again.
lit.fn @changed_then_left(%v: !lit.ref<i32, mut v_o> mut, %c: !brox.scalar<bool>) {
  %it = lit.var.decl "$ITER" synth : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["elements"]}>
  lit.ref.store %e, %it : <!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  lit.loop {
    %step = lit.ref.load %it : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
    hlcf.if %c {
      %k = brox.param.constant : i32 = <7>
      lit.ref.store %k, %v : <i32, mut v_o>
      lit.break
      hlcf.yield
    } else {
      hlcf.yield
    }
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// Written through the interior itself (an element changed in place): the
// walk goes on.
lit.fn @element_changed_in_place(%v: !lit.ref<i32, mut v_o> mut, %e: !lit.ref<i32, mut v_o["elements"]> mut, %c: !brox.scalar<bool>) {
  %it = lit.var.decl "$ITER" synth : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  %u = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["elements"]}>
  lit.ref.store %u, %it : <!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  lit.loop {
    %step = lit.ref.load %it : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else
    }
    %k = brox.param.constant : i32 = <7>
    lit.ref.store %k, %e : <i32, mut v_o["elements"]>
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// A variable of the user's own, read in the next round after the change,
// is a stale reference: reported at its use.
lit.fn @own_variable(%v: !lit.ref<i32, mut v_o> mut, %c: !brox.scalar<bool>) {
  %it = lit.var.decl "it" var : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["elements"]}>
  lit.ref.store %e, %it : <!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  lit.loop {
    // expected-error @+1 {{use of invalidated interior reference 'v_o'}}
    %step = lit.ref.load %it : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else
    }
    %k = brox.param.constant : i32 = <7>
    // expected-note @+1 {{origin was invalidated here}}
    lit.ref.store %k, %v : <i32, mut v_o>
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// The walked value is an element of another container, changed through a
// reference to it: the name is the outer container's, and no copy of it is
// offered.
lit.fn @inside_an_element(%w: !lit.ref<i32, mut v_o["values"]> mut, %c: !brox.scalar<bool>) {
  %it = lit.var.decl "$ITER" synth : !lit.ref<!lit.ref<i32, mut {v_o["values"], v_o["values"]["elements"]}>, mut it_o>
  %e = lit.ref.upcast %w : <i32, mut v_o["values"]> -> <i32, mut {v_o["values"], v_o["values"]["elements"]}>
  lit.ref.store %e, %it : <!lit.ref<i32, mut {v_o["values"], v_o["values"]["elements"]}>, mut it_o>
  lit.loop {
    // expected-note @+1 {{the loop over 'v_o' is here}}
    %step = lit.ref.load %it : !lit.ref<!lit.ref<i32, mut {v_o["values"], v_o["values"]["elements"]}>, mut it_o>
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else
    }
    %k = brox.param.constant : i32 = <7>
    // expected-error-re @+1 {{cannot change 'v_o' while a loop iterates over it; iterate over a copy, or by index, to change it in the loop{{$}}}}
    lit.ref.store %k, %w : <i32, mut v_o["values"]>
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// A call that changes only the elements leaves the walk of the storage
// going on, but ends the element references handed out before it.
lit.fn @element_set_in_body(%v: !lit.ref<i32, mut v_o> mut, %p: !lit.ref<i32, mut #lit.any.origin> mut, %c: !brox.scalar<bool>) {
  %it = lit.var.decl "$ITER" synth : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  %e = lit.ref.upcast %v : <i32, mut v_o> -> <i32, mut {v_o, v_o["elements"]}>
  lit.ref.store %e, %it : <!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
  %x = lit.var.decl "x" var : !lit.ref<!lit.ref<i32, mut v_o["elements"]["item"]>, mut x_o>
  %u = lit.ref.upcast %p : <i32, mut #lit.any.origin> -> <i32, mut v_o["elements"]["item"]>
  lit.ref.store %u, %x : <!lit.ref<i32, mut v_o["elements"]["item"]>, mut x_o>
  lit.loop {
    %step = lit.ref.load %it : !lit.ref<!lit.ref<i32, mut {v_o, v_o["elements"]}>, mut it_o>
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else
    }
    // expected-note @+1 {{origin was invalidated here}}
    lit.call @set[mut v_o](%v) : !set {changesInterior = "elements"}
    // expected-error @+1 {{use of invalidated interior reference 'v_o'}}
    %r = lit.ref.load %x : !lit.ref<!lit.ref<i32, mut v_o["elements"]["item"]>, mut x_o>
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// A walk of an element's own storage lies inside the elements: setting an
// element ends it, and the change is reported once, at the change.
lit.fn @element_set_ends_inner_walk(%v: !lit.ref<i32, mut v_o> mut, %p: !lit.ref<i32, mut #lit.any.origin> mut, %c: !brox.scalar<bool>) {
  %it = lit.var.decl "$ITER" synth : !lit.ref<!lit.ref<i32, mut v_o["elements"]["item"]["elements"]>, mut it_o>
  %e = lit.ref.upcast %p : <i32, mut #lit.any.origin> -> <i32, mut v_o["elements"]["item"]["elements"]>
  lit.ref.store %e, %it : <!lit.ref<i32, mut v_o["elements"]["item"]["elements"]>, mut it_o>
  lit.loop {
    // expected-note @+1 {{the loop over 'v_o' is here}}
    %step = lit.ref.load %it : !lit.ref<!lit.ref<i32, mut v_o["elements"]["item"]["elements"]>, mut it_o>
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else
    }
    // expected-error-re @+1 {{cannot change 'v_o' while a loop iterates over it; iterate over a copy, or by index, to change it in the loop{{$}}}}
    lit.call @set[mut v_o](%v) : !set {changesInterior = "elements"}
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}
