// The module-level pop lowering refuses modules without a target, names
// taken by symbols that cannot stand for an outside pointer, initialisers
// it cannot lower and compile-time globals left for code generation.
// RUN: zarn-opt --lower-global-pop-to-llvm %s -split-input-file -verify-diagnostics -allow-unregistered-dialect

// expected-error @below {{could not find an enclosing target specification}}
module {
llvm.func @f() {
  %0 = pop.global_alloc "counter" 1 x !brox.scalar<si64>
  "test.use"(%0) : (!brox.pointer<!brox.scalar<si64>>) -> ()
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.mlir.global external @errno() {addr_space = 0 : i32} : i64
llvm.func @f() {
  // expected-error @below {{symbol 'errno' already exists and is not an external global of type 'i32' in address space 0}}
  // expected-error @below {{failed to legalize operation 'pop.extern_ptr_symbol' that was explicitly marked illegal}}
  %0 = pop.extern_ptr_symbol "errno" alignment<4> : <!brox.scalar<si32>>
  "test.use"(%0) : (!brox.pointer<!brox.scalar<si32>>) -> ()
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f() {
  // expected-error @below {{symbol 'f' already exists and is not an external global of type 'i32' in address space 0}}
  // expected-error @below {{failed to legalize operation 'pop.extern_ptr_symbol' that was explicitly marked illegal}}
  %0 = pop.extern_ptr_symbol "f" alignment<4> : <!brox.scalar<si32>>
  "test.use"(%0) : (!brox.pointer<!brox.scalar<si32>>) -> ()
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.mlir.global internal @errno() {addr_space = 0 : i32} : i32
llvm.func @f() {
  // expected-error @below {{symbol 'errno' already exists and is not an external global of type 'i32' in address space 0}}
  // expected-error @below {{failed to legalize operation 'pop.extern_ptr_symbol' that was explicitly marked illegal}}
  %0 = pop.extern_ptr_symbol "errno" alignment<4> : <!brox.scalar<si32>>
  "test.use"(%0) : (!brox.pointer<!brox.scalar<si32>>) -> ()
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f() {
  // expected-error @below {{cannot lower string constant without target memory model}}
  // expected-error @below {{failed to legalize operation 'pop.global_alloc' that was explicitly marked illegal}}
  %0 = pop.global_alloc "greeting" 1 x !brox.string = <"hi">
  "test.use"(%0) : (!brox.pointer<!brox.string>) -> ()
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f(%arg0: i32) {
  // expected-error @below {{failed to legalize operation 'pop.compiler.global_store' that was explicitly marked illegal}}
  pop.compiler.global_store "x", %arg0 : i32
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.mlir.global external @BROX_CompilerRT_AlignedFree() {addr_space = 0 : i32} : i64
llvm.func @f(%p: !llvm.ptr) {
  %0 = builtin.unrealized_conversion_cast %p : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  // expected-error @below {{symbol 'BROX_CompilerRT_AlignedFree' already exists and is not a function}}
  pop.aligned_free %0 : !brox.pointer<!brox.scalar<si64>>
  llvm.return
}
}
