// RUN: zarn-opt -test-convert-param -split-input-file -verify-diagnostics %s | FileCheck %s

// Scalars, dtypes and the none value, at a 32-bit index width. The bit
// patterns are checked by hand: 1.0 in f8E4M3FN is 0x38.
// CHECK-LABEL: llvm.func @scalars
// CHECK:         llvm.mlir.constant(-1 : i32) : i32
// CHECK:         llvm.mlir.constant(56 : i8) : i8
// CHECK-NEXT:    builtin.unrealized_conversion_cast %{{.*}} : i8 to f8E4M3FN
// CHECK-NEXT:    llvm.mlir.constant(1.500000e+00 : f16) : f16
// CHECK-NEXT:    llvm.mlir.constant(81 : i8) : i8
// CHECK:         llvm.mlir.constant(1 : i8) : i8
// CHECK:         llvm.mlir.undef : !llvm.struct<()>
// CHECK:         %[[A:.*]] = llvm.mlir.constant(4096 : i32) : i32
// CHECK-NEXT:    llvm.inttoptr %[[A]] : i32 to !llvm.ptr
// CHECK-NEXT:    llvm.mlir.undef : i32
// CHECK-NEXT:    llvm.mlir.constant(7 : i16) : i16
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", index_bit_width = 32>} {
llvm.func @scalars() {
  %0 = brox.param.constant = <-1>
  %1 = brox.param.constant : f8E4M3FN = <1.0>
  %2 = brox.param.constant : f16 = <1.5>
  %3 = brox.param.constant : !brox.dtype = <#brox.dtype.constant<f32> : !brox.dtype>
  %4 = brox.param.constant : !brox.dtype = <#brox.dtype.constant<bool> : !brox.dtype>
  %5 = brox.param.constant : !brox.none = <#brox.none : !brox.none>
  %6 = brox.param.constant : !llvm.ptr = <#interp.pointer<4096> : !llvm.ptr>
  %7 = brox.param.constant : i32 = <#interp.uninitmem : i32>
  %8 = brox.param.constant : i16 = <7>
  llvm.return
}
}

// -----

// SIMD constants; at a 32-bit index width an index lane of -1 and a uindex
// lane of 2^32 - 1 are both all ones.
// CHECK-LABEL: llvm.func @simd
// CHECK:         llvm.mlir.constant(true) : i1
// CHECK:         llvm.mlir.constant(#Q.dense_array<1, 2, 3, 4> : vector<4xi32>) : vector<4xi32>
// CHECK:         %[[V:.*]] = llvm.mlir.constant(#Q.dense_array<1, 2> : vector<2xi32>) : vector<2xi32>
// CHECK-NEXT:    llvm.inttoptr %[[V]] : vector<2xi32> to vector<2x!llvm.ptr>
// CHECK:         llvm.mlir.constant(#Q.dense_array<-1, 2> : vector<2xi32>) : vector<2xi32>
// CHECK:         llvm.mlir.constant(#Q.dense_array<-1, 0> : vector<2xi32>)
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", index_bit_width = 32>} {
llvm.func @simd() {
  %0 = brox.param.constant : !brox.scalar<bool> = <#brox<simd true>>
  %1 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<1, 2, 3, 4> : !brox.simd<4, si32>>
  %2 = brox.param.constant : !brox.simd<2, address> = <#brox.simd<1, 2> : !brox.simd<2, address>>
  %3 = brox.param.constant : !brox.simd<2, index> = <#brox.simd<-1, 2> : !brox.simd<2, index>>
  %4 = brox.param.constant : !brox.simd<2, uindex> = <#brox.simd<4294967295, 0> : !brox.simd<2, uindex>>
  llvm.return
}
}

// -----

// Strings share one global per content, with a terminating zero byte; the
// length leaves it out. A struct constant skips the padding field.
// CHECK-LABEL: llvm.func @aggregates
// CHECK:         %[[L:.*]] = llvm.mlir.constant(2 : i64) : i64
// CHECK-NEXT:    %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(ptr, i64)>
// CHECK-NEXT:    %[[G:.*]] = llvm.mlir.addressof @[[AB:static_string_[0-9a-f]{16}]] : !llvm.ptr
// CHECK-NEXT:    %[[S0:.*]] = llvm.insertvalue %[[G]], %[[U]][0]
// CHECK-NEXT:    llvm.insertvalue %[[L]], %[[S0]][1]
// CHECK:         llvm.mlir.constant(0 : i64) : i64
// CHECK:         llvm.mlir.addressof @[[EMPTY:static_string_[0-9a-f]{16}]]
// CHECK:         llvm.mlir.addressof @[[AB]]
// CHECK:         llvm.mlir.undef : !llvm.struct<packed (i8, array<3 x i8>, i32)>
// CHECK:         llvm.insertvalue %{{.*}}[0] : !llvm.struct<packed (i8, array<3 x i8>, i32)>
// CHECK:         llvm.insertvalue %{{.*}}[2] : !llvm.struct<packed (i8, array<3 x i8>, i32)>
// CHECK:         llvm.mlir.undef : !llvm.array<2 x i16>
// CHECK:         llvm.insertvalue %{{.*}}[0] : !llvm.array<2 x i16>
// CHECK:         llvm.insertvalue %{{.*}}[1] : !llvm.array<2 x i16>
// CHECK:         llvm.mlir.undef : !llvm.struct<packed (i32)>
// CHECK:         llvm.mlir.addressof @g : !llvm.ptr
// CHECK-DAG:   llvm.mlir.global internal constant @[[AB]]("ab\00") {addr_space = 0 : i32, alignment = 16 : i64}
// CHECK-DAG:   llvm.mlir.global internal constant @[[EMPTY]]("\00") {addr_space = 0 : i32, alignment = 16 : i64}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @aggregates() {
  %0 = brox.param.constant : !brox.string = <"ab">
  %1 = brox.param.constant : !brox.string = <"">
  %2 = brox.param.constant : !brox.string = <"ab">
  %3 = brox.param.constant : !brox.struct<(i8, i32)> = <#brox.struct<7, 1> : !brox.struct<(i8, i32)>>
  %4 = brox.param.constant : !pop.array<2, i16> = <#pop.array<3, 4> : !pop.array<2, i16>>
  %5 = brox.param.constant : !pop.union<i8, i32> = <#pop.union<:i8 7> : !pop.union<i8, i32>>
  %6 = brox.param.constant : !brox.generator<() -> ()> = <#brox.symbol.constant<@g> : !brox.generator<() -> ()>>
  llvm.return
}
llvm.func @g() {
  llvm.return
}
}

// -----

// A value in fresh stack memory: the slot in the entry block, the store at
// the use.
// CHECK-LABEL: llvm.func @stored
// CHECK-NEXT:    %[[ONE:.*]] = llvm.mlir.constant(1 : i64) : i64
// CHECK-NEXT:    %[[SLOT:.*]] = llvm.alloca %[[ONE]] x i64 {alignment = 8 : i64} : (i64) -> !llvm.ptr
// CHECK-NEXT:    llvm.br ^bb1
// CHECK:       ^bb1:
// CHECK-NEXT:    %[[V:.*]] = llvm.mlir.constant(5 : i64) : i64
// CHECK-NEXT:    llvm.store %[[V]], %[[SLOT]] {alignment = 8 : i64} : i64, !llvm.ptr
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @stored() {
  llvm.br ^bb1
^bb1:
  %0 = brox.param.constant : !llvm.ptr = <#interp.store_to_mem<5 : i64> : !llvm.ptr>
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @errors() {
  // expected-error@+1 {{TODO: capturing closures cannot be materialized as runtime values}}
  %0 = brox.param.constant : !brox.generator<() capturing -> ()> = <#brox.symbol.constant<@g> : !brox.generator<() capturing -> ()>>
  // expected-error@+1 {{cannot lower unknown attribute to LLVM: x}}
  %1 = brox.param.constant = <#brox.param.decl.ref<"x"> : index>
  // expected-error@+1 {{cannot lower unknown attribute to LLVM: *?}}
  %2 = brox.param.constant : !brox.none = <#brox.unknown : !brox.none>
  llvm.return
}
llvm.func @g() {
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.mlir.global internal @g() : !llvm.ptr {
  // expected-error@+1 {{cannot materialize stack memory in a global initializer}}
  %0 = brox.param.constant : !llvm.ptr = <#interp.store_to_mem<5 : i64> : !llvm.ptr>
  llvm.return %0 : !llvm.ptr
}
}

// -----

// expected-error@+1 {{target specification has an unusable index width}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p:128:128-i64:64-n8:16:32:64-S128">} {
llvm.func @f() {
  llvm.return
}
}
