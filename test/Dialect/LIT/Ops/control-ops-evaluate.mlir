// `lit.try`, `lit.try.yield` and `lit.try.raise` in the compile-time
// interpreter: a raise passes over an inner try with another label to the
// except region of the try that carries its label; a try body that yields
// continues in the else region.
// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -verify-diagnostics

// expected-remark @+1 {{results: 7 : index}}
brox.func @raises(%a: index) -> index attributes {test.evaluate, test.args = [7 : index]} {
  %r = lit.try "outer" -> index {
    %i = lit.try "inner" -> index {
      lit.try.raise "outer" %a : index
    } except (%e: index) {
      %z = index.constant 0
      lit.try.yield %z : index
    } else {
      %z = index.constant 1
      lit.try.yield %z : index
    }
    lit.try.yield
  } except (%e: index) {
    lit.try.yield %e : index
  } else {
    %z = index.constant 2
    lit.try.yield %z : index
  }
  brox.return %r : index
}
// expected-remark @+1 {{results: 3 : index}}
brox.func @falls_through(%a: index) -> index attributes {test.evaluate, test.args = [3 : index]} {
  %r = lit.try "only" -> index {
    lit.try.yield %a : index
  } except {
    %z = index.constant 0
    lit.try.yield %z : index
  } else (%v: index) {
    lit.try.yield %v : index
  }
  brox.return %r : index
}
