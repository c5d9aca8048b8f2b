// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// Generator users inside a concrete function.

// expected-note @+1 {{within 'brox.func' @caller}}
brox.func @caller(%a: i32) -> i64 {
  // expected-error @+1 {{'brox.call' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
  %0 = brox.call @gen<4>(%a) : (i32) -> i64
  brox.return %0 : i64
}

// -----

brox.func @caller(%a: i32) -> i64 {
  // expected-error @+1 {{'brox.call_param' op is only allowed in generators pre-elaboration}}
  %0 = brox.call_param[(i32) -> i64: @callee](%a)
  brox.return %0 : i64
}

// -----

// expected-note @+1 {{within 'brox.func' @caller}}
brox.func @caller(%a: i32) -> i64 {
  // expected-error @+1 {{'brox.call_param' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
  %0 = brox.call_param[(i32) -> i64: f](%a)
  brox.return %0 : i64
}

// -----

// expected-note @+1 {{within 'brox.func' @caller}}
brox.func @caller() {
  // expected-error @+1 {{'brox.cost_of' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
  %0:8 = brox.cost_of[(i32) -> i64: f]
  brox.return
}

// -----

// The nearest enclosing function is named, however deep the use.
// expected-note @+1 {{within 'brox.func' @outer}}
brox.func @outer(%a: i32) {
  "test.region"() ({
    "test.region"() ({
      // expected-error @+1 {{'brox.call' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
      %0 = brox.call @gen<:i1 true>(%a) : (i32) -> i64
      "test.end"() : () -> ()
    }) : () -> ()
    "test.end"() : () -> ()
  }) : () -> ()
  brox.return
}
