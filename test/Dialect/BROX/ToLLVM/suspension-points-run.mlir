// A resume function with one suspension point runs in the JIT through the
// object compiler's pipeline: entered with resume index 0 it runs up to the
// suspension point and returns; entered again with the point's index it
// runs the rest and tail-calls the completion callback of its record.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-llc %s -o %t/resume.o --cache-dir=%t/cache > /dev/null
// RUN: env HOME=%t zarn-lli %t/resume.o | FileCheck %s
// RUN: env HOME=%t zarn-lli %s | FileCheck %s
// RUN: not --crash env HOME=%t zarn-lli %t/resume.o --entry=bad_index
// The first entry adds 1 and stops at the suspension point; the resumed one
// adds 10 and the callback 100; a third entry, from index 0, adds 1 again.
// CHECK: result: 112
// An index the function never handed out traps.

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.mlir.global internal @total(0 : i64) {addr_space = 0 : i32} : i64
llvm.func @add(%p: !llvm.ptr, %v: i64) {
  %old = llvm.load %p : !llvm.ptr -> i64
  %new = llvm.add %old, %v : i64
  llvm.store %new, %p : i64, !llvm.ptr
  llvm.return
}
llvm.func @done(%counter: !llvm.ptr) {
  %c100 = llvm.mlir.constant(100 : i64) : i64
  llvm.call @add(%counter, %c100) : (!llvm.ptr, i64) -> ()
  llvm.return
}
llvm.func @work_resume(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  %g = llvm.mlir.addressof @total : !llvm.ptr
  %c1 = llvm.mlir.constant(1 : i64) : i64
  llvm.call @add(%g, %c1) : (!llvm.ptr, i64) -> ()
  co.suspend {
    co.suspend.end
  } {co.resume_index = 5 : i32}
  %g2 = llvm.mlir.addressof @total : !llvm.ptr
  %c10 = llvm.mlir.constant(10 : i64) : i64
  llvm.call @add(%g2, %c10) : (!llvm.ptr, i64) -> ()
  llvm.return
}
llvm.func @main() -> i64 {
  %one = llvm.mlir.constant(1 : i32) : i32
  %rec = llvm.alloca %one x !llvm.struct<(i32, ptr, ptr, ptr)> : (i32) -> !llvm.ptr
  %c0 = llvm.mlir.constant(0 : i32) : i32
  %c5 = llvm.mlir.constant(5 : i32) : i32
  %done = llvm.mlir.addressof @done : !llvm.ptr
  %total = llvm.mlir.addressof @total : !llvm.ptr
  %index = llvm.getelementptr %rec[0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, ptr, ptr, ptr)>
  %callback = llvm.getelementptr %rec[0, 2] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, ptr, ptr, ptr)>
  %argument = llvm.getelementptr %rec[0, 3] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, ptr, ptr, ptr)>
  llvm.store %done, %callback : !llvm.ptr, !llvm.ptr
  llvm.store %total, %argument : !llvm.ptr, !llvm.ptr
  llvm.store %c0, %index : i32, !llvm.ptr
  llvm.call @work_resume(%rec) : (!llvm.ptr) -> ()
  llvm.store %c5, %index : i32, !llvm.ptr
  llvm.call @work_resume(%rec) : (!llvm.ptr) -> ()
  llvm.store %c0, %index : i32, !llvm.ptr
  llvm.call @work_resume(%rec) : (!llvm.ptr) -> ()
  %r = llvm.load %total : !llvm.ptr -> i64
  llvm.return %r : i64
}
llvm.func @bad_index() -> i64 {
  %one = llvm.mlir.constant(1 : i32) : i32
  %rec = llvm.alloca %one x !llvm.struct<(i32, ptr, ptr, ptr)> : (i32) -> !llvm.ptr
  %c9 = llvm.mlir.constant(9 : i32) : i32
  %index = llvm.getelementptr %rec[0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, ptr, ptr, ptr)>
  llvm.store %c9, %index : i32, !llvm.ptr
  llvm.call @work_resume(%rec) : (!llvm.ptr) -> ()
  %r = llvm.mlir.constant(0 : i64) : i64
  llvm.return %r : i64
}
}
