// RUN: zarn-opt -allow-unregistered-dialect -lower-runtime-closures -split-input-file -verify-diagnostics %s

// expected-error @below {{could not find an enclosing target specification}}
module {
llvm.func @g(%a: i64) -> i64
llvm.func @f() {
  %c = brox.create_closure[(i64) -> i64: @g]()
  llvm.return
}
}

// -----

// Pointers of 128 bits give no index width a converter can use.
// expected-error @below {{target specification has an unusable index width}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p:128:128-i64:64-n8:16:32:64-S128">} {
llvm.func @g(%a: i64) -> i64
llvm.func @f(%fp: !llvm.ptr, %x: i64) {
  %f = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(i64) -> i64>
  %r = brox.call_indirect %f(%x) : (i64) -> i64
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
builtin.module @inner {
  llvm.func @g(%a: i64, %b: i64) -> i64
}
llvm.func @f(%x: i64) {
  // expected-error @below {{cannot lower call to nested symbol to LLVM}}
  // expected-error @below {{failed to legalize operation 'brox.create_closure' that was explicitly marked illegal}}
  %c = brox.create_closure[(i64, i64) -> i64: @inner::@g](%x)
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
builtin.module @inner {
  llvm.func @g(%a: i64) -> i64
}
llvm.func @f() {
  // expected-error @below {{cannot lower call to nested symbol to LLVM}}
  // expected-error @below {{failed to legalize operation 'brox.create_closure' that was explicitly marked illegal}}
  %c = brox.create_closure[(i64) -> i64: @inner::@g]()
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.mlir.global internal @g() : i64
llvm.func @f(%x: i64) {
  // expected-error @below {{Callee does not reference llvm function}}
  // expected-error @below {{failed to legalize operation 'brox.create_closure' that was explicitly marked illegal}}
  %c = brox.create_closure[(i64, i64) -> i64: @g](%x)
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f(%x: i64) {
  // expected-error @below {{Callee does not reference llvm function}}
  // expected-error @below {{failed to legalize operation 'brox.create_closure' that was explicitly marked illegal}}
  %c = brox.create_closure[(i64, i64) -> i64: @missing](%x)
  llvm.return
}
}

// -----

// A closure's record needs a stack, which a global initializer has not.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @h(%a: i32, %b: i64) -> i32
llvm.mlir.global internal @k() : !llvm.struct<(ptr, ptr)> {
  %x = llvm.mlir.constant(1 : i32) : i32
  // expected-error @below {{cannot materialize stack memory in a global initializer}}
  // expected-error @below {{failed to legalize operation 'brox.create_closure' that was explicitly marked illegal}}
  %c = brox.create_closure[(i32, i64) -> i32: @h](%x)
  %r = builtin.unrealized_conversion_cast %c : !brox.generator<(i64) capturing -> i32> to !llvm.struct<(ptr, ptr)>
  llvm.return %r : !llvm.struct<(ptr, ptr)>
}
}

// -----

// Outside any LLVM function there is no place for the copies a C call may
// need either.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
"test.region"() ({
  %fp = llvm.mlir.zero : !llvm.ptr
  %f = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(!brox.struct<(i64, i64, i64)>) cabi -> i64>
  %a = "test.value"() : () -> !brox.struct<(i64, i64, i64)>
  // expected-error @below {{cannot materialize stack memory in a global initializer}}
  // expected-error @below {{failed to legalize operation 'brox.call_indirect' that was explicitly marked illegal}}
  %r = brox.call_indirect %f(%a) : (!brox.struct<(i64, i64, i64)>) cabi -> i64
  "test.use"(%r) : (i64) -> ()
}) : () -> ()
}

// -----

// Types without an LLVM form leave the op illegal.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @h(%a: i32, %b: i64) -> i32
llvm.func @f(%fp: !llvm.ptr, %x: i64) {
  %v = "test.value"() : () -> !brox.simd<4, #brox.param.decl.ref<"D"> : !brox.dtype>
  // expected-error @below {{failed to legalize operation 'brox.create_closure' that was explicitly marked illegal}}
  %c = brox.create_closure[(!brox.simd<4, #brox.param.decl.ref<"D"> : !brox.dtype>, i64) -> i32: @h](%v)
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @f(%fp: !llvm.ptr, %x: i64) {
  %f = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(i64) -> !brox.simd<4, #brox.param.decl.ref<"D"> : !brox.dtype>>
  // expected-error @below {{failed to convert call result type}}
  // expected-error @below {{failed to legalize operation 'brox.call_indirect' that was explicitly marked illegal}}
  %r = brox.call_indirect %f(%x) : (i64) -> !brox.simd<4, #brox.param.decl.ref<"D"> : !brox.dtype>
  llvm.return
}
}

// -----

// A wrapper whose unbound arguments have no LLVM form is not made.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @h(%a: i64, %b: i64) -> i64
llvm.func @f(%x: i64) {
  // expected-error @below {{failed to legalize operation 'brox.create_closure' that was explicitly marked illegal}}
  %c = brox.create_closure[(i64, !brox.simd<4, #brox.param.decl.ref<"D"> : !brox.dtype>) -> i64: @h](%x)
  llvm.return
}
}
