// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s -brox-verifier

// The lowering of the test target checks every operation and refuses those
// marked "test.target_reject"; the SIMD check still runs before it.
module attributes {Q.target_info = #Q.target<triple = "kelvotest-unknown-unknown", arch = "", data_layout = "e-p:64:64-i64:64">} {
  "test.op"() : () -> ()
  // expected-error @+1 {{'test.op' op is refused by the test target}}
  "test.op"() {test.target_reject} : () -> ()
  // expected-error @+2 {{SIMD vector length must be a power of two between 1 and 2^15, found '!brox.simd<3, si8>'}}
  // expected-error @+1 {{'test.op' op is refused by the test target}}
  "test.op"() {test.target_reject} : () -> !brox.simd<3, si8>
  "test.region"() ({
    // expected-error @+1 {{'test.op' op is refused by the test target}}
    "test.op"() {test.target_reject} : () -> ()
    "test.end"() : () -> ()
  }) : () -> ()
}

// -----

// The target's refusals count towards the error limit together with the
// other problems: after the tenth nothing more is looked at.
module attributes {Q.target_info = #Q.target<triple = "kelvotest-unknown-unknown", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-error @+1 {{found '!brox.simd<3, si8>'}}
  "test.op"() : () -> !brox.simd<3, si8>
  // expected-error @+1 {{found '!brox.simd<5, si8>'}}
  "test.op"() : () -> !brox.simd<5, si8>
  // expected-error @+1 {{refused by the test target}}
  "test.op"() {test.target_reject} : () -> ()
  // expected-error @+1 {{refused by the test target}}
  "test.op"() {test.target_reject} : () -> ()
  // expected-error @+1 {{refused by the test target}}
  "test.op"() {test.target_reject} : () -> ()
  // expected-error @+1 {{refused by the test target}}
  "test.op"() {test.target_reject} : () -> ()
  // expected-error @+1 {{refused by the test target}}
  "test.op"() {test.target_reject} : () -> ()
  // expected-error @+1 {{refused by the test target}}
  "test.op"() {test.target_reject} : () -> ()
  // expected-error @+1 {{refused by the test target}}
  "test.op"() {test.target_reject} : () -> ()
  // expected-error @+1 {{refused by the test target}}
  "test.op"() {test.target_reject} : () -> ()
  "test.op"() {test.target_reject} : () -> ()
  "test.op"() {test.target_reject} : () -> ()
}

// -----

// The host's lowering asks for no checks of its own, and a module without a
// target has none to ask.
// MLIR-ONLY-LABEL: module attributes
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
  "test.op"() {test.target_reject} : () -> ()
}

// -----

"test.op"() {test.target_reject} : () -> ()
