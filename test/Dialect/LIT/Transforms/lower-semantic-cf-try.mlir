// Try statements: labels in walk order, except and else clauses that never
// run, and the finally code copied to every exit of its statement.
// RUN: zarn-opt %s --lower-semantic-cf -verify-diagnostics -allow-unregistered-dialect | FileCheck %s --implicit-check-not=finally

!raising = !brox.generator<<>!lit.fn<(!lit.ref<index, mut #lit.any.origin> byref_error, !lit.ref<index, mut #lit.any.origin> byref_result) throws -> !brox.scalar<bool>> metadata #brox.pog_list<[]>>

// A return in the try clause and normal ends of except and else: three
// copies; a parameter the finally declares is renamed in the second and
// third, and the references of each copy follow it.
// CHECK-LABEL: lit.fn @three_copies(
// CHECK:         lit.try "try0" {
// CHECK:           hlcf.if
// CHECK-NEXT:        lit.ownership.mark_consumed %r
// CHECK-NEXT:        lit.try.raise "try0"
// CHECK:           hlcf.if %c {
// CHECK-NEXT:        brox.param.declare K = <3>
// CHECK-NEXT:        "test.use"() {k = #brox.param.decl.ref<"K"> : index}
// CHECK-NEXT:        brox.return
// CHECK-NEXT:      } else {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      }
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    } except {
// CHECK-NEXT:      brox.param.declare Kf0 = <3>
// CHECK-NEXT:      "test.use"() {k = #brox.param.decl.ref<"Kf0"> : index}
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.param.declare Kf1 = <3>
// CHECK-NEXT:      "test.use"() {k = #brox.param.decl.ref<"Kf1"> : index}
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
lit.fn @three_copies(%c: !brox.scalar<bool>, %e: !lit.ref<index, mut #lit.any.origin>, %r: !lit.ref<index, mut #lit.any.origin>) {
  lit.try {
    %f = lit.call @callee(%e, %r) : !raising
    hlcf.if %c {
      lit.return
      hlcf.yield
    } else {
      hlcf.yield
    }
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    brox.param.declare K = <3>
    "test.use"() {k = #brox.param.decl.ref<"K"> : index} : () -> ()
    lit.try.yield
  }
  lit.return
  lit.end_fn
}

// A name the function already declares is not taken by a copy.
// CHECK-LABEL: lit.fn @taken_name(
// CHECK:         brox.param.declare Kf0 = <1>
// CHECK:         brox.param.declare K = <3>
// CHECK:         } except {
// CHECK-NEXT:      brox.param.declare Kf0_0 = <3>
lit.fn @taken_name(%e: !lit.ref<index, mut #lit.any.origin>, %r: !lit.ref<index, mut #lit.any.origin>) {
  brox.param.declare Kf0 = <1>
  lit.try {
    %f = lit.call @callee(%e, %r) : !raising
    lit.return
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    brox.param.declare K = <3>
    lit.try.yield
  }
  lit.return
  lit.end_fn
}

// The try clause raises nothing: the except clause goes, with a warning
// that depends on whether it holds statements.
// CHECK-LABEL: lit.fn @no_raise(
// CHECK:         lit.try "try0" {
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    } except {
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    }
// CHECK:         lit.try "try1" {
// CHECK:         } except {
// CHECK-NEXT:      brox.unreachable
lit.fn @no_raise() {
  lit.try {
    lit.try.yield
  } except {
    // expected-warning @+1 {{'except' logic is unreachable, try doesn't raise an exception}}
    %x = brox.param.constant = <1>
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  // expected-warning @+1 {{try body doesn't raise an exception}}
  lit.try {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  lit.return
  lit.end_fn
}

// suppressWarnings, or a finally with code, keeps the warning back; the
// except clause is pruned all the same.
// CHECK-LABEL: lit.fn @quiet(
// CHECK:         } except {
// CHECK-NEXT:      brox.unreachable
// CHECK:         } except {
// CHECK-NEXT:      brox.unreachable
lit.fn @quiet() {
  lit.try {
    lit.try.yield
  } except {
    %x = brox.param.constant = <1>
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  } {suppressWarnings = true}
  lit.try {
    lit.try.yield
  } except {
    %x = brox.param.constant = <1>
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    %y = brox.param.constant = <2>
    lit.try.yield
  }
  lit.return
  lit.end_fn
}

// The try clause returns: its else clause never runs. Except and else
// both leave: the code after the statement is unreachable; an empty else
// clause goes silently.
// CHECK-LABEL: lit.fn @else_unreachable(
// CHECK:         } else {
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.unreachable
// CHECK-NEXT:  }
// CHECK-LABEL: lit.fn @nothing_falls_through(
// CHECK:         } except {
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.unreachable
// CHECK-NEXT:  }
lit.fn @else_unreachable() {
  // expected-warning @+1 {{try body doesn't raise an exception}}
  lit.try {
    lit.return
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    // expected-warning @+1 {{'else' logic in 'try' is unreachable}}
    %x = brox.param.constant = <1>
    lit.try.yield
  } finally {
    lit.try.yield
  }
  // expected-warning @+1 {{unreachable code after try statement that doesn't fall through}}
  lit.return
  lit.end_fn
}
lit.fn @nothing_falls_through(%e: !lit.ref<index, mut #lit.any.origin>, %r: !lit.ref<index, mut #lit.any.origin>) {
  lit.try {
    %f = lit.call @callee(%e, %r) : !raising
    lit.return
    lit.try.yield
  } except {
    lit.return
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  // expected-warning @+1 {{unreachable code after try statement that doesn't fall through}}
  %y = brox.param.constant = <2>
  lit.return
  lit.end_fn
}

// A finally that returns replaces each exit it interrupts: the break is
// gone. A raise in the try clause goes to this try and gets no copy; one in
// the except clause leaves the statement and gets one. Nested tries are
// labelled outer first.
// CHECK-LABEL: lit.fn @finally_returns(
// CHECK:         hlcf.loop "_loop_0" {
// CHECK-NEXT:      lit.try "try0" {
// CHECK-NEXT:        lit.try "try1" {
// CHECK-NEXT:          lit.try.raise "try1"
// CHECK-NEXT:        } except {
// CHECK-NEXT:          lit.try.raise "try0"
// CHECK-NEXT:        } else {
// CHECK-NEXT:          brox.unreachable
// CHECK-NEXT:        }
// CHECK-NEXT:        brox.unreachable
// CHECK-NEXT:      } except {
// CHECK-NEXT:        %[[A:.*]] = brox.param.constant = <4>
// CHECK-NEXT:        brox.return
// CHECK-NEXT:      } else {
// CHECK-NEXT:        brox.unreachable
// CHECK-NEXT:      }
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    }
lit.fn @finally_returns() {
  lit.loop {
    lit.try {
      lit.try {
        lit.raise
        lit.try.yield
      } except {
        lit.raise
        lit.try.yield
      } else {
        lit.try.yield
      } finally {
        lit.try.yield
      }
      lit.try.yield
    } except {
      lit.break
      lit.try.yield
    } else {
      lit.try.yield
    } finally {
      %a = brox.param.constant = <4>
      lit.return
      lit.try.yield
    }
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}
