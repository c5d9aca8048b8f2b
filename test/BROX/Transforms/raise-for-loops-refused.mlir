// Loops that are not counted loops, or whose counted form would behave
// differently, stay exactly as they are.
// RUN: zarn-opt %s -allow-unregistered-dialect -split-input-file --pass-pipeline='builtin.module(brox.func(raise-for-loops))' | FileCheck %s
// With the pass's debug type each refusal is a warning whose notes say why;
// without it the pass says nothing.
// RUN: zarn-opt %s -allow-unregistered-dialect -split-input-file --pass-pipeline='builtin.module(brox.func(raise-for-loops))' -debug-only=raise-for-loops -mlir-print-op-on-diagnostic=false -o /dev/null 2>&1 | FileCheck %s --check-prefix=WHY
// RUN: zarn-opt %s -allow-unregistered-dialect -split-input-file --pass-pipeline='builtin.module(brox.func(raise-for-loops))' -debug-only=other -o /dev/null 2>&1 | count 0
// RUN: zarn-opt %s -allow-unregistered-dialect -split-input-file --pass-pipeline='builtin.module(brox.func(raise-for-loops))' -debug-only=raise-for-loops -o /dev/null 2>&1 | grep -c 'warning: failed to raise loop' | FileCheck %s --check-prefix=EACH
// EACH: {{^}}26{{$}}

!b = !brox.scalar<bool>

// WHY-DAG: raise-for-loops-refused.mlir:[[@LINE+65]]:3: warning: failed to raise loop
// WHY-DAG: raise-for-loops-refused.mlir:[[@LINE+64]]:3: note: loop has multiple exits and multiple branches back to the beginning.
// Jumps: none, a continue alone, two breaks, two continues, two breaks
// and a continue, a break and two continues, two of each.
// CHECK-LABEL: brox.func @jumps
// CHECK-COUNT-7: hlcf.loop
// CHECK-NOT:   hlcf.for
brox.func @jumps(%n: index, %c: !b) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  hlcf.loop (%i = %c0 : index) {
    brox.return
  }
  hlcf.loop (%i = %c0 : index) {
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %c0 : index) {
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.break
  }
  hlcf.loop (%i = %c0 : index) {
    hlcf.if %c {
      hlcf.continue %i : index
    } else {
      hlcf.yield
    }
    hlcf.continue %i : index
  }
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.if %c {
      hlcf.continue %i1 : index
    } else {
      hlcf.yield
    }
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %c0 : index) {
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.continue %i : index
    }
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue %i : index
  }
  brox.return
}

// -----

!b = !brox.scalar<bool>

// The shape around the test: the body does not end in the continue, the
// break is in a switch, the if is nested deeper than the body.
// CHECK-LABEL: brox.func @shape
// CHECK-COUNT-3: hlcf.loop
// CHECK-NOT:   hlcf.for
brox.func @shape(%n: index, %c: !b) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    %i1 = index.add %i, %c1
    hlcf.if %b {
      hlcf.continue %i1 : index
    } else {
      hlcf.yield
    }
    hlcf.break
  }
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    %i1 = index.add %i, %c1
    hlcf.switch %i default {
      hlcf.yield
    } case 1 {
      hlcf.break
    }
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %c {
      hlcf.if %b {
        hlcf.yield
      } else {
        hlcf.break
      }
      hlcf.yield
    } else {
      hlcf.yield
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  brox.return
}

// -----

!b = !brox.scalar<bool>

// Complex exit logic: work in the continuing branch, a try in the test,
// a value computed from the induction argument on the way out, work with
// effects before the test (it would run once fewer), a test with results.
// CHECK-LABEL: brox.func @exit_logic
// CHECK-COUNT-5: hlcf.loop
// CHECK-NOT:   hlcf.for
brox.func @exit_logic(%n: index, %c: !b) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      "test.work"() : () -> ()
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
      hlcf.yield
    } else {
      lit.try "t0" {
        lit.try.yield
      } except {
        lit.try.yield
      } else {
        lit.try.yield
      } finally {
        lit.try.yield
      }
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      %d = index.add %i, %i
      "test.exit"(%d) : (index) -> ()
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %c0 : index) {
    "test.effect"() : () -> ()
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
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    %v = hlcf.if %b -> index {
      hlcf.yield %i : index
    } else {
      hlcf.break
    }
    %i1 = index.add %v, %c1
    hlcf.continue %i1 : index
  }
  brox.return
}

// -----

!b = !brox.scalar<bool>
!si = !brox.scalar<si32>
!ui = !brox.scalar<ui32>
!wide = !brox.scalar<si128>

// Comparisons that are no counted test: eq and sle on index, unsigned and
// wider than index in pop.cmp, and a bound that changes in the loop.
// CHECK-LABEL: brox.func @comparisons
// CHECK-COUNT-5: hlcf.loop
// CHECK-NOT:   hlcf.for
brox.func @comparisons(%n: index, %un: !ui, %wn: !wide) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %u0 = brox.param.constant: !ui = <#brox<simd 0>>
  %u1 = brox.param.constant: !ui = <#brox<simd 1>>
  %w0 = brox.param.constant: !wide = <#brox<simd 0>>
  %w1 = brox.param.constant: !wide = <#brox<simd 1>>
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp eq(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.break
    } else {
      hlcf.yield
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %c0 : index) {
    %t = index.cmp sle(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %u0 : !ui) {
    %t = pop.cmp lt(%i, %un) : !ui
    hlcf.if %t {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = pop.add %i, %u1 : !ui
    hlcf.continue %i1 : !ui
  }
  hlcf.loop (%i = %w0 : !wide) {
    %t = pop.cmp lt(%i, %wn) : !wide
    hlcf.if %t {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = pop.add %i, %w1 : !wide
    hlcf.continue %i1 : !wide
  }
  hlcf.loop (%i = %c0 : index, %m = %n : index) {
    %t = index.cmp slt(%i, %m)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %c1
    %m1 = index.sub %m, %c1
    hlcf.continue %i1, %m1 : index, index
  }
  brox.return
}

// -----

!b = !brox.scalar<bool>

// Updates and exits the counted form cannot express: the next value not
// computed from the induction argument, a multiplication, a step that
// changes, and breaks whose values are not the body's arguments in
// ascending order.
// CHECK-LABEL: brox.func @updates
// CHECK-COUNT-6: hlcf.loop
// CHECK-NOT:   hlcf.for
brox.func @updates(%n: index, %x: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  hlcf.loop (%i = %c0 : index, %j = %c0 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %j, %c1
    hlcf.continue %i1, %j : index, index
  }
  hlcf.loop (%i = %c1 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.mul %i, %c2
    hlcf.continue %i1 : index
  }
  hlcf.loop (%i = %c0 : index, %s = %c1 : index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break
    }
    %i1 = index.add %i, %s
    %s1 = index.add %s, %c1
    hlcf.continue %i1, %s1 : index, index
  }
  %r:2 = hlcf.loop (%i = %c0 : index, %a = %x : index) -> (index, index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break %a, %i : index, index
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %a : index, index
  }
  %q:2 = hlcf.loop (%i = %c0 : index, %a = %x : index) -> (index, index) {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break %a, %a : index, index
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %a : index, index
  }
  %p = hlcf.loop (%i = %c0 : index) -> index {
    %t = index.cmp slt(%i, %n)
    %b = pop.cast_from_builtin %t : i1 to !b
    hlcf.if %b {
      hlcf.yield
    } else {
      hlcf.break %x : index
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1 : index
  }
  "test.use"(%r#0, %r#1, %q#0, %q#1, %p) : (index, index, index, index, index) -> ()
  brox.return
}
