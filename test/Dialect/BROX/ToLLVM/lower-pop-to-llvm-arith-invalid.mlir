// The absolute value of a float format carried as an integer has no
// "llvm.fabs" to lower to, and fails to legalize.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file -verify-diagnostics

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @narrow_abs(%c: i8) {
  %a = builtin.unrealized_conversion_cast %c : i8 to !brox.scalar<f8e4m3fn>
  // expected-error @below {{failed to legalize operation 'pop.abs' that was explicitly marked illegal}}
  %0 = pop.abs %a : !brox.scalar<f8e4m3fn>
  llvm.return
}
}
