// Constant bit casts repack in the target's byte order, casts convert
// element by element, and a cast of a cast becomes one cast only where the
// intermediate type cannot change a value.
// RUN: zarn-opt %s -canonicalize -split-input-file | FileCheck %s

// Without a target the byte order is little-endian and index-like elements
// have no width of their own.
// CHECK-LABEL: brox.func @bitcasts
// CHECK-DAG: %[[M1:.*]] = brox.param.constant: scalar<index> = <-1>
// CHECK-DAG: %[[PACKED:.*]] = brox.param.constant: scalar<ui8> = <1>
// CHECK-DAG: %[[SPLIT:.*]] = brox.param.constant: simd<2, ui8> = <<52, 18>>
// CHECK-DAG: %[[JOINED:.*]] = brox.param.constant: scalar<ui16> = <4660>
// CHECK-DAG: %[[BOOLS:.*]] = brox.param.constant: simd<8, bool> = <<true, false, true, false, false, false, false, false>>
// CHECK-DAG: %[[INTS:.*]] = brox.param.constant: simd<4, si32> = <1065353216>
// CHECK-DAG: %[[FLOATS:.*]] = brox.param.constant: simd<4, f32> = <"1">
// CHECK-DAG: %[[U5:.*]] = brox.param.constant: scalar<uindex> = <5>
// CHECK-DAG: %[[NEG:.*]] = pop.bitcast %[[M1]] : !brox.scalar<index> to !brox.scalar<uindex>
// CHECK-DAG: %[[WIDE:.*]] = pop.bitcast %[[M1]] : !brox.scalar<index> to !brox.scalar<si64>
// CHECK-DAG: %[[SAME:.*]] = pop.bitcast %arg0 : !brox.simd<4, si32> to !brox.simd<4, si32>
// CHECK: brox.return %[[PACKED]], %[[SPLIT]], %[[JOINED]], %[[BOOLS]], %[[INTS]], %[[FLOATS]], %[[U5]], %[[NEG]], %[[WIDE]], %[[SAME]] :
brox.func @bitcasts(%x: !brox.simd<4, si32>) -> (!brox.scalar<ui8>, !brox.simd<2, ui8>, !brox.scalar<ui16>, !brox.simd<8, bool>, !brox.simd<4, si32>, !brox.simd<4, f32>, !brox.scalar<uindex>, !brox.scalar<uindex>, !brox.scalar<si64>, !brox.simd<4, si32>) {
  %b = brox.param.constant: !brox.simd<8, bool> = <#brox.simd<true, false, false, false, false, false, false, false>>
  %0 = pop.bitcast %b : !brox.simd<8, bool> to !brox.scalar<ui8>
  %h = brox.param.constant: !brox.scalar<ui16> = <#brox<simd 4660>>
  %1 = pop.bitcast %h : !brox.scalar<ui16> to !brox.simd<2, ui8>
  %p = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<52, 18>>
  %2 = pop.bitcast %p : !brox.simd<2, ui8> to !brox.scalar<ui16>
  %five = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 5>>
  %3 = pop.bitcast %five : !brox.scalar<ui8> to !brox.simd<8, bool>
  %one = brox.param.constant: !brox.simd<4, f32> = <#brox.simd<"1.0", "1.0", "1.0", "1.0">>
  %4 = pop.bitcast %one : !brox.simd<4, f32> to !brox.simd<4, si32>
  %bits = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<1065353216, 1065353216, 1065353216, 1065353216>>
  %5 = pop.bitcast %bits : !brox.simd<4, si32> to !brox.simd<4, f32>
  %i5 = brox.param.constant: !brox.scalar<index> = <#brox<simd 5>>
  %6 = pop.bitcast %i5 : !brox.scalar<index> to !brox.scalar<uindex>
  %im1 = brox.param.constant: !brox.scalar<index> = <#brox<simd -1>>
  %7 = pop.bitcast %im1 : !brox.scalar<index> to !brox.scalar<uindex>
  %8 = pop.bitcast %im1 : !brox.scalar<index> to !brox.scalar<si64>
  %9 = pop.bitcast %x : !brox.simd<4, si32> to !brox.simd<4, si32>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9 : !brox.scalar<ui8>, !brox.simd<2, ui8>, !brox.scalar<ui16>, !brox.simd<8, bool>, !brox.simd<4, si32>, !brox.simd<4, f32>, !brox.scalar<uindex>, !brox.scalar<uindex>, !brox.scalar<si64>, !brox.simd<4, si32>
}

// -----

// Big-endian: the first element is the most significant.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "E-m:e-i64:64">} {
// CHECK-LABEL: brox.func @big_endian
// CHECK-DAG: %[[PACKED:.*]] = brox.param.constant: scalar<ui8> = <128>
// CHECK-DAG: %[[SPLIT:.*]] = brox.param.constant: simd<2, ui8> = <<18, 52>>
// CHECK-DAG: %[[JOINED:.*]] = brox.param.constant: scalar<ui16> = <13330>
// CHECK: brox.return %[[PACKED]], %[[SPLIT]], %[[JOINED]] :
brox.func @big_endian() -> (!brox.scalar<ui8>, !brox.simd<2, ui8>, !brox.scalar<ui16>) {
  %b = brox.param.constant: !brox.simd<8, bool> = <#brox.simd<true, false, false, false, false, false, false, false>>
  %0 = pop.bitcast %b : !brox.simd<8, bool> to !brox.scalar<ui8>
  %h = brox.param.constant: !brox.scalar<ui16> = <#brox<simd 4660>>
  %1 = pop.bitcast %h : !brox.scalar<ui16> to !brox.simd<2, ui8>
  %p = brox.param.constant: !brox.simd<2, ui8> = <#brox.simd<52, 18>>
  %2 = pop.bitcast %p : !brox.simd<2, ui8> to !brox.scalar<ui16>
  brox.return %0, %1, %2 : !brox.scalar<ui8>, !brox.simd<2, ui8>, !brox.scalar<ui16>
}
}

// -----

// With a 64-bit index an index element has bits to reinterpret, and a chain
// through index has known widths.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64", index_bit_width = 64>} {
// CHECK-LABEL: brox.func @index_width
// CHECK-DAG: %[[M1:.*]] = brox.param.constant: scalar<si64> = <-1>
// CHECK-DAG: %[[CHAIN:.*]] = pop.cast %arg0 : !brox.simd<4, si32> to !brox.simd<4, si64>
// CHECK: brox.return %[[M1]], %[[CHAIN]] :
brox.func @index_width(%x: !brox.simd<4, si32>) -> (!brox.scalar<si64>, !brox.simd<4, si64>) {
  %im1 = brox.param.constant: !brox.scalar<index> = <#brox<simd -1>>
  %0 = pop.bitcast %im1 : !brox.scalar<index> to !brox.scalar<si64>
  %m1 = pop.cast %x : !brox.simd<4, si32> to !brox.simd<4, index>
  %1 = pop.cast %m1 : !brox.simd<4, index> to !brox.simd<4, si64>
  brox.return %0, %1 : !brox.scalar<si64>, !brox.simd<4, si64>
}
}

// -----

// Cast chains. Merged: si8 -> si32 -> si64, si64 -> si32 -> si16,
// f16 -> f64 -> f32, ui8 -> si16 -> si64 and two fast casts (the merged cast
// is not fast). Kept: si8 -> ui32 -> si64, si8 -> si32 -> si16,
// si32 -> f32 -> si32, a chain through index without a target, a shared
// intermediate, and the four chains whose intermediate changes some value:
// si8 -1 -> ui16 -> ui32 (65535, not 4294967295), ui8 2 -> bool -> si8 (1),
// si32 65536 -> si16 -> bool (false), bf16 -> f16 -> f32 (out of range),
// and f64 -> f32 -> f16, which rounds twice.
// CHECK-LABEL: brox.func @chains
// CHECK-NEXT: %[[C0:.*]] = pop.cast %arg0 : !brox.simd<4, si8> to !brox.simd<4, si64>
// CHECK-NEXT: %[[K1:.*]] = pop.cast %arg0 : !brox.simd<4, si8> to !brox.simd<4, ui32>
// CHECK-NEXT: %[[C1:.*]] = pop.cast %[[K1]] : !brox.simd<4, ui32> to !brox.simd<4, si64>
// CHECK-NEXT: %[[C2:.*]] = pop.cast %arg1 : !brox.simd<4, si64> to !brox.simd<4, si16>
// CHECK-NEXT: %[[K3:.*]] = pop.cast %arg0 : !brox.simd<4, si8> to !brox.simd<4, si32>
// CHECK-NEXT: %[[C3:.*]] = pop.cast %[[K3]] : !brox.simd<4, si32> to !brox.simd<4, si16>
// CHECK-NEXT: %[[C4:.*]] = pop.cast %arg2 : !brox.simd<4, f16> to !brox.simd<4, f32>
// CHECK-NEXT: %[[K5:.*]] = pop.cast %arg3 : !brox.simd<4, si32> to !brox.simd<4, f32>
// CHECK-NEXT: %[[C5:.*]] = pop.cast %[[K5]] : !brox.simd<4, f32> to !brox.simd<4, si32>
// CHECK-NEXT: %[[K6:.*]] = pop.cast %arg3 : !brox.simd<4, si32> to !brox.simd<4, index>
// CHECK-NEXT: %[[C6:.*]] = pop.cast %[[K6]] : !brox.simd<4, index> to !brox.simd<4, si64>
// CHECK-NEXT: %[[K7:.*]] = pop.cast %arg0 : !brox.simd<4, si8> to !brox.simd<4, si32>
// CHECK-NEXT: %[[C7:.*]] = pop.cast %[[K7]] : !brox.simd<4, si32> to !brox.simd<4, si64>
// CHECK-NEXT: %[[C8:.*]] = pop.cast %arg0 : !brox.simd<4, si8> to !brox.simd<4, si32>
// CHECK-NEXT: %[[K9:.*]] = pop.cast %arg0 : !brox.simd<4, si8> to !brox.simd<4, ui16>
// CHECK-NEXT: %[[C9:.*]] = pop.cast %[[K9]] : !brox.simd<4, ui16> to !brox.simd<4, ui32>
// CHECK-NEXT: %[[K10:.*]] = pop.cast %arg5 : !brox.simd<4, ui8> to !brox.simd<4, bool>
// CHECK-NEXT: %[[C10:.*]] = pop.cast %[[K10]] : !brox.simd<4, bool> to !brox.simd<4, si8>
// CHECK-NEXT: %[[K11:.*]] = pop.cast %arg3 : !brox.simd<4, si32> to !brox.simd<4, si16>
// CHECK-NEXT: %[[C11:.*]] = pop.cast %[[K11]] : !brox.simd<4, si16> to !brox.simd<4, bool>
// CHECK-NEXT: %[[K12:.*]] = pop.cast %arg6 : !brox.simd<4, bf16> to !brox.simd<4, f16>
// CHECK-NEXT: %[[C12:.*]] = pop.cast %[[K12]] : !brox.simd<4, f16> to !brox.simd<4, f32>
// CHECK-NEXT: %[[K13:.*]] = pop.cast %arg7 : !brox.simd<4, f64> to !brox.simd<4, f32>
// CHECK-NEXT: %[[C13:.*]] = pop.cast %[[K13]] : !brox.simd<4, f32> to !brox.simd<4, f16>
// CHECK-NEXT: %[[C14:.*]] = pop.cast %arg5 : !brox.simd<4, ui8> to !brox.simd<4, si64>
// CHECK-NEXT: brox.return %[[C0]], %[[C1]], %[[C2]], %[[C3]], %[[C4]], %[[C5]], %[[C6]], %[[C7]], %[[C8]], %[[C9]], %[[C10]], %[[C11]], %[[C12]], %[[C13]], %[[C14]], %[[K7]] :
brox.func @chains(%a8: !brox.simd<4, si8>, %a64: !brox.simd<4, si64>, %h: !brox.simd<4, f16>, %i32: !brox.simd<4, si32>, %ix: !brox.simd<4, index>, %u8: !brox.simd<4, ui8>, %bf: !brox.simd<4, bf16>, %f64: !brox.simd<4, f64>) -> (!brox.simd<4, si64>, !brox.simd<4, si64>, !brox.simd<4, si16>, !brox.simd<4, si16>, !brox.simd<4, f32>, !brox.simd<4, si32>, !brox.simd<4, si64>, !brox.simd<4, si64>, !brox.simd<4, si32>, !brox.simd<4, ui32>, !brox.simd<4, si8>, !brox.simd<4, bool>, !brox.simd<4, f32>, !brox.simd<4, f16>, !brox.simd<4, si64>, !brox.simd<4, si32>) {
  %m0a = pop.cast %a8 : !brox.simd<4, si8> to !brox.simd<4, si32>
  %0 = pop.cast %m0a : !brox.simd<4, si32> to !brox.simd<4, si64>
  %m1a = pop.cast %a8 : !brox.simd<4, si8> to !brox.simd<4, ui32>
  %1 = pop.cast %m1a : !brox.simd<4, ui32> to !brox.simd<4, si64>
  %m2a = pop.cast %a64 : !brox.simd<4, si64> to !brox.simd<4, si32>
  %2 = pop.cast %m2a : !brox.simd<4, si32> to !brox.simd<4, si16>
  %m3a = pop.cast %a8 : !brox.simd<4, si8> to !brox.simd<4, si32>
  %3 = pop.cast %m3a : !brox.simd<4, si32> to !brox.simd<4, si16>
  %m4a = pop.cast %h : !brox.simd<4, f16> to !brox.simd<4, f64>
  %4 = pop.cast %m4a : !brox.simd<4, f64> to !brox.simd<4, f32>
  %m5a = pop.cast %i32 : !brox.simd<4, si32> to !brox.simd<4, f32>
  %5 = pop.cast %m5a : !brox.simd<4, f32> to !brox.simd<4, si32>
  %m6a = pop.cast %i32 : !brox.simd<4, si32> to !brox.simd<4, index>
  %6 = pop.cast %m6a : !brox.simd<4, index> to !brox.simd<4, si64>
  %m7a = pop.cast %a8 : !brox.simd<4, si8> to !brox.simd<4, si32>
  %7 = pop.cast %m7a : !brox.simd<4, si32> to !brox.simd<4, si64>
  %m8a = pop.cast fast %a8 : !brox.simd<4, si8> to !brox.simd<4, si16>
  %8 = pop.cast fast %m8a : !brox.simd<4, si16> to !brox.simd<4, si32>
  %m9a = pop.cast %a8 : !brox.simd<4, si8> to !brox.simd<4, ui16>
  %9 = pop.cast %m9a : !brox.simd<4, ui16> to !brox.simd<4, ui32>
  %m10a = pop.cast %u8 : !brox.simd<4, ui8> to !brox.simd<4, bool>
  %10 = pop.cast %m10a : !brox.simd<4, bool> to !brox.simd<4, si8>
  %m11a = pop.cast %i32 : !brox.simd<4, si32> to !brox.simd<4, si16>
  %11 = pop.cast %m11a : !brox.simd<4, si16> to !brox.simd<4, bool>
  %m12a = pop.cast %bf : !brox.simd<4, bf16> to !brox.simd<4, f16>
  %12 = pop.cast %m12a : !brox.simd<4, f16> to !brox.simd<4, f32>
  %m13a = pop.cast %f64 : !brox.simd<4, f64> to !brox.simd<4, f32>
  %13 = pop.cast %m13a : !brox.simd<4, f32> to !brox.simd<4, f16>
  %m14a = pop.cast %u8 : !brox.simd<4, ui8> to !brox.simd<4, si16>
  %14 = pop.cast %m14a : !brox.simd<4, si16> to !brox.simd<4, si64>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14, %m7a : !brox.simd<4, si64>, !brox.simd<4, si64>, !brox.simd<4, si16>, !brox.simd<4, si16>, !brox.simd<4, f32>, !brox.simd<4, si32>, !brox.simd<4, si64>, !brox.simd<4, si64>, !brox.simd<4, si32>, !brox.simd<4, ui32>, !brox.simd<4, si8>, !brox.simd<4, bool>, !brox.simd<4, f32>, !brox.simd<4, f16>, !brox.simd<4, si64>, !brox.simd<4, si32>
}

// -----

// A round trip through two pointer casts disappears, a chain becomes one
// cast, and a plain pointer to an array's element type is element 0's
// address; a non-null or other-space result is no element address.
// CHECK-LABEL: brox.func @pointers
// CHECK-NEXT: %[[ZERO:.*]] = brox.param.constant = <0>
// CHECK-NEXT: %[[MERGED:.*]] = pop.pointer.bitcast %arg0 : !brox.pointer<scalar<si32>> to !brox.pointer<f64>
// CHECK-NEXT: %[[GEP:.*]] = pop.array.gep %arg1[%[[ZERO]]] : <array<4, scalar<si32>>>
// CHECK-NEXT: %[[NONNULL:.*]] = pop.pointer.bitcast %arg1 : !brox.pointer<array<4, scalar<si32>>> to !brox.pointer<scalar<si32>, nonnull>
// CHECK-NEXT: %[[SPACE:.*]] = pop.pointer.bitcast %arg1 : !brox.pointer<array<4, scalar<si32>>> to !brox.pointer<scalar<si32>, 1>
// CHECK-NEXT: brox.return %arg0, %[[MERGED]], %[[GEP]], %[[NONNULL]], %[[SPACE]] :
brox.func @pointers(%p: !brox.pointer<!brox.scalar<si32>>, %a: !brox.pointer<!pop.array<4, !brox.scalar<si32>>>) -> (!brox.pointer<!brox.scalar<si32>>, !brox.pointer<f64>, !brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<si32>, nonnull>, !brox.pointer<!brox.scalar<si32>, 1>) {
  %m0 = pop.pointer.bitcast %p : !brox.pointer<!brox.scalar<si32>> to !brox.pointer<f32>
  %0 = pop.pointer.bitcast %m0 : !brox.pointer<f32> to !brox.pointer<!brox.scalar<si32>>
  %m1 = pop.pointer.bitcast %p : !brox.pointer<!brox.scalar<si32>> to !brox.pointer<f32>
  %1 = pop.pointer.bitcast %m1 : !brox.pointer<f32> to !brox.pointer<f64>
  %2 = pop.pointer.bitcast %a : !brox.pointer<!pop.array<4, !brox.scalar<si32>>> to !brox.pointer<!brox.scalar<si32>>
  %3 = pop.pointer.bitcast %a : !brox.pointer<!pop.array<4, !brox.scalar<si32>>> to !brox.pointer<!brox.scalar<si32>, nonnull>
  %4 = pop.pointer.bitcast %a : !brox.pointer<!pop.array<4, !brox.scalar<si32>>> to !brox.pointer<!brox.scalar<si32>, 1>
  brox.return %0, %1, %2, %3, %4 : !brox.pointer<!brox.scalar<si32>>, !brox.pointer<f64>, !brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<si32>, nonnull>, !brox.pointer<!brox.scalar<si32>, 1>
}
