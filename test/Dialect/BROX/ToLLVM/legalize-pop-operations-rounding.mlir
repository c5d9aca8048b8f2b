// The absolute value, floor division and rounding of small float formats,
// which are carried as integers, run in a wider format between casts like
// the other arithmetic.
// RUN: zarn-opt --pass-pipeline="builtin.module(test-legalize-pop-operations{legal=f8e4m3fn:f16,f16:f8e4m3fn})" %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: brox.func @small_floats
// CHECK-NEXT: %[[A0:.*]] = pop.cast %arg0 : !brox.simd<2, f8e4m3fn> to !brox.simd<2, f16>
// CHECK-NEXT: %[[ABS:.*]] = pop.abs %[[A0]] : !brox.simd<2, f16>
// CHECK-NEXT: %[[R0:.*]] = pop.cast %[[ABS]] : !brox.simd<2, f16> to !brox.simd<2, f8e4m3fn>
// CHECK-NEXT: %[[A1:.*]] = pop.cast %arg0 : !brox.simd<2, f8e4m3fn> to !brox.simd<2, f16>
// CHECK-NEXT: %[[B1:.*]] = pop.cast %arg1 : !brox.simd<2, f8e4m3fn> to !brox.simd<2, f16>
// CHECK-NEXT: %[[FD:.*]] = pop.floordiv %[[A1]], %[[B1]] : !brox.simd<2, f16>
// CHECK-NEXT: %[[R1:.*]] = pop.cast %[[FD]] : !brox.simd<2, f16> to !brox.simd<2, f8e4m3fn>
// CHECK-NEXT: %[[A2:.*]] = pop.cast %arg0 : !brox.simd<2, f8e4m3fn> to !brox.simd<2, f16>
// CHECK-NEXT: %[[O2:.*]] = pop.ceil %[[A2]] : !brox.simd<2, f16>
// CHECK-NEXT: %[[R2:.*]] = pop.cast %[[O2]] : !brox.simd<2, f16> to !brox.simd<2, f8e4m3fn>
// CHECK-NEXT: %[[A3:.*]] = pop.cast %arg0 : !brox.simd<2, f8e4m3fn> to !brox.simd<2, f16>
// CHECK-NEXT: %[[O3:.*]] = pop.floor %[[A3]] : !brox.simd<2, f16>
// CHECK-NEXT: %[[R3:.*]] = pop.cast %[[O3]] : !brox.simd<2, f16> to !brox.simd<2, f8e4m3fn>
// CHECK-NEXT: %[[A4:.*]] = pop.cast %arg0 : !brox.simd<2, f8e4m3fn> to !brox.simd<2, f16>
// CHECK-NEXT: %[[O4:.*]] = pop.round %[[A4]] : !brox.simd<2, f16>
// CHECK-NEXT: %[[R4:.*]] = pop.cast %[[O4]] : !brox.simd<2, f16> to !brox.simd<2, f8e4m3fn>
// CHECK-NEXT: %[[A5:.*]] = pop.cast %arg0 : !brox.simd<2, f8e4m3fn> to !brox.simd<2, f16>
// CHECK-NEXT: %[[O5:.*]] = pop.trunc %[[A5]] : !brox.simd<2, f16>
// CHECK-NEXT: %[[R5:.*]] = pop.cast %[[O5]] : !brox.simd<2, f16> to !brox.simd<2, f8e4m3fn>
// CHECK-NEXT: brox.return %[[R0]], %[[R1]], %[[R2]], %[[R3]], %[[R4]], %[[R5]] :
brox.func @small_floats(%a: !brox.simd<2, f8e4m3fn>, %b: !brox.simd<2, f8e4m3fn>) -> (!brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>) {
  %0 = pop.abs %a : !brox.simd<2, f8e4m3fn>
  %1 = pop.floordiv %a, %b : !brox.simd<2, f8e4m3fn>
  %2 = pop.ceil %a : !brox.simd<2, f8e4m3fn>
  %3 = pop.floor %a : !brox.simd<2, f8e4m3fn>
  %4 = pop.round %a : !brox.simd<2, f8e4m3fn>
  %5 = pop.trunc %a : !brox.simd<2, f8e4m3fn>
  brox.return %0, %1, %2, %3, %4, %5 : !brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>, !brox.simd<2, f8e4m3fn>
}
}
