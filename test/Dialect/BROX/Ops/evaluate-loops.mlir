// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// Loops with break and continue around calls: each call has its own loop
// state, and a loop run again starts afresh.

brox.func @add(%a: index, %b: index) -> index {
  %s = index.add %a, %b
  brox.return %s : index
}
// The sum of 0 to n, counted up until the counter passes n.
brox.func @sum_to(%n: index) -> index {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.loop (%i = %c0 : index, %acc = %c0 : index) -> index {
    %done = index.cmp sgt(%i, %n)
    %b = test_hlcf.to_bool %done : !brox.scalar<bool>
    hlcf.if %b {
      hlcf.break %acc : index
    } else {
      hlcf.yield
    }
    %next = brox.call @add(%i, %c1) : (index, index) -> index
    %sum = brox.call @add(%acc, %i) : (index, index) -> index
    hlcf.continue %next, %sum : index, index
  }
  brox.return %r : index
}
// expected-remark @+1 {{results: 55 : index, 0 : index, 15 : index}}
brox.func @sums() -> (index, index, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c5 = index.constant 5
  %c10 = index.constant 10
  %a = brox.call @sum_to(%c10) : (index) -> index
  %b = brox.call @sum_to(%c0) : (index) -> index
  %c = brox.call @sum_to(%c5) : (index) -> index
  brox.return %a, %b, %c : index, index, index
}
// The loop inside a loop: the inner loop's state is fresh on each pass of
// the outer one. sum_to(0) + sum_to(1) + sum_to(2) + sum_to(3) = 10.
// expected-remark @+1 {{results: 10 : index}}
brox.func @sum_of_sums(%n: index) -> index attributes {test.evaluate, test.args = [3 : index]} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.loop (%i = %c0 : index, %acc = %c0 : index) -> index {
    %done = index.cmp sgt(%i, %n)
    %b = test_hlcf.to_bool %done : !brox.scalar<bool>
    hlcf.if %b {
      hlcf.break %acc : index
    } else {
      hlcf.yield
    }
    %inner = hlcf.loop (%j = %c0 : index, %a = %acc : index) -> index {
      %innerDone = index.cmp sgt(%j, %i)
      %ib = test_hlcf.to_bool %innerDone : !brox.scalar<bool>
      hlcf.if %ib {
        hlcf.break %a : index
      } else {
        hlcf.yield
      }
      %j1 = index.add %j, %c1
      %a1 = index.add %a, %j
      hlcf.continue %j1, %a1 : index, index
    }
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %inner : index, index
  }
  brox.return %r : index
}
