// The atomic operators that compute are refused on the floats of 8 bits,
// every operator on the floats narrower than a byte, and the computing
// operators on a type the target needs help with (here bf16).
// RUN: zarn-opt --split-input-file --verify-diagnostics --pass-pipeline="builtin.module(test-legalize-pop-operations{needs-help=bf16})" %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @add(%p: !brox.pointer<!brox.scalar<f8e4m3fn>>, %v: !brox.scalar<f8e4m3fn>) {
  // expected-error @+1 {{atomic 'add' on 'f8e4m3fn' is not implemented; only 'xchg' and the bitwise operators work on its bits}}
  %0 = pop.atomic.rmw add(%p, %v) seq_cst : !brox.pointer<!brox.scalar<f8e4m3fn>>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @operators(%p: !brox.pointer<!brox.scalar<f8e5m2>>, %v: !brox.scalar<f8e5m2>) {
  // expected-error @+1 {{atomic 'sub' on 'f8e5m2' is not implemented}}
  %0 = pop.atomic.rmw sub(%p, %v) seq_cst : !brox.pointer<!brox.scalar<f8e5m2>>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @max(%p: !brox.pointer<!brox.scalar<f8e5m2fnuz>>, %v: !brox.scalar<f8e5m2fnuz>) {
  // expected-error @+1 {{atomic 'max' on 'f8e5m2fnuz' is not implemented}}
  %0 = pop.atomic.rmw max(%p, %v) seq_cst : !brox.pointer<!brox.scalar<f8e5m2fnuz>>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @min(%p: !brox.pointer<!brox.scalar<f8e3m4>>, %v: !brox.scalar<f8e3m4>) {
  // expected-error @+1 {{atomic 'min' on 'f8e3m4' is not implemented}}
  %0 = pop.atomic.rmw min(%p, %v) seq_cst : !brox.pointer<!brox.scalar<f8e3m4>>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @narrow(%p: !brox.pointer<!brox.scalar<f4e2m1fn>>, %v: !brox.scalar<f4e2m1fn>) {
  // expected-error @+1 {{atomic 'xchg' on 'f4e2m1fn' is not implemented; its values are narrower than a byte}}
  %0 = pop.atomic.rmw xchg(%p, %v) seq_cst : !brox.pointer<!brox.scalar<f4e2m1fn>>
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @narrow_bits(%p: !brox.pointer<!brox.scalar<f6e3m2fn>>, %v: !brox.scalar<f6e3m2fn>) {
  // expected-error @+1 {{atomic 'or' on 'f6e3m2fn' is not implemented; its values are narrower than a byte}}
  %0 = pop.atomic.rmw or(%p, %v) seq_cst : !brox.pointer<!brox.scalar<f6e3m2fn>>
  brox.return
}
}

// -----

// A type the target needs help with: the exchange stays, addition does not.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @helped(%p: !brox.pointer<!brox.scalar<bf16>>, %v: !brox.scalar<bf16>, %q: !brox.pointer<!brox.scalar<f16>>, %w: !brox.scalar<f16>) {
  %0 = pop.atomic.rmw xchg(%p, %v) seq_cst : !brox.pointer<!brox.scalar<bf16>>
  %1 = pop.atomic.rmw add(%q, %w) seq_cst : !brox.pointer<!brox.scalar<f16>>
  // expected-error @+1 {{atomic 'add' on 'bf16' is not implemented; only 'xchg' and the bitwise operators work on its bits}}
  %2 = pop.atomic.rmw add(%p, %v) seq_cst : !brox.pointer<!brox.scalar<bf16>>
  brox.return
}
}
