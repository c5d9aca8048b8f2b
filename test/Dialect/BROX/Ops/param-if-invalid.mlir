// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

brox.generator @if_bad1() {
  // expected-error@+1 {{'brox.param.if' op requires attribute 'cond'}}
  "brox.param.if"() ({
    brox.param.yield
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @if_bad2() {
  // expected-error@+1 {{'brox.param.if' op attribute 'cond' failed to satisfy constraint: TypedAttr instance !brox.scalar<bool>}}
  "brox.param.if"() <{cond = true}> ({
    brox.param.yield
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @if_bad3() {
  // expected-error@+1 {{'brox.param.if' op attribute 'cond' failed to satisfy constraint: TypedAttr instance !brox.scalar<bool>}}
  "brox.param.if"() <{cond = #brox<simd <true, false>> : !brox.simd<2, bool>}> ({
    brox.param.yield
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @if_bad4() {
  // A lane count that is still a parameter is not known to be one.
  // expected-error@+1 {{'brox.param.if' op attribute 'cond' failed to satisfy constraint: TypedAttr instance !brox.scalar<bool>}}
  "brox.param.if"() <{cond = #brox.param.decl.ref<"b"> : !brox.simd<#brox.param.decl.ref<"n"> : index, bool>}> ({
    brox.param.yield
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @if_bad5() {
  // expected-error@+1 {{'brox.param.if' op result #0 must be variadic of any non-token type, but got '!llvm.token'}}
  %r = "brox.param.if"() <{cond = #brox<simd true> : !brox.scalar<bool>}> ({
    %t = "test.value"() : () -> !llvm.token
    brox.param.yield %t : !llvm.token
  }, {
    %t = "test.value"() : () -> !llvm.token
    brox.param.yield %t : !llvm.token
  }) : () -> !llvm.token
  brox.return
}

// -----

brox.generator @if_bad6() {
  // expected-error@+1 {{'brox.param.if' op region #0 ('thenRegion') failed to verify constraint: region with 1 blocks}}
  "brox.param.if"() <{cond = #brox<simd true> : !brox.scalar<bool>}> ({
    brox.param.yield
  ^bb1:
    brox.param.yield
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @if_bad7() {
  // expected-error@+1 {{'brox.param.if' op region #1 ('elseRegion') failed to verify constraint: region with 1 blocks}}
  "brox.param.if"() <{cond = #brox<simd true> : !brox.scalar<bool>}> ({
    brox.param.yield
  }, {
  }) : () -> ()
  brox.return
}

// -----

brox.generator @if_bad8() {
  // expected-error@+1 {{'brox.param.if' op unexpected empty block}}
  "brox.param.if"() <{cond = #brox<simd true> : !brox.scalar<bool>}> ({
  ^bb0:
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @if_bad9() {
  brox.param.if <true> {
    brox.param.yield
  } else {
    brox.param.yield
    // expected-error@+1 {{attribute 'cond' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  } {cond = #brox<simd false> : !brox.scalar<bool>}
  brox.return
}

// -----

brox.generator @if_bad10() {
  brox.param.if <true> {
    brox.param.yield
  } else {
    brox.param.yield
    // expected-error@+1 {{'brox.param.if' op attribute 'thenIsolated' failed to satisfy constraint: unit attribute}}
  } {thenIsolated = 1 : i32}
  brox.return
}

// -----

brox.generator @if_bad11() {
  brox.param.if <true> {
    brox.param.yield
  } else {
    brox.param.yield
    // expected-error@+1 {{'brox.param.if' op attribute 'elseIsolated' failed to satisfy constraint: unit attribute}}
  } {elseIsolated = "yes"}
  brox.return
}

// -----

brox.generator @if_bad12() {
  // expected-error@+1 {{Invalid attribute `thenIsolated` in property conversion: 1 : i32}}
  "brox.param.if"() <{cond = #brox<simd true> : !brox.scalar<bool>, thenIsolated = 1 : i32}> ({
    brox.param.yield
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @if_bad13() {
  // expected-error@+1 {{expected '<'}}
  brox.param.if true {
    brox.param.yield
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @if_bad14() {
  brox.param.if <true> {
    brox.param.yield
    // expected-error@+1 {{expected 'else'}}
  } {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @if_bad15() {
  %a = "test.value"() : () -> i1
  // expected-note@+1 {{to end of parent operation here}}
  %r = brox.param.if <true> -> i1 {
    // expected-error@+1 {{'brox.param.yield' op specifies 2 branch inputs but target expected 1 along control-flow edge from here}}
    brox.param.yield %a, %a : i1, i1
  } else {
    brox.param.yield %a : i1
  }
  brox.return
}

// -----

brox.generator @if_bad16() {
  %a = "test.value"() : () -> i32
  %b = "test.value"() : () -> i1
  // expected-note@+1 {{to end of parent operation here}}
  %r = brox.param.if <true> -> i1 {
    brox.param.yield %b : i1
  } else {
    // expected-error@+1 {{'brox.param.yield' op branch input #0 has type 'i32' but target expected 'i1' along control-flow edge from here}}
    brox.param.yield %a : i32
  }
  brox.return
}

// -----

brox.generator @if_bad17() {
  // expected-error@+1 {{'brox.param.yield' op expects parent op to be one of 'brox.param.if, brox.param.for'}}
  brox.param.yield
}

// -----

brox.generator @if_bad18() {
  "test_hlcf.node"() ({
    // expected-error@+1 {{'brox.param.yield' op expects parent op to be one of 'brox.param.if, brox.param.for'}}
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @if_bad19() {
  brox.param.if <true> {
    %t = "test.value"() : () -> !llvm.token
    // expected-error@+1 {{'brox.param.yield' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
    "brox.param.yield"(%t) : (!llvm.token) -> ()
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @if_bad20() {
  brox.param.if <true> {
    // expected-error@+1 {{'brox.param.yield' op must be the last operation in the parent block}}
    brox.param.yield
    brox.param.yield
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @if_bad21() {
  brox.param.if <true> {
    // The terminators have no properties.
    // expected-error@+1 {{invalid properties {x = 1 : i64} for op brox.param.yield: this operation does not support properties}}
    "brox.param.yield"() <{x = 1}> : () -> ()
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.func @concrete(%a: i32) -> i32 {
  // expected-note@+1 {{to end of parent operation here}}
  %r = brox.param.if <true> -> i32 {
    // expected-error@+1 {{'brox.param.yield' op specifies 0 branch inputs but target expected 1 along control-flow edge from here}}
    brox.param.yield
  } else {
    brox.param.yield %a : i32
  }
  brox.return %r : i32
}
