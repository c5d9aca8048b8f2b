// RUN: zarn-opt -allow-unregistered-dialect -test-llvm-layout -split-input-file -verify-diagnostics %s

// expected-error @below {{could not find an enclosing target specification}}
module {
"test.op"() {layout_type = i32} : () -> ()
}

// -----

// expected-error @below {{target specification has an unusable index width}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p:128:128-i64:64-n8:16:32:64-S128">} {
"test.op"() {layout_type = i32} : () -> ()
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @below {{type has no LLVM form}}
"test.op"() {layout_type = !brox.simd<4, #brox.param.decl.ref<"D"> : !brox.dtype>} : () -> ()
// expected-error @below {{type has no memory layout}}
"test.op"() {layout_type = !llvm.void} : () -> ()
// expected-error @below {{type has no memory layout}}
"test.op"() {layout_type = !llvm.struct<(i32, struct<"o", opaque>)>} : () -> ()
// expected-error @below {{type has no memory layout}}
"test.op"() {layout_type = vector<[4]xi32>} : () -> ()
}
