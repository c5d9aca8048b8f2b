// RUN: zarn-opt %s -allow-unregistered-dialect -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: not zarn-opt %s -allow-unregistered-dialect -split-input-file -brox-test-evaluate='target=#Q.other' 2>&1 | FileCheck %s --check-prefix=TARGET

// TARGET: 'target' is not a target attribute: '#Q.other'

// What the evaluation test pass refuses before it runs anything.

// expected-error @+1 {{the function takes 2 arguments but 'test.args' gives 1}}
brox.func @few_args(%a: index, %b: index) -> index attributes {test.evaluate, test.args = [1 : index]} {
  brox.return %a : index
}

// -----

// expected-error @+1 {{the function takes 1 parameters but 'test.params' gives 0}}
brox.generator @few_params<N: index>() attributes {test.evaluate} {
  brox.return
}

// -----

// expected-error @+1 {{the function takes 0 parameters but 'test.params' gives 1}}
brox.func @params_of_func() attributes {test.evaluate, test.params = [1 : index]} {
  brox.return
}

// -----

// expected-error @+1 {{'test.params' must hold typed values; unit has no type}}
brox.generator @untyped<N: index>() attributes {test.evaluate, test.params = [unit]} {
  brox.return
}

// -----

// Parameter values are checked against the generator's inputs.

// expected-error @+1 {{caller input parameter #0 has type 'none' but callee expected type 'index'}}
brox.generator @mistyped<N: index>() attributes {test.evaluate, test.params = ["x"]} {
  brox.return
}

// -----

// expected-error @+1 {{'test.args' must be an array of values}}
brox.func @not_an_array(%a: index) attributes {test.evaluate, test.args = 1 : index} {
  brox.return
}

// -----

// expected-error @+1 {{'test.evaluate' must be a unit attribute}}
brox.func @not_unit() attributes {test.evaluate = 1 : i32} {
  brox.return
}

// -----

// expected-error @+1 {{'test.evaluate' marks only 'brox.func' and 'brox.generator' ops}}
"test.op"() {test.evaluate} : () -> ()

// -----

// A marked function is evaluated even after a refused one.

// expected-error @+1 {{the function takes 1 arguments but 'test.args' gives 0}}
brox.func @refused(%a: index) attributes {test.evaluate} {
  brox.return
}
// expected-remark @+1 {{results: 3 : index}}
brox.func @evaluated() -> index attributes {test.evaluate} {
  %c = index.constant 3
  brox.return %c : index
}
