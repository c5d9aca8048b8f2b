// The host contributes no late passes, and a triple without a lowering in
// this build is lowered as the host is: both modules, and one without a
// target, come out as they went in, without a diagnostic.

// RUN: zarn-opt %s -split-input-file > %t.before
// RUN: zarn-opt %s -split-input-file -target-specific-llvm-lowering -verify-diagnostics > %t.after
// RUN: diff %t.before %t.after
// RUN: FileCheck %s < %t.after

// CHECK-LABEL: module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu"
// CHECK:         llvm.func @answer() -> i64
// CHECK:           llvm.return
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
  llvm.func @answer() -> i64 {
    %0 = llvm.mlir.constant(42 : i64) : i64
    llvm.return %0 : i64
  }
}

// -----

// CHECK-LABEL: module attributes {Q.target_info = #Q.target<triple = "nvptx64-nvidia-cuda"
// CHECK:         llvm.func @kernel(%{{.*}}: !llvm.ptr)
module attributes {Q.target_info = #Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e-i64:64-i128:128-v16:16-v32:32-n16:32:64">} {
  llvm.func @kernel(%arg0: !llvm.ptr) {
    llvm.return
  }
}

// -----

// CHECK-LABEL: module {
// CHECK:         llvm.func @plain()
module {
  llvm.func @plain() {
    llvm.return
  }
}
