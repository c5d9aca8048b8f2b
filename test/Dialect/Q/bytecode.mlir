// Every attribute and type of the dialect survives a trip through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s

// The dialect's own encoding stores no text of these attributes and types;
// the device attributes, which have none, are stored as text.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | FileCheck %s --check-prefix=ENCODED
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | FileCheck %s --check-prefix=TEXT
// ENCODED-NOT: strings[
// ENCODED-NOT: multiline[
// ENCODED-NOT: symbols[
// ENCODED-NOT: type.array[
// ENCODED-NOT: primitives_array<
// ENCODED-NOT: dense_array<
// ENCODED-NOT: aligned_bytes<
// ENCODED-NOT: Q.target<
// ENCODED-NOT: Q.array<
// TEXT-DAG: #Q.device_ref<"cpu\22x", 18446744073709551615>
// TEXT-DAG: #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = true>
// TEXT-DAG: #Q.device_spec<ref = <"gpu", 1>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>
// TEXT-DAG: #Q.device_spec_collection<host = <"cpu", 0>
// TEXT-DAG: #Q.inout_sig<"io.m">

// CHECK-LABEL: "test.lists"
// CHECK-SAME: empty_strings = #Q<strings[]>
// CHECK-SAME: empty_types = #Q<type.array[]>
// CHECK-SAME: lines = #Q<multiline["first", "", "b\0A"]>
// CHECK-SAME: strings = #Q<strings["b", "a", "x" : i32]>
// CHECK-SAME: symbols = #Q<symbols[@outer::@inner, @f]>
// CHECK-SAME: types = #Q<type.array[i32, !Q.array<2xf32>, !Q.aligned_bytes<4, align 2>, tensor<?xi8>]>
"test.lists"() {
  strings = #Q<strings["b", "a", "x" : i32]>,
  empty_strings = #Q<strings[]>,
  lines = #Q<multiline["first", "", "b\n"]>,
  symbols = #Q<symbols[@outer::@inner, @f]>,
  types = #Q<type.array[i32, !Q.array<2xf32>, !Q.aligned_bytes<4, align 2>, tensor<?xi8>]>,
  empty_types = #Q<type.array[]>
} : () -> ()

// CHECK-LABEL: "test.packed"
// CHECK-SAME: a_i32 = #Q.primitives_array<i32: 1, -2, 2147483647>
// CHECK-SAME: b_empty = #Q.primitives_array<f32>
// CHECK-SAME: c_f80 = #Q.primitives_array<f80: 3.250000e+00>
// CHECK-SAME: d_index = #Q.primitives_array<index: -9223372036854775808, 42>
// CHECK-SAME: e_i1 = #Q.primitives_array<i1: true, false>
// CHECK-SAME: f_f32 = #Q.primitives_array<f32: 1.500000e+00, -0.000000e+00, 0x7FC00000>
"test.packed"() {
  a_i32 = #Q.primitives_array<i32: 1, -2, 2147483647>,
  b_empty = #Q.primitives_array<f32>,
  c_f80 = #Q.primitives_array<f80: 3.25>,
  d_index = #Q.primitives_array<index: -9223372036854775808, 42>,
  e_i1 = #Q.primitives_array<i1: true, false>,
  f_f32 = #Q.primitives_array<f32: 1.5, -0.0, 0x7FC00000>
} : () -> ()

// CHECK-LABEL: "test.dense"
// CHECK-SAME: a_matrix = #Q.dense_array<1, 2, 3, 4> : tensor<2x2xi32>
// CHECK-SAME: b_same_data = #Q.dense_array<1, 2, 3, 4> : !Q.array<4xi32>
// CHECK-SAME: c_scalar = #Q.dense_array<-5> : tensor<i64>
// CHECK-SAME: d_none = #Q.dense_array<> : tensor<2x0xf32>
// CHECK-SAME: e_bytes = #Q.dense_array<1, 2, 255> : !Q.aligned_bytes<3, align 16>
// CHECK-SAME: f_vector = #Q.dense_array<5.000000e-01, -2.000000e+00> : vector<2xf64>
// CHECK-SAME: g_index = #Q.dense_array<0, -1, 7> : !Q.array<3xindex>
// CHECK-SAME: h_memref = #Q.dense_array<0x7C00> : memref<1xf16>
"test.dense"() {
  a_matrix = #Q.dense_array<1, 2, 3, 4> : tensor<2x2xi32>,
  b_same_data = #Q.dense_array<1, 2, 3, 4> : !Q.array<4xi32>,
  c_scalar = #Q.dense_array<-5> : tensor<i64>,
  d_none = #Q.dense_array<> : tensor<2x0xf32>,
  e_bytes = #Q.dense_array<1, 2, 255> : !Q.aligned_bytes<3, align 16>,
  f_vector = #Q.dense_array<0.5, -2.0> : vector<2xf64>,
  g_index = #Q.dense_array<0, -1, 7> : !Q.array<3xindex>,
  h_memref = #Q.dense_array<0x7C00> : memref<1xf16>
} : () -> ()

// CHECK-LABEL: "test.aligned_bytes"
// CHECK-SAME: a = #Q.aligned_bytes<"0x01AB", align 4> : !Q.array<2xui8>
// CHECK-SAME: b_empty = #Q.aligned_bytes<"", align 1> : !Q.array<0xui8>
// CHECK-SAME: c_largest = #Q.aligned_bytes<"0x00FF10", align 65536> : !Q.array<3xui8>
"test.aligned_bytes"() {
  a = #Q.aligned_bytes<"0x01ab", align 4>,
  b_empty = #Q.aligned_bytes<"", align 1>,
  c_largest = #Q.aligned_bytes<"0x00ff10", align 65536>
} : () -> ()

// The triple is kept as written and prints normalized either way; an absent
// index width stays absent, and the widths at the ends of their ranges stay.
// CHECK-LABEL: "test.targets"
// CHECK-SAME: everything = #Q.target<triple = "aarch64-unknown-linux-gnu", arch = "cortex-a57", stdlib_plugin = "musl", features = "+neon,-sve", data_layout = "e-m:e-i64:64", relocation_model = "ropi-rwpi", simd_bit_width = 128, index_bit_width = 32, tune_cpu = "cortex-a72", accelerator_arch = "sm_90", abi = "lp64">
// CHECK-SAME: extremes = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 65536, index_bit_width = 64>
// CHECK-SAME: least = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 8, index_bit_width = 1>
// CHECK-SAME: minimal = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake">
// CHECK-SAME: models = [#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "">, #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "pic">, #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "dynamic-no-pic">, #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "ropi">, #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "rwpi">]
"test.targets"() {
  minimal = #Q.target<triple = "x86_64-linux-gnu", arch = "skylake">,
  everything = #Q.target<triple = "aarch64-unknown-linux-gnu", arch = "cortex-a57", stdlib_plugin = "musl", features = "+neon,-sve", data_layout = "e-m:e-i64:64", relocation_model = "ropi-rwpi", simd_bit_width = 128, index_bit_width = 32, tune_cpu = "cortex-a72", accelerator_arch = "sm_90", abi = "lp64">,
  extremes = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 65536, index_bit_width = 64>,
  least = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 8, index_bit_width = 1>,
  models = [
    #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "static">,
    #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "pic">,
    #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "dynamic-no-pic">,
    #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "ropi">,
    #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "rwpi">
  ]
} : () -> ()

// CHECK-LABEL: "test.devices"
// CHECK-SAME: collection = #Q.device_spec_collection<host = <"cpu", 0>, devices = [<ref = <"cpu", 0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>]>
// CHECK-SAME: info = #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = true>
// CHECK-SAME: ref = #Q.device_ref<"cpu\22x", 18446744073709551615>
// CHECK-SAME: signature = #Q.inout_sig<"io.m">
// CHECK-SAME: spec = #Q.device_spec<ref = <"gpu", 1>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>
"test.devices"() {
  ref = #Q.device_ref<"cpu\"x", 18446744073709551615>,
  info = #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = true>,
  spec = #Q.device_spec<ref = <"gpu", 1>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>,
  collection = #Q.device_spec_collection<host = <"cpu", 0>, devices = [<ref = <"cpu", 0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>]>,
  signature = #Q.inout_sig<"io.m">
} : () -> ()

// CHECK-LABEL: "test.types"
// CHECK-SAME: () -> (!Q.array<3xi32>, !Q.array<0xf32>, !Q.array<2x!Q.array<4xui8>>, !Q.array<5xtensor<?xf16>>, !Q.aligned_bytes<16, align 8>, !Q.aligned_bytes<0, align 0>, !Q.aligned_bytes<9223372036854775807, align 18446744073709551615>)
%0:7 = "test.types"() : () -> (!Q.array<3xi32>, !Q.array<0xf32>, !Q.array<2x!Q.array<4xui8>>, !Q.array<5xtensor<?xf16>>, !Q.aligned_bytes<16, align 8>, !Q.aligned_bytes<0, align 0>, !Q.aligned_bytes<9223372036854775807, align 18446744073709551615>)

// A module's target.
// CHECK-LABEL: module @with_target
// CHECK-SAME: attributes {Q.target_info = #Q.target<triple = "riscv64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-p:64:64-i64:64-i128:128-n32:64-S128", index_bit_width = 64>}
module @with_target attributes {Q.target_info = #Q.target<triple = "riscv64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-p:64:64-i64:64-i128:128-n32:64-S128", index_bit_width = 64>} {}
