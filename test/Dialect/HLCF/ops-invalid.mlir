// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

test_hlcf.func {
  %c = test_hlcf.constant true
  // expected-error@+1 {{'hlcf.if' op operand #0 must be !brox.scalar<bool>, but got 'i1'}}
  "hlcf.if"(%c) ({
    hlcf.yield
  }, {
    hlcf.yield
  }) : (i1) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd <true, false>> : !brox.simd<2, bool>
  // expected-error@+1 {{'hlcf.if' op operand #0 must be !brox.scalar<bool>, but got '!brox.simd<2, bool>'}}
  "hlcf.if"(%c) ({
    hlcf.yield
  }, {
    hlcf.yield
  }) : (!brox.simd<2, bool>) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant true
  // expected-error@+1 {{'hlcf.if' op operand #0 must be !brox.scalar<bool>, but got 'i1'}}
  hlcf.if %c : i1 {
    hlcf.yield
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

// Without a written type, the condition must be a scalar bool.
test_hlcf.func {
  // expected-note@+1 {{prior use here}}
  %c = test_hlcf.constant true
  // expected-error@+1 {{use of value '%c' expects different type than prior uses: '!brox.scalar<bool>' vs 'i1'}}
  hlcf.if %c {
    hlcf.yield
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error@+1 {{'hlcf.if' op result #0 must be variadic of any non-token type, but got '!llvm.token'}}
  %r = "hlcf.if"(%c) ({
    %t = "test.token"() : () -> !llvm.token
    hlcf.yield %t : !llvm.token
  }, {
    %t = "test.token"() : () -> !llvm.token
    hlcf.yield %t : !llvm.token
  }) : (!brox.scalar<bool>) -> !llvm.token
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error@+1 {{'hlcf.if' op region #1 ('elseRegion') failed to verify constraint: region with 1 blocks}}
  "hlcf.if"(%c) ({
    hlcf.yield
  }, {
  }) : (!brox.scalar<bool>) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  // expected-error@+1 {{'hlcf.if' op region #0 ('thenRegion') failed to verify constraint: region with 1 blocks}}
  "hlcf.if"(%c) ({
    "test.br"()[^bb1] : () -> ()
  ^bb1:
    hlcf.yield
  }, {
    hlcf.yield
  }) : (!brox.scalar<bool>) -> ()
  test_hlcf.return
}

// -----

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
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.if %c {
    hlcf.yield
  }
  // expected-error@+1 {{expected 'else'}}
  test_hlcf.return
}

// -----

test_hlcf.func {
  hlcf.loop {
    // expected-error@+1 {{'hlcf.yield' op expects parent op to be one of 'hlcf.if, hlcf.switch, hlcf.elif'}}
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.if %c {
    %t = "test.token"() : () -> !llvm.token
    // expected-error@+1 {{'hlcf.yield' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
    hlcf.yield %t : !llvm.token
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.if %c {
    // expected-error@+1 {{'hlcf.yield' op must be the last operation in the parent block}}
    hlcf.yield
    "test.after"() : () -> ()
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // The dictionary is checked where it begins.
  hlcf.loop {
    hlcf.break
  // expected-error@+1 {{'hlcf.loop' op attribute 'label' failed to satisfy constraint: string attribute}}
  } {label = 3 : i64}
  test_hlcf.return
}

// -----

test_hlcf.func {
  hlcf.loop {
    hlcf.break
  // expected-error@+1 {{'hlcf.loop' op attribute 'unrollLevel' failed to satisfy constraint: loop unroll level or TypedAttr instance}}
  } {unrollLevel = [4]}
  test_hlcf.return
}

// -----

// The property conversion takes any unroll request; verification judges it.
test_hlcf.func {
  // expected-error@+1 {{'hlcf.loop' op attribute 'unrollLevel' failed to satisfy constraint: loop unroll level or TypedAttr instance}}
  "hlcf.loop"() <{unrollLevel = [4]}> ({
    hlcf.break
  }) : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{Invalid attribute `label` in property conversion: 3 : i64}}
  "hlcf.loop"() <{label = 3 : i64}> ({
    hlcf.break
  }) : () -> ()
  test_hlcf.return
}

// -----

// Integer levels are -1 or from 0 to 2^32 - 1; wider values are refused.
test_hlcf.func {
  // expected-error@+1 {{'hlcf.loop' op unroll level 4294967303 is out of range; use -1 for full unrolling or a factor from 0 to 4294967295}}
  hlcf.loop {
    hlcf.break
  } {unrollLevel = 4294967303 : i64}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'hlcf.loop' op unroll level 1267650600228229401496703205376 is out of range}}
  hlcf.loop {
    hlcf.break
  } {unrollLevel = 1267650600228229401496703205376 : i128}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'hlcf.loop' op unroll level -2 is out of range}}
  hlcf.loop {
    hlcf.break
  } {unrollLevel = -2 : i32}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'hlcf.loop' op region #0 ('body') failed to verify constraint: region with 1 blocks}}
  hlcf.loop {
    "test.br"()[^bb1] : () -> ()
  ^bb1:
    hlcf.break
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'hlcf.loop' op result #0 must be variadic of any non-token type, but got '!llvm.token'}}
  %r = hlcf.loop () -> !llvm.token {
    %t = "test.token"() : () -> !llvm.token
    hlcf.break %t : !llvm.token
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %t = "test.token"() : () -> !llvm.token
  // expected-error@+1 {{'hlcf.loop' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
  hlcf.loop (%x = %t : !llvm.token) {
    hlcf.break
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-note@+1 {{prior use here}}
  %a = test_hlcf.constant 1 : i64
  // An initial value whose type differs from the written one.
  // expected-error@+1 {{use of value '%a' expects different type than prior uses: 'index' vs 'i64'}}
  hlcf.loop (%x = %a : index) {
    hlcf.break
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // An arrow needs the parenthesised list before it.
  // expected-error@+1 {{expected '{' to begin a region}}
  hlcf.loop -> i64 {
    hlcf.break
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  hlcf.loop {
    // expected-error@+1 {{'hlcf.break' op attribute 'label' failed to satisfy constraint: string attribute}}
    hlcf.break {label = 1 : i64}
  }
  test_hlcf.return
}

// -----

// expected-note@+1 {{see invalid parent here}}
test_hlcf.func {
  // expected-error@+1 {{'hlcf.break' op expected parent operation to be a control-flow operation but got 'test_hlcf.func'}}
  hlcf.break
}

// -----

test_hlcf.func {
  %c = test_hlcf.constant 1 : i64
  // expected-note@+1 {{see invalid parent here}}
  test_hlcf.wrapper {
    // expected-error@+1 {{'hlcf.continue' op expected parent operation to be a control-flow operation but got 'test_hlcf.wrapper'}}
    hlcf.continue
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  hlcf.loop {
    // expected-error@+1 {{'hlcf.continue' op must be the last operation in the parent block}}
    "hlcf.continue"() : () -> ()
    "test.after"() : () -> ()
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  %t = "test.token"() : () -> !llvm.token
  hlcf.loop {
    // expected-error@+1 {{'hlcf.break' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
    hlcf.break %t : !llvm.token
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  hlcf.loop {
    // expected-error@+1 {{'hlcf.continue' op attribute 'label' failed to satisfy constraint: string attribute}}
    hlcf.continue {label = @l}
  }
  test_hlcf.return
}
