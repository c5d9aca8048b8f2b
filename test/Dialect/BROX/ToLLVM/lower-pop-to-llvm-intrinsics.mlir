// Intrinsics are called by name with their fast-math flags, struct operands
// pass field by field, the masked memory intrinsics take their constant
// alignment as an attribute, and inline assembly is AT&T text with its
// constraints, results packed into a struct when there are several.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm))" %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @general
// CHECK-SAME: (%[[A:[^:]*]]: f32, %[[B:[^:]*]]: f32)
// CHECK: llvm.call_intrinsic "llvm.maxnum.f32"(%[[A]], %[[B]]) {fastmathFlags = #llvm.fastmath<nnan, ninf>} : (f32, f32) -> f32
// CHECK: llvm.call_intrinsic "llvm.trap"() : () -> ()
llvm.func @general(%aa: f32, %bb: f32) -> f32 {
  %a = builtin.unrealized_conversion_cast %aa : f32 to !brox.scalar<f32>
  %b = builtin.unrealized_conversion_cast %bb : f32 to !brox.scalar<f32>
  %0 = pop.call_llvm_intrinsic "llvm.maxnum.f32", (%a, %b) {fastmathFlags = #pop<fmf nnan|ninf>} : (!brox.scalar<f32>, !brox.scalar<f32>) -> !brox.scalar<f32>
  pop.call_llvm_intrinsic side_effecting "llvm.trap", () : () -> ()
  %r = builtin.unrealized_conversion_cast %0 : !brox.scalar<f32> to f32
  llvm.return %r : f32
}

// A struct of three resolved fields passes three arguments, each taken from
// the LLVM field that holds it: the padding after the first field shifts
// the others by one.
// CHECK-LABEL: llvm.func @struct_operand
// CHECK-SAME: (%[[S:[^:]*]]: !llvm.struct<packed (i8, array<7 x i8>, i64, i32, array<12 x i8>)>)
// CHECK: %[[F0:.*]] = llvm.extractvalue %[[S]][0]
// CHECK: %[[F1:.*]] = llvm.extractvalue %[[S]][2]
// CHECK: %[[F2:.*]] = llvm.extractvalue %[[S]][3]
// CHECK: llvm.call_intrinsic "llvm.test.fields"(%[[F0]], %[[F1]], %[[F2]]) : (i8, i64, i32) -> ()
llvm.func @struct_operand(%ss: !llvm.struct<packed (i8, array<7 x i8>, i64, i32, array<12 x i8>)>) {
  %s = builtin.unrealized_conversion_cast %ss : !llvm.struct<packed (i8, array<7 x i8>, i64, i32, array<12 x i8>)> to !brox.struct<(!brox.scalar<si8>, !brox.scalar<si64>, !brox.scalar<si32>) memoryOnly align(16)>
  pop.call_llvm_intrinsic "llvm.test.fields", (%s) : (!brox.struct<(!brox.scalar<si8>, !brox.scalar<si64>, !brox.scalar<si32>) memoryOnly align(16)>) -> ()
  llvm.return
}

// CHECK-LABEL: llvm.func @masked
// CHECK-SAME: (%[[P:[^:]*]]: !llvm.ptr, %[[M:[^:]*]]: vector<4xi1>, %[[V:[^:]*]]: vector<4xf32>, %[[PV:[^:]*]]: vector<4x!llvm.ptr>)
// CHECK: llvm.intr.masked.load %[[P]], %[[M]], %[[V]] {alignment = 4 : i32} : (!llvm.ptr, vector<4xi1>, vector<4xf32>) -> vector<4xf32>
// CHECK: llvm.intr.masked.store %[[V]], %[[P]], %[[M]] {alignment = 16 : i32} : vector<4xf32>, vector<4xi1> into !llvm.ptr
// CHECK: llvm.call_intrinsic "llvm.masked.gather"(%[[PV]], %[[M]], %[[V]]) : (vector<4x!llvm.ptr> {llvm.align = 8 : i64}, vector<4xi1>, vector<4xf32>) -> vector<4xf32>
// CHECK: llvm.call_intrinsic "llvm.masked.scatter"(%[[V]], %[[PV]], %[[M]]) : (vector<4xf32>, vector<4x!llvm.ptr> {llvm.align = 2 : i64}, vector<4xi1>) -> ()
// A longer name is no masked form of its own: the alignment stays an
// operand.
// CHECK: llvm.call_intrinsic "llvm.masked.load.v4f32.p0"(%[[P]], %{{.*}}, %[[M]], %[[V]])
llvm.func @masked(%pp: !llvm.ptr, %mm: vector<4xi1>, %vv: vector<4xf32>, %qq: vector<4x!llvm.ptr>) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.simd<4, f32>>
  %m = builtin.unrealized_conversion_cast %mm : vector<4xi1> to !brox.simd<4, bool>
  %v = builtin.unrealized_conversion_cast %vv : vector<4xf32> to !brox.simd<4, f32>
  %q = builtin.unrealized_conversion_cast %qq : vector<4x!llvm.ptr> to !brox.simd<4, address>
  %c2 = llvm.mlir.constant(2 : i32) : i32
  %c4 = llvm.mlir.constant(4 : i32) : i32
  %c8 = llvm.mlir.constant(8 : i32) : i32
  %c16 = llvm.mlir.constant(16 : i32) : i32
  %a2 = builtin.unrealized_conversion_cast %c2 : i32 to !brox.scalar<si32>
  %a4 = builtin.unrealized_conversion_cast %c4 : i32 to !brox.scalar<si32>
  %a8 = builtin.unrealized_conversion_cast %c8 : i32 to !brox.scalar<si32>
  %a16 = builtin.unrealized_conversion_cast %c16 : i32 to !brox.scalar<si32>
  %0 = pop.call_llvm_intrinsic "llvm.masked.load", (%p, %a4, %m, %v) : (!brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>, !brox.simd<4, bool>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  pop.call_llvm_intrinsic "llvm.masked.store", (%v, %p, %a16, %m) : (!brox.simd<4, f32>, !brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>, !brox.simd<4, bool>) -> ()
  %1 = pop.call_llvm_intrinsic "llvm.masked.gather", (%q, %a8, %m, %v) : (!brox.simd<4, address>, !brox.scalar<si32>, !brox.simd<4, bool>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  pop.call_llvm_intrinsic "llvm.masked.scatter", (%v, %q, %a2, %m) : (!brox.simd<4, f32>, !brox.simd<4, address>, !brox.scalar<si32>, !brox.simd<4, bool>) -> ()
  %2 = pop.call_llvm_intrinsic "llvm.masked.load.v4f32.p0", (%p, %a4, %m, %v) : (!brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>, !brox.simd<4, bool>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  llvm.return
}

// The four operands are counted after expansion: a struct of the pointer
// and the alignment counts as two, and its constant alignment is found
// through the extraction.
// CHECK-LABEL: llvm.func @masked_struct_operand
// CHECK-SAME: (%[[P:[^:]*]]: !llvm.ptr, %[[M:[^:]*]]: vector<4xi1>, %[[V:[^:]*]]: vector<4xf32>)
// CHECK: llvm.intr.masked.load %[[P]], %[[M]], %[[V]] {alignment = 32 : i32}
llvm.func @masked_struct_operand(%pp: !llvm.ptr, %mm: vector<4xi1>, %vv: vector<4xf32>) {
  %m = builtin.unrealized_conversion_cast %mm : vector<4xi1> to !brox.simd<4, bool>
  %v = builtin.unrealized_conversion_cast %vv : vector<4xf32> to !brox.simd<4, f32>
  %c32 = llvm.mlir.constant(32 : i32) : i32
  %u = llvm.mlir.undef : !llvm.struct<packed (ptr, i32, array<4 x i8>)>
  %s0 = llvm.insertvalue %pp, %u[0] : !llvm.struct<packed (ptr, i32, array<4 x i8>)>
  %s1 = llvm.insertvalue %c32, %s0[1] : !llvm.struct<packed (ptr, i32, array<4 x i8>)>
  %s = builtin.unrealized_conversion_cast %s1 : !llvm.struct<packed (ptr, i32, array<4 x i8>)> to !brox.struct<(!brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>)>
  %0 = pop.call_llvm_intrinsic "llvm.masked.load", (%s, %m, %v) : (!brox.struct<(!brox.pointer<!brox.simd<4, f32>>, !brox.scalar<si32>)>, !brox.simd<4, bool>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
  llvm.return
}

// CHECK-LABEL: llvm.func @inline_asm
// CHECK-SAME: (%[[X:[^:]*]]: i32, %[[S:[^:]*]]: !llvm.struct<packed (i32, i32)>)
// CHECK: llvm.inline_asm asm_dialect = att "nop", ""  : () -> ()
// CHECK: llvm.inline_asm has_side_effects is_align_stack asm_dialect = att "movl $1, $0", "=r,r" %[[X]] : (i32) -> i32
// CHECK: %[[R:.*]] = llvm.inline_asm asm_dialect = att operand_attrs = [{elementtype = i32}, {}] "xchg $0, $1", "=r,=r,0,1" %[[X]], %[[X]] : (i32, i32) -> !llvm.struct<(i32, i32)>
// CHECK: llvm.extractvalue %[[R]][0] : !llvm.struct<(i32, i32)>
// CHECK: llvm.extractvalue %[[R]][1] : !llvm.struct<(i32, i32)>
// Struct operands pass field by field here too.
// CHECK: %[[S0:.*]] = llvm.extractvalue %[[S]][0]
// CHECK: %[[S1:.*]] = llvm.extractvalue %[[S]][1]
// CHECK: llvm.inline_asm asm_dialect = att "add $1, $0", "=r,r,0" %[[S0]], %[[S1]] : (i32, i32) -> i32
llvm.func @inline_asm(%xx: i32, %ss: !llvm.struct<packed (i32, i32)>) -> i32 {
  %x = builtin.unrealized_conversion_cast %xx : i32 to !brox.scalar<si32>
  %s = builtin.unrealized_conversion_cast %ss : !llvm.struct<packed (i32, i32)> to !brox.struct<(!brox.scalar<si32>, !brox.scalar<si32>)>
  pop.inline_asm "nop", "", () : () -> ()
  %0 = pop.inline_asm side_effecting stack_aligned "movl $1, $0", "=r,r", (%x) : (!brox.scalar<si32>) -> !brox.scalar<si32>
  %1:2 = pop.inline_asm operand_attrs = [{elementtype = i32}, {}] "xchg $0, $1", "=r,=r,0,1", (%x, %x) : (!brox.scalar<si32>, !brox.scalar<si32>) -> (!brox.scalar<si32>, !brox.scalar<si32>)
  %2 = pop.inline_asm "add $1, $0", "=r,r,0", (%s) : (!brox.struct<(!brox.scalar<si32>, !brox.scalar<si32>)>) -> !brox.scalar<si32>
  %sum = pop.add %1#0, %1#1 : !brox.scalar<si32>
  %all = pop.add %sum, %2 : !brox.scalar<si32>
  %r = builtin.unrealized_conversion_cast %all : !brox.scalar<si32> to i32
  llvm.return %r : i32
}
}
