// Calls of C functions that cannot share the declaration of their name, or
// whose result has no LLVM form, are refused: a renamed declaration would
// name a symbol the linker does not know.
// RUN: zarn-opt --lower-global-pop-to-llvm %s -split-input-file -verify-diagnostics

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.mlir.global external @errno() {addr_space = 0 : i32} : i32
llvm.func @f() {
  // expected-error @below {{symbol 'errno' already exists and is not a function}}
  // expected-error @below {{failed to legalize operation 'pop.external_call' that was explicitly marked illegal}}
  pop.external_call @errno() : () -> ()
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-note @below {{see function declaration here}}
llvm.func @getpid() -> i32
llvm.func @f() {
  // expected-error @below {{existing function with conflicting signature}}
  // expected-error @below {{failed to legalize operation 'pop.external_call' that was explicitly marked illegal}}
  pop.external_call @getpid() : () -> ()
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// A function of the module with the same type but its own passthrough.
// expected-note @below {{see function declaration here}}
llvm.func @helper(i64) -> i64 attributes {passthrough = ["noinline", ["target-cpu", "x86-64"], ["target-features", ""]]}
llvm.func @f(%n: i64) {
  // expected-error @below {{existing function with conflicting attributes}}
  // expected-error @below {{failed to legalize operation 'pop.external_call' that was explicitly marked illegal}}
  %0 = pop.external_call @helper(%n) : (i64) -> i64
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-note @below {{see function declaration here}}
llvm.func @pure(i64) -> i64 attributes {passthrough = [["target-cpu", "x86-64"], ["target-features", ""]]}
llvm.func @f(%n: i64) {
  // Memory effects are part of the declaration.
  // expected-error @below {{existing function with conflicting attributes}}
  // expected-error @below {{failed to legalize operation 'pop.external_call' that was explicitly marked illegal}}
  %0 = pop.external_call @pure(%n) attributes {memory = #llvm.memory_effects<other = none, argMem = none, inaccessibleMem = none, errnoMem = none, targetMem0 = none, targetMem1 = none>} : (i64) -> i64
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f() {
  // expected-error @below {{failed to convert call result type}}
  // expected-error @below {{failed to legalize operation 'pop.external_call' that was explicitly marked illegal}}
  %0 = pop.external_call @vector() : () -> !brox.simd<#brox.param.decl.ref<"N"> : index, f32>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f(%n: i64) {
  // expected-error @below {{'numFixedArgs' must be an integer, got #brox.param.decl.ref<"A"> : index}}
  // expected-error @below {{failed to legalize operation 'pop.external_call' that was explicitly marked illegal}}
  pop.external_call @g(%n, %n) attributes {numFixedArgs = #brox.param.decl.ref<"A"> : index} : (i64, i64) -> ()
  llvm.return
}
}

// -----

// expected-error @below {{could not find an enclosing target specification}}
module {
llvm.func @f() {
  pop.external_call @abort() : () -> ()
  llvm.return
}
}
