// RUN: zarn-opt --pass-pipeline='builtin.module(brox.func(lower-loops))' %s | FileCheck %s
// RUN: zarn-opt --pass-pipeline='builtin.module(brox.func(lower-loops))' %s | FileCheck %s --check-prefix=NOFOR
// The lowered form reads back and prints the same.
// RUN: zarn-opt --pass-pipeline='builtin.module(brox.func(lower-loops))' %s | zarn-opt | FileCheck %s
// RUN: zarn-opt --pass-pipeline='builtin.module(brox.func(lower-loops),lower-closures)' %s | FileCheck %s --check-prefix=CLOSURES

// NOFOR-NOT: hlcf.for

// The loop takes the initial values and the results of the counted loop;
// the test of the induction variable against the bound opens the body, the
// break carries the returned values and the continue every next value. The
// unroll request does not survive.
// CHECK-LABEL: brox.func @results(
// CHECK-SAME: %[[N:[^:]*]]: index
// CHECK:      %[[C0:.*]] = index.constant 0
// CHECK:      %[[C1:.*]] = index.constant 1
// CHECK:      %[[R:.*]]:2 = hlcf.loop (%[[I:.*]] = %[[C0]] : index, %[[A:.*]] = %[[C0]] : index, %[[B:.*]] = %[[C1]] : index, %[[X:.*]] = %[[C1]] : index) -> (index, index) {
// CHECK-NEXT:   %[[T:.*]] = index.cmp slt(%[[I]], %[[N]])
// CHECK-NEXT:   %[[COND:.*]] = pop.cast_from_builtin %[[T]] : i1 to !brox.scalar<bool>
// CHECK-NEXT:   hlcf.if %[[COND]] {
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.break %[[A]], %[[B]] : index, index
// CHECK-NEXT:   }
// CHECK-NEXT:   %[[NEXT:.*]] = index.add %[[I]], %[[C1]]
// CHECK-NEXT:   %[[A2:.*]] = index.add %[[A]], %[[I]]
// CHECK-NEXT:   %[[B2:.*]] = index.mul %[[B]], %[[X]]
// CHECK-NEXT:   hlcf.continue %[[NEXT]], %[[A2]], %[[B2]], %[[X]] : index, index, index, index
// CHECK-NEXT: }{{$}}
// CHECK-NEXT: brox.return %[[R]]#0, %[[R]]#1 : index, index
brox.func @results(%n: index) -> (index, index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r:2 = hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index, %a = %c0 : index, %b = %c1 : index, %x = %c1 : index) -> (index, index) {
    %next = index.add %i, %c1
    %a2 = index.add %a, %i
    %b2 = index.mul %b, %x
    hlcf.for.yield [induction_var (%next : index)] [retvals (%a2, %b2 : index, index)] [iterargs (%x : index)]
  } {unrollLevel = #hlcf<unroll_level 4>}
  brox.return %r#0, %r#1 : index, index
}

// Without results the break forwards nothing; a full unroll request is
// dropped as well.
// CHECK-LABEL: brox.func @no_results(
// CHECK:      hlcf.loop (%{{.*}} = %{{.*}} : index, %{{.*}} = %{{.*}} : index) {
// CHECK:        } else {
// CHECK-NEXT:     hlcf.break{{$}}
// CHECK:        hlcf.continue %{{.*}}, %{{.*}} : index, index
// CHECK-NEXT: }{{$}}
brox.func @no_results(%n: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index, %x = %c1 : index) {
    %next = index.add %i, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals ()] [iterargs (%x : index)]
  } {unrollLevel = #hlcf<unroll_level full>}
  brox.return
}

// Bounds of a core scalar type are compared as index: the induction
// variable, then the upper bound, each cast to the scalar index type and to
// the builtin index, inside the body. The lower bound and the step are not
// read.
// CHECK-LABEL: brox.func @scalar_bounds(
// CHECK-SAME: %[[HI:[^:]*]]: !brox.scalar<si64>
// CHECK:      %[[R:.*]] = hlcf.loop (%[[J:.*]] = %{{.*}} : !brox.scalar<si64>, %[[ACC:.*]] = %{{.*}} : !brox.scalar<si64>) -> !brox.scalar<si64> {
// CHECK-NEXT:   %[[JS:.*]] = pop.cast %[[J]] : !brox.scalar<si64> to !brox.scalar<index>
// CHECK-NEXT:   %[[JI:.*]] = pop.cast_to_builtin %[[JS]] : !brox.scalar<index> to index
// CHECK-NEXT:   %[[US:.*]] = pop.cast %[[HI]] : !brox.scalar<si64> to !brox.scalar<index>
// CHECK-NEXT:   %[[UI:.*]] = pop.cast_to_builtin %[[US]] : !brox.scalar<index> to index
// CHECK-NEXT:   %[[T:.*]] = index.cmp sge(%[[JI]], %[[UI]])
// CHECK-NEXT:   pop.cast_from_builtin %[[T]] : i1 to !brox.scalar<bool>
// CHECK:          hlcf.break %[[ACC]] : !brox.scalar<si64>
// CHECK:        pop.sub %[[J]], %{{.*}} : !brox.scalar<si64>
// CHECK:      brox.return %[[R]] : !brox.scalar<si64>
brox.func @scalar_bounds(%hi: !brox.scalar<si64>) -> !brox.scalar<si64> {
  %c9 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 9>>
  %c1 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 1>>
  %r = hlcf.for [%c9 to %hi step %c1 : !brox.scalar<si64> sge sub] (%j = %c9 : !brox.scalar<si64>, %acc = %c9 : !brox.scalar<si64>) -> !brox.scalar<si64> {
    %next = pop.sub %j, %c1 : !brox.scalar<si64>
    %acc2 = pop.add %acc, %j : !brox.scalar<si64>
    hlcf.for.yield [induction_var (%next : !brox.scalar<si64>)] [retvals (%acc2 : !brox.scalar<si64>)] [iterargs ()]
  }
  brox.return %r : !brox.scalar<si64>
}

// Scalar index bounds take the same casts; every bound predicate maps to
// the index comparison of the same name.
// CHECK-LABEL: brox.func @predicates(
// CHECK:      pop.cast %{{.*}} : !brox.scalar<index> to !brox.scalar<index>
// CHECK:      index.cmp sgt(
// CHECK:      index.cmp slt(
// CHECK:      index.cmp sge(
// CHECK:      index.cmp sle(
brox.func @predicates(%n: !brox.scalar<index>, %m: index) {
  %c1 = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
  hlcf.for [%n to %n step %c1 : !brox.scalar<index> sgt add] (%i = %n : !brox.scalar<index>) {
    hlcf.for.yield [induction_var (%i : !brox.scalar<index>)] [retvals ()] [iterargs ()]
  }
  hlcf.for [%m to %m step %m slt add] (%i = %m : index) {
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  }
  hlcf.for [%m to %m step %m sge sub] (%i = %m : index) {
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  }
  hlcf.for [%m to %m step %m sle add] (%i = %m : index) {
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  }
  brox.return
}

// A nest, also inside a conditional: the inner loop is lowered first and
// its test reads the inner induction variable against a bound the outer
// loop computes; every exit is unlabelled and leaves its own loop.
// CHECK-LABEL: brox.func @nested(
// CHECK:      %[[OUTER:.*]] = hlcf.loop (%[[I:.*]] = %{{.*}} : index, %[[S:.*]] = %{{.*}} : index) -> index {
// CHECK-NEXT:   index.cmp slt(%[[I]], %{{.*}})
// CHECK:          hlcf.break %[[S]] : index
// CHECK:        %[[IB:.*]] = index.add %[[I]], %{{.*}}
// CHECK-NEXT:   %[[INNER:.*]] = hlcf.loop (%[[J:.*]] = %{{.*}} : index, %[[T:.*]] = %[[S]] : index) -> index {
// CHECK-NEXT:     index.cmp slt(%[[J]], %[[IB]])
// CHECK:            hlcf.break %[[T]] : index
// CHECK:          hlcf.continue %{{.*}}, %{{.*}} : index, index
// CHECK-NEXT:   }{{$}}
// CHECK:        hlcf.if
// CHECK-NEXT:     hlcf.loop (%{{.*}} = %{{.*}} : index) {
// CHECK:              hlcf.break{{$}}
// CHECK:            hlcf.continue %{{.*}} : index
// CHECK:        hlcf.continue %{{.*}}, %[[INNER]] : index, index
// CHECK-NEXT: }{{$}}
// CHECK-NEXT: brox.return %[[OUTER]] : index
brox.func @nested(%n: index, %flag: !brox.scalar<bool>) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index, %s = %c0 : index) -> index {
    %ib = index.add %i, %c1
    %inner = hlcf.for [%c0 to %ib step %c1 slt add] (%j = %c0 : index, %t = %s : index) -> index {
      %j1 = index.add %j, %c1
      %t1 = index.add %t, %j
      hlcf.for.yield [induction_var (%j1 : index)] [retvals (%t1 : index)] [iterargs ()]
    }
    hlcf.if %flag {
      hlcf.for [%c0 to %n step %c1 slt add] (%k = %c0 : index) {
        %k1 = index.add %k, %c1
        hlcf.for.yield [induction_var (%k1 : index)] [retvals ()] [iterargs ()]
      }
      hlcf.yield
    } else {
      hlcf.yield
    }
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals (%inner : index)] [iterargs ()]
  }
  brox.return %r : index
}

// A function without counted loops is left as it is.
// CHECK-LABEL: brox.func @plain(
// CHECK-NEXT: brox.return %{{.*}} : index
brox.func @plain(%n: index) -> index {
  brox.return %n : index
}

// Loops inside a closure body are lowered with the function's own; the
// closure can then be lowered in turn.
// CHECK-LABEL: brox.func @in_closure(
// CHECK:        brox.stage_closure = (%[[N:.*]]: index) -> index {
// CHECK:          hlcf.loop (%[[I:.*]] = %{{.*}} : index, %{{.*}} = %{{.*}} : index) -> index {
// CHECK-NEXT:       index.cmp slt(%[[I]], %[[N]])
// CLOSURES-LABEL: brox.func @in_closure_closure_0(
// CLOSURES-NEXT:    index.constant 0
// CLOSURES-NEXT:    index.constant 1
// CLOSURES-NEXT:    hlcf.loop
// CLOSURES-LABEL: brox.func @in_closure(
// CLOSURES:         brox.create_closure[(index) -> index: @in_closure_closure_0]() {{$}}
brox.func @in_closure() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %k = brox.stage_closure = (%n: index) -> index {
    %r = hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
      %next = index.add %i, %c1
      %s = index.add %acc, %i
      hlcf.for.yield [induction_var (%next : index)] [retvals (%s : index)] [iterargs ()]
    }
    brox.return %r : index
  }
  brox.return
}
