// RUN: zarn-opt %s '-brox-test-evaluate=target={#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:128:128">}' -verify-diagnostics
// RUN: zarn-opt %s '-brox-test-evaluate=target={#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:128:128">} concrete=true' -verify-diagnostics

// Index operations wider than 64 bits are not computed: the target's
// pointers give no width the models can use.

// expected-error @+1 {{failed to interpret function @wide}}
brox.func @wide(%a: index) -> index attributes {test.evaluate, test.args = [7 : index]} {
  %c1 = index.constant 1
  // expected-note @+2 {{failed to interpret operation index.sub(7 : index, 1 : index)}}
  // expected-note @+1 {{target has no usable index bit width}}
  %s = index.sub %a, %c1
  brox.return %s : index
}
