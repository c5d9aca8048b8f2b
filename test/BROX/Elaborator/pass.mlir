// RUN: zarn-opt %s --elaborate-generators -split-input-file -allow-unregistered-dialect 2>&1 | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators=use-parametric-interpret=true -split-input-file -allow-unregistered-dialect 2>&1 | FileCheck %s
// RUN: not zarn-opt %s --elaborate-generators=error-verbose=some-params 2>&1 | FileCheck %s --check-prefix=VERBOSE

// VERBOSE:    Cannot find option named 'some-params'!

// Without an exported generator, every generator without inputs is a root.
// A module without a target is elaborated for the host and keeps that
// target; one without an environment gets an empty one.

// CHECK-LABEL: module attributes {Q.target_info = #Q.target<triple = "{{.*}}", {{.*}}, brox.env = #brox.env<{}>} {
// CHECK-NEXT:    brox.func @first() {
// CHECK:         brox.func @second() {
// CHECK-NOT:     @param
brox.generator @first() {
  brox.return
}
brox.generator @param<N: index>() {
  brox.return
}
brox.generator @second() {
  brox.return
}

// -----

// With an exported one, only exported generators are roots; the module's
// own environment stays.

// CHECK-LABEL: module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu"
// CHECK-SAME:    brox.env = #brox.env<{X}>
// CHECK-NEXT:    brox.func export @root() {
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    }
// CHECK-NEXT:  }
module attributes {brox.env = #brox.env<{X}>, Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @helper() {
    brox.return
  }
  brox.generator export @root() {
    brox.return
  }
}
