// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.primitives"
"test.primitives"() {
  // CHECK-SAME: a_i32 = #Q.primitives_array<i32: 1, -2, 2147483647>
  a_i32 = #Q.primitives_array<i32: 1, -2, 2147483647>,
  // An empty run prints without the colon.
  // CHECK-SAME: b_empty = #Q.primitives_array<f32>
  b_empty = #Q.primitives_array<f32>,
  // One byte per 1-bit element; true and false also stand for 1 and 0 in
  // wider integers.
  // CHECK-SAME: c_i1 = #Q.primitives_array<i1: true, false, true>
  c_i1 = #Q.primitives_array<i1: true, false, 1>,
  // CHECK-SAME: d_si16 = #Q.primitives_array<si16: 1, 0, -1>
  d_si16 = #Q.primitives_array<si16: true, false, -1>,
  // Values are truncated to the element width and printed with its
  // signedness.
  // CHECK-SAME: e_ui8 = #Q.primitives_array<ui8: 255, 200, 1>
  e_ui8 = #Q.primitives_array<ui8: -1, 200, 257>,
  // CHECK-SAME: f_i8 = #Q.primitives_array<i8: -56, -1, 127>
  f_i8 = #Q.primitives_array<i8: 200, 0xFF, 127>,
  // CHECK-SAME: g_i24 = #Q.primitives_array<i24: 8388607, -8388608>
  g_i24 = #Q.primitives_array<i24: 8388607, -8388608>,
  // CHECK-SAME: h_index = #Q.primitives_array<index: -9223372036854775808, 42>
  h_index = #Q.primitives_array<index: -9223372036854775808, 42>,
  // Hexadecimal float literals give the bit pattern.
  // CHECK-SAME: i_f32 = #Q.primitives_array<f32: 1.500000e+00, -0.000000e+00, 0x7FC00000>
  i_f32 = #Q.primitives_array<f32: 1.5, -0.0, 0x7FC00000>,
  // CHECK-SAME: j_bf16 = #Q.primitives_array<bf16: 2.500000e-01>
  j_bf16 = #Q.primitives_array<bf16: 0.25>,
  // CHECK-SAME: k_f80 = #Q.primitives_array<f80: 3.250000e+00>
  k_f80 = #Q.primitives_array<f80: 3.25>,
  // CHECK-SAME: l_ui64 = #Q.primitives_array<ui64: 18446744073709551615>
  l_ui64 = #Q.primitives_array<ui64: 18446744073709551615>,
  // Up to 128 bits, the widest integer any target computes with, elements
  // print in decimal.
  // CHECK-SAME: m_i128 = #Q.primitives_array<i128: -170141183460469231731687303715884105728, 1>
  m_i128 = #Q.primitives_array<i128: -170141183460469231731687303715884105728, 1>,
  // Wider ones print as their bit pattern in hexadecimal, which reads back
  // quickly however wide they are; a decimal literal of 65640 bits would take
  // seconds to read.
  // CHECK-SAME: n_i129 = #Q.primitives_array<i129: 0x1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF, 0x5>
  n_i129 = #Q.primitives_array<i129: -1, 5>,
  // CHECK-SAME: o_ui65640 = #Q.primitives_array<ui65640: 0x{{F+}}, 0x0>
  o_ui65640 = #Q.primitives_array<ui65640: -1, 0>
} : () -> ()

// CHECK-LABEL: "test.dense"
"test.dense"() {
  // CHECK-SAME: a_matrix = #Q.dense_array<1, 2, 3, 4> : tensor<2x2xi32>
  a_matrix = #Q.dense_array<1, 2, 3, 4> : tensor<2x2xi32>,
  // A rank-0 shape holds one element.
  // CHECK-SAME: b_scalar = #Q.dense_array<-5> : tensor<i64>
  b_scalar = #Q.dense_array<-5> : tensor<i64>,
  // A zero dimension holds none.
  // CHECK-SAME: c_none = #Q.dense_array<> : tensor<2x0xf32>
  c_none = #Q.dense_array<> : tensor<2x0xf32>,
  // CHECK-SAME: d_array = #Q.dense_array<true, false> : !Q.array<2xi1>
  d_array = #Q.dense_array<true, false> : !Q.array<2xi1>,
  // CHECK-SAME: e_bytes = #Q.dense_array<1, 2, 255> : !Q.aligned_bytes<3, align 16>
  e_bytes = #Q.dense_array<1, 2, 255> : !Q.aligned_bytes<3, align 16>,
  // CHECK-SAME: f_vector = #Q.dense_array<5.000000e-01, -2.000000e+00> : vector<2xf64>
  f_vector = #Q.dense_array<0.5, -2.0> : vector<2xf64>,
  // CHECK-SAME: g_index = #Q.dense_array<0, -1, 7> : !Q.array<3xindex>
  g_index = #Q.dense_array<0, -1, 7> : !Q.array<3xindex>,
  // CHECK-SAME: h_f16 = #Q.dense_array<0x7C00> : memref<1xf16>
  h_f16 = #Q.dense_array<0x7C00> : memref<1xf16>,
  // CHECK-SAME: i_wide = #Q.dense_array<0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF, 0x0> : tensor<2xui136>
  i_wide = #Q.dense_array<-1, 0> : tensor<2xui136>
} : () -> ()

// CHECK-LABEL: "test.aligned_bytes"
"test.aligned_bytes"() {
  // Digits print in upper case whatever case they were written in.
  // CHECK-SAME: a_lower = #Q.aligned_bytes<"0x01AB", align 4> : !Q.array<2xui8>
  a_lower = #Q.aligned_bytes<"0x01ab", align 4>,
  // The trailing type is read and not used.
  // CHECK-SAME: b_typed = #Q.aligned_bytes<"0x01AB", align 8> : !Q.array<2xui8>
  b_typed = #Q.aligned_bytes<"0x01AB", align 8> : !Q.array<2xui8>,
  // CHECK-SAME: c_empty = #Q.aligned_bytes<"", align 1> : !Q.array<0xui8>
  c_empty = #Q.aligned_bytes<"", align 1>,
  // CHECK-SAME: d_largest = #Q.aligned_bytes<"0x00FF10", align 65536> : !Q.array<3xui8>
  d_largest = #Q.aligned_bytes<"0x00ff10", align 65536>
} : () -> ()
