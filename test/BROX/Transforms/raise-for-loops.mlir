// RUN: zarn-opt %s -allow-unregistered-dialect --pass-pipeline='builtin.module(brox.func(raise-for-loops))' | FileCheck %s
// The raised form reads back and prints the same.
// RUN: zarn-opt %s -allow-unregistered-dialect --pass-pipeline='builtin.module(brox.func(raise-for-loops))' | zarn-opt -allow-unregistered-dialect | FileCheck %s

!b = !brox.scalar<bool>
!si = !brox.scalar<si32>

// Going on while i < n, the break in the else branch: "slt", "add", step
// 1 from the initial value. The results are the break's values, the
// induction value first since it comes first among the arguments; the test
// stays in the body for later clean-ups.
// CHECK-LABEL: brox.func @count
// CHECK-SAME:  (%[[N:.*]]: index, %[[X:.*]]: index)
// CHECK:       %[[C0:.*]] = index.constant 0
// CHECK:       %[[C1:.*]] = index.constant 1
// CHECK:       %[[R:.*]]:2 = hlcf.for [%[[C0]] to %[[N]] step %[[C1]] slt add] (%[[I:.*]] = %[[C0]] : index, %[[RI:.*]] = %[[C0]] : index, %[[A:.*]] = %[[X]] : index) -> (index, index) {
// CHECK-NEXT:  index.cmp slt(%[[I]], %[[N]])
// CHECK-NEXT:  pop.cast_from_builtin
// CHECK-NEXT:  %[[A1:.*]] = "test.body"(%[[I]], %[[A]])
// CHECK-NEXT:  %[[I1:.*]] = index.add %[[I]], %[[C1]]
// CHECK-NEXT:  hlcf.for.yield [induction_var (%[[I1]] : index)] [retvals (%[[I1]], %[[A1]] : index, index)] [iterargs ()]
// CHECK-NEXT:  }
// CHECK-NEXT:  "test.use"(%[[R]]#0, %[[R]]#1)
brox.func @count(%n: index, %x: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r:2 = hlcf.loop (%i = %c0 : index, %a = %x : index) -> (index, index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break %i, %a : index, index
    }
    %a1 = "test.body"(%i, %a) : (index, index) -> index
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %a1 : index, index
  }
  "test.use"(%r#0, %r#1) : (index, index) -> ()
  brox.return
}

// The predicate as read with the induction argument on the left: n > i in
// the else branch is "slt"; in the then branch i < n gives "sge" and i > n
// "sle". A result that is not the induction value comes first, and the
// other carried values last. Subtracting 2 gives "sub" and step 2.
// CHECK-LABEL: brox.func @predicates
// CHECK-SAME:  (%[[N:.*]]: index, %[[X:.*]]: index)
// CHECK:       %[[C2:.*]] = index.constant 2
// CHECK:       hlcf.for [%{{.*}} to %[[N]] step %{{.*}} slt add]
// CHECK:       hlcf.for [%{{.*}} to %[[N]] step %{{.*}} sge add]
// CHECK:       %{{.*}} = hlcf.for [%[[X]] to %[[N]] step %[[C2]] sle sub] (%[[I:.*]] = %[[X]] : index, %[[A:.*]] = %{{.*}} : index, %[[O:.*]] = %{{.*}} : index) -> index {
// CHECK:       %[[I1:.*]] = index.sub %[[I]], %[[C2]]
// CHECK-NEXT:  hlcf.for.yield [induction_var (%[[I1]] : index)] [retvals (%[[A]] : index)] [iterargs (%[[O]] : index)]
brox.func @predicates(%n: index, %x: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp sgt(%n, %i)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.break
    } else {
      hlcf.yield
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  %r = hlcf.loop (%o = %c0 : index, %i = %x : index, %a = %c1 : index) -> index {
    %t = index.cmp sgt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.break %a : index
    } else {
      hlcf.yield
    }
    %i1 = index.sub %i, %c2
    hlcf.continue %o, %i1, %a : index, index, index
  }
  "test.use"(%r) : (index) -> ()
  brox.return
}

// A scalar induction argument compared by pop.cmp: the bounds, the step
// and the next value become index, and the body sees the scalar again.
// CHECK-LABEL: brox.func @scalar
// CHECK-SAME:  (%[[N:.*]]: !brox.scalar<si32>)
// CHECK:       %[[C0:.*]] = brox.param.constant
// CHECK:       %[[C1:.*]] = brox.param.constant
// CHECK:       %[[L0:.*]] = pop.cast %[[C0]] : !brox.scalar<si32> to !brox.scalar<index>
// CHECK-NEXT:  %[[L:.*]] = pop.cast_to_builtin %[[L0]] : !brox.scalar<index> to index
// CHECK-NEXT:  %[[U0:.*]] = pop.cast %[[N]] : !brox.scalar<si32> to !brox.scalar<index>
// CHECK-NEXT:  %[[U:.*]] = pop.cast_to_builtin %[[U0]] : !brox.scalar<index> to index
// CHECK-NEXT:  %[[S0:.*]] = pop.cast %[[C1]] : !brox.scalar<si32> to !brox.scalar<index>
// CHECK-NEXT:  %[[S:.*]] = pop.cast_to_builtin %[[S0]] : !brox.scalar<index> to index
// CHECK-NEXT:  %[[R:.*]] = hlcf.for [%[[L]] to %[[U]] step %[[S]] slt add] (%[[I:.*]] = %[[L]] : index, %[[A:.*]] = %[[C0]] : !brox.scalar<si32>) -> !brox.scalar<si32> {
// CHECK-NEXT:  %[[V0:.*]] = pop.cast_from_builtin %[[I]] : index to !brox.scalar<index>
// CHECK-NEXT:  %[[V:.*]] = pop.cast %[[V0]] : !brox.scalar<index> to !brox.scalar<si32>
// CHECK-NEXT:  pop.cmp lt(%[[V]], %[[N]])
// CHECK-NEXT:  %[[A1:.*]] = pop.add %[[A]], %[[V]]
// CHECK-NEXT:  %[[V1:.*]] = pop.add %[[V]], %[[C1]]
// CHECK-NEXT:  %[[W0:.*]] = pop.cast %[[V1]] : !brox.scalar<si32> to !brox.scalar<index>
// CHECK-NEXT:  %[[W:.*]] = pop.cast_to_builtin %[[W0]] : !brox.scalar<index> to index
// CHECK-NEXT:  hlcf.for.yield [induction_var (%[[W]] : index)] [retvals (%[[A1]] : !brox.scalar<si32>)] [iterargs ()]
brox.func @scalar(%n: !si) -> !si {
  %c0 = brox.param.constant: !si = <#brox<simd 0>>
  %c1 = brox.param.constant: !si = <#brox<simd 1>>
  %r = hlcf.loop (%i = %c0 : !si, %a = %c0 : !si) -> !si {
    %t = pop.cmp lt(%i, %n) : !si
    hlcf.if %t {
      hlcf.yield
    } else {
      hlcf.break %a : !si
    }
    %a1 = pop.add %a, %i : !si
    %i1 = pop.add %i, %c1 : !si
    hlcf.continue %i1, %a1 : !si, !si
  }
  brox.return %r : !si
}

// Work on the way out that uses only values from outside the loop follows
// the counted loop.
// CHECK-LABEL: brox.func @exit_work
// CHECK:       hlcf.for
// CHECK:       hlcf.for.yield
// CHECK-NEXT:  }
// CHECK-NEXT:  "test.exit"(%arg1)
// CHECK-NEXT:  brox.return
brox.func @exit_work(%n: index, %x: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      "test.exit"(%x) : (index) -> ()
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  brox.return
}

// The unroll request carries over: "full" and a factor as they are, a
// plain integer as the level of its value, none as "none".
// CHECK-LABEL: brox.func @levels
// CHECK:       } {unrollLevel = #hlcf<unroll_level full>}
// CHECK:       } {unrollLevel = #hlcf<unroll_level 4>}
// CHECK:       } {unrollLevel = #hlcf<unroll_level 8>}
// CHECK:       hlcf.for.yield
// CHECK-NEXT:  }{{$}}
brox.func @levels(%n: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  } {unrollLevel = #hlcf<unroll_level full>}
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  } {unrollLevel = #hlcf<unroll_level 4>}
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  } {unrollLevel = 8 : i64}
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  brox.return
}

// Nested loops are both raised, the inner one first; the inner bound is
// the outer induction value.
// CHECK-LABEL: brox.func @nested
// CHECK:       hlcf.for [%{{.*}} to %{{.*}} step %{{.*}} slt add] (%[[I:.*]] = %{{.*}} : index, %{{.*}} = %{{.*}} : index) -> index {
// CHECK:       hlcf.for [%{{.*}} to %[[I]] step %{{.*}} slt add]
// CHECK-NOT:   hlcf.loop
brox.func @nested(%n: index) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.loop (%i = %c0 : index, %s = %c0 : index) -> index {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break %s : index
    }
    %inner = hlcf.loop (%j = %c0 : index, %u = %s : index) -> index {
      %tj = index.cmp slt(%j, %i)
      %bj = pop.cast_from_builtin %tj : i1 to !b
      hlcf.if %bj {
        hlcf.yield
      } else {
        hlcf.break %u : index
      }
      %u1 = index.add %u, %j
      %j1 = index.add %j, %c1
      hlcf.continue %j1, %u1 : index, index
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %inner : index, index
  }
  brox.return %r : index
}

// A labelled continue in the inner loop is a jump of the outer loop only:
// the outer loop then has two back edges and stays, and the inner loop,
// without a jump of its own, stays too.
// CHECK-LABEL: brox.func @labelled
// CHECK:       hlcf.loop "outer"
// CHECK:       hlcf.loop
// CHECK-NOT:   hlcf.for
brox.func @labelled(%n: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  hlcf.loop "outer" (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.loop () {
      hlcf.continue "outer" %i1 : index
    }
    hlcf.continue %i1 : index
  }
  brox.return
}
