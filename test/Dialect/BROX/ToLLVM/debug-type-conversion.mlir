// RUN: zarn-opt --allow-unregistered-dialect -test-debug-type-conversion --mlir-print-local-scope -split-input-file %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {

brox.struct.instance @Node = !brox.struct_inst<"Node"(next: !brox.pointer<!brox.typevalue<#brox.instref<@Node> : !brox.type>>, v: i32)> {}

// A string is a pointer to signed bytes and an index-wide length.
// CHECK: debug_type = !debuginfo.struct<"!brox.string"(<data: !debuginfo.ptr<!debuginfo.basic<brox.dtype.si8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}> {sizeInBits = 64, alignInBits = 64}>>, <size: !debuginfo.basic<index {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>)>
"test.op"() {debug_type = !brox.string} : () -> ()
// CHECK: debug_type = !debuginfo.basic<index {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
"test.op"() {debug_type = index} : () -> ()

// Pointers: the size of an address-space-0 pointer, the pointer's own space
// or 0; function, string data and coroutine pointers name none.
// CHECK: debug_type = !debuginfo.ptr<!debuginfo.basic<i32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_unsigned}> {sizeInBits = 64, alignInBits = 64, addressSpace = 3}>
"test.op"() {debug_type = !brox.pointer<i32, 3>} : () -> ()
// CHECK: debug_type = !debuginfo.ptr<!debuginfo.basic<i32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_unsigned}> {sizeInBits = 64, alignInBits = 64, addressSpace = 0}>
"test.op"() {debug_type = !brox.pointer<i32>} : () -> ()
// CHECK: debug_type = !debuginfo.ptr<!debuginfo.struct<"!co.routine"()> {sizeInBits = 64, alignInBits = 64}>
"test.op"() {debug_type = !co.routine} : () -> ()
// CHECK: debug_type = !debuginfo.ptr<!debuginfo.basic<i32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_unsigned}> {sizeInBits = 64, alignInBits = 64}>
"test.op"() {debug_type = !debuginfo.ti.ptr<i32>} : () -> ()

// A function value is a pointer to its subroutine type; a generator is its
// body.
// CHECK: debug_type = !debuginfo.ptr<!debuginfo.subroutine<(!debuginfo.basic<index {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>, !debuginfo.ptr<!debuginfo.basic<i32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_unsigned}> {sizeInBits = 64, alignInBits = 64, addressSpace = 0}>) -> (!debuginfo.basic<i1 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_unsigned}>): DW_CC_normal> {sizeInBits = 64, alignInBits = 64}>
"test.op"() {debug_type = !brox.func<(index, !brox.pointer<i32> mut) -> i1>} : () -> ()
// CHECK: debug_type = !debuginfo.basic<index {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
"test.op"() {debug_type = !brox.generator<<>index>} : () -> ()

// The inner reference of a struct to itself is a memberless struct of its
// name.
// CHECK: debug_type = !debuginfo.struct<Node(<next: !debuginfo.ptr<!debuginfo.struct<Node()> {sizeInBits = 64, alignInBits = 64, addressSpace = 0}>>, <v: !debuginfo.basic<i32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_unsigned}>>)>
"test.op"() {debug_type = !brox.typevalue<#brox.instref<@Node> : !brox.type>} : () -> ()

// CHECK: debug_type = !debuginfo.struct<"!brox.struct<(i32, index)>"(<m0: !debuginfo.basic<i32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_unsigned}>>, <m1: !debuginfo.basic<index {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>)>
"test.op"() {debug_type = !brox.struct<(i32, index)>} : () -> ()
// CHECK: debug_type = !debuginfo.unspecified<"!brox.struct<*?> (unresolved)">
"test.op"() {debug_type = !brox.struct<#brox.unknown : !brox.param_list<!brox.type>>} : () -> ()
// CHECK: debug_type = !debuginfo.struct<"!brox.none"()>
"test.op"() {debug_type = !brox.none} : () -> ()
// CHECK: debug_type = !debuginfo.unspecified<"unknown">
"test.op"() {debug_type = !brox.param<#brox.unknown : !brox.type>} : () -> ()
// CHECK: debug_type = !debuginfo.array<4 x !debuginfo.basic<i32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_unsigned}>>
"test.op"() {debug_type = !pop.array<4, i32>} : () -> ()

// A union is as large as its largest member rounded up to its alignment:
// three bytes aligned to two take four.
// CHECK: debug_type = !debuginfo.variant<""(<v0: !debuginfo.array<3 x !debuginfo.basic<i8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_unsigned}>>>, <v1: !debuginfo.basic<i16 {sizeInBits = 16, alignInBits = 16, encoding = DW_ATE_unsigned}>>) {sizeInBits = 32, alignInBits = 16}>
"test.op"() {debug_type = !pop.union<!pop.array<3, i8>, i16>} : () -> ()
// CHECK: debug_type = !debuginfo.variant<""() {sizeInBits = 0, alignInBits = 8}>
"test.op"() {debug_type = !pop.union<>} : () -> ()

// SIMD types are vectors named by their text; dtype sizes and alignments
// follow the dtype table.
// CHECK: debug_type = !debuginfo.vector<4 x !debuginfo.basic<brox.dtype.f32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_float}> {name = "!brox.simd<4, f32>"}>
"test.op"() {debug_type = !brox.simd<4, f32>} : () -> ()
// CHECK: debug_type = !debuginfo.vector<4 x !debuginfo.unspecified<"unknown"> {name = "!brox.simd<4, D>"}>
"test.op"() {debug_type = !brox.simd<4, #brox.param.decl.ref<"D"> : !brox.dtype>} : () -> ()
// CHECK: debug_type = !debuginfo.vector<2 x !debuginfo.basic<brox.dtype.ui1 {sizeInBits = 1, alignInBits = 1, encoding = DW_ATE_unsigned}> {name = "!brox.simd<2, ui1>"}>
"test.op"() {debug_type = !brox.simd<2, ui1>} : () -> ()
// CHECK: debug_type = !debuginfo.vector<1 x !debuginfo.basic<brox.dtype.si2 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}> {name = "!brox.scalar<si2>"}>
"test.op"() {debug_type = !brox.simd<1, si2>} : () -> ()
// CHECK: debug_type = !debuginfo.vector<2 x !debuginfo.basic<brox.dtype.si128 {sizeInBits = 128, alignInBits = 64, encoding = DW_ATE_signed}> {name = "!brox.simd<2, si128>"}>
"test.op"() {debug_type = !brox.simd<2, si128>} : () -> ()
// CHECK: debug_type = !debuginfo.vector<1 x !debuginfo.basic<brox.dtype.f4e2m1fn {sizeInBits = 4, alignInBits = 4, encoding = DW_ATE_float}> {name = "!brox.scalar<f4e2m1fn>"}>
"test.op"() {debug_type = !brox.simd<1, f4e2m1fn>} : () -> ()
// CHECK: debug_type = !debuginfo.vector<2 x !debuginfo.basic<brox.dtype.bool {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_boolean}> {name = "!brox.simd<2, bool>"}>
"test.op"() {debug_type = !brox.simd<2, bool>} : () -> ()
// CHECK: debug_type = !debuginfo.vector<2 x !debuginfo.basic<brox.dtype.index {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}> {name = "!brox.simd<2, index>"}>
"test.op"() {debug_type = !brox.simd<2, index>} : () -> ()
// CHECK: debug_type = !debuginfo.vector<2 x !debuginfo.basic<brox.dtype.address {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_unsigned}> {name = "!brox.simd<2, address>"}>
"test.op"() {debug_type = !brox.simd<2, address>} : () -> ()
}

// -----

// The index width is the target's, for index and for index-like dtypes.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", index_bit_width = 32>} {
// CHECK: debug_type = !debuginfo.basic<index {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
"test.op"() {debug_type = index} : () -> ()
// CHECK: debug_type = !debuginfo.vector<2 x !debuginfo.basic<brox.dtype.uindex {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_unsigned}> {name = "!brox.simd<2, uindex>"}>
"test.op"() {debug_type = !brox.simd<2, uindex>} : () -> ()
}
