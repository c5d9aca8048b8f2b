// Casts the targets have no direct conversion for: narrow float formats are
// refused with an error of their own, and f16 to bf16 is left for the framework to report.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file -verify-diagnostics

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow_from(%c: i8) {
  %a = builtin.unrealized_conversion_cast %c : i8 to !brox.scalar<f8e4m3fn>
  // expected-error @below {{illegal conversion}}
  // expected-error @below {{failed to legalize operation 'pop.cast' that was explicitly marked illegal}}
  %0 = pop.cast %a : !brox.scalar<f8e4m3fn> to !brox.scalar<f32>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow_to(%f: f32) {
  %a = builtin.unrealized_conversion_cast %f : f32 to !brox.scalar<f32>
  // expected-error @below {{illegal conversion}}
  // expected-error @below {{failed to legalize operation 'pop.cast' that was explicitly marked illegal}}
  %0 = pop.cast %a : !brox.scalar<f32> to !brox.scalar<f8e5m2>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow_int(%c: i4) {
  %a = builtin.unrealized_conversion_cast %c : i4 to !brox.scalar<f4e2m1fn>
  // expected-error @below {{illegal conversion}}
  // expected-error @below {{failed to legalize operation 'pop.cast' that was explicitly marked illegal}}
  %0 = pop.cast %a : !brox.scalar<f4e2m1fn> to !brox.scalar<si32>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @half_to_brain(%h: f16) {
  %a = builtin.unrealized_conversion_cast %h : f16 to !brox.scalar<f16>
  // expected-error @below {{failed to legalize operation 'pop.cast' that was explicitly marked illegal}}
  %0 = pop.cast %a : !brox.scalar<f16> to !brox.scalar<bf16>
  llvm.return
}
}
