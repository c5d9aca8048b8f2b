// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -infer-function-attrs | FileCheck %s

// Convergence climbs the chain @f -> @g -> @h from the convergent
// intrinsic in @h, goes round the cycle @p <-> @q, and starts as well from
// a function flagged before the pass. An indirect call, a call of an
// intrinsic that is not convergent, a callee that is no function of the
// module and a declaration carry nothing.

// CHECK-LABEL: brox.func @f() attributes {convergent}
// CHECK-LABEL: brox.func @g() attributes {convergent}
// CHECK-LABEL: brox.func @h() attributes {convergent}
// CHECK-LABEL: brox.func @p() attributes {convergent}
// CHECK-LABEL: brox.func @q() attributes {convergent}
// CHECK-LABEL: brox.func @flagged() attributes {convergent}
// CHECK-LABEL: brox.func @calls_flagged() attributes {convergent}
// CHECK-LABEL: brox.func @calls_caller_of_flagged() attributes {convergent}
// CHECK-LABEL: brox.func @indirect(%arg0: !brox.generator<() -> ()>) {
// CHECK-LABEL: brox.func @plain_intrinsic(%arg0: !brox.scalar<si32>) {
// CHECK-LABEL: brox.func @calls_declared() {
// CHECK-LABEL: brox.func @declared() attributes {external}
// CHECK-LABEL: brox.func @calls_unknown() {

module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu",
    arch = "skylake",
    features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic",
    simd_bit_width = 256,
    index_bit_width = 64>
} {
  brox.func @f() {
    brox.call @g() : () -> ()
    brox.return
  }
  brox.func @g() {
    "test.region"() ({
      brox.call @h() : () -> ()
      "test.end"() : () -> ()
    }) : () -> ()
    brox.return
  }
  brox.func @h() {
    pop.call_llvm_intrinsic side_effecting "llvm.amdgcn.s.barrier", () : () -> ()
    brox.return
  }
  brox.func @p() {
    brox.call @q() : () -> ()
    brox.return
  }
  brox.func @q() {
    brox.call @p() : () -> ()
    brox.call @h() : () -> ()
    brox.return
  }
  brox.func @flagged() attributes {convergent} {
    brox.return
  }
  brox.func @calls_flagged() {
    brox.call @flagged() : () -> ()
    brox.return
  }
  brox.func @calls_caller_of_flagged() {
    brox.call @calls_flagged() : () -> ()
    brox.return
  }
  brox.func @indirect(%callee: !brox.generator<() -> ()>) {
    brox.call_indirect %callee() : () -> ()
    brox.return
  }
  brox.func @plain_intrinsic(%v: !brox.scalar<si32>) {
    %0 = pop.call_llvm_intrinsic "llvm.smax", (%v, %v) : (!brox.scalar<si32>, !brox.scalar<si32>) -> !brox.scalar<si32>
    brox.return
  }
  brox.func @calls_declared() {
    brox.call @declared() : () -> ()
    brox.return
  }
  brox.func @declared() attributes {external} {
  }
  brox.func @calls_unknown() {
    brox.call @not_a_function() : () -> ()
    brox.return
  }
  "test.symbol"() {sym_name = "not_a_function"} : () -> ()
}

// -----

// The order of a cycle's members does not matter: the flagged member comes
// last in the worklist here.

// CHECK-LABEL: brox.func @second() attributes {convergent}
// CHECK-LABEL: brox.func @first() attributes {convergent}
module {
  brox.func @second() attributes {convergent} {
    brox.call @first() : () -> ()
    brox.return
  }
  brox.func @first() {
    brox.call @second() : () -> ()
    brox.return
  }
}

// -----

// A module without functions is left alone.
// CHECK-LABEL: module
// CHECK-NEXT: "test.other"
module {
  "test.other"() : () -> ()
}
