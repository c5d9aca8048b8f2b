// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s -pass-pipeline='builtin.module(brox.func(mem-2-reg))' | FileCheck %s

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

brox.func @blocks(%a: !i) {
  %s = pop.stack_allocation 1 x !i
  // expected-error @+1 {{'mem-2-reg' can only be run on operations with all single block regions}}
  "test.region"() ({
    pop.store %a, %s : !p
    "test.br"()[^next] : () -> ()
  ^next:
    "test.end"() : () -> ()
  }) : () -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A node that cannot take a new result keeps the slot it stores in memory:
// no error, nothing rewritten; the slot beside it is promoted.
// CHECK-LABEL: brox.func @fixed
// CHECK-SAME: (%[[A:.*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[S:.*]] = pop.stack_allocation 1 x scalar<si32>
// CHECK-NEXT: "test_hlcf.fixed_node"() ({
// CHECK-NEXT:   pop.store %[[A]], %[[S]]
// CHECK:      %[[X:.*]] = pop.load %[[S]]
// CHECK-NEXT: "test.use"(%[[X]], %[[A]])
brox.func @fixed(%a: !i) {
  %s = pop.stack_allocation 1 x !i
  %t = pop.stack_allocation 1 x !i
  pop.store %a, %t : !p
  "test_hlcf.fixed_node"() ({
    pop.store %a, %s : !p
    %y = pop.load %t : !p
    "test.use"(%y) : (!i) -> ()
    test_hlcf.return
  }) : () -> ()
  %x = pop.load %s : !p
  %z = pop.load %t : !p
  "test.use"(%x, %z) : (!i, !i) -> ()
  brox.return
}
