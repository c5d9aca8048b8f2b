// RUN: zarn-opt %s --inline-param -split-input-file -verify-diagnostics

// A call the call graph cannot follow is an error of the input: the pass
// fails and changes nothing.

brox.generator @g() {
  brox.return
}
brox.generator @nested() {
  // expected-error @+1 {{callee '@g::@h' is not a flat symbol reference}}
  brox.call @g::@h() : () -> ()
  brox.return
}
// -----
brox.generator @missing() {
  // expected-error @+1 {{callee '@nowhere' is not a symbol of the module}}
  brox.call @nowhere() : () -> ()
  brox.return
}

// -----

// A body that declares a parameter twice has no parameter graph: it is
// reported and fails the pass, in the caller and in the callee alike.

brox.generator @callee(%a: index) -> index always_inline {
  brox.return %a : index
}
brox.generator @caller(%a: index) -> index {
  // expected-note @+1 {{previous declaration here}}
  brox.param.declare N = <1>
  // expected-error @+1 {{redeclaration of parameter N}}
  brox.param.declare N = <2>
  %r = brox.call @callee(%a) : (index) -> index
  brox.return %r : index
}
// -----
brox.generator @callee(%a: index) -> index always_inline {
  // expected-note @+1 {{previous declaration here}}
  brox.param.declare M = <1>
  // expected-error @+1 {{redeclaration of parameter M}}
  brox.param.declare M = <2>
  brox.return %a : index
}
brox.generator @caller(%a: index) -> index {
  %r = brox.call @callee(%a) : (index) -> index
  brox.return %r : index
}
