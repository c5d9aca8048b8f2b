// Operations the verifier refuses reach the pass only from unverified IR.
// RUN: zarn-opt --split-input-file --mlir-very-unsafe-disable-verifier-on-parsing --legalize-pop-operations --verify-diagnostics %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @operand_types(%a: !brox.simd<4, f8e4m3fn>, %b: !brox.simd<2, f8e4m3fn>) {
  // expected-error @+1 {{Cannot legalize operation with different operand types}}
  %0 = "pop.add"(%a, %b) <{fastmathFlags = #pop<fmf none>}> : (!brox.simd<4, f8e4m3fn>, !brox.simd<2, f8e4m3fn>) -> !brox.simd<4, f8e4m3fn>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @result_types(%a: !brox.simd<4, f8e4m3fn>) {
  // expected-error @+1 {{Cannot legalize operation with different result types}}
  %0:2 = "pop.neg"(%a) : (!brox.simd<4, f8e4m3fn>) -> (!brox.simd<4, f8e4m3fn>, !brox.simd<2, f8e4m3fn>)
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @non_homogeneous(%a: !brox.simd<4, f8e4m3fn>) {
  // expected-error @+1 {{Cannot legalize non-homogeneous operation}}
  %0 = "pop.neg"(%a) : (!brox.simd<4, f8e4m3fn>) -> !brox.simd<4, f16>
  brox.return
}
}
