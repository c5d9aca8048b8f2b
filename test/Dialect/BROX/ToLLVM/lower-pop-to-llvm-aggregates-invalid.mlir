// Aggregates without an LLVM form, and repeats too long to count, are
// refused with an error rather than cut.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file -verify-diagnostics

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @huge_repeat(%aa: i8) {
  %a = builtin.unrealized_conversion_cast %aa : i8 to !brox.scalar<si8>
  // expected-error @below {{array repeat count 4294967296 does not fit in 32 bits}}
  // expected-error @below {{failed to legalize operation 'pop.array.repeat' that was explicitly marked illegal}}
  %0 = pop.array.repeat [%a] : !pop.array<4294967296, !brox.scalar<si8>>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @unconvertible_element(%p: !llvm.ptr, %nn: i64) {
  %a = builtin.unrealized_conversion_cast %p : !llvm.ptr to !brox.pointer<!pop.array<4, !brox.simd<#brox.param.decl.ref<"N"> : index, f32>>>
  %n = builtin.unrealized_conversion_cast %nn : i64 to index
  // expected-error @below {{could not lower pointer element type}}
  // expected-error @below {{failed to legalize operation 'pop.array.gep' that was explicitly marked illegal}}
  %0 = pop.array.gep %a[%n] : !brox.pointer<!pop.array<4, !brox.simd<#brox.param.decl.ref<"N"> : index, f32>>>
  llvm.return
}
}
