// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

test_hlcf.func {
  %a = test_hlcf.constant 1 : i64
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-note@+1 {{to end of parent operation here}}
  hlcf.loop {
    hlcf.if %c {
      // expected-error@+1 {{'hlcf.break' op specifies 1 branch inputs but target expected 0 along control-flow edge from here}}
      hlcf.break %a : i64
    } else {
      hlcf.yield
    }
    hlcf.break
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %a = test_hlcf.constant 1 : i64
  %i0 = test_hlcf.constant 0 : index
  hlcf.loop (%i = %i0 : index) {
    // expected-note@+1 {{to beginning of region #0 here}}
    %x = test_hlcf.constant 2 : i64
    // expected-error@+1 {{'hlcf.continue' op branch input #0 has type 'i64' but target expected 'index' along control-flow edge from here}}
    hlcf.continue %x : i64
  }
  test_hlcf.return
}

// -----

// The initial values go to the body's arguments.
test_hlcf.func {
  %a = test_hlcf.constant 1 : i64
  // expected-error@+1 {{'hlcf.loop' op branch input #0 has type 'i64' but target expected 'index' along control-flow edge from here}}
  "hlcf.loop"(%a) ({
  ^bb0(%i: index):
    // expected-note@+1 {{to beginning of region #0 here}}
    hlcf.break
  }) : (i64) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %a = test_hlcf.constant 1 : i64
  // expected-error@+1 {{'hlcf.loop' op specifies 1 branch inputs but target expected 0 along control-flow edge from here}}
  "hlcf.loop"(%a) ({
    // expected-note@+1 {{to beginning of region #0 here}}
    hlcf.break
  }) : (i64) -> ()
  test_hlcf.return
}

// -----

// expected-note@+1 {{see control-flow root here}}
test_hlcf.func {
  hlcf.loop {
    // expected-error@+1 {{'hlcf.break' op is not nested within a suitable parent operation}}
    hlcf.break "nowhere"
  }
  test_hlcf.return
}

// -----

// The values yielded are the results of the if.
test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %a = test_hlcf.constant 1 : i64
  // expected-note@+1 {{to end of parent operation here}}
  %r = hlcf.if %c -> i64 {
    hlcf.yield %a : i64
  } else {
    // expected-error@+1 {{'hlcf.yield' op specifies 0 branch inputs but target expected 1 along control-flow edge from here}}
    hlcf.yield
  }
  test_hlcf.return
}

// -----

// A node inside an operation that is not a node is checked too.
test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %a = test_hlcf.constant 1 : index
  test_hlcf.wrapper {
    // expected-note@+1 {{to end of parent operation here}}
    %r = hlcf.if %c -> i64 {
      // expected-error@+1 {{'hlcf.yield' op branch input #0 has type 'index' but target expected 'i64' along control-flow edge from here}}
      hlcf.yield %a : index
    } else {
      hlcf.yield %a : index
    }
  }
  test_hlcf.return
}

// -----

// So is a node in a node in a wrapper in a node.
test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %a = test_hlcf.constant 1 : i64
  // expected-note@+1 {{to end of parent operation here}}
  hlcf.loop {
    test_hlcf.wrapper {
      hlcf.if %c {
        // expected-error@+1 {{'hlcf.break' op specifies 1 branch inputs but target expected 0 along control-flow edge from here}}
        hlcf.break %a : i64
      } else {
        hlcf.yield
      }
    }
    hlcf.break
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'test_hlcf.node' op unexpected empty region #1}}
  "test_hlcf.node"() ({
    "test_hlcf.return"() : () -> ()
  }, {
  }) : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'test_hlcf.node' op unexpected empty block}}
  "test_hlcf.node"() ({
    "test_hlcf.return"() : () -> ()
  }, {
  ^bb0:
  }) : () -> ()
  test_hlcf.return
}

// -----

// Malformed generic IR reaches the body check before anything nested is
// verified: the node's own checks run first, and nothing is asked of it.
test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error@+1 {{'hlcf.if' op expected 2 regions}}
  "hlcf.if"(%c) ({
    hlcf.yield
  }) : (!brox.scalar<bool>) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'hlcf.if' op requires a single operand}}
  "hlcf.if"() ({
    hlcf.yield
  }, {
    hlcf.yield
  }) : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'hlcf.loop' op region #0 ('body') failed to verify constraint: region with 1 blocks}}
  "hlcf.loop"() ({
  }) : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.loop {
    // expected-error@+1 {{'hlcf.if' op region #1 ('elseRegion') failed to verify constraint: region with 1 blocks}}
    "hlcf.if"(%c) ({
      hlcf.break
    }, {
    }) : (!brox.scalar<bool>) -> ()
    hlcf.break
  }
  test_hlcf.return
}

// -----

// A terminator in a generic form its queries cannot read.
test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.if %c {
    // expected-error@+1 {{'hlcf.yield' op requires zero regions}}
    "hlcf.yield"() ({
      "test.op"() : () -> ()
    }) : () -> ()
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

// A yield in the else block of an if that a wrapper holds, not a node.
test_hlcf.func {
  test_hlcf.wrapper {
    // expected-error@+1 {{'hlcf.yield' op expects parent op to be one of 'hlcf.if, hlcf.switch, hlcf.elif'}}
    "hlcf.yield"() : () -> ()
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error@+1 {{'hlcf.if' op unexpected empty block}}
  "hlcf.if"(%c) ({
    hlcf.yield
  }, {
  ^bb0:
  }) : (!brox.scalar<bool>) -> ()
  test_hlcf.return
}

// -----

// A return passes the placement check inside a node, and the body check
// does not look at its values; outside a node or a function it is misplaced.
test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %a = test_hlcf.constant 1 : i64
  %r = hlcf.if %c -> i64 {
    test_hlcf.return %a, %a : i64, i64
  } else {
    hlcf.yield %a : i64
  }
  // expected-note@+1 {{see invalid parent here}}
  test_hlcf.wrapper {
    // expected-error@+1 {{'test_hlcf.return' op expected parent operation to be a control-flow operation but got 'test_hlcf.wrapper'}}
    test_hlcf.return
  }
  test_hlcf.return
}
