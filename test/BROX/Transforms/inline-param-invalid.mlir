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
