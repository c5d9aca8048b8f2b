// As the lowering pipeline runs it: on each llvm.func, whose other
// operations may already be in the LLVM dialect.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(legalize-pop-operations))" %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @half_to_brain
// CHECK-NEXT: %[[V:.*]] = builtin.unrealized_conversion_cast %arg0
// CHECK-NEXT: %[[A:.*]] = pop.cast %[[V]] : !brox.simd<2, f16> to !brox.simd<2, f32>
// CHECK-NEXT: %[[B:.*]] = pop.cast %[[A]] : !brox.simd<2, f32> to !brox.simd<2, bf16>
// CHECK-NEXT: %[[R:.*]] = builtin.unrealized_conversion_cast %[[B]]
// CHECK-NEXT: %[[X:.*]] = llvm.fadd %arg1, %arg1 : f16
// CHECK-NEXT: llvm.return %[[R]]
llvm.func @half_to_brain(%x: vector<2xf16>, %h: f16) -> vector<2xbf16> {
  %v = builtin.unrealized_conversion_cast %x : vector<2xf16> to !brox.simd<2, f16>
  %c = pop.cast %v : !brox.simd<2, f16> to !brox.simd<2, bf16>
  %r = builtin.unrealized_conversion_cast %c : !brox.simd<2, bf16> to vector<2xbf16>
  %s = llvm.fadd %h, %h : f16
  llvm.return %r : vector<2xbf16>
}
}
