// RUN: zarn-opt -allow-unregistered-dialect %s -canonicalize -split-input-file | FileCheck %s
// Every pattern reports success only when it changed the IR: the driver
// settles.
// RUN: zarn-opt -allow-unregistered-dialect %s -canonicalize="test-convergence max-iterations=4" -split-input-file | FileCheck %s

// A constant condition selects its branch.
// CHECK-LABEL: test_hlcf.func attributes {sym = "static"}
// CHECK-NOT:   hlcf.if
// CHECK:       %[[A:.*]] = "test.then"() : () -> i64
// CHECK-NEXT:  %[[B:.*]] = "test.else"() : () -> i64
// CHECK-NEXT:  "test.use"(%[[A]], %[[B]]) : (i64, i64) -> ()
test_hlcf.func attributes {sym = "static"} {
  %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %f = test_hlcf.constant #brox<simd false> : !brox.scalar<bool>
  %r = hlcf.if %t -> i64 {
    %a = "test.then"() : () -> i64
    hlcf.yield %a : i64
  } else {
    %b = "test.other"() : () -> i64
    hlcf.yield %b : i64
  }
  %s = hlcf.if %f -> i64 {
    %a = "test.other"() : () -> i64
    hlcf.yield %a : i64
  } else {
    %b = "test.else"() : () -> i64
    hlcf.yield %b : i64
  }
  "test.use"(%r, %s) : (i64, i64) -> ()
  test_hlcf.return
}

// -----

// A constant condition whose value is no bool constant is as good as
// unknown: nothing changes, nothing aborts.
// CHECK-LABEL: test_hlcf.func attributes {sym = "unknown"}
// CHECK: hlcf.if
test_hlcf.func attributes {sym = "unknown"} {
  %u = test_hlcf.constant #brox.unknown : !brox.scalar<bool>
  hlcf.if %u {
    "test.then"() : () -> ()
    hlcf.yield
  } else {
    "test.else"() : () -> ()
    hlcf.yield
  }
  test_hlcf.return
}

// -----

// A taken branch that breaks: the break ends the enclosing block, whatever
// followed is gone.
// CHECK-LABEL: test_hlcf.func attributes {sym = "static-break"}
// CHECK:      hlcf.loop {
// CHECK-NEXT:   "test.then"() : () -> ()
// CHECK-NEXT:   hlcf.break
// CHECK-NEXT: }
test_hlcf.func attributes {sym = "static-break"} {
  %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.loop {
    hlcf.if %t {
      "test.then"() : () -> ()
      hlcf.break
    } else {
      hlcf.yield
    }
    "test.after"() : () -> ()
    hlcf.continue
  }
  test_hlcf.return
}

// -----

// Static conditionals nested in a loop, the taken branches longer than what
// surrounds them: each one's operations take its place in order, and its
// yielded value replaces its result.
// CHECK-LABEL: test_hlcf.func attributes {sym = "static-nest"}
// CHECK:      hlcf.loop {
// CHECK-NEXT:   "test.first"() : () -> ()
// CHECK-NEXT:   %[[A:.*]] = "test.a"() : () -> i64
// CHECK-NEXT:   %[[B:.*]] = "test.b"(%[[A]])
// CHECK-NEXT:   %[[C:.*]] = "test.c"(%[[B]])
// CHECK-NEXT:   %[[D:.*]] = "test.d"(%[[C]])
// CHECK-NEXT:   "test.e"(%[[D]])
// CHECK-NEXT:   "test.use"(%[[D]])
// CHECK-NEXT:   hlcf.break
// CHECK-NEXT: }
// CHECK-NOT:  test.other
test_hlcf.func attributes {sym = "static-nest"} {
  %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %f = test_hlcf.constant #brox<simd false> : !brox.scalar<bool>
  hlcf.loop {
    "test.first"() : () -> ()
    %r = hlcf.if %t -> i64 {
      %a = "test.a"() : () -> i64
      %s = hlcf.if %f -> i64 {
        %o = "test.other"() : () -> i64
        hlcf.yield %o : i64
      } else {
        %b = "test.b"(%a) : (i64) -> i64
        %c = "test.c"(%b) : (i64) -> i64
        %d = "test.d"(%c) : (i64) -> i64
        hlcf.yield %d : i64
      }
      "test.e"(%s) : (i64) -> ()
      hlcf.yield %s : i64
    } else {
      %o = "test.other"() : () -> i64
      hlcf.yield %o : i64
    }
    "test.use"(%r) : (i64) -> ()
    hlcf.break
  }
  test_hlcf.return
}

// -----

// Both branches break out of "outer": one break after the conditional.
// With different labels nothing moves.
// CHECK-LABEL: test_hlcf.func attributes {sym = "both-break"}
// CHECK:      %[[R:.*]] = hlcf.if %{{.*}} -> i64 {
// CHECK-NEXT:   hlcf.yield %{{.*}} : i64
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield %{{.*}} : i64
// CHECK-NEXT: }
// CHECK-NEXT: hlcf.break "outer" %[[R]] : i64
// CHECK:      hlcf.if %{{.*}} {
// CHECK-NEXT:   hlcf.break "outer"
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.break "inner"
// CHECK-NEXT: }
test_hlcf.func attributes {sym = "both-break"} {
  %c = "test.cond"() : () -> !brox.scalar<bool>
  %a = "test.a"() : () -> i64
  %b = "test.b"() : () -> i64
  %r = hlcf.loop "outer" () -> i64 {
    hlcf.if %c {
      hlcf.break "outer" %a : i64
    } else {
      hlcf.break "outer" %b : i64
    }
    "test.dead"() : () -> ()
    hlcf.break "outer" %a : i64
  }
  hlcf.loop "outer" {
    hlcf.loop "inner" {
      hlcf.if %c {
        hlcf.break "outer"
      } else {
        hlcf.break "inner"
      }
      hlcf.break
    }
    hlcf.break
  }
  "test.use"(%r) : (i64) -> ()
  test_hlcf.return
}

// -----

// Both branches return: one return after the conditional, with the then
// branch's attributes.
// CHECK-LABEL: test_hlcf.func attributes {sym = "both-return"}
// CHECK:      %[[R:.*]] = hlcf.if %{{.*}} -> i64 {
// CHECK-NEXT:   hlcf.yield %{{.*}} : i64
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield %{{.*}} : i64
// CHECK-NEXT: }
// CHECK-NEXT: test_hlcf.return {from = "then"} %[[R]] : i64
test_hlcf.func attributes {sym = "both-return"} {
  %c = "test.cond"() : () -> !brox.scalar<bool>
  %a = "test.a"() : () -> i64
  %b = "test.b"() : () -> i64
  hlcf.if %c {
    test_hlcf.return {from = "then"} %a : i64
  } else {
    test_hlcf.return {from = "else"} %b : i64
  }
  test_hlcf.return %a : i64
}

// -----

// One branch returns, the other yields: the code after the conditional
// moves into the yielding branch and one return follows.
// CHECK-LABEL: test_hlcf.func attributes {sym = "conditional-return"}
// CHECK:      %[[R:.*]] = hlcf.if %{{.*}} -> i64 {
// CHECK-NEXT:   hlcf.yield %[[A:.*]] : i64
// CHECK-NEXT: } else {
// CHECK-NEXT:   %[[Y:.*]] = "test.y"() : () -> i64
// CHECK-NEXT:   %[[Z:.*]] = "test.after"(%[[Y]]) : (i64) -> i64
// CHECK-NEXT:   hlcf.yield %[[Z]] : i64
// CHECK-NEXT: }
// CHECK-NEXT: test_hlcf.return %[[R]] : i64
test_hlcf.func attributes {sym = "conditional-return"} {
  %c = "test.cond"() : () -> !brox.scalar<bool>
  %a = "test.a"() : () -> i64
  %r = hlcf.if %c -> i64 {
    test_hlcf.return %a : i64
  } else {
    %y = "test.y"() : () -> i64
    hlcf.yield %y : i64
  }
  %z = "test.after"(%r) : (i64) -> i64
  test_hlcf.return %z : i64
}

// -----

// A break in one branch and a return after the conditional, or a continue
// in one branch: nothing moves.
// CHECK-LABEL: test_hlcf.func attributes {sym = "no-hoist"}
// CHECK:      hlcf.if %{{.*}} {
// CHECK-NEXT:   hlcf.break
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: test_hlcf.return
// CHECK:      hlcf.if %{{.*}} {
// CHECK-NEXT:   hlcf.continue
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: }
test_hlcf.func attributes {sym = "no-hoist"} {
  %c = "test.cond"() : () -> !brox.scalar<bool>
  hlcf.loop {
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    test_hlcf.return
  }
  hlcf.loop {
    hlcf.if %c {
      hlcf.continue
    } else {
      hlcf.yield
    }
    hlcf.break
  }
  test_hlcf.return
}

// -----

// Results that do not depend on the branch are forwarded: (true, false) is
// the condition, (v, v) is v; the conditional then goes.
// CHECK-LABEL: test_hlcf.func attributes {sym = "yield-results"}
// CHECK-NOT:  hlcf.if
// CHECK:      "test.use"(%[[C:.*]], %[[V:.*]]) : (!brox.scalar<bool>, i64) -> ()
test_hlcf.func attributes {sym = "yield-results"} {
  %c = "test.cond"() : () -> !brox.scalar<bool>
  %v = "test.v"() : () -> i64
  %t = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %f = test_hlcf.constant #brox<simd false> : !brox.scalar<bool>
  %r:2 = hlcf.if %c -> !brox.scalar<bool>, i64 {
    hlcf.yield %t, %v : !brox.scalar<bool>, i64
  } else {
    hlcf.yield %f, %v : !brox.scalar<bool>, i64
  }
  "test.use"(%r#0, %r#1) : (!brox.scalar<bool>, i64) -> ()
  hlcf.if %c {
    hlcf.yield
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// -----

// Some results forwarded, one not: the pattern changes the IR once, the
// unused results go, and the driver settles.
// CHECK-LABEL: test_hlcf.func attributes {sym = "partial"}
// CHECK:      %[[R:.*]] = hlcf.if %{{.*}} -> i64 {
// CHECK-NEXT:   hlcf.yield %[[A:.*]] : i64
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield %[[B:.*]] : i64
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]], %{{.*}}) : (i64, i64) -> ()
test_hlcf.func attributes {sym = "partial"} {
  %c = "test.cond"() : () -> !brox.scalar<bool>
  %a = "test.a"() : () -> i64
  %b = "test.b"() : () -> i64
  %v = "test.v"() : () -> i64
  %r:2 = hlcf.if %c -> i64, i64 {
    hlcf.yield %a, %v : i64, i64
  } else {
    hlcf.yield %b, %v : i64, i64
  }
  "test.use"(%r#0, %r#1) : (i64, i64) -> ()
  test_hlcf.return
}

// -----

// Unused results are dropped from the conditional and both yields.
// CHECK-LABEL: test_hlcf.func attributes {sym = "unused"}
// CHECK:      %[[R:.*]] = hlcf.if %{{.*}} -> i64 {
// CHECK-NEXT:   "test.then"() : () -> ()
// CHECK-NEXT:   hlcf.yield %[[B:.*]] : i64
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield %[[A:.*]] : i64
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]]) : (i64) -> ()
test_hlcf.func attributes {sym = "unused"} {
  %c = "test.cond"() : () -> !brox.scalar<bool>
  %a = "test.a"() : () -> i64
  %b = "test.b"() : () -> i64
  %r:2 = hlcf.if %c -> i64, i64 {
    "test.then"() : () -> ()
    hlcf.yield %a, %b : i64, i64
  } else {
    hlcf.yield %b, %a : i64, i64
  }
  "test.use"(%r#1) : (i64) -> ()
  test_hlcf.return
}

// -----

// A return nested two conditionals deep: its values are traced through the
// enclosing yield, and repeated application moves the return outward until
// one return ends the function.
// CHECK-LABEL: test_hlcf.func attributes {sym = "nested-return"}
// CHECK:      %[[R:.*]] = hlcf.if %[[C1:.*]] -> i64 {
// CHECK-NEXT:   %[[X:.*]] = hlcf.if %[[C2:.*]] -> i64 {
// CHECK-NEXT:     hlcf.yield %[[A:.*]] : i64
// CHECK-NEXT:   } else {
// CHECK-NEXT:     %[[Y:.*]] = "test.y"() : () -> i64
// CHECK-NEXT:     hlcf.yield %[[Y]] : i64
// CHECK-NEXT:   }
// CHECK-NEXT:   hlcf.yield %[[X]] : i64
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield %[[B:.*]] : i64
// CHECK-NEXT: }
// CHECK-NEXT: test_hlcf.return %[[R]] : i64
test_hlcf.func attributes {sym = "nested-return"} {
  %c1 = "test.cond"() : () -> !brox.scalar<bool>
  %c2 = "test.cond"() : () -> !brox.scalar<bool>
  %a = "test.a"() : () -> i64
  %b = "test.b"() : () -> i64
  %r = hlcf.if %c1 -> i64 {
    %x = hlcf.if %c2 -> i64 {
      test_hlcf.return %a : i64
    } else {
      %y = "test.y"() : () -> i64
      hlcf.yield %y : i64
    }
    hlcf.yield %x : i64
  } else {
    hlcf.yield %b : i64
  }
  test_hlcf.return %r : i64
}
