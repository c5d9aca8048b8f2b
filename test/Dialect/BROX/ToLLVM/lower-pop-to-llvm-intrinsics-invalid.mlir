// The masked memory intrinsics need four operands after expansion and a
// constant integer alignment; a masked load needs its result, and no
// intrinsic call may have several results. Names, texts and flags left as
// parameters are refused. The IR is parsed without the
// verifier, which would refuse the several results first.
// RUN: zarn-opt --mlir-very-unsafe-disable-verifier-on-parsing --pass-pipeline="builtin.module(brox.func(lower-pop-to-llvm))" %s -split-input-file -verify-diagnostics

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @load_three_operands(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  %c = llvm.mlir.constant(4 : i32) : i32
  %a = builtin.unrealized_conversion_cast %c : i32 to !brox.scalar<si32>
  // expected-error @below {{llvm.masked.load expects 4 operands (ptr, alignment, mask, passthrough), got 3}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  %r = pop.call_llvm_intrinsic "llvm.masked.load", (%p, %a, %m) : (!brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>, !brox.simd<4, bool>) -> !brox.simd<4, f32>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @load_runtime_alignment(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  // expected-error @below {{llvm.masked.load alignment must be a constant, got runtime value}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  %r = pop.call_llvm_intrinsic "llvm.masked.load", (%p, %runtime, %m, %v) : (!brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>, !brox.simd<4, bool>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @load_float_alignment(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  %c = llvm.mlir.constant(4.0 : f32) : f32
  %float = builtin.unrealized_conversion_cast %c : f32 to !brox.scalar<f32>
  // expected-error @below {{llvm.masked.load alignment must be an integer}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  %r = pop.call_llvm_intrinsic "llvm.masked.load", (%p, %float, %m, %v) : (!brox.pointer<!brox.simd<4, f32>>, !brox.scalar<f32>, !brox.simd<4, bool>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @store_three_operands(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  %c = llvm.mlir.constant(4 : i32) : i32
  %a = builtin.unrealized_conversion_cast %c : i32 to !brox.scalar<si32>
  // expected-error @below {{llvm.masked.store expects 4 operands (value, ptr, alignment, mask), got 3}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  pop.call_llvm_intrinsic "llvm.masked.store", (%v, %p, %a) : (!brox.simd<4, f32>, !brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>) -> ()
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @store_runtime_alignment(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  // expected-error @below {{llvm.masked.store alignment must be a constant, got runtime value}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  pop.call_llvm_intrinsic "llvm.masked.store", (%v, %p, %runtime, %m) : (!brox.simd<4, f32>, !brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>, !brox.simd<4, bool>) -> ()
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @store_float_alignment(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  %c = llvm.mlir.constant(4.0 : f32) : f32
  %float = builtin.unrealized_conversion_cast %c : f32 to !brox.scalar<f32>
  // expected-error @below {{llvm.masked.store alignment must be an integer}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  pop.call_llvm_intrinsic "llvm.masked.store", (%v, %p, %float, %m) : (!brox.simd<4, f32>, !brox.pointer<!brox.simd<4, f32>>, !brox.scalar<f32>, !brox.simd<4, bool>) -> ()
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @gather_three_operands(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  %c = llvm.mlir.constant(4 : i32) : i32
  %a = builtin.unrealized_conversion_cast %c : i32 to !brox.scalar<si32>
  // expected-error @below {{llvm.masked.gather expects 4 operands (ptr_vec, alignment, mask, passthrough), got 3}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  %r = pop.call_llvm_intrinsic "llvm.masked.gather", (%q, %a, %m) : (!brox.simd<4, address>, !brox.scalar<si32>, !brox.simd<4, bool>) -> !brox.simd<4, f32>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @gather_runtime_alignment(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  // expected-error @below {{llvm.masked.gather alignment must be a constant, got runtime value}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  %r = pop.call_llvm_intrinsic "llvm.masked.gather", (%q, %runtime, %m, %v) : (!brox.simd<4, address>, !brox.scalar<si32>, !brox.simd<4, bool>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @gather_float_alignment(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  %c = llvm.mlir.constant(4.0 : f32) : f32
  %float = builtin.unrealized_conversion_cast %c : f32 to !brox.scalar<f32>
  // expected-error @below {{llvm.masked.gather alignment must be an integer}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  %r = pop.call_llvm_intrinsic "llvm.masked.gather", (%q, %float, %m, %v) : (!brox.simd<4, address>, !brox.scalar<f32>, !brox.simd<4, bool>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @scatter_three_operands(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  %c = llvm.mlir.constant(4 : i32) : i32
  %a = builtin.unrealized_conversion_cast %c : i32 to !brox.scalar<si32>
  // expected-error @below {{llvm.masked.scatter expects 4 operands (value, ptr_vec, alignment, mask), got 3}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  pop.call_llvm_intrinsic "llvm.masked.scatter", (%v, %q, %a) : (!brox.simd<4, f32>, !brox.simd<4, address>, !brox.scalar<si32>) -> ()
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @scatter_runtime_alignment(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  // expected-error @below {{llvm.masked.scatter alignment must be a constant, got runtime value}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  pop.call_llvm_intrinsic "llvm.masked.scatter", (%v, %q, %runtime, %m) : (!brox.simd<4, f32>, !brox.simd<4, address>, !brox.scalar<si32>, !brox.simd<4, bool>) -> ()
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @scatter_float_alignment(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  %c = llvm.mlir.constant(4.0 : f32) : f32
  %float = builtin.unrealized_conversion_cast %c : f32 to !brox.scalar<f32>
  // expected-error @below {{llvm.masked.scatter alignment must be an integer}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  pop.call_llvm_intrinsic "llvm.masked.scatter", (%v, %q, %float, %m) : (!brox.simd<4, f32>, !brox.simd<4, address>, !brox.scalar<f32>, !brox.simd<4, bool>) -> ()
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @load_without_result(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  %c = llvm.mlir.constant(4 : i32) : i32
  %a = builtin.unrealized_conversion_cast %c : i32 to !brox.scalar<si32>
  // expected-error @below {{llvm.masked.load expects one result}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  pop.call_llvm_intrinsic "llvm.masked.load", (%p, %a, %m, %v) : (!brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>, !brox.simd<4, bool>, !brox.simd<4, f32>) -> ()
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @two_results(%p: !brox.pointer<!brox.simd<4, f32>>, %q: !brox.simd<4, address>, %m: !brox.simd<4, bool>, %v: !brox.simd<4, f32>, %runtime: !brox.scalar<si32>) {
  // expected-error @below {{LLVM intrinsic calls with more than one result are not supported}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  %r:2 = "pop.call_llvm_intrinsic"(%v) <{intrin = "llvm.test.pair" : !brox.string, hasSideEffects = false}> : (!brox.simd<4, f32>) -> (!brox.simd<4, f32>, !brox.simd<4, f32>)
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @intrinsic_name(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @below {{'intrin' must be a constant string}}
  // expected-error @below {{failed to legalize operation 'pop.call_llvm_intrinsic' that was explicitly marked illegal}}
  pop.call_llvm_intrinsic #brox.param.decl.ref<"I"> : !brox.string, () : () -> ()
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @asm_text(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @below {{'assembly' must be a constant string}}
  // expected-error @below {{failed to legalize operation 'pop.inline_asm' that was explicitly marked illegal}}
  pop.inline_asm #brox.param.decl.ref<"T"> : !brox.string, "", () : () -> ()
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @asm_side_effects(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @below {{'hasSideEffects' must be a constant flag}}
  // expected-error @below {{failed to legalize operation 'pop.inline_asm' that was explicitly marked illegal}}
  pop.inline_asm side_effecting<#brox.param.decl.ref<"V"> : i1> "nop", "", () : () -> ()
  brox.return
}
}
