// RUN: zarn-opt --pass-pipeline="builtin.module(test-legalize-pop-operations{needs-help=bf16,f32})" --verify-diagnostics %s

// Every wider type bf16 could be computed in needs help itself.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @every_path_needs_help(%a: !brox.simd<4, bf16>) -> !brox.simd<4, bf16> {
  // expected-error @+1 {{no supported intermediate type found for 'bf16'}}
  %0 = pop.sub %a, %a : !brox.simd<4, bf16>
  brox.return %0 : !brox.simd<4, bf16>
}
}
