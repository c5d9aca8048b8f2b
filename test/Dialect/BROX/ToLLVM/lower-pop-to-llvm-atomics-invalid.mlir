// Properties that elaboration leaves as parameters are refused with an
// error rather than guessed.
// RUN: zarn-opt --pass-pipeline="builtin.module(brox.func(lower-pop-to-llvm))" %s -split-input-file -verify-diagnostics

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @cmpxchg_alignment(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @below {{'alignment' must be a constant integer}}
  // expected-error @below {{failed to legalize operation 'pop.atomic.cmpxchg' that was explicitly marked illegal}}
  %0 = pop.atomic.cmpxchg %p, %v, %v seq_cst seq_cst align #brox.param.decl.ref<"A"> : index : !brox.pointer<!brox.scalar<si32>>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @cmpxchg_syncscope(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @below {{'syncscope' must be a constant string}}
  // expected-error @below {{failed to legalize operation 'pop.atomic.cmpxchg' that was explicitly marked illegal}}
  %0 = pop.atomic.cmpxchg %p, %v, %v syncscope(#brox.param.decl.ref<"S"> : !brox.string) seq_cst seq_cst : !brox.pointer<!brox.scalar<si32>>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @rmw_syncscope(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @below {{'syncscope' must be a constant string}}
  // expected-error @below {{failed to legalize operation 'pop.atomic.rmw' that was explicitly marked illegal}}
  %0 = pop.atomic.rmw add(%p, %v) syncscope(#brox.param.decl.ref<"S"> : !brox.string) seq_cst : !brox.pointer<!brox.scalar<si32>>
  brox.return
}
}
