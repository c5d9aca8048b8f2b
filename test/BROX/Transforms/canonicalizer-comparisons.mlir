// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(canonicalizer))' | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -test-canonicalizer-notes -verify-diagnostics -o /dev/null

!b = !brox.scalar<bool>
!ui = !brox.scalar<uindex>
!si = !brox.scalar<index>

// A comparison of an index value bridged into one-lane SIMD with a
// constant is an index comparison: unsigned for uindex, signed for index.
// CHECK-LABEL: brox.func @indexify
// CHECK-SAME: (%[[I:.*]]: index)
// CHECK-DAG: %[[FIVE:.*]] = index.constant 5
// CHECK-DAG: %[[U:.*]] = index.cmp ult(%[[I]], %[[FIVE]])
// CHECK-DAG: %[[S:.*]] = index.cmp slt(%[[I]], %[[FIVE]])
// CHECK: "test.use"(%[[U]], %[[S]])
brox.func @indexify(%i: index) {
  %five = brox.param.constant: scalar<uindex> = <5>
  %u = pop.cast_from_builtin %i : index to !ui
  %c = pop.cmp lt(%u, %five) : !ui
  %r = pop.cast_to_builtin %c : !b to i1
  %sfive = brox.param.constant: scalar<index> = <5>
  %s = pop.cast_from_builtin %i : index to !si
  %d = pop.cmp lt(%s, %sfive) : !si
  %q = pop.cast_to_builtin %d : !b to i1
  "test.use"(%r, %q) : (i1, i1) -> ()
  brox.return
}

// -----

!b = !brox.scalar<bool>
!si = !brox.scalar<index>

// Declines, each with its reason.
brox.func @indexify_declines(%i: index, %v: !si, %j: i32) {
  %five = brox.param.constant: scalar<index> = <5>
  %s = pop.cast_from_builtin %i : index to !si
  %d = pop.cmp lt(%s, %v) : !si
  // expected-remark @+2 {{RHS isn't constant}}
  // expected-remark @+1 {{parent isn't xor}}
  %q = pop.cast_to_builtin %d {test.notes} : !b to i1
  %e = pop.cmp lt(%v, %five) : !si
  // expected-remark @+2 {{LHS isn't single-use cast}}
  // expected-remark @+1 {{parent isn't xor}}
  %r = pop.cast_to_builtin %e {test.notes} : !b to i1
  %w = pop.cast_from_builtin %j : i32 to !brox.scalar<si32>
  %k = brox.param.constant: scalar<si32> = <5>
  %f = pop.cmp lt(%w, %k) : !brox.scalar<si32>
  // expected-remark @+2 {{LHS isn't index or uindex dtype}}
  // expected-remark @+1 {{parent isn't xor}}
  %t = pop.cast_to_builtin %f {test.notes} : !b to i1
  "test.use"(%q, %r, %t) : (i1, i1, i1) -> ()
  brox.return
}

// -----

!b = !brox.scalar<bool>

// The negation of a bridged index comparison is the inverted comparison.
// CHECK-LABEL: brox.func @invert
// CHECK-SAME: (%[[A:.*]]: index, %[[B:.*]]: index)
// CHECK: %[[R:.*]] = index.cmp sgt(%[[A]], %[[B]])
// CHECK: "test.use"(%[[R]])
brox.func @invert(%a: index, %b: index) {
  %true = brox.param.constant: scalar<bool> = <true>
  %c = index.cmp sle(%a, %b)
  %s = pop.cast_from_builtin %c : i1 to !b
  %n = pop.simd.xor %s, %true : !b
  %r = pop.cast_to_builtin %n : !b to i1
  "test.use"(%r) : (i1) -> ()
  brox.return
}

// -----

!b = !brox.scalar<bool>

// sgt(select(sgt(t, 0), t, 0), 0) is the select's condition; with a false
// value of 1, or a condition on x - i (index subtraction wraps), it stays.
// CHECK-LABEL: brox.func @compare_select
// CHECK-SAME: (%[[T:.*]]: index, %[[X:.*]]: index, %[[I:.*]]: index)
// CHECK: %[[INNER:.*]] = index.cmp sgt(%[[T]], %{{.*}})
// CHECK: %[[KEPT:.*]] = index.cmp sgt(%{{.*}}, %{{.*}}) {test.notes}
// CHECK: %[[WRAP:.*]] = index.cmp sgt(%{{.*}}, %{{.*}}) {test.notes}
// CHECK: "test.use"(%[[INNER]], %[[KEPT]], %[[WRAP]])
brox.func @compare_select(%t: index, %x: index, %i: index) {
  %zero = index.constant 0
  %one = index.constant 1
  %inner = index.cmp sgt(%t, %zero)
  %c = pop.cast_from_builtin %inner : i1 to !b
  %s = pop.select %c, %t, %zero : index
  %r = index.cmp sgt(%s, %zero)
  %s1 = pop.select %c, %t, %one : index
  // expected-remark @+2 {{Select's false value is not zero}}
  // expected-remark @+1 {{predicate is an ordering}}
  %r1 = index.cmp sgt(%s1, %zero) {test.notes}
  %d = index.sub %x, %i
  %wrap = index.cmp sgt(%x, %i)
  %cw = pop.cast_from_builtin %wrap : i1 to !b
  %sw = pop.select %cw, %d, %zero : index
  // expected-remark @+2 {{select condition is not `sgt(t, 0)`}}
  // expected-remark @+1 {{predicate is an ordering}}
  %rw = index.cmp sgt(%sw, %zero) {test.notes}
  "test.use"(%r, %r1, %rw) : (i1, i1, i1) -> ()
  brox.return
}

// -----

// A difference compared with zero is not reordered into a comparison of its
// operands: the subtraction wraps (0 < a - b is false for a the least value
// and b one, while b < a is true). Equality with zero is equality of the
// operands, on either side.
// CHECK-LABEL: brox.func @difference_with_zero
// CHECK-SAME: (%[[A:.*]]: index, %[[B:.*]]: index)
// CHECK-DAG: %[[ZERO:.*]] = index.constant 0
// CHECK-DAG: %[[D:.*]] = index.sub %[[A]], %[[B]]
// CHECK-DAG: %[[SLT:.*]] = index.cmp slt(%[[ZERO]], %[[D]])
// CHECK-DAG: %[[SGE:.*]] = index.cmp sge(%[[D]], %[[ZERO]])
// CHECK-DAG: %[[ULT:.*]] = index.cmp ult(%[[D]], %[[ZERO]])
// CHECK-DAG: %[[UGT:.*]] = index.cmp ugt(%[[ZERO]], %[[D]])
// CHECK-DAG: %[[EQ:.*]] = index.cmp eq(%[[A]], %[[B]])
// CHECK-DAG: %[[NE:.*]] = index.cmp ne(%[[A]], %[[B]])
// CHECK: "test.use"(%[[SLT]], %[[SGE]], %[[ULT]], %[[UGT]], %[[EQ]], %[[NE]])
brox.func @difference_with_zero(%a: index, %b: index) {
  %zero = index.constant 0
  %d = index.sub %a, %b
  // expected-remark @+2 {{predicate is an ordering}}
  // expected-remark @+1 {{predicate is not `sgt`}}
  %slt = index.cmp slt(%zero, %d) {test.notes}
  // expected-remark @+2 {{predicate is an ordering}}
  // expected-remark @+1 {{predicate is not `sgt`}}
  %sge = index.cmp sge(%d, %zero) {test.notes}
  // expected-remark @+2 {{predicate is an ordering}}
  // expected-remark @+1 {{predicate is not `sgt`}}
  %ult = index.cmp ult(%d, %zero) {test.notes}
  // expected-remark @+2 {{predicate is an ordering}}
  // expected-remark @+1 {{predicate is not `sgt`}}
  %ugt = index.cmp ugt(%zero, %d) {test.notes}
  %eq = index.cmp eq(%d, %zero)
  %ne = index.cmp ne(%zero, %d)
  "test.use"(%slt, %sge, %ult, %ugt, %eq, %ne) : (i1, i1, i1, i1, i1, i1) -> ()
  brox.return
}

// -----

// Declines: neither operand zero, or the other operand no difference.
brox.func @difference_with_zero_declines(%a: index, %b: index) {
  %zero = index.constant 0
  %one = index.constant 1
  %d = index.sub %a, %b
  %s = index.add %a, %b
  // expected-remark @+2 {{no operand is zero}}
  // expected-remark @+1 {{predicate is not `sgt`}}
  %c1 = index.cmp eq(%d, %one) {test.notes}
  // expected-remark @+2 {{other operand is no difference}}
  // expected-remark @+1 {{predicate is not `sgt`}}
  %c2 = index.cmp eq(%s, %zero) {test.notes}
  "test.use"(%c1, %c2) : (i1, i1) -> ()
  brox.return
}
