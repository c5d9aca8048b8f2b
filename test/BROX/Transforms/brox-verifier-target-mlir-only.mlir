// With use-mlir-verifier-only the target's lowering is not asked: the
// operations it refuses pass.
// RUN: zarn-opt -allow-unregistered-dialect %s -brox-verifier=use-mlir-verifier-only | FileCheck %s
// RUN: not zarn-opt -allow-unregistered-dialect %s -brox-verifier 2>&1 | FileCheck %s --check-prefix=TARGET

// CHECK: "test.op"() {test.target_reject} : () -> ()
// CHECK: "test.op"() {test.target_reject} : () -> ()
// TARGET: error: 'test.op' op is refused by the test target
// TARGET: error: 'test.op' op is refused by the test target
module attributes {Q.target_info = #Q.target<triple = "kelvotest-unknown-unknown", arch = "", data_layout = "e-p:64:64-i64:64">} {
  "test.op"() {test.target_reject} : () -> ()
  "test.op"() {test.target_reject} : () -> ()
}
