// Calls through C function values follow the target's C ABI.
// RUN: zarn-opt -allow-unregistered-dialect -lower-runtime-closures -split-input-file %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {

// On x86-64 a 24-byte struct goes through memory: the argument as a byval
// copy, the result through a hidden sret slot, and a call that returns
// through the caller's frame is no tail call. A 16-byte struct of integers
// travels in two integer registers, loaded from a slot at offsets 0 and 8,
// and comes back as a pair that is stored and reloaded. Every slot sits in
// the entry block, also for the call inside the loop.
// CHECK-LABEL: llvm.func @memory_and_pairs
// CHECK-SAME:    (%[[FP:[^:]*]]: !llvm.ptr)
// CHECK-DAG:     %[[PAIRRET:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i64)> : (i32) -> !llvm.ptr
// CHECK-DAG:     %[[PAIRARG:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i64)> : (i32) -> !llvm.ptr
// CHECK-DAG:     %[[BYVAL:.*]] = llvm.alloca %{{.*}} x !llvm.struct<packed (i64, i64, i64)> : (i32) -> !llvm.ptr
// CHECK-DAG:     %[[SRET:.*]] = llvm.alloca %{{.*}} x !llvm.struct<packed (i64, i64, i64)> : (i32) -> !llvm.ptr
// CHECK:         %[[A:.*]] = builtin.unrealized_conversion_cast %{{.*}} : !brox.struct<(i64, i64, i64)> to !llvm.struct<packed (i64, i64, i64)>
// CHECK:         llvm.store %[[A]], %[[BYVAL]] : !llvm.struct<packed (i64, i64, i64)>, !llvm.ptr
// CHECK-NEXT:    llvm.call %[[FP]](%[[SRET]], %[[BYVAL]]) : !llvm.ptr, (!llvm.ptr {llvm.sret = !llvm.struct<packed (i64, i64, i64)>}, !llvm.ptr {llvm.byval = !llvm.struct<packed (i64, i64, i64)>}) -> ()
// CHECK-NEXT:    %[[R:.*]] = llvm.load %[[SRET]] : !llvm.ptr -> !llvm.struct<packed (i64, i64, i64)>
// CHECK-NEXT:    builtin.unrealized_conversion_cast %[[R]] : !llvm.struct<packed (i64, i64, i64)> to !brox.struct<(i64, i64, i64)>
// CHECK:         hlcf.loop
// CHECK-NOT:       llvm.alloca
// CHECK:           llvm.store %[[B:.*]], %[[PAIRARG]] : !llvm.struct<packed (i64, i64)>, !llvm.ptr
// CHECK-NEXT:      %[[LO:.*]] = llvm.load %[[PAIRARG]] : !llvm.ptr -> i64
// CHECK-NEXT:      %[[HIADDR:.*]] = llvm.getelementptr inbounds %[[PAIRARG]][8] : (!llvm.ptr) -> !llvm.ptr, i8
// CHECK-NEXT:      %[[HI:.*]] = llvm.load %[[HIADDR]] : !llvm.ptr -> i64
// CHECK-NEXT:      %[[P:.*]] = llvm.call tail %[[FP]](%[[LO]], %[[HI]]) : !llvm.ptr, (i64, i64) -> !llvm.struct<(i64, i64)>
// CHECK-NEXT:      %[[P0:.*]] = llvm.extractvalue %[[P]][0] : !llvm.struct<(i64, i64)>
// CHECK-NEXT:      llvm.store %[[P0]], %[[PAIRRET]] : i64, !llvm.ptr
// CHECK-NEXT:      %[[P1:.*]] = llvm.extractvalue %[[P]][1] : !llvm.struct<(i64, i64)>
// CHECK-NEXT:      %[[P1ADDR:.*]] = llvm.getelementptr inbounds %[[PAIRRET]][8] : (!llvm.ptr) -> !llvm.ptr, i8
// CHECK-NEXT:      llvm.store %[[P1]], %[[P1ADDR]] : i64, !llvm.ptr
// CHECK-NEXT:      llvm.load %[[PAIRRET]] : !llvm.ptr -> !llvm.struct<packed (i64, i64)>
// CHECK:           hlcf.continue
llvm.func @memory_and_pairs(%fp: !llvm.ptr) {
  %f = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(!brox.struct<(i64, i64, i64)>) cabi -> !brox.struct<(i64, i64, i64)>>
  %g = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(!brox.struct<(i64, i64)>) cabi -> !brox.struct<(i64, i64)>>
  %a = "test.value"() : () -> !brox.struct<(i64, i64, i64)>
  %b = "test.value"() : () -> !brox.struct<(i64, i64)>
  %r = brox.call_indirect tail %f(%a) : (!brox.struct<(i64, i64, i64)>) cabi -> !brox.struct<(i64, i64, i64)>
  "test.use"(%r) : (!brox.struct<(i64, i64, i64)>) -> ()
  %zero = llvm.mlir.constant(0 : i64) : i64
  hlcf.loop (%i = %zero : i64) {
    %s = brox.call_indirect tail %g(%b) : (!brox.struct<(i64, i64)>) cabi -> !brox.struct<(i64, i64)>
    "test.use"(%s) : (!brox.struct<(i64, i64)>) -> ()
    hlcf.continue %i : i64
  }
  llvm.return
}

// Scalars travel unchanged and keep the tail kind; no result is a void call.
// CHECK-LABEL: llvm.func @scalars
// CHECK:         %[[R:.*]] = llvm.call musttail %{{.*}}(%{{.*}}, %{{.*}}) : !llvm.ptr, (i32, f64) -> i64
// CHECK-NEXT:    llvm.call notail %{{.*}}(%{{.*}}, %{{.*}}) : !llvm.ptr, (i32, f64) -> ()
// CHECK-NEXT:    llvm.return %[[R]] : i64
llvm.func @scalars(%fp: !llvm.ptr, %x: i32, %y: f64) -> i64 {
  %f = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(i32, f64) cabi -> i64>
  %v = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(i32, f64) cabi -> ()>
  %r = brox.call_indirect musttail %f(%x, %y) : (i32, f64) cabi -> i64
  brox.call_indirect notail %v(%x, %y) : (i32, f64) cabi -> ()
  llvm.return %r : i64
}

// Two results travel as one struct through the C ABI, here two integer
// registers, and are taken apart after it.
// CHECK-LABEL: llvm.func @two_results
// CHECK:         %[[P:.*]] = llvm.call %{{.*}}() : !llvm.ptr, () -> !llvm.struct<(i64, i64)>
// CHECK:         %[[V:.*]] = llvm.load %{{.*}} : !llvm.ptr -> !llvm.struct<(i32, i64)>
// CHECK-NEXT:    %[[A:.*]] = llvm.extractvalue %[[V]][0] : !llvm.struct<(i32, i64)>
// CHECK-NEXT:    %[[B:.*]] = llvm.extractvalue %[[V]][1] : !llvm.struct<(i32, i64)>
// CHECK-NEXT:    "test.use"(%[[A]], %[[B]]) : (i32, i64) -> ()
llvm.func @two_results(%fp: !llvm.ptr) {
  %f = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<() cabi -> (i32, i64)>
  %a, %b = brox.call_indirect %f() : () cabi -> (i32, i64)
  "test.use"(%a, %b) : (i32, i64) -> ()
  llvm.return
}

}

// -----

// On AArch64 a struct above 16 bytes is passed by pointer to a copy without
// byval, and returned through sret.
module attributes {Q.target_info = #Q.target<triple = "aarch64-unknown-linux-gnu", arch = "generic", data_layout = "e-m:e-i8:8:32-i16:16:32-i64:64-i128:128-n32:64-S128">} {
// CHECK-LABEL: llvm.func @aapcs
// CHECK:         llvm.call %{{.*}}(%{{.*}}, %{{.*}}) : !llvm.ptr, (!llvm.ptr {llvm.sret = !llvm.struct<packed (i64, i64, i64)>}, !llvm.ptr) -> ()
llvm.func @aapcs(%fp: !llvm.ptr) {
  %f = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(!brox.struct<(i64, i64, i64)>) cabi -> !brox.struct<(i64, i64, i64)>>
  %a = "test.value"() : () -> !brox.struct<(i64, i64, i64)>
  %r = brox.call_indirect tail %f(%a) : (!brox.struct<(i64, i64, i64)>) cabi -> !brox.struct<(i64, i64, i64)>
  "test.use"(%r) : (!brox.struct<(i64, i64, i64)>) -> ()
  llvm.return
}
}
