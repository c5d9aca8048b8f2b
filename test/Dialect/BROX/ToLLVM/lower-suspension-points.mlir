// Suspension points of resume functions become returns and resume blocks
// reached through a switch on the record's resume index, numbered by
// co.resume_index; the function's own returns tail-call the completion
// callback; constant-size stack slots move to the entry block.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --pass-pipeline="builtin.module(llvm.func(lower-suspension-points))" %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --pass-pipeline="builtin.module(llvm.func(lower-suspension-points))" -mlir-print-debuginfo %s | FileCheck %s --check-prefix=LOC

// Two suspension points in one block, numbered 7 and 3: the new entry
// block reads field 0 and switches to the code after each, 0 to the old
// entry and anything else to a trap. The indices of a coroutine left
// unstarted (-1) and of one destroyed before its start (-2) go to the old
// entry too, whose test of the index tells them apart. The hoisted slot
// sits above the load.
// CHECK-LABEL: llvm.func @two_points
// CHECK-SAME:    (%[[REC:[a-z0-9]+]]: !llvm.ptr)
// CHECK-NEXT:    %[[FOUR:.*]] = llvm.mlir.constant(4 : i32) : i32
// CHECK-NEXT:    %[[SLOT:.*]] = llvm.alloca %[[FOUR]] x i64 : (i32) -> !llvm.ptr
// CHECK-NEXT:    %[[IP:.*]] = llvm.getelementptr %[[REC]][0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, ptr, ptr, ptr)>
// CHECK-NEXT:    %[[INDEX:.*]] = llvm.load %[[IP]] : !llvm.ptr -> i32
// CHECK-NEXT:    llvm.switch %[[INDEX]] : i32, ^[[TRAP:bb[0-9]+]] [
// CHECK-NEXT:      7: ^[[AFTER7:bb[0-9]+]],
// CHECK-NEXT:      3: ^[[AFTER3:bb[0-9]+]],
// CHECK-NEXT:      0: ^[[START:bb[0-9]+]],
// CHECK-NEXT:      -1: ^[[START]],
// CHECK-NEXT:      -2: ^[[START]]
// CHECK-NEXT:    ]
// The body of the first suspension point ends the old entry block.
// CHECK-NEXT:  ^[[START]]:
// CHECK-NEXT:    "test.before"() : () -> ()
// CHECK-NEXT:    "test.first"() : () -> ()
// CHECK-NEXT:    llvm.return{{$}}
// The handle of the coroutine is the record pointer.
// CHECK-NEXT:  ^[[AFTER7]]:
// CHECK-NEXT:    "test.middle"() : () -> ()
// CHECK-NEXT:    "test.second"(%[[REC]]) : (!llvm.ptr) -> ()
// CHECK-NEXT:    llvm.return{{$}}
// Only the function's own return calls the completion callback.
// CHECK-NEXT:  ^[[AFTER3]]:
// CHECK-NEXT:    "test.after"(%[[SLOT]]) : (!llvm.ptr) -> ()
// CHECK-NEXT:    %[[CBP:.*]] = llvm.getelementptr %[[REC]][0, 2] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, ptr, ptr, ptr)>
// CHECK-NEXT:    %[[CB:.*]] = llvm.load %[[CBP]] : !llvm.ptr -> !llvm.ptr
// CHECK-NEXT:    %[[ARGP:.*]] = llvm.getelementptr %[[REC]][0, 3] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, ptr, ptr, ptr)>
// CHECK-NEXT:    %[[ARG:.*]] = llvm.load %[[ARGP]] : !llvm.ptr -> !llvm.ptr
// CHECK-NEXT:    llvm.call musttail %[[CB]](%[[ARG]]) : !llvm.ptr, (!llvm.ptr) -> ()
// CHECK-NEXT:    llvm.return{{$}}
// CHECK-NEXT:  ^[[TRAP]]:
// CHECK-NEXT:    llvm.intr.trap
// CHECK-NEXT:    llvm.unreachable
// CHECK-NEXT:  }
// The hoisted slot carries the function's location as well as its own.
// LOC: llvm.alloca %{{.*}} x i64 : (i32) -> !llvm.ptr loc(#[[FUSED:loc[0-9]*]])
// LOC-DAG: #[[SLOTLOC:loc[0-9]*]] = loc("slot")
// LOC-DAG: #[[FNLOC:loc[0-9]*]] = loc("resume")
// LOC-DAG: #[[FUSED]] = loc(fused[#[[SLOTLOC]], #[[FNLOC]]])
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @two_points(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  "test.before"() : () -> ()
  co.suspend {
    "test.first"() : () -> ()
    co.suspend.end
  } {co.resume_index = 7 : i32}
  "test.middle"() : () -> ()
  co.suspend (%h) {
    %p = builtin.unrealized_conversion_cast %h : !co.routine to !llvm.ptr
    "test.second"(%p) : (!llvm.ptr) -> ()
    co.suspend.end
  } {co.resume_index = 3 : i32}
  %c = llvm.mlir.constant(4 : i32) : i32
  %slot = llvm.alloca %c x i64 : (i32) -> !llvm.ptr loc("slot")
  "test.after"(%slot) : (!llvm.ptr) -> ()
  llvm.return
} loc("resume")
}

// -----

// A body of two blocks becomes two blocks of the function: the branch
// between them and its argument are kept. A body-less suspension point
// only returns.
// CHECK-LABEL: llvm.func @region_blocks
// CHECK:         llvm.switch %{{.*}} : i32, ^[[TRAP:bb[0-9]+]] [
// CHECK-NEXT:      1: ^[[AFTER1:bb[0-9]+]],
// CHECK-NEXT:      2: ^[[AFTER2:bb[0-9]+]],
// CHECK-NEXT:      0: ^[[START:bb[0-9]+]]
// CHECK:       ^[[START]]:
// CHECK-NEXT:    %[[V:.*]] = llvm.mlir.constant(5 : i64) : i64
// CHECK-NEXT:    llvm.br ^[[NEXT:bb[0-9]+]](%[[V]] : i64)
// CHECK-NEXT:  ^[[NEXT]](%[[X:.*]]: i64):
// CHECK-NEXT:    "test.use"(%[[X]]) : (i64) -> ()
// CHECK-NEXT:    llvm.return{{$}}
// CHECK-NEXT:  ^[[AFTER1]]:
// CHECK-NEXT:    "test.between"() : () -> ()
// CHECK-NEXT:    llvm.return{{$}}
// CHECK-NEXT:  ^[[AFTER2]]:
// CHECK-NEXT:    llvm.getelementptr
// CHECK-NEXT:    llvm.load
// CHECK-NEXT:    llvm.getelementptr
// CHECK-NEXT:    llvm.load
// CHECK-NEXT:    llvm.call musttail
// CHECK-NEXT:    llvm.return{{$}}
// CHECK-NEXT:  ^[[TRAP]]:
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @region_blocks(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr, i64)>} {
  co.suspend {
    %v = llvm.mlir.constant(5 : i64) : i64
    llvm.br ^next(%v : i64)
  ^next(%x: i64):
    "test.use"(%x) : (i64) -> ()
    co.suspend.end
  } {co.resume_index = 1 : i32}
  "test.between"() : () -> ()
  co.suspend {
  } {co.resume_index = 2 : i32}
  llvm.return
}
}

// -----

// Without suspension points there is no dispatch, but every return calls
// the completion callback.
// CHECK-LABEL: llvm.func @no_points
// CHECK-NEXT:    llvm.cond_br
// CHECK-NEXT:  ^bb1:
// CHECK-NEXT:    llvm.getelementptr %{{.*}}[0, 2]
// CHECK-NEXT:    llvm.load
// CHECK-NEXT:    llvm.getelementptr %{{.*}}[0, 3]
// CHECK-NEXT:    llvm.load
// CHECK-NEXT:    llvm.call musttail
// CHECK-NEXT:    llvm.return
// CHECK-NEXT:  ^bb2:
// CHECK-NEXT:    llvm.getelementptr %{{.*}}[0, 2]
// CHECK-NEXT:    llvm.load
// CHECK-NEXT:    llvm.getelementptr %{{.*}}[0, 3]
// CHECK-NEXT:    llvm.load
// CHECK-NEXT:    llvm.call musttail
// CHECK-NEXT:    llvm.return
// CHECK-NOT:     llvm.switch
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @no_points(%rec: !llvm.ptr, %c: i1) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  llvm.cond_br %c, ^a, ^b
^a:
  llvm.return
^b:
  llvm.return
}
}

// -----

// A function that is no resume function keeps its suspension point, needs
// no target and only gets its constant-size slots hoisted, the last found
// first; a slot of computed size stays.
// CHECK-LABEL: llvm.func @plain
// CHECK-SAME:    (%[[N:[a-z0-9]+]]: i32)
// CHECK-NEXT:    %[[TWO:.*]] = llvm.mlir.constant(2 : i32) : i32
// CHECK-NEXT:    llvm.alloca %[[TWO]] x i16
// CHECK-NEXT:    %[[ONE:.*]] = llvm.mlir.constant(1 : i32) : i32
// CHECK-NEXT:    llvm.alloca %[[ONE]] x i8
// CHECK-NEXT:    "test.first"
// CHECK-NEXT:    llvm.alloca %[[N]] x i32
// CHECK-NEXT:    llvm.br ^bb1
// CHECK-NEXT:  ^bb1:
// CHECK-NEXT:    co.suspend {
// CHECK:         llvm.return
// CHECK-NOT:   llvm.call
module {
llvm.func @plain(%n: i32) {
  "test.first"() : () -> ()
  %one = llvm.mlir.constant(1 : i32) : i32
  %a = llvm.alloca %one x i8 : (i32) -> !llvm.ptr
  %b = llvm.alloca %n x i32 : (i32) -> !llvm.ptr
  llvm.br ^next
^next:
  %two = llvm.mlir.constant(2 : i32) : i32
  %c = llvm.alloca %two x i16 : (i32) -> !llvm.ptr
  co.suspend {
    co.suspend.end
  }
  "test.use"(%a, %b, %c) : (!llvm.ptr, !llvm.ptr, !llvm.ptr) -> ()
  llvm.return
}
}

// -----

// The record as the type converter lays it out: a packed struct whose
// byte-array padding after the resume index moves the pointers one member
// further. The fields are found past the padding.
// CHECK-LABEL: llvm.func @converted_record
// CHECK:         llvm.getelementptr %{{.*}}[0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<packed (i32, array<4 x i8>, ptr, ptr, ptr)>
// CHECK:         %[[CBP:.*]] = llvm.getelementptr %{{.*}}[0, 3] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<packed (i32, array<4 x i8>, ptr, ptr, ptr)>
// CHECK-NEXT:    %[[CB:.*]] = llvm.load %[[CBP]] : !llvm.ptr -> !llvm.ptr
// CHECK-NEXT:    %[[ARGP:.*]] = llvm.getelementptr %{{.*}}[0, 4] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<packed (i32, array<4 x i8>, ptr, ptr, ptr)>
// CHECK-NEXT:    %[[ARG:.*]] = llvm.load %[[ARGP]] : !llvm.ptr -> !llvm.ptr
// CHECK-NEXT:    llvm.call musttail %[[CB]](%[[ARG]])
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @converted_record(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<packed (i32, array<4 x i8>, ptr, ptr, ptr)>} {
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  llvm.return
}
}
