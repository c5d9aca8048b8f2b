// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics | FileCheck %s

// CHECK-LABEL: test_hlcf.func
// CHECK: brox.return{{$}}
test_hlcf.func {
  brox.return
}

// -----

// expected-note @+1 {{see invalid parent here}}
"test.region"() ({
  // expected-error @+1 {{'brox.return' op expected parent operation to be a control-flow operation but got 'test.region'}}
  brox.return
}) : () -> ()

// -----

test_hlcf.func {
  %0 = "test.value"() : () -> i32
  // expected-error @+1 {{'brox.return' op expected 0 operands, but given 1}}
  brox.return %0 : i32
}
