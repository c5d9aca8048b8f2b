// The host converts no small float format, so their absolute value, floor
// division and rounding are reported rather than left to the lowering.
// RUN: zarn-opt --split-input-file --legalize-pop-operations --verify-diagnostics %s
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @small_abs(%a: !brox.simd<4, f8e5m2>) -> !brox.simd<4, f8e5m2> {
  // expected-error @+1 {{operation with a type 'f8e5m2' is not implemented}}
  %0 = pop.abs %a : !brox.simd<4, f8e5m2>
  brox.return %0 : !brox.simd<4, f8e5m2>
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @small_floordiv(%a: !brox.simd<4, f8e5m2>) -> !brox.simd<4, f8e5m2> {
  // expected-error @+1 {{operation with a type 'f8e5m2' is not implemented}}
  %0 = pop.floordiv %a, %a : !brox.simd<4, f8e5m2>
  brox.return %0 : !brox.simd<4, f8e5m2>
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @small_round(%a: !brox.simd<4, f8e5m2>) -> !brox.simd<4, f8e5m2> {
  // expected-error @+1 {{operation with a type 'f8e5m2' is not implemented}}
  %0 = pop.round %a : !brox.simd<4, f8e5m2>
  brox.return %0 : !brox.simd<4, f8e5m2>
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @small_trunc(%a: !brox.simd<4, f8e5m2>) -> !brox.simd<4, f8e5m2> {
  // expected-error @+1 {{operation with a type 'f8e5m2' is not implemented}}
  %0 = pop.trunc %a : !brox.simd<4, f8e5m2>
  brox.return %0 : !brox.simd<4, f8e5m2>
}
}
