// Destructor insertion: every owned value is destroyed right after its last
// use, once on every path, through the `__del__` its conformance to the
// standard library's Deinitable names.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes -verify-diagnostics | FileCheck %s
// The same on one thread: temporaries are numbered per function.
// RUN: zarn-opt %s --mlir-disable-threading --lower-semantic-cf --check-lifetimes -verify-diagnostics | FileCheck %s

!Res = !lit.struct<@m::@Res>
!Flat = !lit.struct<@m::@Flat>
!del = !brox.generator<<>!lit.fn<[1](!lit.ref<!Res, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
!make = !brox.generator<<>!lit.fn<() -> !Res> metadata #brox.pog_list<[]>>
!take = !brox.generator<<>!lit.fn<(!Res owned) -> ()> metadata #brox.pog_list<[]>>
!makeflat = !brox.generator<<>!lit.fn<() -> !Flat> metadata #brox.pog_list<[]>>
!Pair = !lit.struct<@m::@Pair>
!makepair = !brox.generator<<>!lit.fn<() -> !Pair> metadata #brox.pog_list<[]>>

lit.package @std {
  lit.file_module @prelude {
    lit.trait.decl @Deinitable<Self: !lit.trait<@std::@prelude::@Deinitable>>(!lit.trait<@std::@prelude::@Deinitable>) memory_only {
    }
  }
}
lit.file_module @m {
  lit.struct.decl @Bool {
    lit.struct.field value : !brox.scalar<bool>
  }
  // Destroyed by reference through `del`.
  lit.struct.decl @Res(trait<@std::@prelude::@Deinitable>) {
    lit.struct.field a : i32
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !lit.struct<@m::@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !lit.struct<@m::@Bool>
      brox.witness "__deinit__(m::Res)" : !del = #brox.symbol.constant<@m::@Res::@del> : !del
      brox.witness "__some_other_requirement" : index = 1
    }
  }
  // Its destruction is trivial: only lifetime markers.
  lit.struct.decl @Flat(trait<@std::@prelude::@Deinitable>) {
    lit.struct.field a : i32
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !lit.struct<@m::@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<true>}> : !lit.struct<@m::@Bool>
      brox.witness "__deinit__(m::Flat)" : !del = #brox.symbol.constant<@m::@Res::@del> : !del
    }
  }
  // No conformance: its own destruction is nothing, its fields' are not.
  lit.struct.decl @Pair {
    lit.struct.field first : !Res
    lit.struct.field second : !Res
    lit.struct.field n : i32
  }
}

// An owned argument nothing uses dies at the entry: stored into a
// temporary, destroyed through it, the temporary's lifetime around it.
// CHECK-LABEL: lit.fn @unused_arg(
// CHECK-NEXT:    %[[T:.*]] = lit.var.decl "__dtor_tmp__0" imp : !lit.ref<!Res, mut *"__dtor_tmp__`0">
// CHECK-NEXT:    lit.var.lifetime.start %[[T]]
// CHECK-NEXT:    lit.ref.store %r, %[[T]]
// CHECK-NEXT:    lit.call @m::@Res::@del[mut *"__dtor_tmp__`0"](%[[T]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T]]
// CHECK-NEXT:    brox.return
lit.fn @unused_arg(%r: !Res owned) {
  brox.return
}

// A call result nothing uses dies right after the call; the numbering of
// temporaries starts again in every function. The variable lives until its
// last use; the branch that does not consume it destroys it at its start.
// CHECK-LABEL: lit.fn @var_and_temp(
// CHECK:         %[[X:.*]] = lit.var.decl "x" var
// CHECK-NEXT:    lit.call @make()
// CHECK-NEXT:    lit.var.lifetime.start %[[X]]
// CHECK-NEXT:    lit.ref.store
// CHECK-NEXT:    %[[R:.*]] = lit.call @make()
// CHECK-NEXT:    %[[T:.*]] = lit.var.decl "__dtor_tmp__0" imp
// CHECK-NEXT:    lit.var.lifetime.start %[[T]]
// CHECK-NEXT:    lit.ref.store %[[R]], %[[T]]
// CHECK-NEXT:    lit.call @m::@Res::@del[mut *"__dtor_tmp__`0"](%[[T]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T]]
// CHECK-NEXT:    lit.ownership.use %[[X]]
// CHECK-NEXT:    hlcf.if
// CHECK-NEXT:      lit.load.consume %[[X]]
// CHECK-NEXT:      lit.var.lifetime.end %[[X]]
// CHECK-NEXT:      lit.call @take(
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.call @m::@Res::@del[mut x_o](%[[X]])
// CHECK-NEXT:      lit.var.lifetime.end %[[X]]
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
lit.fn @var_and_temp(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %t = lit.call @make() : !make
  lit.ownership.use %x : !lit.ref<!Res, mut x_o>
  hlcf.if %c {
    %y = lit.load.consume %x : !lit.ref<!Res, mut x_o>
    lit.call @take(%y) : !take
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}

// A discarded variable dies at the discard: a later read through a
// reference of any origin reaches only what is still initialised.
// CHECK-LABEL: lit.fn @discarded(
// CHECK:         lit.ownership.discard %[[X:.*]] :
// CHECK-NEXT:    lit.call @m::@Res::@del[mut x_o](%[[X]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    lit.ref.load %p
lit.fn @discarded(%p: !lit.ref<index, mut #lit.any.origin>) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  lit.ownership.discard %x : !lit.ref<!Res, mut x_o>
  %n = lit.ref.load %p : !lit.ref<index, mut #lit.any.origin>
  brox.return
}

// Values that die at the same point go in the order of their ids, the
// latest first, whatever order they were declared or met in.
// CHECK-LABEL: lit.fn @two_at_once(
// CHECK:         } else {
// CHECK-NEXT:      lit.call @m::@Res::@del[mut u_o]
// CHECK-NEXT:      lit.var.lifetime.end
// CHECK-NEXT:      lit.call @m::@Res::@del[mut z_o]
// CHECK-NEXT:      lit.var.lifetime.end
// CHECK-NEXT:      lit.call @m::@Res::@del[mut y_o]
// CHECK-NEXT:      lit.var.lifetime.end
// CHECK-NEXT:      lit.call @m::@Res::@del[mut x_o]
// CHECK-NEXT:      lit.var.lifetime.end
// CHECK-NEXT:      hlcf.yield
lit.fn @two_at_once(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %y = lit.var.decl "y" var : !lit.ref<!Res, mut y_o>
  %z = lit.var.decl "z" var : !lit.ref<!Res, mut z_o>
  %u = lit.var.decl "u" var : !lit.ref<!Res, mut u_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %w = lit.call @make() : !make
  lit.ref.store %w, %y : <!Res, mut y_o>
  %v2 = lit.call @make() : !make
  lit.ref.store %v2, %u : <!Res, mut u_o>
  %w2 = lit.call @make() : !make
  lit.ref.store %w2, %z : <!Res, mut z_o>
  hlcf.if %c {
    %a = lit.load.consume %x : !lit.ref<!Res, mut x_o>
    lit.call @take(%a) : !take
    %d = lit.load.consume %u : !lit.ref<!Res, mut u_o>
    lit.call @take(%d) : !take
    %b = lit.load.consume %y : !lit.ref<!Res, mut y_o>
    lit.call @take(%b) : !take
    %e = lit.load.consume %z : !lit.ref<!Res, mut z_o>
    lit.call @take(%e) : !take
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}

// A trivially destroyed struct gets only the end of its lifetime.
// CHECK-LABEL: lit.fn @trivial(
// CHECK-NOT:     lit.call @m::@Res::@del
// CHECK:         lit.ownership.use
// CHECK-NEXT:    lit.var.lifetime.end
// CHECK-NEXT:    brox.return
lit.fn @trivial() {
  %x = lit.var.decl "x" var : !lit.ref<!Flat, mut x_o>
  %v = lit.call @makeflat() : !makeflat
  lit.ref.store %v, %x : <!Flat, mut x_o>
  lit.ownership.use %x : !lit.ref<!Flat, mut x_o>
  brox.return
}

// Used before the loop only: destroyed before it. Used in the body only:
// destroyed at the start of the branch that leaves the loop, not in every
// round. Used in the body and after: destroyed after its last use after
// the loop. Exactly one destruction each.
// CHECK-LABEL: lit.fn @loop(
// CHECK:         lit.ownership.use %[[A:[^ ]*]] :
// CHECK-NEXT:    lit.call @m::@Res::@del[mut a_o](%[[A]])
// CHECK-NEXT:    lit.var.lifetime.end %[[A]]
// CHECK-NEXT:    hlcf.loop "_loop_0" {
// CHECK-NEXT:      lit.ownership.use %[[B:[^ ]*]] :
// CHECK-NEXT:      lit.ownership.use %[[C:[^ ]*]] :
// CHECK-NEXT:      hlcf.if
// CHECK-NEXT:        lit.call @m::@Res::@del[mut b_o](%[[B]])
// CHECK-NEXT:        lit.var.lifetime.end %[[B]]
// CHECK-NEXT:        hlcf.break "_loop_0"
// CHECK-NEXT:      } else {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      }
// CHECK-NEXT:      hlcf.continue "_loop_0"
// CHECK-NEXT:    }
// CHECK-NEXT:    lit.ownership.use %[[C]]
// CHECK-NEXT:    lit.call @m::@Res::@del[mut c_o](%[[C]])
// CHECK-NEXT:    lit.var.lifetime.end %[[C]]
// CHECK-NEXT:    brox.return
lit.fn @loop(%c: !brox.scalar<bool>) {
  %a = lit.var.decl "a" var : !lit.ref<!Res, mut a_o>
  %b = lit.var.decl "b" var : !lit.ref<!Res, mut b_o>
  %cc = lit.var.decl "c" var : !lit.ref<!Res, mut c_o>
  %v1 = lit.call @make() : !make
  lit.ref.store %v1, %a : <!Res, mut a_o>
  %v2 = lit.call @make() : !make
  lit.ref.store %v2, %b : <!Res, mut b_o>
  %v3 = lit.call @make() : !make
  lit.ref.store %v3, %cc : <!Res, mut c_o>
  lit.ownership.use %a : !lit.ref<!Res, mut a_o>
  lit.loop {
    lit.ownership.use %b : !lit.ref<!Res, mut b_o>
    lit.ownership.use %cc : !lit.ref<!Res, mut c_o>
    hlcf.if %c {
      lit.break
      hlcf.yield
    } else {
      hlcf.yield
    }
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.ownership.use %cc : !lit.ref<!Res, mut c_o>
  lit.return
  lit.end_fn
}

// A raise goes to the handler, which consumes the value; the path that does
// not raise destroys it where the two part, at the start of the if's else
// branch inside the try block. Nothing is destroyed after the try.
// CHECK-LABEL: lit.fn @try_except(
// CHECK:         lit.try "try0" {
// CHECK-NEXT:      hlcf.if
// CHECK-NEXT:        lit.try.raise "try0"
// CHECK-NEXT:      } else {
// CHECK-NEXT:        lit.call @m::@Res::@del[mut x_o]
// CHECK-NEXT:        lit.var.lifetime.end
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      }
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    } except {
// CHECK-NEXT:      lit.load.consume
// CHECK-NEXT:      lit.var.lifetime.end
// CHECK-NEXT:      lit.call @take(
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
lit.fn @try_except(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  lit.try {
    hlcf.if %c {
      lit.raise
      hlcf.yield
    } else {
      hlcf.yield
    }
    lit.try.yield
  } except {
    %y = lit.load.consume %x : !lit.ref<!Res, mut x_o>
    lit.call @take(%y) : !take
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  lit.return
  lit.end_fn
}

// A definition nothing uses is destroyed right after it and warned about.
// CHECK-LABEL: lit.fn @never_used(
// CHECK:         lit.ref.store
// CHECK-NEXT:    lit.call @m::@Res::@del[mut x_o]
// CHECK-NEXT:    lit.var.lifetime.end
// CHECK-NEXT:    brox.return
lit.fn @never_used() {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  // expected-warning @+1 {{assignment to 'x' was never used; assign to '_' instead?}}
  lit.ref.store %v, %x : <!Res, mut x_o>
  brox.return
}

// A value ended explicitly after one field was moved out: the remaining
// fields die one by one, each after its own last use (for `second` its
// definition), the trivial one without a trace, and the value's own
// destructor never comes.
// CHECK-LABEL: lit.fn @fieldwise(
// CHECK:         lit.ref.store %{{.*}}, %[[P:[^ ]*]] :
// CHECK-NEXT:    %[[S:.*]] = lit.ref.struct.ger %[[P]][second]
// CHECK-NEXT:    lit.call @m::@Res::@del[mut p_o->second](%[[S]])
// CHECK-NEXT:    lit.ref.struct.ger %[[P]][first]
// CHECK-NOT:     lit.call @m::@Res::@del
// CHECK:         brox.return
lit.fn @fieldwise() {
  %p = lit.var.decl "p" var : !lit.ref<!Pair, mut p_o>
  %v = lit.call @makepair() : !makepair
  lit.ref.store %v, %p : <!Pair, mut p_o>
  %f = lit.ref.struct.ger %p[first] : <!Pair, mut p_o> -> !Res
  %y = lit.load.consume %f : !lit.ref<!Res, mut p_o->first>
  lit.call @take(%y) : !take
  lit.ownership.mark_destroyed %p : <!Pair, mut p_o>
  lit.return
  lit.end_fn
}

// A variable through an if, a while loop and a try with a finally, as the
// front end gives them: one destruction on each path, after the finally
// code that runs last on it.
// CHECK-LABEL: lit.fn @whole(
// CHECK-NOT:     lit.call @m::@Res::@del
// CHECK:         } except {
// CHECK-NEXT:      lit.ownership.use %[[X:[^ ]*]] :
// CHECK-NEXT:      lit.call @m::@Res::@del[mut x_o](%[[X]])
// CHECK-NEXT:      lit.var.lifetime.end %[[X]]
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.ownership.use %[[X]] :
// CHECK-NEXT:      lit.call @m::@Res::@del[mut x_o](%[[X]])
// CHECK-NEXT:      lit.var.lifetime.end %[[X]]
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
lit.fn @whole(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  hlcf.if %c {
    lit.ownership.use %x : !lit.ref<!Res, mut x_o>
    hlcf.yield
  } else {
    hlcf.yield
  }
  lit.loop {
    hlcf.if %c {
      lit.break
      hlcf.yield
    } else {
      hlcf.yield
    }
    lit.ownership.use %x : !lit.ref<!Res, mut x_o>
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.try {
    hlcf.if %c {
      lit.raise
      hlcf.yield
    } else {
      hlcf.yield
    }
    lit.ownership.use %x : !lit.ref<!Res, mut x_o>
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.ownership.use %x : !lit.ref<!Res, mut x_o>
    lit.try.yield
  }
  lit.return
  lit.end_fn
}

// An elif chain whose second body consumes the value: the first body
// destroys it at its start, and so does the condition after the second
// body, which every later path passes.
// CHECK-LABEL: lit.fn @elif_chain(
// CHECK:         hlcf.elif {
// CHECK-NEXT:      hlcf.elif.yield
// CHECK-NEXT:    } then {
// CHECK-NEXT:      lit.call @m::@Res::@del[mut x_o]
// CHECK-NEXT:      lit.var.lifetime.end
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    } {
// CHECK-NEXT:      hlcf.elif.yield
// CHECK-NEXT:    } then {
// CHECK-NEXT:      lit.load.consume
// CHECK-NEXT:      lit.var.lifetime.end
// CHECK-NEXT:      lit.call @take(
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    } {
// CHECK-NEXT:      lit.call @m::@Res::@del[mut x_o]
// CHECK-NEXT:      lit.var.lifetime.end
// CHECK-NEXT:      hlcf.elif.yield
// CHECK-NEXT:    } then {
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
lit.fn @elif_chain(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  hlcf.elif {
    hlcf.elif.yield %c
  } then {
    hlcf.yield
  } {
    hlcf.elif.yield %c
  } then {
    %y = lit.load.consume %x : !lit.ref<!Res, mut x_o>
    lit.call @take(%y) : !take
    hlcf.yield
  } {
    hlcf.elif.yield %c
  } then {
    hlcf.yield
  } else {
    hlcf.yield
  }
  lit.return
  lit.end_fn
}

// A branch that ends after a call that never returns destroys nothing, not
// even what is live at the call; the other branch's state decides.
// CHECK-LABEL: lit.fn @never_returns(
// CHECK:         hlcf.if
// CHECK-NEXT:      lit.call @exit()
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    } else {
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    lit.ownership.use
// CHECK-NEXT:    lit.call @m::@Res::@del[mut x_o]
// CHECK-NEXT:    lit.var.lifetime.end
// CHECK-NEXT:    brox.return
!no_return = !brox.generator<<>!lit.fn<() -> !brox.never> metadata #brox.pog_list<[]>>
lit.fn @never_returns(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  hlcf.if %c {
    lit.call @exit() : !no_return
    hlcf.yield
  } else {
    hlcf.yield
  }
  lit.ownership.use %x : !lit.ref<!Res, mut x_o>
  lit.return
  lit.end_fn
}

// The result a raising path leaves in the result slot is destroyed on that
// path; the normal return hands it to the caller.
// CHECK-LABEL: lit.fn @result_then_raise(
// CHECK:         lit.ref.store %{{.*}}, %r
// CHECK-NEXT:    hlcf.if
// CHECK-NEXT:      lit.call @m::@Res::@del[mut #lit.any.origin](%r)
// CHECK:           lit.error_return
// CHECK-NEXT:    } else {
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    }
// CHECK-NOT:     lit.call
// CHECK:         brox.return
lit.fn @result_then_raise(%c: !brox.scalar<bool>, %e: !lit.ref<index, mut #lit.any.origin> byref_error, %r: !lit.ref<!Res, mut #lit.any.origin> byref_result) throws -> !brox.scalar<bool> {
  %v = lit.call @make() : !make
  lit.ref.store %v, %r : <!Res, mut #lit.any.origin>
  hlcf.if %c {
    %k = brox.param.constant : index = <1>
    lit.ref.store %k, %e : <index, mut #lit.any.origin>
    lit.raise
    hlcf.yield
  } else {
    hlcf.yield
  }
  %f = brox.param.constant: scalar<bool> = <false>
  lit.return %f : !brox.scalar<bool>
  lit.end_fn
}
