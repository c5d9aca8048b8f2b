// RUN: zarn-opt --split-input-file --pass-pipeline="builtin.module(llvm.func(lower-control-flow))" --verify-diagnostics %s

// expected-error @+1 {{could not find an enclosing target specification}}
llvm.func @no_target(%c: i1) {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  hlcf.if %cond {
    hlcf.yield
  } else {
    hlcf.yield
  }
  llvm.return
}

// -----

// The terminators of an elif have two static targets.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @elif(%c: i1) {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  hlcf.elif {
    // expected-error @+1 {{'hlcf.elif.yield' op cannot lower terminator without 1 target}}
    hlcf.elif.yield %cond
  } then {
    hlcf.yield
  } else {
    hlcf.yield
  }
  llvm.return
}
}

// -----

// An index width the target cannot have is the module's fault.
// expected-error @+1 {{target specification has an unusable index width}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p:128:128-i64:64-n8:16:32:64-S128">} {
llvm.func @wide(%c: i1) {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  hlcf.if %cond {
    hlcf.yield
  } else {
    hlcf.yield
  }
  llvm.return
}
}

// -----

// A function without structured control flow needs no target.
llvm.func @plain() {
  llvm.return
}

// -----

// A loop-carried value whose type has no LLVM form.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @unconvertible(%a: i64) {
  %v = builtin.unrealized_conversion_cast %a : i64 to !brox.simd<#brox.param.decl.ref<"N"> : index, si32>
  // expected-error @+1 {{failed to convert argument type}}
  hlcf.loop (%i = %v : !brox.simd<#brox.param.decl.ref<"N"> : index, si32>) {
    hlcf.break
  }
  llvm.return
}
}
