// The sum of 0 to 10 kept in stack slots gives what it gives once the slots
// are values carried by the loop.
// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s -pass-pipeline='builtin.module(brox.func(mem-2-reg))' | FileCheck %s
// RUN: zarn-opt %s -pass-pipeline='builtin.module(brox.func(mem-2-reg),brox-test-evaluate)' -verify-diagnostics

// CHECK-LABEL: brox.func @sum
// CHECK-NOT: pop.
// CHECK: hlcf.loop (%{{.*}} = %{{.*}} : index, %{{.*}} = %{{.*}} : index) -> (index, index)

!p = !brox.pointer<index>
// expected-remark @+1 {{results: 55 : index}}
brox.func @sum() -> index attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c10 = index.constant 10
  %i = pop.stack_allocation 1 x index
  %acc = pop.stack_allocation 1 x index
  pop.store %c0, %i : !p
  pop.store %c0, %acc : !p
  hlcf.loop {
    %iv = pop.load %i : !p
    %done = index.cmp sgt(%iv, %c10)
    %b = test_hlcf.to_bool %done : !brox.scalar<bool>
    hlcf.if %b {
      hlcf.break
    } else {
      hlcf.yield
    }
    %a = pop.load %acc : !p
    %sum = index.add %a, %iv
    pop.store %sum, %acc : !p
    %next = index.add %iv, %c1
    pop.store %next, %i : !p
    hlcf.continue
  }
  %r = pop.load %acc : !p
  brox.return %r : index
}
