// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// Index values that the concrete interpreter computes without making their
// attributes reach every kind of reader as the values they are: operations
// that take attributes, folders, comparisons, calls, loop exits, results
// and the operands an error prints.

brox.func @twice(%a: index) -> index {
  %s = index.add %a, %a
  brox.return %s : index
}
// i counts 0..3 and acc sums twice(i) * 3 = 36; the struct, the folded
// division and the comparison each read a computed value.
// expected-remark @+1 {{results: 36 : index, #brox.struct<4, 36> : !brox.struct<(index, index)>, 12 : index, true}}
brox.func @readers(%n: index) -> (index, !brox.struct<(index, index)>, index, i1) attributes {test.evaluate, test.args = [4 : index]} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  %r:2 = hlcf.loop (%i = %c0 : index, %acc = %c0 : index) -> (index, index) {
    %done = index.cmp sge(%i, %n)
    %b = test_hlcf.to_bool %done : !brox.scalar<bool>
    hlcf.if %b {
      hlcf.break %i, %acc : index, index
    } else {
      hlcf.yield
    }
    %t = brox.call @twice(%i) : (index) -> index
    %m = index.mul %t, %c3
    %sum = index.add %acc, %m
    %i1 = index.add %i, %c1
    hlcf.continue %i1, %sum : index, index
  }
  %s = brox.struct.create(%r#0, %r#1) : !brox.struct<(index, index)>
  %q = index.divs %r#1, %c3
  %eq = index.cmp eq(%q, %q)
  brox.return %r#1, %s, %q, %eq : index, !brox.struct<(index, index)>, index, i1
}

// -----

// An operand computed in the same function prints as its value.
// expected-error @+1 {{failed to interpret function @ghost_caller}}
brox.func @ghost_caller(%a: index) -> index attributes {test.evaluate, test.args = [20 : index]} {
  %c1 = index.constant 1
  %b = index.add %a, %c1
  // expected-note @+2 {{failed to interpret operation brox.call{callee: #brox.symbol.constant<@ghost> : !brox.generator<(index) -> index>, tailKind: #brox<tailkind none>}(21 : index)}}
  // expected-note @+1 {{no function body for 'ghost'}}
  %r = brox.call @ghost(%b) : (index) -> index
  brox.return %r : index
}
