// Errors fail the pass after every function was lowered; the walk of the
// function goes on after a misplaced break or continue.
// RUN: zarn-opt %s --lower-semantic-cf -split-input-file -verify-diagnostics

lit.fn @outside(%x: index) -> index {
  // expected-error @+1 {{'break' is not inside a loop}}
  lit.break
  // expected-error @+1 {{'continue' is not inside a loop}}
  lit.continue
  lit.return %x : index
  lit.end_fn
}

// -----

lit.fn @missing_return(%x: index) -> index {
  // expected-error @+1 {{return expected at end of function with results}}
  lit.end_fn
}
lit.fn @lowered_anyway() {
  lit.return
  // expected-warning @+1 {{unreachable code after return statement}}
  brox.param.declare N = <1>
  lit.end_fn
}
