// Small floats go through the conversions a target lowering adds.
// RUN: zarn-opt --pass-pipeline="builtin.module(test-legalize-pop-operations{legal=f8e4m3fn:f16,f16:f8e4m3fn,f4e2m1fn:f8e5m2,f8e5m2:f16})" %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// A target that converts f8e4m3fn to and from f16 computes on it in f16,
// and small floats reach f32 through the target's chain.
// CHECK-LABEL: brox.func @small_floats
// CHECK-NEXT: %[[A:.*]] = pop.cast %arg0 : !brox.simd<2, f8e4m3fn> to !brox.simd<2, f16>
// CHECK-NEXT: %[[N:.*]] = pop.neg %[[A]] : !brox.simd<2, f16>
// CHECK-NEXT: %[[B:.*]] = pop.cast %[[N]] : !brox.simd<2, f16> to !brox.simd<2, f8e4m3fn>
// CHECK-NEXT: %[[C:.*]] = pop.cast %arg1 : !brox.simd<2, f4e2m1fn> to !brox.simd<2, f8e5m2>
// CHECK-NEXT: %[[D:.*]] = pop.cast %[[C]] : !brox.simd<2, f8e5m2> to !brox.simd<2, f16>
// CHECK-NEXT: %[[E:.*]] = pop.cast %[[D]] : !brox.simd<2, f16> to !brox.simd<2, f32>
// CHECK-NEXT: brox.return %[[B]], %[[E]]
brox.func @small_floats(%a: !brox.simd<2, f8e4m3fn>, %b: !brox.simd<2, f4e2m1fn>) -> (!brox.simd<2, f8e4m3fn>, !brox.simd<2, f32>) {
  %0 = pop.neg %a : !brox.simd<2, f8e4m3fn>
  %1 = pop.cast %b : !brox.simd<2, f4e2m1fn> to !brox.simd<2, f32>
  brox.return %0, %1 : !brox.simd<2, f8e4m3fn>, !brox.simd<2, f32>
}
}
