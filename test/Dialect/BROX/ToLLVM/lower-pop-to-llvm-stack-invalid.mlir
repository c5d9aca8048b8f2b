// Stack slots and memory accesses whose element type has no LLVM form, and
// properties left as parameters, are refused with an error.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file -verify-diagnostics

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @unresolved_slot() {
  // expected-error @below {{could not lower pointer element type}}
  // expected-error @below {{failed to legalize operation 'pop.stack_allocation' that was explicitly marked illegal}}
  %0 = pop.stack_allocation 2 x !brox.simd<#brox.param.decl.ref<"N"> : index, f32>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @unresolved_offset(%pp: !llvm.ptr, %nn: i64) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.simd<#brox.param.decl.ref<"N"> : index, f32>>
  %n = builtin.unrealized_conversion_cast %nn : i64 to index
  // expected-error @below {{could not lower pointer element type}}
  // expected-error @below {{failed to legalize operation 'pop.offset' that was explicitly marked illegal}}
  %0 = pop.offset %p[%n] : !brox.pointer<!brox.simd<#brox.param.decl.ref<"N"> : index, f32>>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @parametric_flag(%pp: !llvm.ptr) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si32>>
  // expected-error @below {{'isVolatile' must be a constant flag}}
  // expected-error @below {{failed to legalize operation 'pop.load' that was explicitly marked illegal}}
  %0 = pop.load volatile<#brox.param.decl.ref<"V"> : i1> %p : !brox.pointer<!brox.scalar<si32>>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @parametric_count() {
  // expected-error @below {{'count' must be a constant integer}}
  // expected-error @below {{failed to legalize operation 'pop.stack_allocation' that was explicitly marked illegal}}
  %0 = pop.stack_allocation #brox.param.decl.ref<"N"> : index x !brox.scalar<si32>
  llvm.return
}
}
