// Errors fail the pass after every function was lowered; the walk of the
// function goes on after a misplaced break or continue. Diagnostics about
// the program name its source only: none prints the operation it was found
// at, whatever the context's setting for printing operations.
// RUN: zarn-opt %s --lower-semantic-cf -split-input-file -verify-diagnostics
// RUN: not zarn-opt %s --lower-semantic-cf -split-input-file 2>&1 \
// RUN:   | FileCheck %s --check-prefix=SOURCE \
// RUN:       --implicit-check-not="see current operation"
// SOURCE: error: 'break' is not inside a loop
// SOURCE: error: 'continue' is not inside a loop
// SOURCE: error: return expected at end of function with results
// SOURCE: warning: try body doesn't raise an exception
// SOURCE: warning: self recursive call will cause an infinite loop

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

// -----

lit.fn @spin() {
  // expected-warning @+1 {{self recursive call will cause an infinite loop}}
  lit.call @spin() : !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>
  // expected-warning @+1 {{try body doesn't raise an exception}}
  lit.try {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  lit.return
  lit.end_fn
}
