// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s --outline-closures -verify-diagnostics

brox.generator @g(%y: i32) -> i32 {
  // expected-note @above {{captured value defined here}}
  // expected-error @below {{nested function is marked as @noncapturing, but it captures values}}
  brox.param.declare.region f = () -> i32 {
    // expected-note @below {{use of captured value here}}
    brox.return %y : i32
  }
  brox.return %y : i32
}

// -----

// A None value is refused before anything is made.
brox.generator @g() {
  // expected-note @below {{captured value defined here}}
  %n = brox.param.constant : !brox.none = <#brox.none>
  // expected-error @below {{we do not expect the capturing of None type.}}
  brox.param.declare.region f = () capturing -> () {
    // expected-note @below {{use of captured value here}}
    "test.use"(%n) : (!brox.none) -> ()
    brox.return
  }
  brox.return
}
