// RUN: zarn-opt %s -allow-unregistered-dialect --pass-pipeline='builtin.module(brox.func(loop-unrolling))' -verify-diagnostics | FileCheck %s
// RUN: zarn-opt %s -allow-unregistered-dialect --pass-pipeline='builtin.module(brox.func(loop-unrolling{optimization-level=0}))' -verify-diagnostics | FileCheck %s --check-prefix=O0
// RUN: zarn-opt %s -allow-unregistered-dialect --pass-pipeline='builtin.module(brox.func(loop-unrolling{optimization-level=1}))' -verify-diagnostics | FileCheck %s --check-prefix=O1
// RUN: zarn-opt %s -allow-unregistered-dialect --pass-pipeline='builtin.module(brox.func(loop-unrolling{optimization-level=4}))' -verify-diagnostics | FileCheck %s --check-prefix=O4

// 0 to 10 by 4: a loop of step 4 up to 8 with four copies, then the two
// remaining iterations copied from 8 on; the results come from the last.
// CHECK-LABEL: brox.func @factor4
// CHECK-DAG:   %[[C0:.*]] = index.constant 0
// CHECK-DAG:   %[[S4:.*]] = index.constant 4
// CHECK-DAG:   %[[U8:.*]] = index.constant 8
// CHECK:       %[[L:.*]]:2 = hlcf.for [%[[C0]] to %[[U8]] step %[[S4]] slt add] (%[[I:.*]] = %[[C0]] : index, %[[A:.*]] = %{{.*}} : index, %[[B:.*]] = %{{.*}} : index) -> (index, index) {
// CHECK-COUNT-4: "test.body"
// CHECK-NOT:   "test.body"
// CHECK:       hlcf.for.yield [induction_var (%{{.*}} : index)] [retvals (%{{.*}}, %{{.*}} : index, index)] [iterargs ()]
// CHECK-NEXT:  }
// CHECK-NEXT:  %[[R8:.*]] = index.constant 8
// CHECK-NEXT:  %[[X0:.*]] = "test.body"(%[[R8]], %[[L]]#0)
// CHECK-NEXT:  %[[N0:.*]] = index.add %[[R8]], %{{.*}}
// CHECK-NEXT:  %[[X1:.*]] = "test.body"(%[[N0]], %[[X0]])
// CHECK-NEXT:  %[[N1:.*]] = index.add %[[N0]], %{{.*}}
// CHECK-NEXT:  "test.use"(%[[X1]])
// CHECK-NOT:   hlcf.for
brox.func @factor4(%x: index, %y: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c10 = index.constant 10
  %r = hlcf.for [%c0 to %c10 step %c1 slt add] (%i = %c0 : index, %a = %x : index, %b = %y : index) -> index {
    %a1 = "test.body"(%i, %a) : (index, index) -> index
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals (%a1 : index)] [iterargs (%b : index)]
  } {unrollLevel = #hlcf<unroll_level 4>}
  "test.use"(%r) : (index) -> ()
  brox.return
}

// By 5 there is no remainder: the new loop's first result replaces the old
// loop's.
// CHECK-LABEL: brox.func @factor5
// CHECK:       %[[L:.*]]:2 = hlcf.for [%{{.*}} to %[[U:.*]] step %[[S:.*]] slt add]
// CHECK-COUNT-5: "test.body"
// CHECK:       hlcf.for.yield
// CHECK-NEXT:  }
// CHECK-NEXT:  "test.use"(%[[L]]#0)
// CHECK-NOT:   hlcf.for
brox.func @factor5(%x: index, %y: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c10 = index.constant 10
  %r = hlcf.for [%c0 to %c10 step %c1 slt add] (%i = %c0 : index, %a = %x : index, %b = %y : index) -> index {
    %a1 = "test.body"(%i, %a) : (index, index) -> index
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals (%a1 : index)] [iterargs (%b : index)]
  } {unrollLevel = #hlcf<unroll_level 5>}
  "test.use"(%r) : (index) -> ()
  brox.return
}
// The constants of the new loop.
// CHECK-LABEL: brox.func @factor5_bounds
// CHECK:       %[[S5:.*]] = index.constant 5
// CHECK-NEXT:  %[[U10:.*]] = index.constant 10
// CHECK:       hlcf.for [%{{.*}} to %[[U10]] step %[[S5]] slt add]
brox.func @factor5_bounds() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c10 = index.constant 10
  hlcf.for [%c0 to %c10 step %c1 slt add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 5>}
  brox.return
}

// A factor not below the trip count unrolls fully, as "full" does.
// CHECK-LABEL: brox.func @factor16
// CHECK-COUNT-10: "test.body"
// CHECK-NOT:   "test.body"
// CHECK-NOT:   hlcf.for
// CHECK:       brox.return
// CHECK-LABEL: brox.func @full
// CHECK-COUNT-3: "test.body"
// CHECK-NOT:   "test.body"
// CHECK-NOT:   hlcf.for
// CHECK:       brox.return
brox.func @factor16() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c10 = index.constant 10
  hlcf.for [%c0 to %c10 step %c1 slt add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 16>}
  brox.return
}
brox.func @full() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  hlcf.for [%c0 to %c3 step %c1 slt add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  brox.return
}

// From 10 down to 0 by 3: step 3, bound 10 - 3 * 3 = 1, then one copy
// from 1.
// CHECK-LABEL: brox.func @down
// CHECK:       %[[C10:.*]] = index.constant 10
// CHECK-NEXT:  %[[S3:.*]] = index.constant 3
// CHECK-NEXT:  %[[U1:.*]] = index.constant 1
// CHECK:       %[[L:.*]] = hlcf.for [%[[C10]] to %[[U1]] step %[[S3]] sgt sub]
// CHECK-COUNT-3: "test.body"
// CHECK:       hlcf.for.yield
// CHECK-NEXT:  }
// CHECK-NEXT:  %[[R1:.*]] = index.constant 1
// CHECK-NEXT:  %[[X:.*]] = "test.body"(%[[R1]], %[[L]])
// CHECK-NEXT:  index.sub %[[R1]]
// CHECK-NEXT:  "test.use"(%[[X]])
brox.func @down(%x: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c10 = index.constant 10
  %r = hlcf.for [%c10 to %c0 step %c1 sgt sub] (%i = %c10 : index, %a = %x : index) -> index {
    %a1 = "test.body"(%i, %a) : (index, index) -> index
    %i1 = index.sub %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals (%a1 : index)] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 3>}
  "test.use"(%r) : (index) -> ()
  brox.return
}

// 0 to 9 inclusive by 4: the unrolled loop stops before 8 with a strict
// test, so the body runs 4 * 2 + 2 = 10 times.
// CHECK-LABEL: brox.func @inclusive
// CHECK-DAG:   %[[U8:.*]] = index.constant 8
// CHECK:       hlcf.for [%{{.*}} to %[[U8]] step %{{.*}} slt add]
// CHECK-COUNT-6: "test.body"
// CHECK-NOT:   "test.body"
// CHECK:       brox.return
brox.func @inclusive() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c9 = index.constant 9
  hlcf.for [%c0 to %c9 step %c1 sle add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 4>}
  brox.return
}

// Without a request: trip count 0 goes and its results are the initial
// values, trip count 1 is unrolled, both unless the level is 0; trip count
// 100 only above level 3.
// CHECK-LABEL: brox.func @by_level
// CHECK-SAME:  (%[[X:.*]]: index)
// CHECK-NEXT:  %{{.*}} = index.constant 0
// CHECK-NEXT:  %{{.*}} = index.constant 1
// CHECK-NEXT:  %{{.*}} = index.constant 100
// CHECK-NEXT:  "test.use"(%[[X]])
// CHECK-NEXT:  %[[ONE:.*]] = "test.body"
// CHECK-NEXT:  index.add
// CHECK-NEXT:  "test.use"(%[[ONE]])
// CHECK-NEXT:  hlcf.for
// O0-LABEL:    brox.func @by_level
// O0-COUNT-3:  hlcf.for
// O1-LABEL:    brox.func @by_level
// O1-SAME:     (%[[X:.*]]: index)
// O1-NOT:      hlcf.for [
// O1:          "test.use"(%[[X]])
// O1-NEXT:     %[[ONE:.*]] = "test.body"
// O1-NEXT:     index.add
// O1-NEXT:     "test.use"(%[[ONE]])
// O1-NEXT:     hlcf.for [
// O1-NOT:      hlcf.for [
// O1:          brox.return
// O4-LABEL:    brox.func @by_level
// O4-NOT:      hlcf.for
// O4-COUNT-101: "test.body"
// O4-NOT:      hlcf.for
// O4:          brox.return
brox.func @by_level(%x: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c100 = index.constant 100
  %e = hlcf.for [%c0 to %c0 step %c1 slt add] (%i = %c0 : index, %a = %x : index) -> index {
    %a1 = "test.body"(%i, %a) : (index, index) -> index
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals (%a1 : index)] [iterargs ()]
  }
  "test.use"(%e) : (index) -> ()
  %o = hlcf.for [%c0 to %c1 step %c1 slt add] (%i = %c0 : index, %a = %x : index) -> index {
    %a1 = "test.body"(%i, %a) : (index, index) -> index
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals (%a1 : index)] [iterargs ()]
  }
  "test.use"(%o) : (index) -> ()
  hlcf.for [%c0 to %c100 step %c1 slt add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  }
  brox.return
}

// Without a request a loop is also unrolled when all its copies make at
// most 64 operations: 3 and 32 copies of a body of two go, 33 stay (66);
// level 1 does the same, level 0 keeps all three.
// CHECK-LABEL: brox.func @small_by_size
// CHECK-COUNT-35: "test.body"
// CHECK-NEXT:  index.add
// CHECK-NEXT:  hlcf.for [
// CHECK-NEXT:  "test.body"
// CHECK:       hlcf.for.yield
// CHECK-NEXT:  }
// CHECK-NEXT:  brox.return
// O1-LABEL:    brox.func @small_by_size
// O1-COUNT-35: "test.body"
// O1-NEXT:     index.add
// O1-NEXT:     hlcf.for [
// O1-NEXT:     "test.body"
// O1:          hlcf.for.yield
// O1-NEXT:     }
// O1-NEXT:     brox.return
// O0-LABEL:    brox.func @small_by_size
// O0-COUNT-3:  hlcf.for [
// O0-NOT:      hlcf.for [
// O0:          brox.return
brox.func @small_by_size(%x: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  %c32 = index.constant 32
  %c33 = index.constant 33
  hlcf.for [%c0 to %c3 step %c1 slt add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  }
  hlcf.for [%c0 to %c32 step %c1 slt add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  }
  hlcf.for [%c0 to %c33 step %c1 slt add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  }
  brox.return
}

// Without constant bounds, a zero step or a trip count beyond any count, a
// loop stays whatever it asks for.
// CHECK-LABEL: brox.func @kept
// CHECK-COUNT-3: hlcf.for
// O4-LABEL:    brox.func @kept
// O4-COUNT-3:  hlcf.for
brox.func @kept(%n: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c10 = index.constant 10
  hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  hlcf.for [%c0 to %c10 step %c0 slt add] (%i = %c0 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c0
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  hlcf.for [%c10 to %c0 step %c1 sgt add] (%i = %c10 : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 2>}
  brox.return
}

// A factor whose new step leaves the 64-bit range keeps the loop: from
// -2^63 by 2^62 below 2^62 is three iterations, and by 2 the new step 2^63
// is beyond it.
// CHECK-LABEL: brox.func @overflow
// CHECK:       hlcf.for [
// CHECK-NEXT:  "test.body"
// CHECK-NEXT:  index.add
// CHECK-NEXT:  hlcf.for.yield
// CHECK-NEXT:  } {unrollLevel = #hlcf<unroll_level 2>}
brox.func @overflow() {
  %lo = index.constant -9223372036854775808
  %hi = index.constant 4611686018427387904
  %s = index.constant 4611686018427387904
  hlcf.for [%lo to %hi step %s slt add] (%i = %lo : index) {
    "test.body"(%i) : (index) -> ()
    %i1 = index.add %i, %s
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 2>}
  brox.return
}

// Nested loops asking for full unrolling: the inner loop goes first, and
// the outer copies the unrolled inner body.
// CHECK-LABEL: brox.func @nested
// CHECK-COUNT-6: "test.body"
// CHECK-NOT:   hlcf.for
// CHECK:       brox.return
brox.func @nested() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  hlcf.for [%c0 to %c2 step %c1 slt add] (%i = %c0 : index) {
    hlcf.for [%c0 to %c3 step %c1 slt add] (%j = %c0 : index) {
      "test.body"(%i, %j) : (index, index) -> ()
      %j1 = index.add %j, %c1
      hlcf.for.yield [induction_var (%j1 : index)] [retvals ()] [iterargs ()]
    } {unrollLevel = #hlcf<unroll_level full>}
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  brox.return
}

// A full unrolling beyond 65536 operations is refused with a warning: 70000
// copies of a body of one operation.
// CHECK-LABEL: brox.func @too_big
// CHECK:       hlcf.for
brox.func @too_big() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %n = index.constant 70000
  // expected-warning @+1 {{loop not fully unrolled: 70000 copies of its body exceed the limit of 65536 operations}}
  hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index) {
    %i1 = index.add %i, %c1
    hlcf.for.yield [induction_var (%i1 : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  brox.return
}

// Scalar bounds: a full unrolling needs no new bound and happens; a factor
// would need bounds of the scalar type and keeps the loop.
// CHECK-LABEL: brox.func @scalar_bounds
// CHECK-COUNT-4: "test.body"
// CHECK:       hlcf.for [
// CHECK-SAME:  slt add]
// CHECK-NEXT:  "test.body"
// CHECK-NEXT:  pop.add
// CHECK-NEXT:  hlcf.for.yield
// CHECK-NEXT:  } {unrollLevel = #hlcf<unroll_level 2>}
brox.func @scalar_bounds() {
  %c0 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 0>>
  %c1 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 1>>
  %c4 = brox.param.constant: !brox.scalar<si64> = <#brox<simd 4>>
  hlcf.for [%c0 to %c4 step %c1 : !brox.scalar<si64> slt add] (%i = %c0 : !brox.scalar<si64>) {
    "test.body"(%i) : (!brox.scalar<si64>) -> ()
    %i1 = pop.add %i, %c1 : !brox.scalar<si64>
    hlcf.for.yield [induction_var (%i1 : !brox.scalar<si64>)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  hlcf.for [%c0 to %c4 step %c1 : !brox.scalar<si64> slt add] (%i = %c0 : !brox.scalar<si64>) {
    "test.body"(%i) : (!brox.scalar<si64>) -> ()
    %i1 = pop.add %i, %c1 : !brox.scalar<si64>
    hlcf.for.yield [induction_var (%i1 : !brox.scalar<si64>)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 2>}
  brox.return
}
