// A struct kept in a stack slot gives the same value once SROA has split
// the slot and mem-2-reg has made its fields values.
// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s -pass-pipeline='builtin.module(brox.func(sroa,mem-2-reg))' | FileCheck %s
// RUN: zarn-opt %s -pass-pipeline='builtin.module(brox.func(sroa,mem-2-reg),brox-test-evaluate)' -verify-diagnostics

// CHECK-LABEL: brox.func @fields
// CHECK-NOT: pop.
// CHECK: brox.return

!s = !brox.struct<(index, index)>
!ps = !brox.pointer<!brox.struct<(index, index)>>
// expected-remark @+1 {{results: 13 : index, #brox.struct<3, 10> : !brox.struct<(index, index)>}}
brox.func @fields() -> (index, !s) attributes {test.evaluate} {
  %c3 = index.constant 3
  %c4 = index.constant 4
  %c10 = index.constant 10
  %slot = pop.stack_allocation 1 x !s
  %v = brox.struct.create(%c3, %c4) : !s
  pop.store %v, %slot : !ps
  %f1 = brox.struct.gep %slot[1] : <!brox.struct<(index, index)>>
  pop.store %c10, %f1 : !brox.pointer<index>
  %w = pop.load %slot : !ps
  %a = brox.struct.extract %w[0] : <(index, index)>
  %b = brox.struct.extract %w[1] : <(index, index)>
  %sum = index.add %a, %b
  brox.return %sum, %w : index, !s
}
