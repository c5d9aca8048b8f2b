// Loops: `lit.loop` becomes a labelled `hlcf.loop` with its else code at the
// place where it ends normally; compile-time loops keep their op and move
// their else code into the body.
// RUN: zarn-opt %s --lower-semantic-cf -verify-diagnostics | FileCheck %s

// The else code runs where the loop ends normally and leaves the loop; a
// break inside an inner loop leaves that one; labels count per function in
// walk order.
// CHECK-LABEL: lit.fn @else_clause(
// CHECK-NEXT:    hlcf.loop "_loop_0" {
// CHECK-NEXT:      hlcf.if %c {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      } else {
// CHECK-NEXT:        brox.param.declare E = <1>
// CHECK-NEXT:        hlcf.break "_loop_0"
// CHECK-NEXT:      }
// CHECK-NEXT:      hlcf.loop "_loop_1" {
// CHECK-NEXT:        hlcf.break "_loop_1"
// CHECK-NEXT:      }
// CHECK-NEXT:      hlcf.continue "_loop_0"
// CHECK-NEXT:    }
// CHECK-NEXT:    hlcf.loop "_loop_2" {
// CHECK-NEXT:      hlcf.break "_loop_2"
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
lit.fn @else_clause(%c: !brox.scalar<bool>) {
  lit.loop {
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else
    }
    lit.loop {
      lit.break
      lit.loop.continue
    } else {
      lit.loop.yield
    }
    lit.loop.continue
  } else {
    brox.param.declare E = <1>
    lit.loop.yield
  }
  lit.loop {
    lit.loop.break.else
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// A loop that is never left: the code after it goes, with a warning unless
// only the terminator follows; either way no missing return is reported.
// CHECK-LABEL: lit.fn @forever(
// CHECK-NEXT:    hlcf.loop "_loop_0" {
// CHECK-NEXT:      hlcf.continue "_loop_0"
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.unreachable
// CHECK-NEXT:  }
// CHECK-LABEL: lit.fn @forever_at_end(
// CHECK:         brox.unreachable
// CHECK-NEXT:  }
lit.fn @forever() {
  lit.loop {
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  // expected-warning @+1 {{unreachable code after infinite loop}}
  lit.return
  lit.end_fn
}
lit.fn @forever_at_end() -> index {
  lit.loop {
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.end_fn
}

// An else clause that returns is moved in and returns there; the break is
// then the only way out.
// CHECK-LABEL: lit.fn @else_returns(
// CHECK-NEXT:    hlcf.loop "_loop_0" {
// CHECK-NEXT:      hlcf.if %c {
// CHECK-NEXT:        brox.return
// CHECK-NEXT:      } else {
// CHECK-NEXT:        hlcf.break "_loop_0"
// CHECK-NEXT:      }
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
lit.fn @else_returns(%c: !brox.scalar<bool>) {
  lit.loop {
    hlcf.if %c {
      lit.loop.break.else
    } else {
      lit.break
      hlcf.yield
    }
    lit.loop.continue
  } else {
    lit.return
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// A break in the else clause of an inner loop leaves the outer one: the
// inner loop itself is never left to the code after it.
// CHECK-LABEL: lit.fn @inner_else_breaks_outer(
// CHECK-NEXT:    hlcf.loop "_loop_0" {
// CHECK-NEXT:      hlcf.loop "_loop_1" {
// CHECK-NEXT:        hlcf.break "_loop_0"
// CHECK-NEXT:      }
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
lit.fn @inner_else_breaks_outer() {
  lit.loop {
    lit.loop {
      lit.loop.break.else
    } else {
      lit.break
      lit.loop.yield
    }
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// A compile-time loop: break and continue in its body are its own, those
// of a run-time loop inside it that loop's; its else code moves to the
// goto-else and ends in a break, leaving a lone unreachable behind.
// CHECK-LABEL: lit.fn @param_for(
// CHECK:         brox.param.for
// CHECK:           hlcf.if %c {
// CHECK-NEXT:        brox.param.for.continue
// CHECK-NEXT:      } else {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      }
// CHECK-NEXT:      hlcf.loop "_loop_0" {
// CHECK-NEXT:        hlcf.break "_loop_0"
// CHECK-NEXT:      }
// CHECK-NEXT:      brox.param.declare E = <2>
// CHECK-NEXT:      brox.param.for.break
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    }
lit.fn @param_for(%c: !brox.scalar<bool>) {
  brox.param.for i in :index 0
   has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
   get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> {
    hlcf.if %c {
      lit.continue
      hlcf.yield
    } else {
      hlcf.yield
    }
    lit.loop {
      lit.break
      lit.loop.continue
    } else {
      lit.loop.yield
    }
    brox.param.for.goto.else
  } else {
    brox.param.declare E = <2>
    brox.param.yield
  }
  lit.return
  lit.end_fn
}
