// RUN: zarn-opt -allow-unregistered-dialect %s -pass-pipeline='builtin.module(brox.func(hoist-trivial-invariants))' | FileCheck %s

!b = !brox.scalar<bool>

// Out of nested loops and branches, to the highest point where the operands
// exist: a constant to the function's entry, however deep; a use of the
// outer loop's value to the start of the outer body, out of the branch with
// the inner loop; a chain stays in order, each right after its producer. A
// use of the inner loop's value would leave only the branch: it stays.
// CHECK-LABEL: brox.func @nested
// CHECK-SAME:  (%[[A:.*]]: index, %[[C:.*]]: !brox.scalar<bool>)
// CHECK-NEXT:  %[[S:.*]] = index.add %[[A]], %[[A]]
// CHECK-NEXT:  %[[K:.*]] = index.constant 7
// CHECK-NEXT:  %[[T:.*]] = index.add %[[S]], %[[K]]
// CHECK-NEXT:  hlcf.loop (%[[I:.*]] = %[[A]] : index)
// CHECK-NEXT:    %[[U:.*]] = index.add %[[I]], %[[T]]
// CHECK-NEXT:    hlcf.loop (%[[J:.*]] = %[[I]] : index) {
// CHECK-NEXT:      hlcf.if %[[C]] {
// CHECK-NEXT:        %[[V:.*]] = index.add %[[J]], %[[U]]
// CHECK-NEXT:        "test.use"(%[[V]])
// CHECK-NEXT:        hlcf.yield
// CHECK:           %[[W:.*]] = index.add %[[J]], %[[J]]
// CHECK-NEXT:      "test.use"(%[[W]])
brox.func @nested(%a: index, %c: !b) -> index {
  %r = hlcf.loop (%i = %a : index) -> index {
    hlcf.loop (%j = %i : index) {
      %k = index.constant 7
      %s = index.add %a, %a
      %t = index.add %s, %k
      hlcf.if %c {
        %u = index.add %i, %t
        %v = index.add %j, %u
        "test.use"(%v) : (index) -> ()
        hlcf.yield
      } else {
        hlcf.yield
      }
      %w = index.add %j, %j
      "test.use"(%w) : (index) -> ()
      hlcf.continue %j : index
    }
    hlcf.break %i : index
  }
  brox.return %r : index
}

// An operation that uses a value computed in the same body, one with
// memory effects, one with regions and a terminator stay; so does a use of
// that value in the branch inside, which would leave no loop.
// CHECK-LABEL: brox.func @kept
// CHECK-NEXT:  hlcf.loop
// CHECK-NEXT:    %[[X:.*]] = "test.opaque"
// CHECK-NEXT:    %[[Y:.*]] = index.add %[[X]], %[[X]]
// CHECK-NEXT:    hlcf.if
// CHECK-NEXT:      hlcf.if
// CHECK-NEXT:        %[[Z:.*]] = index.add %[[Y]], %[[Y]]
// CHECK-NEXT:        "test.use"(%[[Z]])
brox.func @kept(%c: !b) {
  hlcf.loop {
    %x = "test.opaque"() : () -> index
    %y = index.add %x, %x
    hlcf.if %c {
      hlcf.if %c {
        %z = index.add %y, %y
        "test.use"(%z) : (index) -> ()
        hlcf.yield
      } else {
        hlcf.yield
      }
      hlcf.yield
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  brox.return
}

// The try, except and else regions of a try give up their invariants, a
// finally region keeps them; so do the regions of other constructs.
// CHECK-LABEL: brox.func @constructs
// CHECK-NEXT:  index.constant 3
// CHECK-NEXT:  index.constant 2
// CHECK-NEXT:  index.constant 1
// CHECK-NEXT:  lit.try "t0" {
// CHECK:       } finally {
// CHECK-NEXT:    index.constant 4
// CHECK:       hlcf.for
// CHECK-NEXT:    index.constant 5
brox.func @constructs(%n: index) {
  lit.try "t0" {
    %one = index.constant 1
    "test.use"(%one) : (index) -> ()
    lit.try.yield
  } except {
    %two = index.constant 2
    "test.use"(%two) : (index) -> ()
    lit.try.yield
  } else {
    %three = index.constant 3
    "test.use"(%three) : (index) -> ()
    lit.try.yield
  } finally {
    %four = index.constant 4
    "test.use"(%four) : (index) -> ()
    lit.try.yield
  }
  hlcf.for [%n to %n step %n slt add] (%i = %n : index) {
    %five = index.constant 5
    "test.use"(%five) : (index) -> ()
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  }
  brox.return
}

// A closure is a function of its own: its invariants go to its own entry.
// CHECK-LABEL: brox.func @closure
// CHECK-NEXT:  brox.stage_closure
// CHECK-NEXT:    index.constant 6
// CHECK-NEXT:    hlcf.loop
brox.func @closure() {
  %f = brox.stage_closure = () -> index {
    hlcf.loop {
      %six = index.constant 6
      "test.use"(%six) : (index) -> ()
      hlcf.continue
    }
    brox.unreachable
  }
  brox.return
}

// An elif chain in a loop keeps each arm's comparison of the loop's value
// in its arm; the comparison that no round changes leaves the loop, and the
// branches inside it, for the entry.
// CHECK-LABEL: brox.func @chain
// CHECK-SAME:  (%[[X:.*]]: index, %[[N:.*]]: index)
// CHECK-NEXT:  %[[FIXED:.*]] = index.cmp eq(%[[X]], %[[N]])
// CHECK-NEXT:  hlcf.loop (%[[T:.*]] = %[[N]] : index)
// CHECK-NEXT:    %[[FIRST:.*]] = index.cmp eq(%[[X]], %[[T]])
// CHECK-NEXT:    %[[FIRSTB:.*]] = pop.cast_from_builtin %[[FIRST]]
// CHECK-NEXT:    hlcf.if %[[FIRSTB]]
// CHECK-NEXT:      hlcf.break
// CHECK-NEXT:    } else {
// CHECK-NEXT:      %[[NEXT:.*]] = index.add %[[T]], %[[T]]
// CHECK-NEXT:      %[[SECOND:.*]] = index.cmp eq(%[[X]], %[[NEXT]])
// CHECK-NEXT:      %[[SECONDB:.*]] = pop.cast_from_builtin %[[SECOND]]
// CHECK-NEXT:      hlcf.if %[[SECONDB]]
// CHECK-NEXT:        hlcf.break
// CHECK-NEXT:      } else {
// CHECK-NEXT:        "test.use"(%[[FIXED]])
brox.func @chain(%x: index, %n: index) -> index {
  %r = hlcf.loop (%t = %n : index) -> index {
    %first = index.cmp eq(%x, %t)
    %firstb = pop.cast_from_builtin %first : i1 to !b
    hlcf.if %firstb {
      hlcf.break %t : index
    } else {
      %next = index.add %t, %t
      %second = index.cmp eq(%x, %next)
      %secondb = pop.cast_from_builtin %second : i1 to !b
      hlcf.if %secondb {
        hlcf.break %next : index
      } else {
        %fixed = index.cmp eq(%x, %n)
        "test.use"(%fixed) : (i1) -> ()
        hlcf.yield
      }
      hlcf.yield
    }
    hlcf.continue %t : index
  }
  brox.return %r : index
}

// Outside loops, branches keep their operations, constants too. A loop in
// a branch gives its invariants up to the start of that branch; in the
// branch of another loop, an invariant of both loops leaves both and the
// branch between them, one that only the inner loop leaves stays in the
// branch above it.
// CHECK-LABEL: brox.func @branches
// CHECK-SAME:  (%[[A:.*]]: index, %[[C:.*]]: !brox.scalar<bool>)
// CHECK-NEXT:  %[[BOTH:.*]] = index.mul %[[A]], %[[A]]
// CHECK-NEXT:  hlcf.if %[[C]] {
// CHECK-NEXT:    %[[ONCE:.*]] = index.sub %[[A]], %[[A]]
// CHECK-NEXT:    %[[ONE:.*]] = index.constant 1
// CHECK-NEXT:    %[[PLUS:.*]] = index.add %[[A]], %[[ONE]]
// CHECK-NEXT:    "test.use"(%[[PLUS]])
// CHECK-NEXT:    hlcf.loop {
// CHECK-NEXT:      "test.use"(%[[ONCE]])
// CHECK:       hlcf.loop (%[[I:.*]] = %[[A]] : index) {
// CHECK-NEXT:    hlcf.if %[[C]] {
// CHECK-NEXT:      %[[OUTER:.*]] = index.add %[[I]], %[[I]]
// CHECK-NEXT:      hlcf.loop {
// CHECK-NEXT:        "test.use"(%[[BOTH]])
// CHECK-NEXT:        "test.use"(%[[OUTER]])
brox.func @branches(%a: index, %c: !b) {
  hlcf.if %c {
    %one = index.constant 1
    %plus = index.add %a, %one
    "test.use"(%plus) : (index) -> ()
    hlcf.loop {
      %once = index.sub %a, %a
      "test.use"(%once) : (index) -> ()
      hlcf.continue
    }
    hlcf.yield
  } else {
    hlcf.yield
  }
  hlcf.loop (%i = %a : index) {
    hlcf.if %c {
      hlcf.loop {
        %both = index.mul %a, %a
        "test.use"(%both) : (index) -> ()
        %outer = index.add %i, %i
        "test.use"(%outer) : (index) -> ()
        hlcf.continue
      }
      hlcf.yield
    } else {
      hlcf.yield
    }
    hlcf.continue %i : index
  }
  brox.return
}
