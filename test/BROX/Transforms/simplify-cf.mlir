// RUN: zarn-opt -allow-unregistered-dialect %s -pass-pipeline='builtin.module(brox.func(simplify-cf))' | FileCheck %s

// A loop left only by the break ending its body is its body; its results
// are the break's values.
// CHECK-LABEL: brox.func @loop_break
// CHECK-SAME:  (%[[A:.*]]: index)
// CHECK-NEXT:  %[[Y:.*]] = index.add %[[A]], %[[A]]
// CHECK-NEXT:  %[[Z:.*]] = index.add %[[Y]], %[[A]]
// CHECK-NEXT:  brox.return %[[Z]] : index
brox.func @loop_break(%a: index) -> index {
  %r = hlcf.loop (%x = %a : index) -> index {
    %y = index.add %x, %x
    hlcf.break %y : index
  }
  %z = index.add %r, %a
  brox.return %z : index
}

// A loop nothing leaves or restarts returns from its body, so what follows
// it goes too.
// CHECK-LABEL: brox.func @loop_return
// CHECK-SAME:  (%[[A:.*]]: index)
// CHECK-NEXT:  "test.body"(%[[A]])
// CHECK-NEXT:  brox.return %[[A]] : index
// CHECK-NEXT:  }
brox.func @loop_return(%a: index) -> index {
  hlcf.loop (%x = %a : index) {
    "test.body"(%x) : (index) -> ()
    brox.return %x : index
  }
  %z = index.add %a, %a
  brox.return %z : index
}

// One continue and no break, a conditional break beside the last one, or a
// break at the end to another loop: the loop iterates, or may leave in two
// places, and stays.
// CHECK-LABEL: brox.func @kept
// CHECK:       hlcf.loop (%{{.*}} = %{{.*}} : index) {
// CHECK:         hlcf.continue
// CHECK:       hlcf.loop () -> index {
// CHECK:         hlcf.if
// CHECK:         hlcf.break
brox.func @kept(%a: index, %c: !brox.scalar<bool>) -> index {
  hlcf.loop (%x = %a : index) {
    %y = index.add %x, %x
    hlcf.continue %y : index
  }
  %r = hlcf.loop () -> index {
    hlcf.if %c {
      hlcf.break %a : index
    } else {
      hlcf.yield
    }
    hlcf.break %a : index
  }
  brox.return %r : index
}

// The inner loop's only exit names the outer loop: it counts for the outer
// loop, and the inner loop becomes its body, the break ending the outer
// body's block. The outer loop, with a break and a continue, stays.
// CHECK-LABEL: brox.func @labelled
// CHECK-SAME:  (%[[A:.*]]: index)
// CHECK-NEXT:  %[[R:.*]] = hlcf.loop "outer" () -> index {
// CHECK-NEXT:    hlcf.break "outer" %[[A]] : index
// CHECK-NEXT:  }
// CHECK-NEXT:  brox.return %[[R]] : index
brox.func @labelled(%a: index) -> index {
  %r = hlcf.loop "outer" () -> index {
    hlcf.loop {
      hlcf.break "outer" %a : index
    }
    "test.after"() : () -> ()
    hlcf.continue "outer"
  }
  brox.return %r : index
}

// Nested loops that each run once disappear inside out.
// CHECK-LABEL: brox.func @nested_once
// CHECK-NOT:   hlcf.loop
// CHECK:       %[[I:.*]] = "test.inner"
// CHECK-NEXT:  brox.return %[[I]] : index
brox.func @nested_once() -> index {
  %r = hlcf.loop () -> index {
    %s = hlcf.loop () -> index {
      %i = "test.inner"() : () -> index
      hlcf.break %i : index
    }
    hlcf.break %s : index
  }
  brox.return %r : index
}

// A try that cannot raise is its try region followed by its else region,
// which takes the try region's values; the else region's values are the
// results. A finally region that does nothing goes with it.
// CHECK-LABEL: brox.func @try_trivial
// CHECK-SAME:  (%[[A:.*]]: index)
// CHECK-NEXT:  %[[X:.*]] = index.add %[[A]], %[[A]]
// CHECK-NEXT:  %[[W:.*]] = index.mul %[[X]], %[[X]]
// CHECK-NEXT:  brox.return %[[W]] : index
brox.func @try_trivial(%a: index) -> index {
  %r = lit.try "t0" -> index {
    %x = index.add %a, %a
    lit.try.yield %x : index
  } except {
    "test.handler"() : () -> ()
    lit.try.yield %a : index
  } else (%v: index) {
    %w = index.mul %v, %v
    lit.try.yield %w : index
  } finally {
    lit.try.yield
  }
  brox.return %r : index
}

// A try region that leaves further out: the rest of the block goes.
// CHECK-LABEL: brox.func @try_leaves
// CHECK-SAME:  (%[[A:.*]]: index)
// CHECK-NEXT:  "test.body"
// CHECK-NEXT:  brox.return %[[A]] : index
// CHECK-NEXT:  }
brox.func @try_leaves(%a: index) -> index {
  lit.try "t0" {
    "test.body"() : () -> ()
    brox.return %a : index
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  "test.after"() : () -> ()
  brox.return %a : index
}

// A raise keeps its try, also from inside a loop (which runs once and goes
// itself). A raise in the handler of an inner try goes to the outer one:
// the inner try is inlined, the outer kept.
// CHECK-LABEL: brox.func @raising
// CHECK:       lit.try "t0"
// CHECK-NEXT:    lit.try.raise "t0"
// CHECK:       lit.try "outer"
// CHECK-NEXT:    "test.inner"
// CHECK-NEXT:    "test.inner_else"
// CHECK-NEXT:    lit.try.yield
// CHECK-NEXT:  } except {
brox.func @raising(%a: index) -> index {
  %r = lit.try "t0" -> index {
    hlcf.loop {
      lit.try.raise "t0" %a : index
    }
    lit.try.yield %a : index
  } except (%e: index) {
    lit.try.yield %e : index
  } else (%v: index) {
    lit.try.yield %v : index
  }
  lit.try "outer" {
    lit.try "inner" {
      "test.inner"() : () -> ()
      lit.try.yield
    } except {
      lit.try.raise "outer"
    } else {
      "test.inner_else"() : () -> ()
      lit.try.yield
    }
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  brox.return %r : index
}

// A raise inside an inner try that names the outer one keeps both.
// CHECK-LABEL: brox.func @raise_outer
// CHECK:       lit.try "outer"
// CHECK-NEXT:    lit.try "inner"
// CHECK-NEXT:      lit.try.raise "outer"
brox.func @raise_outer() {
  lit.try "outer" {
    lit.try "inner" {
      lit.try.raise "outer"
    } except {
      lit.try.yield
    } else {
      lit.try.yield
    }
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  brox.return
}

// Finally code must still run: the try stays.
// CHECK-LABEL: brox.func @try_finally
// CHECK:       lit.try "t0"
// CHECK:       } finally {
// CHECK-NEXT:    "test.cleanup"
brox.func @try_finally() {
  lit.try "t0" {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    "test.cleanup"() : () -> ()
    lit.try.yield
  }
  brox.return
}

// A break in finally code leaves the loop too: with the break ending the
// body that makes two exits, and the loop stays.
// CHECK-LABEL: brox.func @break_in_finally
// CHECK:       hlcf.loop
// CHECK:         } finally {
// CHECK-NEXT:      hlcf.break
brox.func @break_in_finally() {
  hlcf.loop {
    lit.try "t0" {
      lit.try.yield
    } except {
      lit.try.yield
    } else {
      lit.try.yield
    } finally {
      hlcf.break
    }
    hlcf.break
  }
  brox.return
}

// A try after a loop that never ends normally goes with the loop's block
// and is not looked at again.
// CHECK-LABEL: brox.func @try_after_loop
// CHECK-SAME:  (%[[A:.*]]: index)
// CHECK-NEXT:  brox.return %[[A]] : index
// CHECK-NEXT:  }
brox.func @try_after_loop(%a: index) -> index {
  hlcf.loop {
    brox.return %a : index
  }
  lit.try "t0" {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  brox.return %a : index
}

// Without loops or tries nothing changes.
// CHECK-LABEL: brox.func @straight
// CHECK-NEXT:  "test.op"
// CHECK-NEXT:  brox.return
brox.func @straight() {
  "test.op"() : () -> ()
  brox.return
}
