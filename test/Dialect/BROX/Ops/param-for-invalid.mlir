// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

brox.generator @for_bad1() {
  // expected-error@+1 {{'brox.param.for' op requires attribute 'getNextIter'}}
  "brox.param.for"() <{hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad2() {
  // expected-error@+1 {{'brox.param.for' op requires attribute 'hasNext'}}
  "brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad3() {
  // expected-error@+1 {{'brox.param.for' op requires attribute 'initial'}}
  "brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, paramDecl = #brox<param.decl i : index>}> ({
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad4() {
  // expected-error@+1 {{'brox.param.for' op requires attribute 'paramDecl'}}
  "brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index}> ({
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad5() {
  // Missing properties are reported in name order.
  // expected-error@+1 {{'brox.param.for' op requires attribute 'getNextIter'}}
  "brox.param.for"() <{paramDecl = #brox<param.decl i : index>}> ({
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad6() {
  // expected-error@+1 {{'brox.param.for' op attribute 'hasNext' failed to satisfy constraint: TypedAttr instance BROX GeneratorType wrapping a FuncType}}
  "brox.param.for"() <{getNextIter = 0 : index, hasNext = 1 : index, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad7() {
  // expected-error@+1 {{'brox.param.for' op attribute 'getNextIter' failed to satisfy constraint: TypedAttr instance BROX GeneratorType wrapping a FuncType}}
  "brox.param.for"() <{getNextIter = #brox.unknown : !brox.generator<<index>index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad8() {
  // expected-error@+1 {{Invalid attribute `paramDecl` in property conversion: "i"}}
  "brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = "i"}> ({
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad9() {
  // expected-error@+1 {{Invalid attribute `initial` in property conversion: unit}}
  "brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial, paramDecl = #brox<param.decl i : index>}> ({
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad10() {
  %t = "test.value"() : () -> !llvm.token
  // expected-error@+1 {{'brox.param.for' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
  %r = "brox.param.for"(%t) <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
  ^bb0(%v: !llvm.token):
    brox.param.for.goto.else
  }, {
    "brox.param.yield"(%t) : (!llvm.token) -> ()
  }) : (!llvm.token) -> !llvm.token
  brox.return
}

// -----

brox.generator @for_bad11() {
  %a = "test.value"() : () -> i32
  // expected-error@+1 {{'brox.param.for' op has 2 operands but 1 results; it should be the same}}
  %r = "brox.param.for"(%a, %a) <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
  ^bb0(%v: i32, %w: i32):
    brox.param.for.goto.else
  }, {
    brox.param.yield %a : i32
  }) : (i32, i32) -> i32
  brox.return
}

// -----

brox.generator @for_bad12() {
  %a = "test.value"() : () -> i32
  %b = "test.value"() : () -> i64
  // expected-error@+1 {{'brox.param.for' op operand #1 has type 'i32' but corresponding result has type 'i64'}}
  %r:2 = "brox.param.for"(%a, %a) <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
  ^bb0(%v: i32, %w: i32):
    brox.param.for.goto.else
  }, {
    brox.param.yield %a, %b : i32, i64
  }) : (i32, i32) -> (i32, i64)
  brox.return
}

// -----

brox.generator @for_bad13() {
  // expected-error@+1 {{'brox.param.for' op region #1 ('elseRegion') failed to verify constraint: region with 1 blocks}}
  "brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
    brox.param.for.goto.else
  }, {
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad14() {
  // expected-error@+1 {{'brox.param.for' op unexpected empty block}}
  "brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
  ^bb0:
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

// Outside a function body the loop itself keeps its header readable.
// expected-error@+1 {{'brox.param.for' op body takes 1 arguments but the loop carries 0 values; give the body one argument per loop value}}
"brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
^bb0(%v: i32):
  brox.param.for.goto.else
}, {
  brox.param.yield
}) : () -> ()

// -----

%a = "test.value"() : () -> i32
// expected-error@+1 {{'brox.param.for' op body argument #0 has type 'i64' but loop value #0 has type 'i32'; give the argument the value's type}}
%r = "brox.param.for"(%a) <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
^bb0(%v: i64):
  brox.param.for.goto.else
}, {
  brox.param.yield %a : i32
}) : (i32) -> i32

// -----

brox.generator @for_bad15() {
  // expected-error@+1 {{'brox.param.for' op specifies 0 branch inputs but target expected 1 along control-flow edge from here}}
  "brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
  ^bb0(%v: i32):
    // expected-note@+1 {{to beginning of region #0 here}}
    brox.param.for.goto.else
  }, {
    brox.param.yield
  }) : () -> ()
  brox.return
}

// -----

brox.generator @for_bad16() {
  %a = "test.value"() : () -> i32
  %b = "test.value"() : () -> i1
  %r = brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> (%v = %a : i32) -> i32 {
    // expected-note@+1 {{to beginning of region #0 here}}
    brox.param.if <true> {
      // expected-error@+1 {{'brox.param.for.continue' op branch input #0 has type 'i1' but target expected 'i32' along control-flow edge from here}}
      brox.param.for.continue %b : i1
    } else {
      brox.param.for.goto.else
    }
    brox.param.for.break %v : i32
  } else {
    brox.param.yield %a : i32
  }
  brox.return
}

// -----

brox.generator @for_bad17() {
  %a = "test.value"() : () -> i32
  // expected-note@+1 {{to end of parent operation here}}
  %r = brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> (%v = %a : i32) -> i32 {
    // expected-error@+1 {{'brox.param.for.break' op specifies 2 branch inputs but target expected 1 along control-flow edge from here}}
    brox.param.for.break %v, %v : i32, i32
  } else {
    brox.param.yield %a : i32
  }
  brox.return
}

// -----

brox.generator @for_bad18() {
  %a = "test.value"() : () -> i32
  // expected-note@+1 {{to end of parent operation here}}
  %r = brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> (%v = %a : i32) -> i32 {
    brox.param.for.break %v : i32
  } else {
    // expected-error@+1 {{'brox.param.yield' op specifies 0 branch inputs but target expected 1 along control-flow edge from here}}
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @for_bad19() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    // expected-error@+1 {{'brox.param.for.goto.else' op specifies 0 branch inputs but target expected 1 along control-flow edge from here}}
    brox.param.for.goto.else
  } else (%e: i32) {
    // expected-note@+1 {{to beginning of region #1 here}}
    brox.param.yield
  }
  brox.return
}

// -----

// expected-note@+1 {{see invalid parent here}}
brox.generator @for_bad20() {
  // expected-error@+1 {{'brox.param.for.break' op expected parent operation to be a control-flow operation but got 'brox.generator'}}
  brox.param.for.break
}

// -----

// expected-note@+1 {{see control-flow root here}}
brox.generator @for_bad21() {
  brox.param.if <true> {
    // expected-error@+1 {{'brox.param.for.continue' op is not nested within a suitable parent operation}}
    brox.param.for.continue
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

// expected-note@+1 {{see control-flow root here}}
brox.generator @for_bad22() {
  brox.param.if <true> {
    // expected-error@+1 {{'brox.param.for.goto.else' op is not nested within a suitable parent operation}}
    brox.param.for.goto.else
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @for_bad23() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    %t = "test.value"() : () -> !llvm.token
    // expected-error@+1 {{'brox.param.for.break' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
    "brox.param.for.break"(%t) : (!llvm.token) -> ()
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @for_bad24() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    %a = "test.value"() : () -> i32
    // expected-error@+1 {{'brox.param.for.goto.else' op requires zero operands}}
    "brox.param.for.goto.else"(%a) : (i32) -> ()
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @for_bad25() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    // expected-error@+1 {{'brox.param.for.continue' op must be the last operation in the parent block}}
    brox.param.for.continue
    brox.param.for.break
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @for_bad26() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.for.goto.else
  } else {
    brox.param.yield
    // expected-error@+1 {{attribute 'paramDecl' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  } {paramDecl = #brox<param.decl j : index>}
  brox.return
}

// -----

brox.generator @for_bad27() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.for.goto.else
  } else {
    brox.param.yield
    // expected-error@+1 {{attribute 'initial' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  } {initial = 1 : index}
  brox.return
}

// -----

brox.generator @for_bad28() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.for.goto.else
  } else {
    brox.param.yield
    // expected-error@+1 {{attribute 'hasNext' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  } {hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>}
  brox.return
}

// -----

brox.generator @for_bad29() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.for.goto.else
  } else {
    brox.param.yield
    // expected-error@+1 {{attribute 'getNextIter' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  } {getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>}
  brox.return
}

// -----

brox.generator @for_bad30() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.for.goto.else
  } else {
    brox.param.yield
    // expected-error@+1 {{'brox.param.for' op attribute 'bodyIsolated' failed to satisfy constraint: unit attribute}}
  } {bodyIsolated = true}
  brox.return
}

// -----

brox.generator @for_bad31() {
  // expected-error@+1 {{expected 'in'}}
  brox.param.for i 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.for.goto.else
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @for_bad32() {
  brox.param.for i in 0
   // expected-error@+1 {{expected 'get_next_iter'}}
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>> {
    brox.param.for.goto.else
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @for_bad33() {
  // expected-error@+1 {{expected 'has_next'}}
  brox.param.for i in 0 {
    brox.param.for.goto.else
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @for_bad34() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.for.goto.else
    // expected-error@+1 {{expected 'else'}}
  } {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @for_bad35() {
  %x = "test.value"() : () -> index
  // expected-note@-1 {{prior use here}}
  // expected-error@+3 {{use of value '%x' expects different type than prior uses: 'i32' vs 'index'}}
  %r = brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> (%v = %x : i32) -> i32 {
    brox.param.for.break %v : i32
  } else {
    brox.param.yield %v : i32
  }
  brox.return
}

// -----

brox.generator @for_bad36() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    // The terminators have no properties.
    // expected-error@+1 {{invalid properties {bodyIsolated} for op brox.param.for.goto.else: this operation does not support properties}}
    "brox.param.for.goto.else"() <{bodyIsolated}> : () -> ()
  } else {
    brox.param.yield
  }
  brox.return
}
