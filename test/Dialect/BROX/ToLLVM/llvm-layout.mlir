// The layout the lowering gives types on a target, beside LLVM's own and,
// for core types, the core layout.
// RUN: zarn-opt -allow-unregistered-dialect -test-llvm-layout -split-input-file %s | FileCheck %s

// CHECK-LABEL: module
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// i1 is one bit aligned as the integer table gives width 1; eight of them
// take eight whole bytes.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 1 : i64, alloc_size = 1 : i64, carrier = i1, llvm_alloc_size = 1 : i64, size_in_bits = 1 : i64}}
"test.op"() {layout_type = i1} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 1 : i64, alloc_size = 8 : i64, carrier = i1, llvm_alloc_size = 8 : i64, size_in_bits = 64 : i64}}
"test.op"() {layout_type = !llvm.array<8 x i1>} : () -> ()
// A struct is aligned by its most aligned field, whose carrier it takes;
// among equally aligned fields the last one's.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 8 : i64, carrier = i32, field_offsets = array<i64: 0, 4>, llvm_alloc_size = 8 : i64, llvm_field_offsets = array<i64: 0, 4>, size_in_bits = 64 : i64}}
"test.op"() {layout_type = !llvm.struct<(i8, i32)>} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 8 : i64, carrier = f32, field_offsets = array<i64: 0, 4>, llvm_alloc_size = 8 : i64, llvm_field_offsets = array<i64: 0, 4>, size_in_bits = 64 : i64}}
"test.op"() {layout_type = !llvm.struct<(i32, f32)>} : () -> ()
// The inner struct sits at byte 2 and takes four bytes.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 2 : i64, alloc_size = 6 : i64, carrier = i16, field_offsets = array<i64: 0, 2>, llvm_alloc_size = 6 : i64, llvm_field_offsets = array<i64: 0, 2>, size_in_bits = 48 : i64}}
"test.op"() {layout_type = !llvm.struct<(i8, struct<(i8, i16)>)>} : () -> ()
// The empty struct: no bits, alignment 1, no carrier.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 1 : i64, alloc_size = 0 : i64, field_offsets = array<i64>, llvm_alloc_size = 0 : i64, llvm_field_offsets = array<i64>, size_in_bits = 0 : i64}}
"test.op"() {layout_type = !llvm.struct<()>} : () -> ()
// A vector is aligned like its element; LLVM itself rounds <3 x i32> up to
// 16 bytes.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 12 : i64, carrier = i32, llvm_alloc_size = 16 : i64, size_in_bits = 96 : i64}}
"test.op"() {layout_type = vector<3xi32>} : () -> ()
// Pointers in an address space the layout leaves out or never names have
// the size of address space 0; every pointer has its alignment.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 8 : i64, alloc_size = 8 : i64, carrier = !llvm.ptr<5>, llvm_alloc_size = 8 : i64, size_in_bits = 64 : i64}}
"test.op"() {layout_type = !llvm.ptr<5>} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 8 : i64, alloc_size = 8 : i64, carrier = !llvm.ptr<300>, llvm_alloc_size = 8 : i64, size_in_bits = 64 : i64}}
"test.op"() {layout_type = !llvm.ptr<300>} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 8 : i64, alloc_size = 8 : i64, carrier = !llvm.ptr<270>, llvm_alloc_size = 4 : i64, size_in_bits = 32 : i64}}
"test.op"() {layout_type = !llvm.ptr<270>} : () -> ()
// Arrays stride by the element's allocation size: four i24 take 128 bits.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 16 : i64, carrier = i24, llvm_alloc_size = 16 : i64, size_in_bits = 128 : i64}}
"test.op"() {layout_type = !llvm.array<4 x i24>} : () -> ()
// f80 is 80 bits aligned to 16 bytes.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 16 : i64, alloc_size = 16 : i64, carrier = f80, llvm_alloc_size = 16 : i64, size_in_bits = 80 : i64}}
"test.op"() {layout_type = f80} : () -> ()
// Core types are converted: every core field lands where the core layout
// puts it and the sizes agree, the padding and the renumbering included.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 8 : i64, alloc_size = 32 : i64, carrier = i64, core_abi_align = 16 : i64, core_alloc_size = 32 : i64, core_field_offsets = array<i64: 0, 8, 16>, field_offsets = array<i64: 0, 1, 8, 16, 20>, llvm_alloc_size = 32 : i64, llvm_core_field_offsets = array<i64: 0, 8, 16>, llvm_field_offsets = array<i64: 0, 1, 8, 16, 20>, llvm_type = !llvm.struct<packed (i8, array<7 x i8>, i64, i32, array<12 x i8>)>, size_in_bits = 256 : i64}}
"test.op"() {layout_type = !brox.struct<(i8, i64, i32) memoryOnly align(16)>} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 12 : i64, carrier = i32, core_abi_align = 4 : i64, core_alloc_size = 12 : i64, field_offsets = array<i64: 0, 4>, llvm_alloc_size = 12 : i64, llvm_field_offsets = array<i64: 0, 4>, llvm_type = !llvm.struct<packed (i32, array<8 x i8>)>, size_in_bits = 96 : i64}}
"test.op"() {layout_type = !pop.union<i8, !pop.array<3, i32>>} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 8 : i64, alloc_size = 16 : i64, carrier = i64, core_abi_align = 8 : i64, core_alloc_size = 16 : i64, core_discr_offset = 8 : i64, field_offsets = array<i64: 0, 8, 9>, llvm_alloc_size = 16 : i64, llvm_field_offsets = array<i64: 0, 8, 9>, llvm_type = !llvm.struct<packed (struct<packed (i64)>, i8, array<7 x i8>)>, size_in_bits = 128 : i64}}
"test.op"() {layout_type = !brox.variant<i32, i64>} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 8 : i64, alloc_size = 16 : i64, carrier = i64, core_abi_align = 8 : i64, core_alloc_size = 16 : i64, field_offsets = array<i64: 0, 8>, llvm_alloc_size = 16 : i64, llvm_field_offsets = array<i64: 0, 8>, llvm_type = !llvm.struct<(ptr, i64)>, size_in_bits = 128 : i64}}
"test.op"() {layout_type = !brox.string} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 8 : i64, alloc_size = 8 : i64, carrier = i64, core_abi_align = 8 : i64, core_alloc_size = 8 : i64, llvm_alloc_size = 8 : i64, llvm_type = i64, size_in_bits = 64 : i64}}
"test.op"() {layout_type = index} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 20 : i64, carrier = i24, core_abi_align = 4 : i64, core_alloc_size = 20 : i64, core_field_offsets = array<i64: 0, 4, 16>, field_offsets = array<i64: 0, 1, 4, 16, 18>, llvm_alloc_size = 20 : i64, llvm_core_field_offsets = array<i64: 0, 4, 16>, llvm_field_offsets = array<i64: 0, 1, 4, 16, 18>, llvm_type = !llvm.struct<packed (i8, array<3 x i8>, array<3 x i24>, i16, array<2 x i8>)>, size_in_bits = 160 : i64}}
"test.op"() {layout_type = !brox.struct<(i8, !pop.array<3, i24>, i16)>} : () -> ()
}

// -----

// CHECK-LABEL: module
module attributes {Q.target_info = #Q.target<triple = "i386-unknown-linux-gnu", arch = "i686", data_layout = "e-m:e-p:32:32-p270:32:32-p271:32:32-p272:64:64-i128:128-f64:32:64-f80:32-n8:16:32-S128">} {
// On i386 f64, i64 and f80 are aligned to four bytes, and a string's
// length is 32 bits.
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 12 : i64, carrier = f64, field_offsets = array<i64: 0, 4>, llvm_alloc_size = 12 : i64, llvm_field_offsets = array<i64: 0, 4>, size_in_bits = 96 : i64}}
"test.op"() {layout_type = !llvm.struct<(i8, f64)>} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 12 : i64, carrier = i64, field_offsets = array<i64: 0, 4>, llvm_alloc_size = 12 : i64, llvm_field_offsets = array<i64: 0, 4>, size_in_bits = 96 : i64}}
"test.op"() {layout_type = !llvm.struct<(i8, i64)>} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 12 : i64, carrier = f64, core_abi_align = 4 : i64, core_alloc_size = 12 : i64, core_field_offsets = array<i64: 0, 4>, field_offsets = array<i64: 0, 1, 4>, llvm_alloc_size = 12 : i64, llvm_core_field_offsets = array<i64: 0, 4>, llvm_field_offsets = array<i64: 0, 1, 4>, llvm_type = !llvm.struct<packed (i8, array<3 x i8>, f64)>, size_in_bits = 96 : i64}}
"test.op"() {layout_type = !brox.struct<(i8, f64)>} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 8 : i64, carrier = i32, core_abi_align = 4 : i64, core_alloc_size = 8 : i64, field_offsets = array<i64: 0, 4>, llvm_alloc_size = 8 : i64, llvm_field_offsets = array<i64: 0, 4>, llvm_type = !llvm.struct<(ptr, i32)>, size_in_bits = 64 : i64}}
"test.op"() {layout_type = !brox.string} : () -> ()
// CHECK-NEXT: "test.op"() {layout_type = {abi_align = 4 : i64, alloc_size = 12 : i64, carrier = f80, llvm_alloc_size = 12 : i64, size_in_bits = 80 : i64}}
"test.op"() {layout_type = f80} : () -> ()
}
