// RUN: zarn-opt -test-convert-param -split-input-file -verify-diagnostics %s | FileCheck %s

// Two pointers into one constant blob share its global; a heap blob that
// holds a pointer is stored around the pointer slot.
// CHECK-LABEL: llvm.func @shared_global
// CHECK:         %[[A:.*]] = index.constant 8
// CHECK-NEXT:    %[[S:.*]] = index.constant 24
// CHECK-NEXT:    %[[P:.*]] = pop.aligned_alloc %[[A]], %[[S]] : <i8>
// CHECK-NEXT:    %[[B:.*]] = builtin.unrealized_conversion_cast %[[P]] : !brox.pointer<i8> to !llvm.ptr
// CHECK-NEXT:    %[[V0:.*]] = llvm.mlir.constant(#Q.dense_array<1, 2, 3, 4, 5, 6, 7, 8> : vector<8xi8>) : vector<8xi8>
// CHECK-NEXT:    llvm.store %[[V0]], %[[B]] {alignment = 8 : i64}
// CHECK-NEXT:    %[[G8:.*]] = llvm.getelementptr inbounds %[[B]][8]
// CHECK-NEXT:    %[[AD:.*]] = llvm.mlir.addressof @[[BLOB:memory_blob_[0-9a-f]{16}]] : !llvm.ptr
// CHECK-NEXT:    %[[T:.*]] = llvm.getelementptr inbounds %[[AD]][2]
// CHECK-NEXT:    llvm.store %[[T]], %[[G8]] {alignment = 8 : i64} : !llvm.ptr, !llvm.ptr
// CHECK-NEXT:    %[[G16:.*]] = llvm.getelementptr inbounds %[[B]][16]
// CHECK-NEXT:    %[[V16:.*]] = llvm.mlir.constant(#Q.dense_array<17, 18, 19, 20, 21, 22, 23, 24> : vector<8xi8>)
// CHECK-NEXT:    llvm.store %[[V16]], %[[G16]] {alignment = 8 : i64}
// CHECK-NEXT:    llvm.getelementptr inbounds %[[B]][4]
// CHECK:         llvm.mlir.addressof @[[BLOB]]
// CHECK-NOT:     llvm.mlir.global
// CHECK:         llvm.mlir.global internal constant @[[BLOB]](#Q.dense_array<10, -68> : !Q.array<2xi8>) {addr_space = 0 : i32, alignment = 4 : i64} : !llvm.array<2 x i8>
// CHECK-NOT:     llvm.mlir.global
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 128>} {
llvm.func @shared_global() {
  %0 = brox.param.constant : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x0102030405060708090A0B0C0D0E0F101112131415161718">, heap, [(8, 1, 2)], []), (#interp.memory_handle<4, "0x0ABC">, const_global, [], [])], []}, 0, 4> : !llvm.ptr>
  %1 = brox.param.constant : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<4, "0x0ABC">, const_global, [], [])], []}, 0, 1> : !llvm.ptr>
  llvm.return
}
}

// -----

// 100 equal bytes are not above eight chunks of 16: vector stores of at most
// 16 bytes. 200 are: one memset.
// CHECK-LABEL: llvm.func @runs
// CHECK:         pop.aligned_alloc
// CHECK-COUNT-6: llvm.store %{{.*}} : vector<16xi8>, !llvm.ptr
// CHECK-NEXT:    llvm.getelementptr inbounds %{{.*}}[96]
// CHECK-NEXT:    llvm.mlir.constant(#Q.dense_array<0, 0, 0, 0> : vector<4xi8>)
// CHECK-NEXT:    llvm.store %{{.*}} {alignment = 16 : i64} : vector<4xi8>, !llvm.ptr
// CHECK-NEXT:    index.constant 16
// CHECK-NEXT:    index.constant 200
// CHECK-NEXT:    pop.aligned_alloc
// CHECK-NEXT:    %[[G:.*]] = builtin.unrealized_conversion_cast
// CHECK-NEXT:    %[[Z:.*]] = llvm.mlir.constant(0 : i8) : i8
// CHECK-NEXT:    %[[N:.*]] = llvm.mlir.constant(200 : i64) : i64
// CHECK-NEXT:    "llvm.intr.memset"(%[[G]], %[[Z]], %[[N]]) <{isVolatile = false}>
// CHECK-NOT:     llvm.store
// CHECK:         llvm.return
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 128>} {
llvm.func @runs() {
  %0 = brox.param.constant : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<16, "0x00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000">, heap, [], [])], []}, 0, 0> : !llvm.ptr>
  %1 = brox.param.constant : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<16, "0x0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000">, heap, [], [])], []}, 0, 0> : !llvm.ptr>
  llvm.return
}
}

// -----

// An unstated SIMD width stores with scalars of at most 8 bytes; 7 differing
// bytes become stores of 4, 2 and 1 at the alignments their offsets allow.
// CHECK-LABEL: llvm.func @no_simd
// CHECK:         llvm.store %{{.*}} {alignment = 8 : i64} : vector<8xi8>
// CHECK:         llvm.getelementptr inbounds %{{.*}}[8]
// CHECK-NEXT:    llvm.mlir.constant(#Q.dense_array<9, 10, 11, 12> : vector<4xi8>)
// CHECK-NEXT:    llvm.store %{{.*}} {alignment = 8 : i64} : vector<4xi8>
// CHECK:         llvm.getelementptr inbounds %{{.*}}[12]
// CHECK-NEXT:    llvm.mlir.constant(#Q.dense_array<13, 14> : vector<2xi8>)
// CHECK-NEXT:    llvm.store %{{.*}} {alignment = 4 : i64} : vector<2xi8>
// CHECK:         llvm.getelementptr inbounds %{{.*}}[14]
// CHECK-NEXT:    llvm.mlir.constant(15 : i8) : i8
// CHECK-NEXT:    llvm.store %{{.*}} {alignment = 2 : i64} : i8
// CHECK-NOT:     llvm.store
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @no_simd() {
  %0 = brox.param.constant : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x0102030405060708090A0B0C0D0E0F">, heap, [], [])], []}, 0, 0> : !llvm.ptr>
  llvm.return
}
}

// -----

// A chain heap -> heap -> constant is recreated in one request, each pointer
// slot written; a requested stack blob gets its slot in the entry block and
// its stores where it is used. An offset beyond a constant GEP index becomes
// a dynamic i64 index.
// CHECK-LABEL: llvm.func @chain
// CHECK-NEXT:    %[[SLOT:.*]] = pop.stack_allocation 8 x i8 align 8
// CHECK-NEXT:    %[[S:.*]] = builtin.unrealized_conversion_cast %[[SLOT]]
// CHECK-NEXT:    llvm.br ^bb1
// CHECK:       ^bb1:
// CHECK:         %[[H0:.*]] = pop.aligned_alloc
// CHECK-NEXT:    %[[B0:.*]] = builtin.unrealized_conversion_cast %[[H0]]
// CHECK:         %[[H1:.*]] = pop.aligned_alloc
// CHECK-NEXT:    %[[B1:.*]] = builtin.unrealized_conversion_cast %[[H1]]
// CHECK-NEXT:    llvm.store %[[B1]], %[[B0]]
// CHECK-NEXT:    %[[G:.*]] = llvm.mlir.addressof @memory_blob_
// CHECK-NEXT:    %[[P2:.*]] = llvm.getelementptr inbounds %[[G]][1]
// CHECK-NEXT:    llvm.store %[[P2]], %[[B1]]
// CHECK:         %[[BIG:.*]] = llvm.mlir.constant(1000000000 : i64) : i64
// CHECK-NEXT:    llvm.getelementptr inbounds %[[B0]][%[[BIG]]] : (!llvm.ptr, i64) -> !llvm.ptr, i8
// CHECK:         llvm.store %{{.*}}, %[[S]] {alignment = 8 : i64} : vector<8xi8>
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 128>} {
llvm.func @chain() {
  llvm.br ^bb1
^bb1:
  %0 = brox.param.constant : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x0000000000000000">, heap, [(0, 1, 0)], []), (#interp.memory_handle<8, "0x0000000000000000">, heap, [(0, 2, 1)], []), (#interp.memory_handle<1, "0x0A0B">, const_global, [], [])], []}, 0, 1000000000> : !llvm.ptr>
  %1 = brox.param.constant : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x0102030405060708">, stack, [], [])], []}, 0, 0> : !llvm.ptr>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 128>} {
llvm.func @indirect_stack() {
  // expected-error@+1 {{indirect access to interpreter stack memory}}
  %0 = brox.param.constant : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x0000000000000000">, heap, [(0, 1, 0)], []), (#interp.memory_handle<8, "0x0000000000000000">, stack, [], [])], []}, 0, 0> : !llvm.ptr>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 128>} {
llvm.mlir.global internal @g() : !llvm.ptr {
  // expected-error@+1 {{cannot materialize stack memory in a global initializer}}
  %0 = brox.param.constant : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x0102030405060708">, stack, [], [])], []}, 0, 0> : !llvm.ptr>
  llvm.return %0 : !llvm.ptr
}
}
