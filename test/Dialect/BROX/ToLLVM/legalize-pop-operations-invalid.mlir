// RUN: zarn-opt --split-input-file --legalize-pop-operations --verify-diagnostics %s

// expected-error @+1 {{could not find an enclosing target specification}}
module {
brox.func @no_target(%a: !brox.simd<4, f16>) -> !brox.simd<4, bf16> {
  %0 = pop.cast %a : !brox.simd<4, f16> to !brox.simd<4, bf16>
  brox.return %0 : !brox.simd<4, bf16>
}
}

// -----

// Without casts or arithmetic there is nothing to do and no target needed.
llvm.func @nothing() {
  llvm.return
}

// -----

// Nor is one needed to judge an integer atomic.
llvm.func @integer_atomic(%pp: !llvm.ptr, %vv: i32) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si32>>
  %v = builtin.unrealized_conversion_cast %vv : i32 to !brox.scalar<si32>
  %0 = pop.atomic.rmw add(%p, %v) seq_cst : !brox.pointer<!brox.scalar<si32>>
  llvm.return
}

// -----

// expected-error @+1 {{target specification has an unusable index width}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p:128:128-i64:64-n8:16:32:64-S128">} {
brox.func @wide(%a: !brox.simd<4, f16>) -> !brox.simd<4, bf16> {
  %0 = pop.cast %a : !brox.simd<4, f16> to !brox.simd<4, bf16>
  brox.return %0 : !brox.simd<4, bf16>
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @small_float_cast(%a: !brox.simd<4, f8e5m2>) -> !brox.simd<4, f32> {
  // expected-error @+1 {{conversion from 'f8e5m2' to 'f32' is not implemented}}
  %0 = pop.cast %a : !brox.simd<4, f8e5m2> to !brox.simd<4, f32>
  brox.return %0 : !brox.simd<4, f32>
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @small_float_add(%a: !brox.simd<4, f8e4m3fn>) -> !brox.simd<4, f8e4m3fn> {
  // expected-error @+1 {{operation with a type 'f8e4m3fn' is not implemented}}
  %0 = pop.add %a, %a : !brox.simd<4, f8e4m3fn>
  brox.return %0 : !brox.simd<4, f8e4m3fn>
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @unresolved_dtype(%a: !brox.simd<4, #brox.param.decl.ref<"T"> : !brox.dtype>) -> !brox.simd<4, #brox.param.decl.ref<"T"> : !brox.dtype> {
  // expected-error @+1 {{dtype must be resolved at this point}}
  %0 = pop.mul %a, %a : !brox.simd<4, #brox.param.decl.ref<"T"> : !brox.dtype>
  brox.return %0 : !brox.simd<4, #brox.param.decl.ref<"T"> : !brox.dtype>
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @unresolved_count(%a: !brox.simd<#brox.param.decl.ref<"N"> : index, f16>) -> !brox.simd<#brox.param.decl.ref<"N"> : index, bf16> {
  // expected-error @+1 {{unsupported type}}
  %0 = pop.cast %a : !brox.simd<#brox.param.decl.ref<"N"> : index, f16> to !brox.simd<#brox.param.decl.ref<"N"> : index, bf16>
  brox.return %0 : !brox.simd<#brox.param.decl.ref<"N"> : index, bf16>
}
}
