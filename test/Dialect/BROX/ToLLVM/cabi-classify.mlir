// The C ABI classification of signatures on a target, as the call helper
// asks for it.
// RUN: zarn-opt -allow-unregistered-dialect -test-cabi-classify -split-input-file %s | FileCheck %s

// CHECK-LABEL: module
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// {float[2]} is one SSE eightbyte; twelve bytes of integers are two
// integer registers; a double and an int are one of each.
// CHECK-NEXT: "test.op"() {cabi_signature = {args = ["SSE(f64)", "IntegerPair(i64,i32)", "Mixed(f64,i64)"], ret = "SSE(f64)"}}
"test.op"() {cabi_signature = (!llvm.struct<(array<2 x f32>)>, !llvm.struct<(i32, i32, i32)>, !llvm.struct<(f64, i32)>) -> !llvm.struct<(f32, f32)>} : () -> ()
// Above sixteen bytes, and whenever a member crosses an eightbyte
// unaligned, arguments go through memory as byval copies and results
// through a hidden sret pointer.
// CHECK-NEXT: "test.op"() {cabi_signature = {args = ["Indirect indirect byval", "Indirect indirect byval"], ret = "Indirect sret"}}
"test.op"() {cabi_signature = (!llvm.struct<(i64, i64, i64)>, !llvm.struct<(i32, vector<2xi32>)>) -> !llvm.struct<(i64, i64, i64)>} : () -> ()
// Scalars, pointers and vectors travel unchanged; an array goes by pointer.
// CHECK-NEXT: "test.op"() {cabi_signature = {args = ["Identity", "Identity", "Identity", "Indirect indirect"]}}
"test.op"() {cabi_signature = (i64, !llvm.ptr, vector<4xf32>, !llvm.array<4 x i32>) -> ()} : () -> ()
// Variadic arguments use up the same six integer registers: the fourth
// pair no longer fits.
// CHECK-NEXT: "test.op"() {cabi_signature = {args = ["IntegerPair(i64,i32)", "IntegerPair(i64,i32)", "IntegerPair(i64,i32)", "Indirect indirect byval"]}}
"test.op"() {cabi_signature = (!llvm.struct<(i32, i32, i32)>, !llvm.struct<(i32, i32, i32)>, !llvm.struct<(i32, i32, i32)>, !llvm.struct<(i32, i32, i32)>) -> (), cabi_fixed = 1 : i64} : () -> ()
// Core types are classified as they are lowered: a string is a pointer and
// a length.
// CHECK-NEXT: "test.op"() {cabi_signature = {args = ["Mixed(i64,f64)", "IntegerPair(i64,i64)"], ret = "Indirect sret"}}
"test.op"() {cabi_signature = (!brox.struct<(i8, f64)>, !brox.string) -> !brox.struct<(i64, i64, i64)>} : () -> ()
}

// -----

// CHECK-LABEL: module
module attributes {Q.target_info = #Q.target<triple = "aarch64-unknown-linux-gnu", arch = "generic", data_layout = "e-m:e-i8:8:32-i16:16:32-i64:64-i128:128-n32:64-S128">} {
// {float[4]} is a homogeneous floating-point aggregate and travels
// unchanged, but five floats in nested structs are not one; above sixteen
// bytes aggregates go by pointer to a copy, without byval.
// CHECK-NEXT: "test.op"() {cabi_signature = {args = ["Identity", "Indirect indirect", "Indirect indirect"], ret = "Indirect sret"}}
"test.op"() {cabi_signature = (!llvm.struct<(array<4 x f32>)>, !llvm.struct<(struct<(f32, f32, f32, f32)>, f32)>, !llvm.struct<(i64, i64, i64)>) -> !llvm.struct<(i64, i64, i64)>} : () -> ()
// Small aggregates of integers go in one or two integer registers; a
// struct of two doubles comes back unchanged.
// CHECK-NEXT: "test.op"() {cabi_signature = {args = ["IntegerPair(i64,i32)", "Integer(i8)"], ret = "Identity"}}
"test.op"() {cabi_signature = (!llvm.struct<(i32, i32, i32)>, !llvm.struct<(i8)>) -> !llvm.struct<(f64, f64)>} : () -> ()
}
