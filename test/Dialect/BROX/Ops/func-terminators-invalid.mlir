// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics
// The verifier pass checks returns against the function it finds once per
// block, with the same words.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics -mlir-very-unsafe-disable-verifier-on-parsing -verify-each=false -brox-verifier

// expected-note @+1 {{see invalid parent here}}
"test.region"() ({
  // expected-error @+1 {{'brox.return' op expected parent operation to be a control-flow operation but got 'test.region'}}
  brox.return
}) : () -> ()

// -----

// A control-flow node lets the return pass the terminator check; no
// function encloses it.
"test_hlcf.node"() ({
  // expected-error @+1 {{'brox.return' op expected to be nested inside a function}}
  brox.return
}) : () -> ()

// -----

brox.func @f(%a: i32) {
  // expected-error @+1 {{'brox.return' op expected 0 operands, but given 1}}
  brox.return %a : i32
}

// -----

brox.func @f(%a: i32) -> (i32, i32) {
  // expected-error @+1 {{'brox.return' op expected 2 operands, but given 1}}
  brox.return %a : i32
}

// -----

brox.func @f(%a: i32) -> i64 {
  hlcf.loop {
    // expected-error @+1 {{'brox.return' op operand #0 has type 'i32' but expected 'i64'}}
    brox.return %a : i32
  }
  brox.unreachable
}

// -----

brox.func @f() {
  %0 = "test.value"() : () -> !llvm.token
  // expected-error @+1 {{'brox.return' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
  brox.return %0 : !llvm.token
}

// -----

brox.func @f() {
  // expected-error @+1 {{'brox.return' op must be the last operation in the parent block}}
  brox.return
  brox.unreachable
}

// -----

"test.region"() ({
  // expected-note @+1 {{see invalid parent here}}
  "test.wrapped"() ({
    // expected-error @+1 {{'brox.unreachable' op expected parent operation to be a control-flow operation but got 'test.wrapped'}}
    brox.unreachable
  }) : () -> ()
}) : () -> ()

// -----

brox.func @f() {
  // expected-error @+1 {{'brox.unreachable' op attribute 'isAfterUnreachableCall' failed to satisfy constraint: bool attribute}}
  brox.unreachable {isAfterUnreachableCall = 1 : i32}
}

// -----

brox.func @f() {
  // expected-error @+1 {{'brox.unreachable' op must be the last operation in the parent block}}
  brox.unreachable
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{invalid properties {value = 1 : i32} for op brox.return: this operation does not support properties}}
  "brox.return"() <{value = 1 : i32}> : () -> ()
}
