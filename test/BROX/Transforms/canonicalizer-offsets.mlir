// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(canonicalizer))' | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -test-canonicalizer-notes -verify-diagnostics -o /dev/null

!b = !brox.scalar<bool>

// A select of a value or that value offset selects the offset: an addition
// on either operand and either side, a subtraction of the offset.
// CHECK-LABEL: brox.func @offsets
// CHECK-SAME: (%[[C:.*]]: !brox.scalar<bool>, %[[X:.*]]: index, %[[Y:.*]]: index)
// CHECK-DAG: %[[ZERO:.*]] = index.constant 0
// CHECK-DAG: %[[S0:.*]] = pop.select %[[C]], %[[Y]], %[[ZERO]] : index
// CHECK-DAG: %[[A0:.*]] = index.add %[[X]], %[[S0]]
// CHECK-DAG: %[[S1:.*]] = pop.select %[[C]], %[[ZERO]], %[[Y]] : index
// CHECK-DAG: %[[A1:.*]] = index.add %[[X]], %[[S1]]
// CHECK-DAG: %[[S2:.*]] = pop.select %[[C]], %[[Y]], %[[ZERO]] : index
// CHECK-DAG: %[[D2:.*]] = index.sub %[[X]], %[[S2]]
// CHECK: "test.use"(%[[A0]], %[[A1]], %[[D2]])
// CHECK-NOT: index.add
// CHECK-NOT: index.sub
brox.func @offsets(%c: !b, %x: index, %y: index) {
  %add0 = index.add %x, %y
  %s0 = pop.select %c, %add0, %x : index
  %add1 = index.add %y, %x
  %s1 = pop.select %c, %x, %add1 : index
  %sub2 = index.sub %x, %y
  %s2 = pop.select %c, %sub2, %x : index
  "test.use"(%s0, %s1, %s2) : (index, index, index) -> ()
  brox.return
}

// -----

!b = !brox.scalar<bool>

// It stays when the offset arm has another use (it would be computed
// besides), when the value is the subtrahend (`y - x` is no offset of `x`),
// when neither arm is the other, and for values that are not index.
// CHECK-LABEL: brox.func @kept
// CHECK: %[[ADD:.*]] = index.add
// CHECK: pop.select %{{.*}}, %[[ADD]], %{{.*}} : index
// CHECK: %[[SUB:.*]] = index.sub
// CHECK: pop.select %{{.*}}, %[[SUB]], %{{.*}} : index
// CHECK: %[[OTHER:.*]] = index.add
// CHECK: pop.select %{{.*}}, %[[OTHER]], %{{.*}} : index
// CHECK: pop.select %{{.*}}, %{{.*}}, %{{.*}} : !brox.scalar<bool>
brox.func @kept(%c: !b, %x: index, %y: index, %z: index, %p: !b, %q: !b) {
  %add = index.add %x, %y
  // expected-remark @+1 {{no arm offsets the other}}
  %s0 = pop.select %c, %add, %x {test.notes} : index
  %sub = index.sub %y, %x
  // expected-remark @+1 {{no arm offsets the other}}
  %s1 = pop.select %c, %sub, %x {test.notes} : index
  %other = index.add %x, %y
  // expected-remark @+1 {{no arm offsets the other}}
  %s2 = pop.select %c, %other, %z {test.notes} : index
  // expected-remark @+1 {{not a select of index values}}
  %s3 = pop.select %c, %p, %q {test.notes} : !b
  "test.use"(%s0, %s1, %s2, %s3, %add) : (index, index, index, !b, index) -> ()
  brox.return
}
