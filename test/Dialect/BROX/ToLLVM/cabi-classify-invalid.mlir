// RUN: zarn-opt -allow-unregistered-dialect -test-cabi-classify -split-input-file -verify-diagnostics %s

// expected-error @below {{could not find an enclosing target specification}}
module {
"test.op"() {cabi_signature = (i32) -> ()} : () -> ()
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @below {{expected a function type with at most one result}}
"test.op"() {cabi_signature = i32} : () -> ()
// expected-error @below {{expected a function type with at most one result}}
"test.op"() {cabi_signature = (i32) -> (i32, i32)} : () -> ()
// expected-error @below {{'cabi_fixed' must lie between 0 and the number of arguments}}
"test.op"() {cabi_signature = (i32) -> (), cabi_fixed = 2 : i64} : () -> ()
// expected-error @below {{'cabi_fixed' must lie between 0 and the number of arguments}}
"test.op"() {cabi_signature = (i32) -> (), cabi_fixed = -1 : i64} : () -> ()
// expected-error @below {{type has no C ABI classification: '!brox.simd<4, D>'}}
"test.op"() {cabi_signature = (!brox.simd<4, #brox.param.decl.ref<"D"> : !brox.dtype>) -> ()} : () -> ()
// expected-error @below {{type has no C ABI classification: '!llvm.struct<"o", opaque>'}}
"test.op"() {cabi_signature = () -> !llvm.struct<"o", opaque>} : () -> ()
}
