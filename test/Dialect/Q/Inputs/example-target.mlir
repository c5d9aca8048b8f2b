// A module compiled for a Skylake x86-64 Linux machine.
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu",
    arch = "skylake",
    features = "+avx2,+fma,+sse4.2",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic",
    simd_bit_width = 256,
    index_bit_width = 64>
} {
  func.func @answer() -> i64 {
    %0 = llvm.mlir.constant(42 : i64) : i64
    return %0 : i64
  }
}
