// A call that cannot share the declaration an earlier call of its name
// made is refused, with a note at that declaration, which has no source
// location. (The diagnostic verifier matches unknown locations in the first
// part of a split file only, so FileCheck reads the diagnostics here.)
// RUN: not zarn-opt --lower-global-pop-to-llvm %s -split-input-file 2>&1 | FileCheck %s

// The same fixed parameter, but not variadic.
// CHECK:      external-calls-conflicts.mlir:[[# @LINE + 6]]:8: error: existing function with conflicting signature
// CHECK:      <unknown>:0: note: see function declaration here
// CHECK:      external-calls-conflicts.mlir:[[# @LINE + 4]]:8: error: failed to legalize operation 'pop.external_call' that was explicitly marked illegal
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f(%p: !llvm.ptr, %x: i64) {
  %0 = pop.external_call @printf(%p, %x) attributes {numFixedArgs = 1 : index} : (!llvm.ptr, i64) -> i32
  %1 = pop.external_call @printf(%p) : (!llvm.ptr) -> i32
  llvm.return
}
}

// -----

// Two calls of one name agree; a third adds a passthrough entry.
// CHECK:      external-calls-conflicts.mlir:[[# @LINE + 7]]:8: error: existing function with conflicting attributes
// CHECK:      <unknown>:0: note: see function declaration here
// CHECK:      external-calls-conflicts.mlir:[[# @LINE + 5]]:8: error: failed to legalize operation 'pop.external_call' that was explicitly marked illegal
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f(%n: i64) {
  %0 = pop.external_call @sleep(%n) : (i64) -> i64
  %1 = pop.external_call @sleep(%n) : (i64) -> i64
  %2 = pop.external_call @sleep(%n) attributes {funcAttrs = ["nounwind"]} : (i64) -> i64
  llvm.return
}
}
