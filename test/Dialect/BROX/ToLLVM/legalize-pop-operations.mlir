// Casts without a direct conversion become chains through wider types, and
// arithmetic on types that need help runs in a wider type between casts.
// RUN: zarn-opt --split-input-file --legalize-pop-operations %s | FileCheck %s --check-prefix=HOST
// RUN: zarn-opt --split-input-file --pass-pipeline="builtin.module(test-legalize-pop-operations{needs-help=bf16 legal=f8e4m3fn:f16,f16:f8e4m3fn,f4e2m1fn:f8e5m2,f8e5m2:f16 later=f64:bf16})" %s | FileCheck %s --check-prefix=LOWER

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// f16 and bf16 convert to each other through f32, with the element count
// kept and without the old cast's attributes; direct conversions and casts
// between equal types stay.
// HOST-LABEL: brox.func @casts
// HOST-NEXT: %[[A:.*]] = pop.cast %arg0 : !brox.simd<4, f16> to !brox.simd<4, f32>
// HOST-NEXT: %[[B:.*]] = pop.cast %[[A]] : !brox.simd<4, f32> to !brox.simd<4, bf16>
// HOST-NEXT: %[[C:.*]] = pop.cast %arg1 : !brox.scalar<bf16> to !brox.scalar<f32>
// HOST-NEXT: %[[D:.*]] = pop.cast %[[C]] : !brox.scalar<f32> to !brox.scalar<f16>
// HOST-NEXT: %[[E:.*]] = pop.cast %arg0 : !brox.simd<4, f16> to !brox.simd<4, f32>
// HOST-NEXT: %[[F:.*]] = pop.cast %arg2 : !brox.simd<4, f32> to !brox.simd<4, f16>
// HOST-NEXT: %[[G:.*]] = pop.cast %arg0 : !brox.simd<4, f16> to !brox.simd<4, f16>
// HOST-NEXT: %[[H:.*]] = pop.cast %arg3 : !brox.simd<4, si32> to !brox.simd<4, f16>
// HOST-NEXT: %[[I:.*]] = pop.cast %arg2 : !brox.simd<4, f32> to !brox.simd<4, f64>
// HOST-NEXT: %[[J:.*]] = pop.cast %[[I]] : !brox.simd<4, f64> to !brox.simd<4, bf16>
// HOST-NEXT: brox.return %[[B]], %[[D]], %[[E]], %[[F]], %[[G]], %[[H]], %[[J]] :
// A lowering that lowers f64 to bf16 itself keeps that cast.
// LOWER-LABEL: brox.func @casts
// LOWER: %[[J:.*]] = pop.cast %[[I:.*]] : !brox.simd<4, f64> to !brox.simd<4, bf16>
// LOWER-NEXT: brox.return
brox.func @casts(%a: !brox.simd<4, f16>, %b: !brox.scalar<bf16>, %c: !brox.simd<4, f32>, %d: !brox.simd<4, si32>) -> (!brox.simd<4, bf16>, !brox.scalar<f16>, !brox.simd<4, f32>, !brox.simd<4, f16>, !brox.simd<4, f16>, !brox.simd<4, f16>, !brox.simd<4, bf16>) {
  %0 = pop.cast fast %a : !brox.simd<4, f16> to !brox.simd<4, bf16>
  %1 = pop.cast %b : !brox.scalar<bf16> to !brox.scalar<f16>
  %2 = pop.cast %a : !brox.simd<4, f16> to !brox.simd<4, f32>
  %3 = pop.cast %c : !brox.simd<4, f32> to !brox.simd<4, f16>
  %4 = pop.cast %a : !brox.simd<4, f16> to !brox.simd<4, f16>
  %5 = pop.cast %d : !brox.simd<4, si32> to !brox.simd<4, f16>
  %f64 = pop.cast %c : !brox.simd<4, f32> to !brox.simd<4, f64>
  %6 = pop.cast %f64 : !brox.simd<4, f64> to !brox.simd<4, bf16>
  brox.return %0, %1, %2, %3, %4, %5, %6 : !brox.simd<4, bf16>, !brox.scalar<f16>, !brox.simd<4, f32>, !brox.simd<4, f16>, !brox.simd<4, f16>, !brox.simd<4, f16>, !brox.simd<4, bf16>
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// On the host, bf16 arithmetic is left alone. Where bf16 needs help, each
// operand goes to f32, the operation keeps its flags, and the result comes
// back to bf16.
// HOST-LABEL: brox.func @arithmetic
// HOST-NEXT: %[[M:.*]] = pop.mul %arg0, %arg1 {fastmathFlags = #pop<fmf fast>} : !brox.simd<8, bf16>
// HOST-NEXT: %[[N:.*]] = pop.fma %arg0, %arg1, %[[M]] : !brox.simd<8, bf16>
// HOST-NEXT: brox.return %[[N]]
// LOWER-LABEL: brox.func @arithmetic
// LOWER-NEXT: %[[A:.*]] = pop.cast %arg0 : !brox.simd<8, bf16> to !brox.simd<8, f32>
// LOWER-NEXT: %[[B:.*]] = pop.cast %arg1 : !brox.simd<8, bf16> to !brox.simd<8, f32>
// LOWER-NEXT: %[[M:.*]] = pop.mul %[[A]], %[[B]] {fastmathFlags = #pop<fmf fast>} : !brox.simd<8, f32>
// LOWER-NEXT: %[[MB:.*]] = pop.cast %[[M]] : !brox.simd<8, f32> to !brox.simd<8, bf16>
// LOWER-NEXT: %[[X:.*]] = pop.cast %arg0 : !brox.simd<8, bf16> to !brox.simd<8, f32>
// LOWER-NEXT: %[[Y:.*]] = pop.cast %arg1 : !brox.simd<8, bf16> to !brox.simd<8, f32>
// LOWER-NEXT: %[[Z:.*]] = pop.cast %[[MB]] : !brox.simd<8, bf16> to !brox.simd<8, f32>
// LOWER-NEXT: %[[N:.*]] = pop.fma %[[X]], %[[Y]], %[[Z]] : !brox.simd<8, f32>
// LOWER-NEXT: %[[NB:.*]] = pop.cast %[[N]] : !brox.simd<8, f32> to !brox.simd<8, bf16>
// LOWER-NEXT: brox.return %[[NB]]
brox.func @arithmetic(%a: !brox.simd<8, bf16>, %b: !brox.simd<8, bf16>) -> !brox.simd<8, bf16> {
  %0 = pop.mul %a, %b {fastmathFlags = #pop<fmf fast>} : !brox.simd<8, bf16>
  %1 = pop.fma %a, %b, %0 : !brox.simd<8, bf16>
  brox.return %1 : !brox.simd<8, bf16>
}
}
