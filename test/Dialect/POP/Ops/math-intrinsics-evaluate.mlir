// The C library's float functions run at compile time as the compiled
// program runs them: in the number's own precision, the 16-bit floats in
// Float32 rounded back, and with the C library's answers for the operands
// LLVM's folder declines (a negative square root is the processor's NaN).
// Both interpreters give the same results.
// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// expected-remark @+1 {{results: #brox<simd "0.54630248984379048"> : !brox.scalar<f64>, #brox<simd "0xFFF8000000000000"> : !brox.scalar<f64>, #brox.simd<"1.64872122", "+Inf"> : !brox.simd<2, f32>, #brox<simd "0.47949"> : !brox.scalar<f16>, #brox<simd "0.707"> : !brox.scalar<bf16>, #brox<simd "0.78539816339744828"> : !brox.scalar<f64>, #brox<simd "7796.98633"> : !brox.scalar<f32>}}
brox.func @math() -> (!brox.scalar<f64>, !brox.scalar<f64>, !brox.simd<2, f32>, !brox.scalar<f16>, !brox.scalar<bf16>, !brox.scalar<f64>, !brox.scalar<f32>) attributes {test.evaluate} {
  %half = brox.param.constant: !brox.scalar<f64> = <#brox<simd "0.5">>
  %0 = pop.call_llvm_intrinsic "llvm.tan", (%half) : (!brox.scalar<f64>) -> !brox.scalar<f64>
  %m = brox.param.constant: !brox.scalar<f64> = <#brox<simd "-1.0">>
  %1 = pop.call_llvm_intrinsic "llvm.sqrt", (%m) : (!brox.scalar<f64>) -> !brox.scalar<f64>
  %v = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"0.5", "inf">>
  %2 = pop.call_llvm_intrinsic "llvm.exp", (%v) : (!brox.simd<2, f32>) -> !brox.simd<2, f32>
  %h = brox.param.constant: !brox.scalar<f16> = <#brox<simd "0.5">>
  %3 = pop.call_llvm_intrinsic "llvm.sin", (%h) : (!brox.scalar<f16>) -> !brox.scalar<f16>
  %b = brox.param.constant: !brox.scalar<bf16> = <#brox<simd "0.5">>
  %4 = pop.call_llvm_intrinsic "llvm.pow", (%b, %b) : (!brox.scalar<bf16>, !brox.scalar<bf16>) -> !brox.scalar<bf16>
  %one = brox.param.constant: !brox.scalar<f64> = <#brox<simd "1.0">>
  %5 = pop.call_llvm_intrinsic "llvm.atan2", (%one, %one) : (!brox.scalar<f64>, !brox.scalar<f64>) -> !brox.scalar<f64>
  // Float64's exp rounded to Float32 would be 7796.98584.
  %x = brox.param.constant: !brox.scalar<f32> = <#brox<simd "8.961492538452148">>
  %6 = pop.call_llvm_intrinsic "llvm.exp", (%x) : (!brox.scalar<f32>) -> !brox.scalar<f32>
  brox.return %0, %1, %2, %3, %4, %5, %6 : !brox.scalar<f64>, !brox.scalar<f64>, !brox.simd<2, f32>, !brox.scalar<f16>, !brox.scalar<bf16>, !brox.scalar<f64>, !brox.scalar<f32>
}
