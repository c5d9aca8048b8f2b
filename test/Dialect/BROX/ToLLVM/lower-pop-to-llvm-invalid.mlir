// The pass's refusals: a function with CFG regions (reported once, on the
// innermost operation), a missing target, operations without a lowering in
// this pass, and a run that is not nested on functions.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s -split-input-file -verify-diagnostics -allow-unregistered-dialect
// RUN: not zarn-opt --lower-pop-to-llvm %s -split-input-file 2>&1 | FileCheck %s --check-prefix=MODULE
// MODULE: error: lower-pop-to-llvm must be nested on a FunctionOpInterface

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @cfg(%c: i1) {
  // expected-error @below {{lower-pop-to-llvm cannot run on operations with CFG regions}}
  // expected-note @below {{try running it before lower-control-flow}}
  "test.region"() ({
    llvm.cond_br %c, ^a, ^b
  ^a:
    llvm.br ^b
  ^b:
    "test.end"() : () -> ()
  }) : () -> ()
  llvm.return
}
}

// -----

module {
// expected-error @below {{could not find an enclosing target specification}}
llvm.func @no_target(%i: i32) -> i32 {
  %b = builtin.unrealized_conversion_cast %i : i32 to !brox.scalar<si32>
  %0 = pop.add %b, %b : !brox.scalar<si32>
  %r = builtin.unrealized_conversion_cast %0 : !brox.scalar<si32> to i32
  llvm.return %r : i32
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @noalias(%p: !llvm.ptr) {
  %q = builtin.unrealized_conversion_cast %p : !llvm.ptr to !brox.pointer<!brox.scalar<si32>>
  // expected-error @below {{failed to legalize operation 'pop.noalias_pointer_cast' that was explicitly marked illegal}}
  %0 = pop.noalias_pointer_cast %q : <!brox.scalar<si32>>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @compiler_global() {
  // expected-error @below {{failed to legalize operation 'pop.compiler.global_load' that was explicitly marked illegal}}
  %0 = pop.compiler.global_load "x" : i32
  llvm.return
}
}
