// Every verifier message of the exits and `try`, and where each may stand.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics

brox.func @f(%x: index) {
  // expected-error @+1 {{'lit.break' op requires zero operands}}
  "lit.break"(%x) : (index) -> ()
  brox.return
}

// -----

// expected-error @+1 {{'lit.return' op expected to be nested inside a `lit.fn` operation}}
lit.return

// -----

// The nearest function-like operation must be the `lit.fn`.
lit.fn @f() {
  test_hlcf.func {
    // expected-error @+1 {{'lit.return' op expected to be nested inside a `lit.fn` operation}}
    lit.return
    test_hlcf.return
  }
  lit.end_fn
}

// -----

lit.fn @f(%x: index) -> index {
  // expected-error @+1 {{'lit.return' op expected 1 operands, but given 2}}
  lit.return %x, %x : index, index
  lit.end_fn
}

// -----

lit.fn @f(%x: index) -> i32 {
  // expected-error @+1 {{'lit.return' op operand #0 has type 'index' but expected 'i32'}}
  lit.return %x : index
  lit.end_fn
}

// -----

// An error return inside another function-like operation is checked
// against the `lit.fn` outside it.
lit.fn @f(%e: index) -> i32 {
  test_hlcf.func {
    // expected-error @+1 {{'lit.error_return' op operand #0 has type 'index' but expected 'i32'}}
    lit.error_return %e : index
  }
  lit.end_fn
}

// -----

brox.func @g(%e: index) {
  // expected-error @+1 {{'lit.error_return' op expected to be nested inside a `lit.fn` operation}}
  lit.error_return %e : index
}

// -----

lit.fn @f(%e: index) -> index {
  // expected-error @+1 {{'lit.error_return' op must be the last operation in the parent block}}
  lit.error_return %e : index
  lit.end_fn
}

// -----

// expected-error @+1 {{'lit.raise' op must be nested inside the 'try' region of a `lit.try` operation or a throwing function}}
lit.raise

// -----

lit.fn @f() {
  lit.try {
    lit.try.yield
  } except {
    // expected-error @+1 {{'lit.raise' op must be nested inside the 'try' region of a `lit.try` operation or a throwing function}}
    lit.raise
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.end_fn
}

// -----

// A raising function, or the try region of an outer try, accepts a raise
// in an except region.
lit.fn @f() throws {
  lit.try {
    lit.try.yield
  } except {
    lit.raise
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.end_fn
}
lit.fn @g() {
  lit.try {
    lit.try {
      lit.try.yield
    } except {
      lit.raise
      lit.try.yield
    } else {
      lit.try.yield
    }
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.end_fn
}

// -----

// A function ends the search for a handler: the try around a nested
// function that does not raise receives none of its raises.
lit.fn @f() throws {
  lit.try {
    lit.fn nested() {
      // expected-error @+1 {{'lit.raise' op must be nested inside the 'try' region of a `lit.try` operation or a throwing function}}
      lit.raise
      lit.end_fn
    }
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.end_fn
}

// -----

// A try whose except region starts with `brox.unreachable` catches nothing.
lit.fn @f() {
  lit.try {
    // expected-error @+1 {{'lit.raise' op must be nested inside the 'try' region of a `lit.try` operation or a throwing function}}
    lit.raise
    lit.try.yield
  } except {
    brox.unreachable
  } else {
    lit.try.yield
  }
  lit.end_fn
}

// -----

// Past such a try, an outer try or a raising function receives the raise.
lit.fn @f() throws {
  lit.try {
    lit.raise
    lit.try.yield
  } except {
    brox.unreachable
  } else {
    lit.try.yield
  }
  lit.end_fn
}
lit.fn @g() {
  lit.try {
    lit.try {
      lit.raise
      lit.try.yield
    } except {
      brox.unreachable
    } else {
      lit.try.yield
    }
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.end_fn
}

// -----

// expected-error @+1 {{'lit.unbound_region' op is never valid. Was it not erased by the parser?}}
"lit.unbound_region"() ({
  "lit.break"() : () -> ()
}) : () -> ()

// -----

lit.fn @f(%a: !lit.ref<scalar<index>, mut #lit.any.origin>) {
  // expected-error @+1 {{'lit.try' op operand group starting at #0 requires 0 or 1 element, but found 2}}
  "lit.try"(%a, %a) ({
    "lit.try.yield"() : () -> ()
  }, {
    "lit.try.yield"() : () -> ()
  }, {
    "lit.try.yield"() : () -> ()
  }) : (!lit.ref<scalar<index>, mut #lit.any.origin>, !lit.ref<scalar<index>, mut #lit.any.origin>) -> ()
  lit.end_fn
}

// -----

brox.func @f(%a: index) {
  // expected-error @+1 {{'lit.try' op operand #0 must be pointer type that tracks an origin, but got 'index'}}
  lit.try %a : index {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  brox.return
}

// -----

// expected-error @+1 {{'lit.try' op expected 3 or more regions}}
"lit.try"() ({
  "lit.try.yield"() : () -> ()
}, {
  "lit.try.yield"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.try' op region #3 ('finallyRegions') failed to verify constraint: region with 1 blocks}}
"lit.try"() ({
  "lit.try.yield"() : () -> ()
}, {
  "lit.try.yield"() : () -> ()
}, {
  "lit.try.yield"() : () -> ()
}, {
}) : () -> ()

// -----

// expected-error @+7 {{'lit.try' op attribute 'suppressWarnings' failed to satisfy constraint: bool attribute}}
lit.try {
  lit.try.yield
} except {
  lit.try.yield
} else {
  lit.try.yield
} {suppressWarnings = 1 : i32}

// -----

// expected-error @+1 {{'lit.try.raise' op requires attribute 'label'}}
"lit.try.raise"() : () -> ()

// -----

// expected-error @+1 {{'lit.try.yield' op expects parent op 'lit.try'}}
lit.try.yield

// -----

// An unlabelled try catches no raise.
// expected-note @+1 {{see control-flow root here}}
brox.func @f() {
  lit.try {
    // expected-error @+1 {{'lit.try.raise' op is not nested within a suitable parent operation}}
    lit.try.raise "L"
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  brox.return
}

// -----

// expected-note @+1 {{see control-flow root here}}
brox.func @f() {
  lit.try "M" {
    // expected-error @+1 {{'lit.try.raise' op is not nested within a suitable parent operation}}
    lit.try.raise "L"
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  brox.return
}

// -----

// The raise hands its operands to the except region's arguments.
brox.func @f(%a: index) {
  lit.try "L" {
    // expected-error @+1 {{'lit.try.raise' op specifies 1 branch inputs but target expected 0 along control-flow edge from here}}
    lit.try.raise "L" %a : index
  } except {
    // expected-note @+1 {{to beginning of region #1 here}}
    lit.try.yield
  } else {
    lit.try.yield
  }
  brox.return
}

// -----

// The try body's yield enters the else region.
brox.func @f(%a: index) {
  lit.try "L" {
    // expected-error @+1 {{'lit.try.yield' op specifies 1 branch inputs but target expected 0 along control-flow edge from here}}
    lit.try.yield %a : index
  } except {
    lit.try.yield
  } else {
    // expected-note @+1 {{to beginning of region #2 here}}
    lit.try.yield
  }
  brox.return
}

// -----

// The else region's yield leaves the try with its results.
brox.func @f(%a: index, %b: i32) {
  // expected-note @+1 {{to end of parent operation here}}
  %r = lit.try "L" -> i32 {
    lit.try.yield
  } except {
    lit.try.yield %b : i32
  } else {
    // expected-error @+1 {{'lit.try.yield' op branch input #0 has type 'index' but target expected 'i32' along control-flow edge from here}}
    lit.try.yield %a : index
  }
  brox.return
}
