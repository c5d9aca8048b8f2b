// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt --emit-bytecode %s | zarn-opt | FileCheck %s

// Only the required parameters.
// CHECK-LABEL: @minimal
// CHECK-SAME: {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake">}
func.func private @minimal() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake">}

// Written in any order, printed in declaration order.
// CHECK-LABEL: @everything
// CHECK-SAME: {t = #Q.target<triple = "aarch64-unknown-linux-gnu", arch = "cortex-a57", stdlib_plugin = "musl", features = "+neon,-sve", data_layout = "e-m:e-i64:64", relocation_model = "ropi-rwpi", simd_bit_width = 128, index_bit_width = 32, tune_cpu = "cortex-a72", accelerator_arch = "sm_90", abi = "lp64">}
func.func private @everything() attributes {t = #Q.target<abi = "lp64", index_bit_width = 32, arch = "cortex-a57", tune_cpu = "cortex-a72", simd_bit_width = 128, accelerator_arch = "sm_90", triple = "aarch64-unknown-linux-gnu", relocation_model = "ropi-rwpi", features = "+neon,-sve", stdlib_plugin = "musl", data_layout = "e-m:e-i64:64">}

// The triple prints normalized.
// CHECK-LABEL: @normalized
// CHECK-SAME: {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "">}
func.func private @normalized() attributes {t = #Q.target<triple = "x86_64-linux-gnu", arch = "">}

// Values equal to the defaults are not printed.
// CHECK-LABEL: @defaults
// CHECK-SAME: {t = #Q.target<triple = "riscv64-unknown-linux-gnu", arch = "generic-rv64">}
func.func private @defaults() attributes {t = #Q.target<triple = "riscv64-unknown-linux-gnu", arch = "generic-rv64", stdlib_plugin = "default", features = "", data_layout = "", relocation_model = "static", simd_bit_width = 0, tune_cpu = "", accelerator_arch = "", abi = "">}

// An index width without a value is no index width.
// CHECK-LABEL: @index_without_value
// CHECK-SAME: {t0 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x">, t1 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x">}
func.func private @index_without_value() attributes {
  t0 = #Q.target<triple = "x86_64-unknown-linux-gnu", index_bit_width = , arch = "x">,
  t1 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x", index_bit_width = >
}

// Every relocation model but the default prints by name.
// CHECK-LABEL: @relocation_models
// CHECK-SAME: r0 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "">
// CHECK-SAME: r1 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "pic">
// CHECK-SAME: r2 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "dynamic-no-pic">
// CHECK-SAME: r3 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "ropi">
// CHECK-SAME: r4 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "rwpi">
// CHECK-SAME: r5 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "ropi-rwpi">
func.func private @relocation_models() attributes {
  r0 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "static">,
  r1 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "pic">,
  r2 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "dynamic-no-pic">,
  r3 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "ropi">,
  r4 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "rwpi">,
  r5 = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "ropi-rwpi">
}

// Every text prints escaped, so that it reads back: the triple, the data
// layout (the mangling specifier takes anything) and the plain strings.
// CHECK-LABEL: @escaped
// CHECK-SAME: {t = #Q.target<triple = "x86_64-unknown-linux-gnu\22odd", arch = "a\22b\\c\0A", stdlib_plugin = "\22", features = "+\\x", data_layout = "e-m:\22\\", abi = "\09">}
func.func private @escaped() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu\22odd", arch = "a\22b\\c\0A", stdlib_plugin = "\22", features = "+\\x", data_layout = "e-m:\22\\", abi = "\09">}

// The widths at both ends of their ranges: an index of 1 to 64 bits, SIMD
// registers of whole bytes up to 65536 bits.
// CHECK-LABEL: @widths
// CHECK-SAME: {narrow = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 8, index_bit_width = 1>, wide = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 65536, index_bit_width = 64>}
func.func private @widths() attributes {
  narrow = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 8, index_bit_width = 1>,
  wide = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 65536, index_bit_width = 64>
}

// A SIMD width of 0 states none and is not printed.
// CHECK-LABEL: @no_simd_width
// CHECK-SAME: {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", index_bit_width = 32>}
func.func private @no_simd_width() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 0, index_bit_width = 32>}

// A module's target.
// CHECK-LABEL: module @with_target
// CHECK-SAME: attributes {Q.target_info = #Q.target<triple = "riscv64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-p:64:64-i64:64-i128:128-n32:64-S128", index_bit_width = 64>}
module @with_target attributes {Q.target_info = #Q.target<triple = "riscv64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-p:64:64-i64:64-i128:128-n32:64-S128", index_bit_width = 64>} {}
