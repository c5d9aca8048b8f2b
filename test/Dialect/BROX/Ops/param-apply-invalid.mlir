// RUN: zarn-opt %s -split-input-file -verify-diagnostics -allow-unregistered-dialect

test_hlcf.func {
  // expected-error @+1 {{wrong BROX type}}
  brox.param.apply R = [index: 4](4)
  test_hlcf.return
}

// -----

// A generator whose body is not a function type is no callee either.
test_hlcf.func {
  // expected-error @+1 {{wrong BROX type}}
  brox.param.apply R = [!brox.generator<<index> index>: 4]()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op attribute 'callee' failed to satisfy constraint: TypedAttr instance BROX GeneratorType wrapping a FuncType}}
  "brox.param.apply"() <{callee = #brox.param.decl.ref<"G"> : !brox.generator<<index> index>, operands = #brox<exprs[]>, paramDecl = #brox<param.decl R : index>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{expected a BROX type}}
  brox.param.apply R = [: @f]()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{expected callee to have 1 result}}
  brox.param.apply R = [(index) -> (index, index): @f](4)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{expected callee to have 1 result}}
  brox.param.apply R = [() -> (): @f]()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{expected ')'}}
  brox.param.apply R = [(index) -> index: @f](4, 5)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{expected ','}}
  brox.param.apply R = [(index, index) -> index: @f](4)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op callee signature must be concrete}}
  brox.param.apply R = [<index>(index) -> index: @f](4)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'callee' is given twice}}
  brox.param.apply R = [(index) -> index: @f](4) {callee = 3}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'operands' is given twice}}
  brox.param.apply R = [(index) -> index: @f](4) {operands = 3}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'paramDecl' is given twice}}
  brox.param.apply R = [(index) -> index: @f](4) {paramDecl = 3}
  test_hlcf.return
}

// -----

// The generic form and bytecode reach what the custom form cannot write:
// every such op is refused, so that every op prints text that reads back.
test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op callee expects 1 operands but 'operands' holds 0; give one parameter value per argument}}
  "brox.param.apply"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(index) -> index>, operands = #brox<exprs[]>, paramDecl = #brox<param.decl R : index>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op value #1 of 'operands' has type '!brox.string' but the callee's argument #1 has type 'index'; give a value of the argument's type}}
  "brox.param.apply"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(index, index) -> index>, operands = #brox<exprs[4 : index, "x" : !brox.string]>, paramDecl = #brox<param.decl R : index>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op expected callee to have 1 result but it has 0; apply a function with exactly one result}}
  "brox.param.apply"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(index) -> ()>, operands = #brox<exprs[4 : index]>, paramDecl = #brox<param.decl R : index>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op declares a parameter with type '!brox.string' but the callee returns 'index'; declare the parameter with the callee's result type}}
  "brox.param.apply"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(index) -> index>, operands = #brox<exprs[4 : index]>, paramDecl = #brox<param.decl R : !brox.string>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op callee signature must be concrete}}
  "brox.param.apply"() <{callee = #brox.symbol.constant<@f> : !brox.generator<<index>(index) -> index>, operands = #brox<exprs[4 : index]>, paramDecl = #brox<param.decl R : index>}> : () -> ()
  test_hlcf.return
}

// -----

// Missing properties are reported in field order.
test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op requires attribute 'callee'}}
  "brox.param.apply"() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op requires attribute 'operands'}}
  "brox.param.apply"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(index) -> index>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op requires attribute 'paramDecl'}}
  "brox.param.apply"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(index) -> index>, operands = #brox<exprs[4 : index]>}> : () -> ()
  test_hlcf.return
}

// -----

// Inherent entries of a dictionary are checked while it is read, in field
// order: the callee before the declaration.
test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op attribute 'callee' failed to satisfy constraint: TypedAttr instance BROX GeneratorType wrapping a FuncType}}
  "brox.param.apply"() {callee = 4 : index, operands = 4 : index, paramDecl = 4 : index} : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op attribute 'paramDecl' failed to satisfy constraint: Parameter declaration}}
  "brox.param.apply"() {callee = #brox.symbol.constant<@f> : !brox.generator<(index) -> index>, operands = #brox<exprs[4 : index]>, paramDecl = 4 : index} : () -> ()
  test_hlcf.return
}

// -----

// A callee of the right kind but not a function value fails the same check
// on the properties.
test_hlcf.func {
  // expected-error @+1 {{'brox.param.apply' op attribute 'callee' failed to satisfy constraint: TypedAttr instance BROX GeneratorType wrapping a FuncType}}
  "brox.param.apply"() <{callee = 4 : index, operands = #brox<exprs[4 : index]>, paramDecl = #brox<param.decl R : index>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error-re @+1 {{'brox.param.apply' op attribute 'operands' failed to satisfy constraint: {{$}}}}
  "brox.param.apply"() {callee = #brox.symbol.constant<@f> : !brox.generator<(index) -> index>, operands = 4 : index, paramDecl = #brox<param.decl R : index>} : () -> ()
  test_hlcf.return
}

// -----

// Inside a concrete function the callee is a function without parameter
// values.
// expected-note @+1 {{within 'brox.func' @concrete}}
brox.func @concrete() {
  // expected-error @+1 {{'brox.param.apply' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
  brox.param.apply R = [<index>(index) -> index: @f<3>](4)
  brox.return
}

// -----

// expected-note @+1 {{within 'brox.func' @concrete}}
brox.func @concrete() {
  "test.scope"() ({
    // expected-error @+1 {{'brox.param.apply' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
    brox.param.apply R = [(index) -> index: F](4)
  }) : () -> ()
  brox.return
}
