// RUN: zarn-opt -allow-unregistered-dialect -lower-brox-to-llvm -split-input-file -verify-diagnostics %s

// Every refused metadata entry is reported at the function, and the
// function stays illegal, which fails the run; one case per message.

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'nodot' is not defined}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f0() attributes {LLVMMetadata = {nodot = 1 : i32}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'nothere.key' is not defined}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f1() attributes {LLVMMetadata = {nothere.key = 1 : i32}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.dso_local' is not allowed to be set via @__llvm_metadata}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f2() attributes {LLVMMetadata = {llvm.dso_local}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.target_cpu' is not allowed to be set via @__llvm_metadata}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f3() attributes {LLVMMetadata = {llvm.target_cpu = "x"}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.no_jump_tables' is temporarily not supported via @__llvm_metadata}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f4() attributes {LLVMMetadata = {llvm.no_jump_tables}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.fp_contract' expects a string, integer, or boolean value}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f5() attributes {LLVMMetadata = {llvm.fp_contract = 1.0 : f32}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.cold' expects no value (unit flag)}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f6() attributes {LLVMMetadata = {llvm.cold = 1 : i32}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.section' expects a string value}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f7() attributes {LLVMMetadata = {llvm.section = 1 : i32}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.garbageCollector' expects a string value}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f8() attributes {LLVMMetadata = {llvm.garbageCollector}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.alignment' expects an integer value}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f9() attributes {LLVMMetadata = {llvm.alignment = "16"}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.alignment' expects a power of two}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f10() attributes {LLVMMetadata = {llvm.alignment = 24 : i64}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.alignment' expects a power of two}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f11() attributes {LLVMMetadata = {llvm.alignment = 0 : i64}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.alignment' expects a power of two}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f12() attributes {LLVMMetadata = {llvm.alignment = -16 : i64}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.intel_reqd_sub_group_size' value 4294967296 does not fit in 32 bits}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f13() attributes {LLVMMetadata = {llvm.intel_reqd_sub_group_size = 4294967296 : i64}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.intel_reqd_sub_group_size' expects an integer value}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f14() attributes {LLVMMetadata = {llvm.intel_reqd_sub_group_size = "x"}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.function_entry_count' expects a non-negative count, got -1}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f15() attributes {LLVMMetadata = {llvm.function_entry_count = -1 : i64}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.function_entry_count' expects an integer value}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f16() attributes {LLVMMetadata = {llvm.function_entry_count}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.frame_pointer' expects a string value: "none", "non-leaf", "all", or "reserved"}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f17() attributes {LLVMMetadata = {llvm.frame_pointer = 1 : i32}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{invalid 'llvm.frame_pointer' value 'sometimes'; expected "none", "non-leaf", "all", or "reserved"}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f18() attributes {LLVMMetadata = {llvm.frame_pointer = "sometimes"}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.vscale_range' expects a 2-element array (min, max)}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f19() attributes {LLVMMetadata = {llvm.vscale_range = #pop.array<1, 2, 3> : !pop.array<3, i32>}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.vscale_range' expects an Int or a 2-element array of Int32}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f20() attributes {LLVMMetadata = {llvm.vscale_range = "2"}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.vscale_range' value 8589934592 does not fit in 32 bits}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f21() attributes {LLVMMetadata = {llvm.vscale_range = 8589934592 : i64}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.reqd_work_group_size' expects a dense i32 array (e.g. StaticTuple[Int32, N](...))}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f22() attributes {LLVMMetadata = {llvm.reqd_work_group_size = #pop.array<1, 2> : !pop.array<2, i64>}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{'llvm.work_group_size_hint' expects a dense i32 array (e.g. StaticTuple[Int32, N](...))}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f23() attributes {LLVMMetadata = {llvm.work_group_size_hint = array<i64: 1>}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{unsupported LLVM passthrough attribute kind}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f24() attributes {LLVMMetadata = {llvm.custom = 1.0 : f32}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{unsupported array type: #pop.array<1.000000e+00, 2.000000e+00> : !pop.array<2, f32> because non-integral dtypes are not supported}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f25() attributes {LLVMMetadata = {pop.floats = #pop.array<1.0, 2.0> : !pop.array<2, f32>}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{because non-integral dtypes are not supported}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f26() attributes {LLVMMetadata = {pop.bools = #pop.array<true, false> : !pop.array<2, !brox.scalar<bool>>}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{because ArrayAttr elements must be a scalar}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f27() attributes {LLVMMetadata = {pop.vectors = #pop.array<1, 2> : !pop.array<2, !brox.simd<2, si32>>}} {
  brox.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+2 {{unsupported LLVM metadata attribute kind: 1.000000e+00 : f32}}
// expected-error @+1 {{failed to legalize operation 'brox.func'}}
brox.func @f28() attributes {LLVMMetadata = {pop.other = 1.0 : f32}} {
  brox.return
}
}
