// RUN: zarn-opt -allow-unregistered-dialect -lower-brox-to-llvm %s | FileCheck %s

// Metadata entries of the llvm dialect: passthrough pairs under LLVM's
// names (booleans as "true"/"false", integers in decimal, unsigned for
// unsigned types), unit flags (inherent ones as attributes, the others as
// passthrough names LLVM's translation knows), typed attributes, and other
// keys as passthrough entries. Passthrough order: the target's pairs, the
// entries in name order, the inline level.
// CHECK-LABEL: llvm.func internal @tables() vscale_range(2, 0) attributes {
// CHECK-SAME:    alignment = 16 : i64
// CHECK-SAME:    always_inline
// CHECK-SAME:    brox.offload.kernelid = -3 : i64
// CHECK-SAME:    frame_pointer = #llvm.framePointerKind<"non-leaf">
// CHECK-SAME:    function_entry_count = 7 : i64
// CHECK-SAME:    garbageCollector = "shadow-stack"
// CHECK-SAME:    intel_reqd_sub_group_size = 16 : i32
// CHECK-SAME:    passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""], ["brox.offload.kernelid", "-3"], "cold", ["custom_bool", "true"], "custom_flag", ["custom_int", "-5"], ["custom_string", "text"], ["denormal-fp-math", "preserve-sign"], ["fp-contract", "fast"], ["no-signed-zeros-fp-math", "true"], ["stack-probe-size", "4096"], ["warn-stack-size", "4294967295"], "noinline"]
// CHECK-SAME:    pop.flag
// CHECK-SAME:    pop.ints = array<i16: 1, -2>
// CHECK-SAME:    pop.number = 5 : i32
// CHECK-SAME:    pop.text = "plain"
// CHECK-SAME:    reqd_work_group_size = array<i32: 4, 2, 1>
// CHECK-SAME:    section = "hot_text"
// CHECK-SAME:    work_group_size_hint = array<i32: 8, 8>
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @tables() no_inline attributes {LLVMMetadata = {
    llvm.fp_contract = "fast",
    llvm.no_signed_zeros_fp_math = true,
    llvm.denormal_fp_math = "preserve-sign",
    llvm.stack_probe_size = 4096 : i32,
    llvm.warn_stack_size = 4294967295 : ui32,
    llvm.cold, llvm.always_inline,
    llvm.section = "hot_text", llvm.garbageCollector = "shadow-stack",
    llvm.alignment = 16 : i64, llvm.intel_reqd_sub_group_size = 16 : i32,
    llvm.function_entry_count = 7 : i64,
    llvm.frame_pointer = "non-leaf",
    llvm.vscale_range = 2 : i32,
    llvm.reqd_work_group_size = array<i32: 4, 2, 1>,
    llvm.work_group_size_hint = #pop.array<8, 8> : !pop.array<2, i32>,
    llvm.custom_flag, llvm.custom_int = -5 : i32, llvm.custom_bool = true,
    llvm.custom_string = "text",
    brox.offload.kernelid = -3 : i64,
    pop.flag, pop.number = 5 : i32, pop.text = "plain",
    pop.ints = #pop.array<1, -2> : !pop.array<2, i16>}} {
  brox.return
}

// A vscale range from two values.
// CHECK-LABEL: llvm.func internal @vscale_pair() vscale_range(1, 16)
brox.func @vscale_pair() attributes {LLVMMetadata = {
    llvm.vscale_range = #pop.array<1, 16> : !pop.array<2, i32>}} {
  brox.return
}

// Argument attributes from the conventions, non-null pointers and the one
// result; the argument metadata adds nothing on a target without a
// lowering of its own.
// CHECK-LABEL: llvm.func internal @conventions
// CHECK-SAME:    (%{{[a-z0-9]+}}: !llvm.ptr {llvm.noundef},
// CHECK-SAME:    %{{[a-z0-9]+}}: !llvm.ptr {llvm.nonnull, llvm.noundef},
// CHECK-SAME:    %{{[a-z0-9]+}}: !llvm.ptr {llvm.nonnull, llvm.noundef},
// CHECK-SAME:    %{{[a-z0-9]+}}: !llvm.ptr {llvm.noalias, llvm.nonnull, llvm.noundef},
// CHECK-SAME:    %{{[a-z0-9]+}}: !llvm.ptr {llvm.noalias, llvm.nonnull, llvm.noundef},
// CHECK-SAME:    %{{[a-z0-9]+}}: !llvm.ptr {llvm.noalias, llvm.nonnull, llvm.noundef},
// CHECK-SAME:    %{{[a-z0-9]+}}: !llvm.ptr {llvm.nonnull, llvm.noundef},
// CHECK-SAME:    %{{[a-z0-9]+}}: !llvm.ptr {llvm.noalias, llvm.nonnull, llvm.noundef},
// CHECK-SAME:    %{{[a-z0-9]+}}: !llvm.ptr {llvm.nonnull, llvm.noundef})
// CHECK-SAME:    -> (!llvm.ptr {llvm.nonnull, llvm.noundef})
// CHECK-LABEL: llvm.func internal @by_result
// CHECK-SAME:    (%{{[a-z0-9]+}}: !llvm.ptr {llvm.noalias, llvm.nonnull, llvm.noundef})
// CHECK-LABEL: llvm.func internal @by_error
// CHECK-SAME:    (%{{[a-z0-9]+}}: !llvm.ptr {llvm.noalias, llvm.nonnull, llvm.noundef})
brox.func @conventions(%a: !brox.pointer<i8> read, %b: !brox.pointer<i8> read_mem,
    %c: !brox.pointer<i8, nonnull> owned, %d: !brox.pointer<i8> owned_in_mem,
    %e: !brox.pointer<i8> deinit_mem, %f: !brox.pointer<i8> mut,
    %g: !brox.pointer<i8> ref, %h: !brox.pointer<i8> mutref,
    %k: !brox.pointer<i8, nonnull>) -> !brox.pointer<i8, nonnull>
    attributes {LLVMArgMetadata = [{}, {}, {}, {}, {}, {}, {}, {}, {llvm.noalias}]} {
  brox.return %k : !brox.pointer<i8, nonnull>
}
brox.func @by_result(%i: !brox.pointer<i8> byref_result) {
  brox.return
}
brox.func @by_error(%j: !brox.pointer<i8> byref_error) throws {
  brox.return
}

// Several results: no result attributes.
// CHECK-LABEL: llvm.func internal @pair
// CHECK-NOT:     res_attrs
// CHECK-SAME:    -> !llvm.struct<(i32, i32)>
brox.func @pair(%a: i32) -> (i32, i32) {
  brox.return %a, %a : i32, i32
}
}
