// The functions made of closures compute what the closures computed: a
// closure that may not capture copies the chain of definitions it uses, so
// it takes no captures and the interpreter can form it and call it.
// RUN: zarn-opt %s --pass-pipeline='builtin.module(lower-closures,brox-test-evaluate)' -verify-diagnostics
// RUN: zarn-opt %s --pass-pipeline='builtin.module(lower-closures,brox-test-evaluate{concrete=true})' -verify-diagnostics

// y = 2 + 3 = 5 and z = y * y = 25 are copied into the closure, which
// returns a + z + y; called with 1 it gives 31, and the nested closure adds
// y once more to that: 36.
// expected-remark @+1 {{results: 31 : index, 36 : index}}
brox.func @copied() -> (index, index) attributes {test.evaluate} {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  %y = index.add %c2, %c3
  %z = index.mul %y, %y
  %k = brox.stage_closure = (%a: index) -> index {
    %s = index.add %a, %z
    %t = index.add %s, %y
    brox.return %t : index
  }
  %n = brox.stage_closure = (%b: index) -> index {
    %inner = brox.stage_closure = (%c: index) -> index {
      %u = index.add %c, %y
      brox.return %u : index
    }
    %v = brox.call_indirect %k(%b) : (index) -> index
    %w = brox.call_indirect %inner(%v) : (index) -> index
    brox.return %w : index
  }
  %r = brox.call_indirect %k(%c1) : (index) -> index
  %q = brox.call_indirect %n(%c1) : (index) -> index
  brox.return %r, %q : index, index
}
