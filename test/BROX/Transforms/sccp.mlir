// RUN: zarn-opt -allow-unregistered-dialect %s -pass-pipeline='builtin.module(brox.func(sccp))' | FileCheck %s
// On the module the functions are regions of an operation like any other.
// RUN: zarn-opt -allow-unregistered-dialect %s -sccp | FileCheck %s
// With its debug type the pass tells each fold and, per value, what the
// analysis learnt.
// RUN: zarn-opt -allow-unregistered-dialect %s -pass-pipeline='builtin.module(brox.func(sccp))' -debug-only=brox-sccp -o /dev/null 2>&1 | FileCheck %s --check-prefix=DEBUG
// DEBUG:      brox-sccp: Folded to constant: #brox<simd true> : !brox.scalar<bool>
// DEBUG:      brox-sccp: ============================
// DEBUG-NEXT: brox-sccp: value: %simd = brox.param.constant: scalar<bool> = <true>
// DEBUG-NEXT: brox-sccp: #brox<simd true> : !brox.scalar<bool>

!b = !brox.scalar<bool>

// A constant condition enters only its branch: what it yields is the
// result, the other branch is never looked at.
// CHECK-LABEL: brox.func @folded_branch
// CHECK:       %[[C3:.*]] = index.constant 3
// CHECK:       "test.opaque"
// CHECK:       brox.return %[[C3]] : index
brox.func @folded_branch() -> index {
  %true = brox.param.constant: scalar<bool> = <true>
  %c1 = index.constant 1
  %c2 = index.constant 2
  %r = hlcf.if %true -> index {
    %x = index.add %c1, %c2
    hlcf.yield %x : index
  } else {
    %y = "test.opaque"() : () -> index
    hlcf.yield %y : index
  }
  brox.return %r : index
}

// An unknown condition enters both branches: a result both yield the same
// constant for is that constant, the other stays. The add folded inside a
// branch is gone.
// CHECK-LABEL: brox.func @both_branches
// CHECK-DAG:   %[[C2:.*]] = index.constant 2
// CHECK-DAG:   %[[C1:.*]] = index.constant 1
// CHECK:       %[[R:.*]]:2 = hlcf.if
// CHECK-NEXT:    hlcf.yield %[[C2]], %[[C1]] : index, index
// CHECK:       brox.return %[[C2]], %[[R]]#1 : index, index
brox.func @both_branches(%c: !b) -> (index, index) {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %r:2 = hlcf.if %c -> index, index {
    %x = index.add %c1, %c1
    hlcf.yield %x, %c1 : index, index
  } else {
    hlcf.yield %c2, %c2 : index, index
  }
  brox.return %r#0, %r#1 : index, index
}

// A switch on a constant enters the matching case only.
// CHECK-LABEL: brox.func @switch
// CHECK:       %[[C5:.*]] = index.constant 5
// CHECK:       brox.return %[[C5]] : index
brox.func @switch() -> index {
  %s = index.constant 2
  %c5 = index.constant 5
  %r = hlcf.switch %s -> index
  default {
    %x = "test.opaque"() : () -> index
    hlcf.yield %x : index
  }
  case 2 {
    hlcf.yield %c5 : index
  }
  brox.return %r : index
}

// Counted loops with constant bounds are run iteration by iteration up to
// their trip count: three iterations fit the bound of five, six do not;
// below two enclosing loops three still fit, below three the bound is two.
// Values inside the bodies are never replaced.
// CHECK-LABEL: brox.func @trip_counts
// CHECK-DAG:   %[[C3:.*]] = index.constant 3
// CHECK:       hlcf.for [{{.*}} to %[[C3]]
// CHECK:       %[[SIX:.*]] = hlcf.for [{{.*}}] (%{{.*}} = %{{.*}} : index, %[[A:.*]] = %{{.*}} : index)
// CHECK-NEXT:    index.add
// CHECK-NEXT:    %[[ACC:.*]] = index.add %[[A]],
// CHECK-NEXT:    hlcf.for.yield [induction_var ({{.*}})] [retvals (%[[ACC]] : index)]
// CHECK:       hlcf.loop "s0"
// CHECK:       %[[DEEP:.*]] = hlcf.loop "l0"
// CHECK:       "test.use"(%[[C3]], %[[SIX]], %[[C3]], %[[DEEP]])
brox.func @trip_counts() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  %c6 = index.constant 6
  %three = hlcf.for [%c0 to %c3 step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
    %next = index.add %i, %c1
    %acc2 = index.add %acc, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals (%acc2 : index)] [iterargs ()]
  }
  %six = hlcf.for [%c0 to %c6 step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
    %next = index.add %i, %c1
    %acc2 = index.add %acc, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals (%acc2 : index)] [iterargs ()]
  }
  %shallow = hlcf.loop "s0" () -> index {
    %r1 = hlcf.loop () -> index {
      %r2 = hlcf.for [%c0 to %c3 step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
        %next = index.add %i, %c1
        %acc2 = index.add %acc, %c1
        hlcf.for.yield [induction_var (%next : index)] [retvals (%acc2 : index)] [iterargs ()]
      }
      hlcf.break %r2 : index
    }
    hlcf.break "s0" %r1 : index
  }
  %deep = hlcf.loop "l0" () -> index {
    %r1 = hlcf.loop () -> index {
      %r2 = hlcf.loop () -> index {
        %r3 = hlcf.for [%c0 to %c3 step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
          %next = index.add %i, %c1
          %acc2 = index.add %acc, %c1
          hlcf.for.yield [induction_var (%next : index)] [retvals (%acc2 : index)] [iterargs ()]
        }
        hlcf.break %r3 : index
      }
      hlcf.break %r2 : index
    }
    hlcf.break "l0" %r1 : index
  }
  "test.use"(%three, %six, %shallow, %deep) : (index, index, index, index) -> ()
  brox.return
}

// A loop entered again with a value the analysis does not know gives up:
// its result stays although every break forwards the same constant.
// CHECK-LABEL: brox.func @gives_up
// CHECK:       %[[R:.*]] = hlcf.loop
// CHECK:       brox.return %[[R]] : index
brox.func @gives_up(%n: index) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.loop (%i = %c0 : index) -> index {
    %lt = index.cmp slt(%i, %c1)
    %b = pop.cast_from_builtin %lt : i1 to !brox.scalar<bool>
    hlcf.if %b {
      hlcf.continue %n : index
    } else {
      hlcf.yield
    }
    hlcf.break %c1 : index
  }
  brox.return %r : index
}

// A loop left in its third iteration gives the value its break forwards
// then, the carried value; the loop's dialect materialises it.
// CHECK-LABEL: brox.func @settles
// CHECK:       %[[C2:.*]] = brox.param.constant = <2>
// CHECK:       brox.return %[[C2]] : index
brox.func @settles() -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %r = hlcf.loop (%i = %c0 : index) -> index {
    %lt = index.cmp slt(%i, %c2)
    %b = pop.cast_from_builtin %lt : i1 to !brox.scalar<bool>
    %next = index.add %i, %c1
    hlcf.if %b {
      hlcf.continue %next : index
    } else {
      hlcf.yield
    }
    hlcf.break %i : index
  }
  brox.return %r : index
}

// When every branch entered leaves the loop, the rest of the block is never
// reached: the last break does not count.
// CHECK-LABEL: brox.func @dead_rest
// CHECK:       %[[C1:.*]] = index.constant 1
// CHECK:       brox.return %[[C1]] : index
brox.func @dead_rest(%c: !b) -> index {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %r = hlcf.loop () -> index {
    hlcf.if %c {
      hlcf.break %c1 : index
    } else {
      hlcf.break %c1 : index
    }
    hlcf.break %c2 : index
  }
  brox.return %r : index
}

// Dead code found inside one branch ends that branch only: the else branch
// falls through to the last break, so the result is not known.
// CHECK-LABEL: brox.func @dead_in_branch
// CHECK:       %[[R:.*]] = hlcf.loop
// CHECK:       brox.return %[[R]] : index
brox.func @dead_in_branch(%c: !b, %d: !b) -> index {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %r = hlcf.loop () -> index {
    hlcf.if %c {
      hlcf.if %d {
        hlcf.break %c1 : index
      } else {
        hlcf.break %c1 : index
      }
      hlcf.yield
    } else {
      hlcf.yield
    }
    hlcf.break %c2 : index
  }
  brox.return %r : index
}

// An inner loop that runs out of iterations may still leave the outer loop
// later with another value: the outer result is not known.
// CHECK-LABEL: brox.func @unfinished_inner
// CHECK:       %[[R:.*]] = hlcf.loop "outer"
// CHECK:       brox.return %[[R]] : index
brox.func @unfinished_inner(%c: !b) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c9 = index.constant 9
  %r = hlcf.loop "outer" () -> index {
    hlcf.if %c {
      hlcf.break "outer" %c0 : index
    } else {
      hlcf.yield
    }
    hlcf.loop (%i = %c0 : index) {
      %lt = index.cmp slt(%i, %c9)
      %b = pop.cast_from_builtin %lt : i1 to !brox.scalar<bool>
      %next = index.add %i, %c1
      hlcf.if %b {
        hlcf.continue %next : index
      } else {
        hlcf.yield
      }
      hlcf.break "outer" %i : index
    }
    brox.unreachable
  }
  brox.return %r : index
}

// An exit from a loop nested in one that runs out of iterations counts for
// the loop that ran out: the outer loop it leaves may be left later with
// another value, so its result is not known. When the middle loop finishes,
// every exit is seen and the result is the constant they all carry.
// CHECK-LABEL: brox.func @unfinished_middle
// CHECK:       %[[R:.*]] = hlcf.loop "outer"
// CHECK:       brox.return %[[R]] : index
// CHECK-LABEL: brox.func @finished_middle
// CHECK:       %[[C0:.*]] = index.constant 0
// CHECK:       hlcf.loop "outer"
// CHECK:       brox.return %[[C0]] : index
brox.func @unfinished_middle(%c: !b) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c9 = index.constant 9
  %r = hlcf.loop "outer" () -> index {
    %m = hlcf.loop (%i = %c0 : index) -> index {
      %q = hlcf.loop () -> index {
        hlcf.if %c {
          hlcf.break "outer" %c0 : index
        } else {
          hlcf.yield
        }
        hlcf.break %c0 : index
      }
      %lt = index.cmp slt(%i, %c9)
      %b = pop.cast_from_builtin %lt : i1 to !brox.scalar<bool>
      %next = index.add %i, %c1
      hlcf.if %b {
        hlcf.continue %next : index
      } else {
        hlcf.yield
      }
      hlcf.break %c0 : index
    }
    hlcf.break "outer" %c0 : index
  }
  brox.return %r : index
}

brox.func @finished_middle(%c: !b) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  %r = hlcf.loop "outer" () -> index {
    %m = hlcf.loop (%i = %c0 : index) -> index {
      %q = hlcf.loop () -> index {
        hlcf.if %c {
          hlcf.break "outer" %c0 : index
        } else {
          hlcf.yield
        }
        hlcf.break %c0 : index
      }
      %lt = index.cmp slt(%i, %c3)
      %b = pop.cast_from_builtin %lt : i1 to !brox.scalar<bool>
      %next = index.add %i, %c1
      hlcf.if %b {
        hlcf.continue %next : index
      } else {
        hlcf.yield
      }
      hlcf.break %c0 : index
    }
    hlcf.break "outer" %c0 : index
  }
  brox.return %r : index
}

// The results of an operation with regions that is not control flow may
// hold anything; what uses them is analysed and kept.
// CHECK-LABEL: brox.func @region_op
// CHECK:       %[[R:.*]] = "test.region"
// CHECK:       %[[S:.*]] = index.add %[[R]], %{{.*}}
// CHECK:       brox.return %[[S]] : index
brox.func @region_op() -> index {
  %c1 = index.constant 1
  %r = "test.region"() ({
    "test.end"(%c1) : (index) -> ()
  }) : () -> index
  %s = index.add %r, %c1
  brox.return %s : index
}

// A constant result of an operation with side effects is replaced, the
// operation stays.
// CHECK-LABEL: brox.func @effects
// CHECK:       %[[C:.*]] = index.constant 2
// CHECK:       hlcf.if
// CHECK-NEXT:    "test.effect"() : () -> ()
// CHECK:       brox.return %[[C]] : index
brox.func @effects(%c: !b) -> index {
  %c2 = index.constant 2
  %r = hlcf.if %c -> index {
    "test.effect"() : () -> ()
    hlcf.yield %c2 : index
  } else {
    hlcf.yield %c2 : index
  }
  brox.return %r : index
}

// Branches that all return leave nothing after the node to analyse: its
// results, which no yield defines, are never needed.
// CHECK-LABEL: brox.func @all_return
// CHECK:       %[[R:.*]] = hlcf.if
// CHECK:       index.add %[[R]], %[[R]]
brox.func @all_return(%c: !b, %a: index) -> index {
  %r = hlcf.if %c -> index {
    brox.return %a : index
  } else {
    brox.return %a : index
  }
  %s = index.add %r, %r
  brox.return %s : index
}

// In a graph region a use may come before its definition: what the region
// defines is taken as unknown, and nothing changes.
// CHECK-LABEL: lit.file_module @graph
// CHECK-NEXT:  %[[S:.*]] = index.add %[[C:.*]], %[[C]]
// CHECK-NEXT:  "test.use"(%[[S]])
// CHECK-NEXT:  %[[C]] = index.constant 1
lit.file_module @graph {
  %s = index.add %c, %c
  "test.use"(%s) : (index) -> ()
  %c = index.constant 1
}

// Inside other control flow, such as a try, values fold, but the node's
// results are not followed: they stay.
// CHECK-LABEL: brox.func @try_node
// CHECK:       %[[C2:.*]] = index.constant 2
// CHECK:       %[[R:.*]] = lit.try "t0" -> index {
// CHECK-NEXT:    lit.try.yield %[[C2]] : index
// CHECK:       brox.return %[[R]] : index
brox.func @try_node() -> index {
  %c1 = index.constant 1
  %r = lit.try "t0" -> index {
    %x = index.add %c1, %c1
    lit.try.yield %x : index
  } except {
    lit.try.yield %c1 : index
  } else (%v: index) {
    lit.try.yield %v : index
  }
  brox.return %r : index
}

// A fold in place (a commutative op moving its constant to the right) says
// nothing of the value and is undone: the operands, the attributes and the
// properties stay as they were, with or without properties.
// CHECK-LABEL: brox.func @fold_in_place
// CHECK-SAME:  (%[[X:.*]]: !brox.scalar<si64>)
// CHECK-DAG:   %[[C2:.*]] = index.constant 2
// CHECK-DAG:   %[[C1:.*]] = brox.param.constant: scalar<si64> = <1>
// CHECK:       %[[A:.*]] = pop.add %[[C1]], %[[X]] {test.kept} : !brox.scalar<si64>
// CHECK-NEXT:  %[[B:.*]] = pop.add %[[C1]], %[[X]] {fastmathFlags = #pop<fmf nnan|contract>} : !brox.scalar<si64>
// CHECK-NEXT:  %[[O:.*]] = "test.opaque"
// CHECK-NEXT:  %[[K:.*]] = index.add %[[C2]], %[[O]]
// CHECK-NEXT:  brox.return %[[A]], %[[B]], %[[K]]
brox.func @fold_in_place(%x: !brox.scalar<si64>) -> (!brox.scalar<si64>, !brox.scalar<si64>, index) {
  %c1 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 1>>
  %a = pop.add %c1, %x {test.kept} : !brox.scalar<si64>
  %b = pop.add %c1, %x {fastmathFlags = #pop<fmf nnan|contract>} : !brox.scalar<si64>
  %i = index.constant 2
  %j = "test.opaque"() : () -> index
  %k = index.add %i, %j
  brox.return %a, %b, %k : !brox.scalar<si64>, !brox.scalar<si64>, index
}
