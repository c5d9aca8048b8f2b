// The casts between identical types fold to their operand through the cast
// interface; the no-alias cast never folds.
// RUN: zarn-opt %s -canonicalize | FileCheck %s

// CHECK-LABEL: brox.func @identities
// CHECK: %[[NOALIAS:.*]] = pop.noalias_pointer_cast %arg1
// CHECK: %[[OTHER:.*]] = pop.cast %arg0 : !brox.simd<4, si32> to !brox.simd<4, f32>
// CHECK: brox.return %arg0, %arg1, %[[NOALIAS]], %[[OTHER]]
brox.func @identities(%a: !brox.simd<4, si32>, %p: !brox.pointer<i32>) -> (!brox.simd<4, si32>, !brox.pointer<i32>, !brox.pointer<i32>, !brox.simd<4, f32>) {
  %0 = pop.cast %a : !brox.simd<4, si32> to !brox.simd<4, si32>
  %1 = pop.pointer.bitcast %p : !brox.pointer<i32> to !brox.pointer<i32>
  %2 = pop.noalias_pointer_cast %p : <i32>
  %3 = pop.cast %a : !brox.simd<4, si32> to !brox.simd<4, f32>
  brox.return %0, %1, %2, %3 : !brox.simd<4, si32>, !brox.pointer<i32>, !brox.pointer<i32>, !brox.simd<4, f32>
}
