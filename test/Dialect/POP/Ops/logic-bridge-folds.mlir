// The folds of comparisons, i1 logic, builtin bridges and dtype codes under
// -canonicalize: constants fold, identities answer an operand, round trips
// cancel, and what does not fold stays.
// RUN: zarn-opt %s -canonicalize -split-input-file | FileCheck %s

// Signedness by dtype, IEEE comparisons (NaN unordered, +0 equals -0), and
// false below true.
// CHECK-LABEL: brox.func @cmp_constants
// CHECK-DAG: %[[SI:.*]] = brox.param.constant: simd<2, bool> = <<true, false>>
// CHECK-DAG: %[[FALSE2:.*]] = brox.param.constant: simd<2, bool> = <false>
// CHECK-DAG: %[[EQ:.*]] = brox.param.constant: simd<6, bool> = <<false, false, false, false, false, true>>
// CHECK-DAG: %[[NE:.*]] = brox.param.constant: simd<6, bool> = <<true, true, true, true, true, false>>
// CHECK-DAG: %[[ORD:.*]] = brox.param.constant: simd<5, bool> = <false>
// CHECK-DAG: %[[T:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-DAG: %[[F:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK: brox.return %[[SI]], %[[FALSE2]], %[[EQ]], %[[NE]], %[[ORD]], %[[ORD]], %[[ORD]], %[[ORD]], %[[T]], %[[F]]
brox.func @cmp_constants() -> (!brox.simd<2, bool>, !brox.simd<2, bool>, !brox.simd<6, bool>, !brox.simd<6, bool>, !brox.simd<5, bool>, !brox.simd<5, bool>, !brox.simd<5, bool>, !brox.simd<5, bool>, !brox.scalar<bool>, !brox.scalar<bool>) {
  %a = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<-1, 2>>
  %b = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<1, 1>>
  %0 = pop.cmp lt(%a, %b) : <2, si8>
  %ua = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<255, 2>>
  %ub = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<1, 1>>
  %1 = pop.cmp lt(%ua, %ub) : <2, ui8>
  %nan = brox.param.constant: !brox.simd<6, f32> = <#brox.simd<"nan", "nan", "1.0", "nan", "nan", "0.0">>
  %other = brox.param.constant: !brox.simd<6, f32> = <#brox.simd<"nan", "1.0", "nan", "nan", "nan", "-0.0">>
  %2 = pop.cmp eq(%nan, %other) : <6, f32>
  %3 = pop.cmp ne(%nan, %other) : <6, f32>
  %n5 = brox.param.constant: !brox.simd<5, f32> = <#brox.simd<"nan", "nan", "1.0", "nan", "nan">>
  %o5 = brox.param.constant: !brox.simd<5, f32> = <#brox.simd<"nan", "1.0", "nan", "nan", "nan">>
  %4 = pop.cmp lt(%n5, %o5) : <5, f32>
  %5 = pop.cmp le(%n5, %o5) : <5, f32>
  %6 = pop.cmp gt(%n5, %o5) : <5, f32>
  %7 = pop.cmp ge(%n5, %o5) : <5, f32>
  %f = brox.param.constant: !brox.scalar<bool> = <#brox<simd false>>
  %t = brox.param.constant: !brox.scalar<bool> = <#brox<simd true>>
  %8 = pop.cmp lt(%f, %t) : <1, bool>
  %9 = pop.cmp ge(%f, %t) : <1, bool>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9 : !brox.simd<2, bool>, !brox.simd<2, bool>, !brox.simd<6, bool>, !brox.simd<6, bool>, !brox.simd<5, bool>, !brox.simd<5, bool>, !brox.simd<5, bool>, !brox.simd<5, bool>, !brox.scalar<bool>, !brox.scalar<bool>
}

// -----

// A value against itself folds for integers, not for floats (NaN).
// CHECK-LABEL: brox.func @cmp_same
// CHECK-DAG: %[[T:.*]] = brox.param.constant: simd<4, bool> = <true>
// CHECK-DAG: %[[F:.*]] = brox.param.constant: simd<4, bool> = <false>
// CHECK: %[[FLOAT:.*]] = pop.cmp eq(%arg1, %arg1) : <4, f32>
// CHECK: brox.return %[[T]], %[[F]], %[[T]], %[[FLOAT]]
brox.func @cmp_same(%x: !brox.simd<4, si32>, %y: !brox.simd<4, f32>) -> (!brox.simd<4, bool>, !brox.simd<4, bool>, !brox.simd<4, bool>, !brox.simd<4, bool>) {
  %0 = pop.cmp eq(%x, %x) : <4, si32>
  %1 = pop.cmp ne(%x, %x) : <4, si32>
  %2 = pop.cmp ge(%x, %x) : <4, si32>
  %3 = pop.cmp eq(%y, %y) : <4, f32>
  brox.return %0, %1, %2, %3 : !brox.simd<4, bool>, !brox.simd<4, bool>, !brox.simd<4, bool>, !brox.simd<4, bool>
}

// -----

// A bool compared equal to all-true, or unequal to all-false, is itself;
// the opposite constants do not simplify.
// CHECK-LABEL: brox.func @cmp_bool
// CHECK: %[[KEPT:.*]] = pop.cmp eq(%arg0, %{{.*}}) : <2, bool>
// CHECK: brox.return %arg0, %arg0, %[[KEPT]]
brox.func @cmp_bool(%x: !brox.simd<2, bool>) -> (!brox.simd<2, bool>, !brox.simd<2, bool>, !brox.simd<2, bool>) {
  %t = brox.param.constant: !brox.simd<2, bool> = <#brox.simd<true, true>>
  %f = brox.param.constant: !brox.simd<2, bool> = <#brox.simd<false, false>>
  %0 = pop.cmp eq(%x, %t) : <2, bool>
  %1 = pop.cmp ne(%x, %f) : <2, bool>
  %2 = pop.cmp eq(%x, %f) : <2, bool>
  brox.return %0, %1, %2 : !brox.simd<2, bool>, !brox.simd<2, bool>, !brox.simd<2, bool>
}

// -----

// No unsigned value is below zero; signed ones may be.
// CHECK-LABEL: brox.func @cmp_unsigned_zero
// CHECK-DAG: %[[T:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-DAG: %[[F:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK: %[[S:.*]] = pop.cmp ge(%arg1, %{{.*}}) : <1, si32>
// CHECK: brox.return %[[T]], %[[F]], %[[T]], %[[F]], %[[S]]
brox.func @cmp_unsigned_zero(%x: !brox.scalar<ui32>, %s: !brox.scalar<si32>) -> (!brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>) {
  %z = brox.param.constant: !brox.scalar<ui32> = <#brox<simd 0>>
  %sz = brox.param.constant: !brox.scalar<si32> = <#brox<simd 0>>
  %0 = pop.cmp ge(%x, %z) : <1, ui32>
  %1 = pop.cmp lt(%x, %z) : <1, ui32>
  %2 = pop.cmp le(%z, %x) : <1, ui32>
  %3 = pop.cmp gt(%z, %x) : <1, ui32>
  %4 = pop.cmp ge(%s, %sz) : <1, si32>
  brox.return %0, %1, %2, %3, %4 : !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>
}

// -----

// 2^32 < 1 is false at 64 bits and true on the low 32: without a target
// nothing folds; at the target's 64-bit index width it does.
// CHECK-LABEL: brox.func @cmp_index_no_target
// CHECK: pop.cmp lt
brox.func @cmp_index_no_target() -> !brox.scalar<bool> {
  %a = brox.param.constant: !brox.scalar<index> = <#brox<simd 4294967296>>
  %b = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
  %0 = pop.cmp lt(%a, %b) : <1, index>
  brox.return %0 : !brox.scalar<bool>
}

// -----

// CHECK-LABEL: brox.func @cmp_index_target
// CHECK-NOT: pop.cmp
// CHECK: %[[F:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK: brox.return %[[F]]
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64", index_bit_width = 64>} {
  brox.func @cmp_index_target() -> !brox.scalar<bool> {
    %a = brox.param.constant: !brox.scalar<index> = <#brox<simd 4294967296>>
    %b = brox.param.constant: !brox.scalar<index> = <#brox<simd 1>>
    %0 = pop.cmp lt(%a, %b) : <1, index>
    brox.return %0 : !brox.scalar<bool>
  }
}

// -----

// i1 logic on a constant right operand; a constant left operand moves to
// the right first. xor(xor(x, true), true) is x.
// CHECK-LABEL: brox.func @logic
// CHECK-DAG: %[[T:.*]] = brox.param.constant: i1 = <1>
// CHECK-DAG: %[[F:.*]] = brox.param.constant: i1 = <0>
// CHECK: %[[NOT:.*]] = pop.xor %arg0, %[[T]]
// CHECK: %[[KEPT:.*]] = pop.and %arg0, %arg1
// CHECK: brox.return %arg0, %[[F]], %arg0, %[[T]], %arg0, %arg0, %[[T]], %[[F]], %[[T]], %[[NOT]], %[[KEPT]]
brox.func @logic(%x: i1, %y: i1) -> (i1, i1, i1, i1, i1, i1, i1, i1, i1, i1, i1) {
  %t = brox.param.constant: i1 = <1>
  %f = brox.param.constant: i1 = <0>
  %0 = pop.and %x, %t
  %1 = pop.and %x, %f
  %2 = pop.and %t, %x
  %3 = pop.or %x, %t
  %4 = pop.or %x, %f
  %5 = pop.xor %x, %f
  %6 = pop.xor %f, %t
  %7 = pop.and %t, %f
  %8 = pop.or %f, %t
  %n = pop.xor %x, %t
  %nn = pop.xor %n, %t
  %9 = pop.and %x, %y
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %n, %9 : i1, i1, i1, i1, i1, i1, i1, i1, i1, i1, i1
}

// -----

// CHECK-LABEL: brox.func @double_negation
// CHECK-NEXT: brox.return %arg0
brox.func @double_negation(%x: i1) -> i1 {
  %t = brox.param.constant: i1 = <1>
  %n = pop.xor %x, %t
  %nn = pop.xor %n, %t
  brox.return %nn : i1
}

// -----

// Constants cross to builtin form and back; opposite casts cancel when the
// types line up and stay when they do not.
// CHECK-LABEL: brox.func @bridges
// CHECK-DAG: %[[I32:.*]] = brox.param.constant: i32 = <7>
// CHECK-DAG: %[[VEC:.*]] = brox.param.constant: vector<4xf32> = <#Q.dense_array<1.000000e+00, 2.000000e+00, 3.000000e+00, 4.000000e+00>>
// CHECK-DAG: %[[BOOL:.*]] = brox.param.constant: i1 = <1>
// CHECK-DAG: %[[UIDX:.*]] = brox.param.constant: scalar<uindex> = <5>
// CHECK: %[[WIDE:.*]] = pop.cast_from_builtin %arg0 : i32 to !brox.scalar<si32>
// CHECK: %[[KEPT:.*]] = pop.cast_to_builtin %[[WIDE]] : !brox.scalar<si32> to si32
// CHECK: brox.return %[[I32]], %[[VEC]], %[[BOOL]], %[[UIDX]], %arg0, %[[KEPT]], %arg1
brox.func @bridges(%v: i32, %s: !brox.scalar<si32>) -> (i32, vector<4xf32>, i1, !brox.scalar<uindex>, i32, si32, !brox.scalar<si32>) {
  %c7 = brox.param.constant: !brox.scalar<si32> = <#brox<simd 7>>
  %0 = pop.cast_to_builtin %c7 : !brox.scalar<si32> to i32
  %f4 = brox.param.constant: !brox.simd<4, f32> = <#brox.simd<"1.0", "2.0", "3.0", "4.0">>
  %1 = pop.cast_to_builtin %f4 : !brox.simd<4, f32> to vector<4xf32>
  %bt = brox.param.constant: !brox.scalar<bool> = <#brox<simd true>>
  %2 = pop.cast_to_builtin %bt : !brox.scalar<bool> to i1
  %i5 = brox.param.constant: index = <5>
  %3 = pop.cast_from_builtin %i5 : index to !brox.scalar<uindex>
  %w = pop.cast_from_builtin %v : i32 to !brox.scalar<si32>
  %4 = pop.cast_to_builtin %w : !brox.scalar<si32> to i32
  %5 = pop.cast_to_builtin %w : !brox.scalar<si32> to si32
  %b = pop.cast_to_builtin %s : !brox.scalar<si32> to i32
  %6 = pop.cast_from_builtin %b : i32 to !brox.scalar<si32>
  brox.return %0, %1, %2, %3, %4, %5, %6 : i32, vector<4xf32>, i1, !brox.scalar<uindex>, i32, si32, !brox.scalar<si32>
}

// -----

// Dtype codes: f32 is 81, si32 139, index 3; 135 is si8; 200 names no
// dtype and stays.
// CHECK-LABEL: brox.func @dtype_codes
// CHECK-DAG: %[[F32:.*]] = brox.param.constant: ui8 = <81>
// CHECK-DAG: %[[SI32:.*]] = brox.param.constant: ui8 = <139>
// CHECK-DAG: %[[INDEX:.*]] = brox.param.constant: ui8 = <3>
// CHECK-DAG: %[[SI8:.*]] = brox.param.constant: dtype = <si8>
// CHECK-DAG: %[[BAD:.*]] = brox.param.constant: ui8 = <200>
// CHECK: %[[KEPT:.*]] = pop.dtype.from_ui8 %[[BAD]]
// CHECK: brox.return %[[F32]], %[[SI32]], %[[INDEX]], %[[SI8]], %[[KEPT]]
brox.func @dtype_codes() -> (ui8, ui8, ui8, !brox.dtype, !brox.dtype) {
  %f32 = brox.param.constant: !brox.dtype = <#brox.dtype.constant<f32>>
  %0 = pop.dtype.to_ui8 %f32
  %si32 = brox.param.constant: !brox.dtype = <#brox.dtype.constant<si32>>
  %1 = pop.dtype.to_ui8 %si32
  %index = brox.param.constant: !brox.dtype = <#brox.dtype.constant<index>>
  %2 = pop.dtype.to_ui8 %index
  %c135 = brox.param.constant: ui8 = <135>
  %3 = pop.dtype.from_ui8 %c135
  %c200 = brox.param.constant: ui8 = <200>
  %4 = pop.dtype.from_ui8 %c200
  brox.return %0, %1, %2, %3, %4 : ui8, ui8, ui8, !brox.dtype, !brox.dtype
}
