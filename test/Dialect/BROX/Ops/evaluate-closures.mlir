// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// Closures: a closure of a function or generator is called through
// call_indirect, with its captured values first.

brox.func @add(%a: index, %b: index) -> index {
  %s = index.add %a, %b
  brox.return %s : index
}
brox.generator @scale<N: index>(%a: index) -> index {
  %s = index.mul %a, %a
  brox.return %s : index
}
// expected-remark @+1 {{results: 7 : index}}
brox.func @plain(%a: index, %b: index) -> index attributes {test.evaluate, test.args = [3 : index, 4 : index]} {
  %k = brox.create_closure[(index, index) -> index: @add]()
  %r = brox.call_indirect %k(%a, %b) : (index, index) -> index
  brox.return %r : index
}
// A closure called twice.
// expected-remark @+1 {{results: 6 : index, 7 : index}}
brox.func @twice(%a: index) -> (index, index) attributes {test.evaluate, test.args = [5 : index]} {
  %c1 = index.constant 1
  %k = brox.create_closure[(index, index) -> index: @add]()
  %r0 = brox.call_indirect %k(%a, %c1) : (index, index) -> index
  %r1 = brox.call_indirect %k(%r0, %c1) : (index, index) -> index
  brox.return %r0, %r1 : index, index
}
// A closure of a generator instance.
// expected-remark @+1 {{results: 25 : index}}
brox.generator @instance(%a: index) -> index attributes {test.evaluate, test.args = [5 : index]} {
  %g = brox.create_closure[(index) -> index: @scale<3>]()
  %r = brox.call_indirect %g(%a) : (index) -> index
  brox.return %r : index
}

// -----

// Callees given as parameters are rebound with the generator's parameter
// values before they are called.

brox.generator @square<N: index>(%a: index) -> index {
  %s = index.mul %a, %a
  brox.return %s : index
}
// expected-remark @+1 {{results: 36 : index}}
brox.generator @by_param<F: !brox.generator<(index) -> index>>(%a: index) -> index attributes {test.evaluate, test.params = [#brox.symbol.constant<@square<2>> : !brox.generator<(index) -> index>], test.args = [6 : index]} {
  %r = brox.call_param[(index) -> index: F](%a)
  brox.return %r : index
}
// expected-remark @+1 {{results: 49 : index}}
brox.generator @by_closure<G: !brox.generator<(index) -> index>>(%a: index) -> index attributes {test.evaluate, test.params = [#brox.symbol.constant<@square<1>> : !brox.generator<(index) -> index>], test.args = [7 : index]} {
  %k = brox.create_closure[(index) -> index: G]()
  %r = brox.call_indirect %k(%a) : (index) -> index
  brox.return %r : index
}

// -----

// A closure handed in as an argument is called like one made in place.

brox.func @add(%a: index, %b: index) -> index {
  %s = index.add %a, %b
  brox.return %s : index
}
brox.func @apply(%k: !brox.generator<(index, index) -> index>, %a: index) -> index {
  %r = brox.call_indirect %k(%a, %a) : (index, index) -> index
  brox.return %r : index
}
// expected-remark @+1 {{results: 14 : index}}
brox.func @handed_in(%a: index) -> index attributes {test.evaluate, test.args = [7 : index]} {
  %k = brox.create_closure[(index, index) -> index: @add]()
  %r = brox.call @apply(%k, %a) : (!brox.generator<(index, index) -> index>, index) -> index
  brox.return %r : index
}
// expected-remark @+1 {{results: 6 : index}}
brox.func @as_argument(%k: !brox.generator<(index, index) -> index>, %a: index) -> index attributes {test.evaluate, test.args = [#brox.symbol.constant<@add> : !brox.generator<(index, index) -> index>, 3 : index]} {
  %r = brox.call_indirect %k(%a, %a) : (index, index) -> index
  brox.return %r : index
}
