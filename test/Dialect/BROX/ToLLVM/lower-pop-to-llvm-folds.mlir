// Both pop lowerings fold what folds as they convert, whether or not the
// rest of the function folds: an identity cast gives way to its input, in
// a function beside one where nothing folds.
// RUN: zarn-opt --lower-global-pop-to-llvm %s -allow-unregistered-dialect | FileCheck %s --check-prefix=GLOBAL
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -allow-unregistered-dialect | FileCheck %s --check-prefix=LOCAL

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// GLOBAL-LABEL: llvm.func @folds
// GLOBAL-SAME: (%[[A:.*]]: i32)
// GLOBAL-NOT: builtin.unrealized_conversion_cast %[[A]] : i32 to i32
// GLOBAL: "test.use"(%[[A]], %{{.*}}) : (i32, !brox.scalar<si64>) -> ()
// LOCAL-LABEL: llvm.func @folds
// LOCAL-SAME: (%[[A:.*]]: i32)
// LOCAL: %[[W:.*]] = llvm.sext %[[A]] : i32 to i64
// LOCAL: %[[R:.*]] = builtin.unrealized_conversion_cast %[[W]] : i64 to !brox.scalar<si64>
// LOCAL: "test.use"(%[[A]], %[[R]]) : (i32, !brox.scalar<si64>) -> ()
llvm.func @folds(%a: i32) {
  %same = builtin.unrealized_conversion_cast %a : i32 to i32
  %s = builtin.unrealized_conversion_cast %a : i32 to !brox.scalar<si32>
  %0 = pop.cast %s : !brox.scalar<si32> to !brox.scalar<si64>
  "test.use"(%same, %0) : (i32, !brox.scalar<si64>) -> ()
  llvm.return
}

// A fold that needs its operands' constant values: finding folds to do
// must see them too, or the function-level lowering would make an addition.
// The module-level one leaves index operations alone.
// GLOBAL-LABEL: llvm.func @constant_operands
// GLOBAL: index.add
// LOCAL-LABEL: llvm.func @constant_operands
// LOCAL-NOT: llvm.add
// LOCAL: %[[S:.*]] = llvm.mlir.constant(5 : i64) : i64
// LOCAL: %[[R:.*]] = builtin.unrealized_conversion_cast %[[S]] : i64 to index
// LOCAL: "test.use"(%[[R]]) : (index) -> ()
llvm.func @constant_operands() {
  %a = index.constant 2
  %b = index.constant 3
  %c = index.add %a, %b
  "test.use"(%c) : (index) -> ()
  llvm.return
}

// GLOBAL-LABEL: llvm.func @plain
// GLOBAL: pop.cast
// LOCAL-LABEL: llvm.func @plain
// LOCAL-SAME: (%[[A:.*]]: i32)
// LOCAL: %[[W:.*]] = llvm.sext %[[A]] : i32 to i64
// LOCAL: %[[R:.*]] = builtin.unrealized_conversion_cast %[[W]] : i64 to !brox.scalar<si64>
// LOCAL: "test.use"(%[[R]]) : (!brox.scalar<si64>) -> ()
llvm.func @plain(%a: i32) {
  %s = builtin.unrealized_conversion_cast %a : i32 to !brox.scalar<si32>
  %0 = pop.cast %s : !brox.scalar<si32> to !brox.scalar<si64>
  "test.use"(%0) : (!brox.scalar<si64>) -> ()
  llvm.return
}
}
