// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error @+1 {{'hlcf.elif' op operator elif conditions do not match the number of elif regions.}}
  "hlcf.elif"() ({
    hlcf.yield
  }, {
    hlcf.elif.yield %c
  }, {
    hlcf.yield
  }, {
    hlcf.elif.yield %c
  }) : () -> ()
  test_hlcf.return
}

// -----

// A chain needs at least one condition.
test_hlcf.func {
  // expected-error @+1 {{'hlcf.elif' op has no condition; an elif chain holds at least one condition region and the body it guards}}
  "hlcf.elif"() ({
    hlcf.yield
  }) : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error @+1 {{'hlcf.elif' op region #2 ('elifRegions') failed to verify constraint: region with 1 blocks}}
  "hlcf.elif"() ({
    hlcf.yield
  }, {
    hlcf.elif.yield %c
  }, {
  }) : () -> ()
  test_hlcf.return
}

// -----

// A condition region ends in the condition's yield.
test_hlcf.func {
  // expected-error @+1 {{'hlcf.elif' op condition region #1 does not end in 'hlcf.elif.yield'; end it with the condition and the values it forwards}}
  hlcf.elif {
    // expected-note @+1 {{region ends here}}
    hlcf.yield
  } then {
    hlcf.yield
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

// A body never does.
test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error @+1 {{'hlcf.elif' op body region #2 ends in 'hlcf.elif.yield', which only ends a condition region; end it with 'hlcf.yield'}}
  hlcf.elif {
    hlcf.elif.yield %c
  } then {
    // expected-note @+1 {{region ends here}}
    hlcf.elif.yield %c
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error @+1 {{'hlcf.elif' op else region #0 ends in 'hlcf.elif.yield', which only ends a condition region; end it with 'hlcf.yield'}}
  hlcf.elif {
    hlcf.elif.yield %c
  } then {
    hlcf.yield
  } else {
    // expected-note @+1 {{region ends here}}
    hlcf.elif.yield %c
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.if %c {
    // expected-error @+1 {{'hlcf.elif.yield' op expects parent op 'hlcf.elif'}}
    hlcf.elif.yield %c
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 1 : i1
  "hlcf.elif"() ({
    hlcf.yield
  }, {
    // expected-error @+1 {{'hlcf.elif.yield' op operand #0 must be !brox.scalar<bool>, but got 'i1'}}
    "hlcf.elif.yield"(%c) : (i1) -> ()
  }, {
    hlcf.yield
  }) : () -> ()
  test_hlcf.return
}

// -----

// Values a condition forwards must match the arguments of the regions it
// leads to.
test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %x = test_hlcf.constant 1 : i64
  hlcf.elif {
    // expected-error @+1 {{'hlcf.elif.yield' op branch input #0 has type 'i64' but target expected 'i32' along control-flow edge from here}}
    hlcf.elif.yield %c, %x : i64
  } then (%a: i32) {
    // expected-note @+1 {{to beginning of region #2 here}}
    hlcf.yield
  } (%b: i64) {
    hlcf.elif.yield %c
  } then {
    hlcf.yield
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.elif {
    hlcf.elif.yield %c
  // expected-error @+1 {{expected 'then'}}
  } {
    hlcf.yield
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 1 : index
  // expected-error @+1 {{'hlcf.switch' op expected case values to be sorted}}
  hlcf.switch %s default {
    hlcf.yield
  } case 3 {
    hlcf.yield
  } case 1 {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 1 : index
  // expected-error @+1 {{'hlcf.switch' op duplicate case value: 1}}
  hlcf.switch %s default {
    hlcf.yield
  } case 1 {
    hlcf.yield
  } case 1 {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 1 : index
  // expected-error @+1 {{'hlcf.switch' op has 2 case values but 1 case regions}}
  "hlcf.switch"(%s) <{caseValues = array<i32: 1, 2>}> ({
    hlcf.yield
  }, {
    hlcf.yield
  }) : (index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 1 : i64
  // expected-error @+1 {{'hlcf.switch' op operand #0 must be index, but got 'i64'}}
  "hlcf.switch"(%s) <{caseValues = array<i32>}> ({
    hlcf.yield
  }) : (i64) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 1 : index
  // expected-error @+1 {{'hlcf.switch' op requires attribute 'caseValues'}}
  "hlcf.switch"(%s) ({
    hlcf.yield
  }) : (index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 1 : index
  hlcf.switch %s default {
    hlcf.yield
  // expected-error @+1 {{expected integer value}}
  } case {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 1 : index
  // expected-error @+1 {{expected 'default'}}
  hlcf.switch %s case 1 {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 1 : index
  hlcf.switch %s default {
    hlcf.yield
  // expected-error @+1 {{'hlcf.switch' op attribute 'caseValues' failed to satisfy constraint: i32 dense array attribute}}
  } {caseValues = 3 : i64}
  test_hlcf.return
}

// -----

// Nothing is forwarded into the first condition or into a case.
test_hlcf.func {
  %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error @+1 {{'hlcf.elif' op specifies 0 branch inputs but target expected 1 along control-flow edge from here}}
  "hlcf.elif"() ({
    hlcf.yield
  }, {
  ^bb0(%z: index):
    // expected-note @+1 {{to beginning of region #1 here}}
    hlcf.elif.yield %t
  }, {
    hlcf.yield
  }) : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 0 : index
  // expected-error @+1 {{'hlcf.switch' op specifies 0 branch inputs but target expected 1 along control-flow edge from here}}
  "hlcf.switch"(%s) <{caseValues = array<i32: 1>}> ({
    hlcf.yield
  }, {
  ^bb0(%z: index):
    // expected-note @+1 {{to beginning of region #1 here}}
    hlcf.yield
  }) : (index) -> ()
  test_hlcf.return
}

// -----

// The values of a switch region's yield are checked against its results.
test_hlcf.func {
  %s = test_hlcf.constant 0 : index
  // expected-note @+1 {{to end of parent operation here}}
  %r = hlcf.switch %s -> i64 default {
    %x = test_hlcf.constant 1 : i32
    // expected-error @+1 {{'hlcf.yield' op branch input #0 has type 'i32' but target expected 'i64' along control-flow edge from here}}
    hlcf.yield %x : i32
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 0 : index
  // expected-error @+1 {{'hlcf.switch' op region #1 ('caseRegions') failed to verify constraint: region with 1 blocks}}
  "hlcf.switch"(%s) <{caseValues = array<i32: 1>}> ({
    hlcf.yield
  }, {
  }) : (index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %s = test_hlcf.constant 0 : index
  // expected-error @+1 {{'hlcf.switch' op region #0 ('defaultRegion') failed to verify constraint: region with 1 blocks}}
  "hlcf.switch"(%s) <{caseValues = array<i32>}> ({
  }) : (index) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'hlcf.elif' op result #0 must be variadic of any non-token type, but got '!llvm.token'}}
  %r = "hlcf.elif"() ({
    "test.x"() : () -> ()
  }) : () -> !llvm.token
  test_hlcf.return
}

// -----

test_hlcf.func {
  %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %k = "test.token"() : () -> !llvm.token
  hlcf.elif {
    // expected-error @+1 {{'hlcf.elif.yield' op operand #1 must be variadic of any non-token type, but got '!llvm.token'}}
    hlcf.elif.yield %t, %k : !llvm.token
  } then (%a: !llvm.token) {
    hlcf.yield
  } else (%b: !llvm.token) {
    hlcf.yield
  }
  test_hlcf.return
}
