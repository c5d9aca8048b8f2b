// Floor division and rounding of a float format carried as an integer
// have no float operation to lower to: legalize-pop-operations takes them
// through a wider format first, and without it they fail to legalize.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file -verify-diagnostics
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow_floordiv(%c: i8) {
  %a = builtin.unrealized_conversion_cast %c : i8 to !brox.scalar<f8e4m3fn>
  // expected-error @below {{failed to legalize operation 'pop.floordiv' that was explicitly marked illegal}}
  %0 = pop.floordiv %a, %a : !brox.scalar<f8e4m3fn>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow_ceil(%c: i8) {
  %a = builtin.unrealized_conversion_cast %c : i8 to !brox.scalar<f8e4m3fn>
  // expected-error @below {{failed to legalize operation 'pop.ceil' that was explicitly marked illegal}}
  %0 = pop.ceil %a : !brox.scalar<f8e4m3fn>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow_floor(%c: i8) {
  %a = builtin.unrealized_conversion_cast %c : i8 to !brox.scalar<f8e4m3fn>
  // expected-error @below {{failed to legalize operation 'pop.floor' that was explicitly marked illegal}}
  %0 = pop.floor %a : !brox.scalar<f8e4m3fn>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow_round(%c: i8) {
  %a = builtin.unrealized_conversion_cast %c : i8 to !brox.scalar<f8e4m3fn>
  // expected-error @below {{failed to legalize operation 'pop.round' that was explicitly marked illegal}}
  %0 = pop.round %a : !brox.scalar<f8e4m3fn>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow_trunc(%c: i8) {
  %a = builtin.unrealized_conversion_cast %c : i8 to !brox.scalar<f8e4m3fn>
  // expected-error @below {{failed to legalize operation 'pop.trunc' that was explicitly marked illegal}}
  %0 = pop.trunc %a : !brox.scalar<f8e4m3fn>
  llvm.return
}
}
