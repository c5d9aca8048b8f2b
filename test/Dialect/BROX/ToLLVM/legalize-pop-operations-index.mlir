// Index-like types order conversion paths by the target's index width: the
// first wider type on a 32-bit target is si64, on a 64-bit one si128.
// RUN: zarn-opt --split-input-file --pass-pipeline="builtin.module(test-legalize-pop-operations{needs-help=index legal=index:si64,si64:index,index:si128,si128:index})" %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "i686-unknown-linux-gnu", arch = "", data_layout = "e-m:e-p:32:32-i64:32-n8:16:32-S128">} {
// CHECK-LABEL: brox.func @narrow
// CHECK-NEXT: %[[A:.*]] = pop.cast %arg0 : !brox.scalar<index> to !brox.scalar<si64>
// CHECK-NEXT: %[[B:.*]] = pop.cast %arg0 : !brox.scalar<index> to !brox.scalar<si64>
// CHECK-NEXT: %[[S:.*]] = pop.add %[[A]], %[[B]] : !brox.scalar<si64>
// CHECK-NEXT: %[[R:.*]] = pop.cast %[[S]] : !brox.scalar<si64> to !brox.scalar<index>
// CHECK-NEXT: brox.return %[[R]]
brox.func @narrow(%a: !brox.scalar<index>) -> !brox.scalar<index> {
  %0 = pop.add %a, %a : !brox.scalar<index>
  brox.return %0 : !brox.scalar<index>
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128">} {
// CHECK-LABEL: brox.func @wide
// CHECK-NEXT: %[[A:.*]] = pop.cast %arg0 : !brox.scalar<index> to !brox.scalar<si128>
// CHECK-NEXT: %[[B:.*]] = pop.cast %arg0 : !brox.scalar<index> to !brox.scalar<si128>
// CHECK-NEXT: %[[S:.*]] = pop.add %[[A]], %[[B]] : !brox.scalar<si128>
// CHECK-NEXT: %[[R:.*]] = pop.cast %[[S]] : !brox.scalar<si128> to !brox.scalar<index>
// CHECK-NEXT: brox.return %[[R]]
brox.func @wide(%a: !brox.scalar<index>) -> !brox.scalar<index> {
  %0 = pop.add %a, %a : !brox.scalar<index>
  brox.return %0 : !brox.scalar<index>
}
}
