// Asynchronous functions become ramps and a resume over a heap frame, and
// the coroutine operations at their users become calls, loads, stores and
// frees.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --lower-async-functions %s | FileCheck %s
// The result reads back and verifies.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --lower-async-functions %s | zarn-opt -allow-unregistered-dialect -split-input-file | FileCheck %s --check-prefix=GONE
// Only the suspension points stay, for the lowering of resume functions.
// GONE-NOT: !co.routine
// GONE-NOT: co.invoke
// GONE-NOT: co.hot_invoke
// GONE-NOT: co.get_results
// GONE-NOT: co.destroy
// GONE-NOT: co.resume {{%}}
// GONE-NOT: co.get_callback_ptr
// GONE-NOT: co.set_byref_error_result
// GONE-NOT: @unused

// Cold coroutines: each invoked one gets a cold ramp and then a resume,
// placed before it. The ramp allocates the frame (seven header elements,
// the results, then the slots; 96 bytes aligned to 8 here), stores resume
// index 0, the frame's size as the bytes of its chain of awaits, its resume
// function and the arguments, which come last, and returns the header.
// CHECK-LABEL: brox.func @straight_ramp(
// CHECK-SAME: %[[X:[^:]*]]: index, %[[Y:[^:]*]]: index) -> !brox.pointer<struct<(i32, pointer<none>, (!brox.pointer<none>) -> (), pointer<none>, pointer<none>, pointer<none>, index)>> {
// CHECK-NEXT:   %[[SIZE:.*]] = index.constant 96
// CHECK-NEXT:   %[[ALIGN:.*]] = index.constant 8
// CHECK-NEXT:   %[[F:.*]] = pop.aligned_alloc %[[ALIGN]], %[[SIZE]] : <struct<({{.*}}, index, struct<(index)>, index, index, index, index)>>
// CHECK-NEXT:   %[[ZERO:.*]] = brox.param.constant: i32 = <0>
// CHECK-NEXT:   %[[E0:.*]] = brox.struct.gep %[[F]][0]
// CHECK-NEXT:   pop.store {{ *}}%[[ZERO]], %[[E0]]
// CHECK-NEXT:   %[[E6:.*]] = brox.struct.gep %[[F]][6]
// CHECK-NEXT:   pop.store {{ *}}%[[SIZE]], %[[E6]]
// CHECK-NEXT:   %[[RES:.*]] = brox.create_closure[{{.*}}@straight_resume]()
// CHECK-NEXT:   %[[RESP:.*]] = pop.pointer.bitcast %[[RES]] : {{.*}} to !brox.pointer<none>
// CHECK-NEXT:   %[[E1:.*]] = brox.struct.gep %[[F]][1]
// CHECK-NEXT:   pop.store {{ *}}%[[RESP]], %[[E1]]
// CHECK-NEXT:   %[[E9:.*]] = brox.struct.gep %[[F]][10]
// CHECK-NEXT:   pop.store {{ *}}%[[X]], %[[E9]]
// CHECK-NEXT:   %[[E10:.*]] = brox.struct.gep %[[F]][11]
// CHECK-NEXT:   pop.store {{ *}}%[[Y]], %[[E10]]
// CHECK-NEXT:   %[[H:.*]] = pop.pointer.bitcast %[[F]]
// CHECK-NEXT:   brox.return %[[H]]
// The resume takes only the frame. A value that crosses a suspension is
// stored once after its definition and loaded once per later state; the
// resume index of each suspension is stored just before it; the results go
// to element 7.
// CHECK-LABEL: brox.func @straight_resume(
// CHECK-SAME: %[[F:[^:]*]]: !brox.pointer<struct<({{.*}})>>) attributes {coroutineType = !brox.struct<(i32, {{.*}}, struct<(index)>, index, index, index, index)>} {
// CHECK-NEXT:   %[[C:.*]] = index.constant 3
// CHECK-NEXT:   %[[XP:.*]] = brox.struct.gep %[[F]][10]
// CHECK-NEXT:   %[[X:.*]] = pop.load {{ *}}%[[XP]]
// CHECK-NEXT:   %[[A:.*]] = index.add %[[X]], %[[C]]
// CHECK-NEXT:   %[[AP:.*]] = brox.struct.gep %[[F]][8]
// CHECK-NEXT:   pop.store {{ *}}%[[A]], %[[AP]]
// CHECK-NEXT:   %[[ONE:.*]] = brox.param.constant: i32 = <1>
// CHECK-NEXT:   %[[IP:.*]] = brox.struct.gep %[[F]][0]
// CHECK-NEXT:   pop.store {{ *}}%[[ONE]], %[[IP]]
// CHECK-NEXT:   co.suspend {
// CHECK-NEXT:     co.suspend.end
// CHECK-NEXT:   } {co.resume_index = 1 : i32}
// A constant used in another state is copied there instead.
// CHECK-NEXT:   %[[C1:.*]] = index.constant 3
// CHECK-NEXT:   %[[AP1:.*]] = brox.struct.gep %[[F]][8]
// CHECK-NEXT:   %[[A1:.*]] = pop.load {{ *}}%[[AP1]]
// CHECK-NEXT:   %[[B:.*]] = index.add %[[A1]], %[[C1]]
// CHECK-NEXT:   %[[BP:.*]] = brox.struct.gep %[[F]][9]
// CHECK-NEXT:   pop.store {{ *}}%[[B]], %[[BP]]
// CHECK-NEXT:   %[[TWO:.*]] = brox.param.constant: i32 = <2>
// CHECK-NEXT:   %[[IP2:.*]] = brox.struct.gep %[[F]][0]
// CHECK-NEXT:   pop.store {{ *}}%[[TWO]], %[[IP2]]
// CHECK-NEXT:   co.suspend {
// CHECK-NEXT:     co.suspend.end
// CHECK-NEXT:   } {co.resume_index = 2 : i32}
// CHECK-NEXT:   brox.struct.gep %[[F]][9]
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   brox.struct.gep %[[F]][8]
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   index.add
// CHECK-NEXT:   brox.struct.gep %[[F]][11]
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   %[[E:.*]] = index.add
// CHECK-NEXT:   %[[R:.*]] = brox.struct.gep %[[F]][7]
// CHECK-NEXT:   %[[R0:.*]] = brox.struct.gep %[[R]][0] : <struct<(index)>>
// CHECK-NEXT:   pop.store {{ *}}%[[E]], %[[R0]]
// CHECK-NEXT:   brox.return{{$}}
// An await in a resume: the suspension's handle is the own header, the
// callback record is element 2 of the awaited header, its resume function
// element 1, its results element 7 of the header followed by the results,
// and destroying it frees the frame. The awaited frame's chain of awaits
// (element 6) takes in this frame's, and one past the bound overflows.
// CHECK-LABEL: brox.func @caller_resume(
// CHECK-SAME: %[[F:[^:]*]]: !brox.pointer
// CHECK:        %[[G:.*]] = brox.call @straight_ramp(
// CHECK-NEXT:   %[[GP:.*]] = brox.struct.gep %[[F]][8]
// CHECK-NEXT:   pop.store {{ *}}%[[G]], %[[GP]]
// CHECK:        co.suspend {
// CHECK-NEXT:     %[[SELF:.*]] = pop.pointer.bitcast %[[F]] : {{.*}} to !brox.pointer<struct<(i32, pointer<none>, (!brox.pointer<none>) -> (), pointer<none>, pointer<none>, pointer<none>, index)>>
// CHECK-NEXT:     %[[CBE:.*]] = brox.struct.gep %[[G]][2]
// CHECK-NEXT:     %[[REC:.*]] = pop.pointer.bitcast %[[CBE]] : !brox.pointer<(!brox.pointer<none>) -> ()> to !brox.pointer<struct<(
// CHECK-NEXT:     %[[THEIRB:.*]] = brox.struct.gep %[[G]][6]
// CHECK-NEXT:     %[[THEIRN:.*]] = pop.load {{ *}}%[[THEIRB]]
// CHECK-NEXT:     %[[OWNH:.*]] = pop.pointer.bitcast %[[F]]
// CHECK-NEXT:     %[[OWNB:.*]] = brox.struct.gep %[[OWNH]][6]
// CHECK-NEXT:     %[[OWNN:.*]] = pop.load {{ *}}%[[OWNB]]
// CHECK-NEXT:     %[[CHAIN:.*]] = index.add %[[OWNN]], %[[THEIRN]]
// CHECK-NEXT:     %[[THEIRB2:.*]] = brox.struct.gep %[[G]][6]
// CHECK-NEXT:     pop.store {{ *}}%[[CHAIN]], %[[THEIRB2]]
// CHECK-NEXT:     %[[BOUND:.*]] = index.constant 268435456
// CHECK-NEXT:     %[[OVER:.*]] = index.cmp ugt(%[[CHAIN]], %[[BOUND]])
// CHECK-NEXT:     %[[OVERB:.*]] = pop.cast_from_builtin %[[OVER]]
// CHECK-NEXT:     hlcf.if %[[OVERB]] {
// CHECK-NEXT:       pop.external_call @BROX_CompilerRT_AsyncStackOverflow() : () -> ()
// CHECK-NEXT:       hlcf.yield
// CHECK-NEXT:     } else {
// CHECK-NEXT:       hlcf.yield
// CHECK-NEXT:     }
// CHECK-NEXT:     %[[FN:.*]] = brox.struct.gep %[[REC]][0]
// CHECK-NEXT:     %[[ARG:.*]] = brox.struct.gep %[[REC]][1]
// CHECK-NEXT:     %[[OWN:.*]] = brox.struct.gep %[[SELF]][1]
// CHECK-NEXT:     %[[OWNC:.*]] = pop.pointer.bitcast %[[OWN]]
// CHECK-NEXT:     %[[OWNF:.*]] = pop.load {{ *}}%[[OWNC]]
// CHECK-NEXT:     pop.store {{ *}}%[[OWNF]], %[[FN]]
// CHECK-NEXT:     pop.store {{ *}}%[[SELF]], %[[ARG]]
// CHECK-NEXT:     %[[THEIRS:.*]] = brox.struct.gep %[[G]][1]
// CHECK-NEXT:     %[[THEIRSC:.*]] = pop.pointer.bitcast %[[THEIRS]]
// CHECK-NEXT:     %[[THEIRF:.*]] = pop.load {{ *}}%[[THEIRSC]]
// CHECK-NEXT:     brox.call_indirect %[[THEIRF]](%[[G]])
// CHECK-NEXT:     co.suspend.end
// CHECK-NEXT:   } {co.resume_index = 1 : i32}
// CHECK-NEXT:   %[[GP2:.*]] = brox.struct.gep %[[F]][8]
// CHECK-NEXT:   %[[G2:.*]] = pop.load {{ *}}%[[GP2]]
// CHECK-NEXT:   %[[WITH:.*]] = pop.pointer.bitcast %[[G2]] : {{.*}} to !brox.pointer<struct<(i32, pointer<none>, (!brox.pointer<none>) -> (), pointer<none>, pointer<none>, pointer<none>, index, struct<(index)>)>>
// CHECK-NEXT:   %[[RS:.*]] = brox.struct.gep %[[WITH]][7]
// CHECK-NEXT:   %[[R0:.*]] = brox.struct.gep %[[RS]][0]
// CHECK-NEXT:   %[[V:.*]] = pop.load {{ *}}%[[R0]]
// CHECK-NEXT:   pop.aligned_free %[[G2]]
// A coroutine destroyed without its results read may never have run: its
// resume index is tested first (lower-async-functions-discarded.mlir).
// CHECK:      brox.func @main(
// CHECK-NEXT:   %[[M:.*]] = brox.call @caller_ramp(
// CHECK-NEXT:   brox.struct.gep %[[M]][0]
// CHECK:        hlcf.if
// CHECK:        pop.aligned_free %[[M]]
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @straight(%x: index, %y: index) async -> index {
  %c = index.constant 3
  %a = index.add %x, %c
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  %b = index.add %a, %c
  co.suspend {
    co.suspend.end
  } {co.resume_index = 2 : i32}
  %d = index.add %b, %a
  %e = index.add %d, %y
  brox.return %e : index
}
brox.func @caller(%x: index) async -> index {
  %h = co.invoke[(index, index) async -> index: @straight](%x, %x)
  co.suspend (%self) {
    %rec = co.get_callback_ptr %h : <struct<((!co.routine) -> (), !co.routine)>>
    %f = brox.struct.gep %rec[0] : <struct<((!co.routine) -> (), !co.routine)>>
    %a = brox.struct.gep %rec[1] : <struct<((!co.routine) -> (), !co.routine)>>
    %rs = co.resume %self : <(!co.routine) -> ()>
    pop.store %rs, %f : !brox.pointer<(!co.routine) -> ()>
    pop.store %self, %a : !brox.pointer<!co.routine>
    %rh = co.resume %h : <(!co.routine) -> ()>
    brox.call_indirect %rh(%h) : (!co.routine) -> ()
    co.suspend.end
  } {co.resume_index = 1 : i32}
  %v = co.get_results %h : index
  co.destroy %h
  brox.return %v : index
}
brox.func @main(%x: index) {
  %h = co.invoke[(index) async -> index: @caller](%x)
  co.destroy %h
  brox.return
}
}

// -----

// Invoked both ways: hot ramp, cold ramp and one shared resume, in that
// order, over the cold variant's frame. The hot ramp runs the first state
// in place: it records where to resume, its callback, the chain of awaits
// of the waiting coroutine's frame (its callback's argument) with its own
// frame added, overflowing past the bound, and every argument, hands its
// header to the waiting coroutine before anything runs, and at the first
// suspension stores its index and returns the header.
// CHECK-LABEL: brox.func @leaf_hot_ramp(
// CHECK-SAME: %[[CB:[^:]*]]: !brox.generator<(!brox.pointer<none>) -> ()>, %[[CBA:[^:]*]]: !brox.pointer<none>, %[[HS:[^:]*]]: !brox.pointer<pointer<struct<(i32, {{.*}})>>>, %[[X:[^:]*]]: index) -> !brox.pointer<struct<(i32, {{.*}})>> {
// CHECK:        %[[F:.*]] = pop.aligned_alloc {{.*}} : <struct<({{.*}}, struct<(index)>, index, index)>>
// CHECK:        brox.create_closure[{{.*}}@leaf_resume]()
// CHECK:        %[[E3:.*]] = brox.struct.gep %[[F]][3]
// CHECK-NEXT:   pop.store {{ *}}%[[CBA]], %[[E3]]
// CHECK-NEXT:   %[[E2:.*]] = brox.struct.gep %[[F]][2]
// CHECK-NEXT:   pop.store {{ *}}%[[CB]], %[[E2]]
// CHECK-NEXT:   %[[SIZE:.*]] = index.constant 80
// CHECK-NEXT:   %[[CBH:.*]] = pop.pointer.bitcast %[[CBA]] : !brox.pointer<none> to
// CHECK-NEXT:   %[[CBN:.*]] = brox.struct.gep %[[CBH]][6]
// CHECK-NEXT:   %[[WAITING:.*]] = pop.load {{ *}}%[[CBN]]
// CHECK-NEXT:   %[[CHAIN:.*]] = index.add %[[WAITING]], %[[SIZE]]
// CHECK-NEXT:   %[[E6:.*]] = brox.struct.gep %[[F]][6]
// CHECK-NEXT:   pop.store {{ *}}%[[CHAIN]], %[[E6]]
// CHECK-NEXT:   %[[BOUND:.*]] = index.constant 268435456
// CHECK-NEXT:   %[[OVER:.*]] = index.cmp ugt(%[[CHAIN]], %[[BOUND]])
// CHECK-NEXT:   %[[OVERB:.*]] = pop.cast_from_builtin %[[OVER]]
// CHECK-NEXT:   hlcf.if %[[OVERB]] {
// CHECK-NEXT:     pop.external_call @BROX_CompilerRT_AsyncStackOverflow() : () -> ()
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   }
// CHECK-NEXT:   %[[E8:.*]] = brox.struct.gep %[[F]][9]
// CHECK-NEXT:   pop.store {{ *}}%[[X]], %[[E8]]
// CHECK-NEXT:   %[[H:.*]] = pop.pointer.bitcast %[[F]]
// CHECK-NEXT:   pop.store {{ *}}%[[H]], %[[HS]]
// CHECK-NEXT:   %[[C:.*]] = index.constant 3
// CHECK-NEXT:   %[[A:.*]] = index.add %[[X]], %[[C]]
// CHECK-NEXT:   %[[AP:.*]] = brox.struct.gep %[[F]][8]
// CHECK-NEXT:   pop.store {{ *}}%[[A]], %[[AP]]
// CHECK-NEXT:   %[[ONE:.*]] = brox.param.constant: i32 = <1>
// CHECK-NEXT:   %[[IP:.*]] = brox.struct.gep %[[F]][0]
// CHECK-NEXT:   pop.store {{ *}}%[[ONE]], %[[IP]]
// CHECK-NEXT:   brox.return %[[H]]
// CHECK-NEXT: }
// CHECK-NEXT: brox.func @leaf_ramp(
// CHECK:      brox.func @leaf_resume(
// CHECK-SAME: coroutineType = !brox.struct<({{.*}}, struct<(index)>, index, index)>
// A hot invocation inside a coroutine is a suspension point of its own,
// numbered after the existing ones; the invoked coroutine gets this one's
// resume function and frame as its callback and the address of the slot
// that its handle goes to, which the invoked ramp fills before it runs:
// nothing is stored after the call, which may have resumed this coroutine
// to its end. Its results are read after the suspension.
// CHECK-LABEL: brox.func @mid_resume(
// CHECK-SAME: %[[F:[^:]*]]: !brox.pointer
// CHECK-NEXT:   %[[ONE:.*]] = brox.param.constant: i32 = <1>
// CHECK-NEXT:   %[[IP:.*]] = brox.struct.gep %[[F]][0]
// CHECK-NEXT:   pop.store {{ *}}%[[ONE]], %[[IP]]
// CHECK-NEXT:   co.suspend {
// CHECK-NEXT:     %[[XP:.*]] = brox.struct.gep %[[F]][9]
// CHECK-NEXT:     %[[X:.*]] = pop.load {{ *}}%[[XP]]
// CHECK-NEXT:     %[[OWNP:.*]] = brox.struct.gep %[[F]][1]
// CHECK-NEXT:     %[[OWN:.*]] = pop.load {{ *}}%[[OWNP]]
// CHECK-NEXT:     %[[CB:.*]] = pop.pointer.bitcast %[[OWN]] : !brox.pointer<none> to !brox.generator<(!brox.pointer<none>) -> ()>
// CHECK-NEXT:     %[[CBA:.*]] = pop.pointer.bitcast %[[F]] : {{.*}} to !brox.pointer<none>
// CHECK-NEXT:     %[[GP:.*]] = brox.struct.gep %[[F]][8]
// CHECK-NEXT:     brox.call @leaf_hot_ramp(%[[CB]], %[[CBA]], %[[GP]], %[[X]])
// CHECK-NEXT:     co.suspend.end
// CHECK-NEXT:   } {co.resume_index = 1 : i32}
// CHECK-NEXT:   brox.struct.gep %[[F]][8]
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   pop.pointer.bitcast
// CHECK-NEXT:   brox.struct.gep %{{.*}}[7]
// CHECK:      brox.func @main(
// CHECK-NEXT:   brox.call @mid_ramp(
// CHECK-NEXT:   brox.call @leaf_ramp(
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @leaf(%x: index) async -> index {
  %c = index.constant 3
  %a = index.add %x, %c
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  %b = index.add %a, %x
  brox.return %b : index
}
brox.func @mid(%x: index) async -> index {
  %v = co.hot_invoke[(index) async -> index: @leaf](%x)
  %w = index.add %v, %x
  brox.return %w : index
}
brox.func @main(%x: index) {
  %h = co.invoke[(index) async -> index: @mid](%x)
  %g = co.invoke[(index) async -> index: @leaf](%x)
  co.destroy %h
  co.destroy %g
  brox.return
}
}

// -----

// A hot coroutine that never suspends: its hot ramp holds the whole body;
// the return stores the results into element 6, then calls the callback
// with its argument, then returns the header. The call cannot be a
// must-tail one, since the ramp returns what the callback does not. Its
// resume keeps nothing of the first state.
// CHECK-LABEL: brox.func @quick_hot_ramp(
// CHECK-SAME: %[[CB:[^:]*]]: !brox.generator<(!brox.pointer<none>) -> ()>, %[[CBA:[^:]*]]: !brox.pointer<none>, %[[HS:[^:]*]]: !brox.pointer<pointer<struct<{{.*}}>>>, %[[X:[^:]*]]: i32)
// CHECK:        %[[F:.*]] = pop.aligned_alloc
// CHECK:        %[[H:.*]] = pop.pointer.bitcast %[[F]]
// CHECK-NEXT:   pop.store {{ *}}%[[H]], %[[HS]]
// CHECK-NEXT:   %[[V:.*]] = "test.c"(%[[X]])
// CHECK-NEXT:   %[[RS:.*]] = brox.struct.gep %[[F]][7]
// CHECK-NEXT:   %[[R0:.*]] = brox.struct.gep %[[RS]][0] : <struct<(i32)>>
// CHECK-NEXT:   pop.store {{ *}}%[[V]], %[[R0]]
// CHECK-NEXT:   brox.call_indirect %[[CB]](%[[CBA]]) : (!brox.pointer<none>) -> ()
// CHECK-NEXT:   brox.return %[[H]]
// CHECK-LABEL: brox.func @quick_resume(
// CHECK-NEXT:   brox.return{{$}}
// CHECK-NEXT: }
// A suspension whose handle is unused only loses the handle.
// CHECK-LABEL: brox.func @bare_handle_resume(
// CHECK:        co.suspend {
// CHECK-NEXT:     co.suspend.end
// CHECK-NEXT:   } {co.resume_index = 1 : i32}
// CHECK-NEXT:   brox.return
// A raising function with a memory-only result: the cold ramp drops the
// error and result slots, which the resume reads from elements 4 and 5 at
// each use.
// CHECK-LABEL: brox.func @raising_ramp(
// CHECK-SAME: %{{[^:]*}}: i32) -> !brox.pointer
// CHECK-LABEL: brox.func @raising_resume(
// CHECK:        co.suspend {
// CHECK:        brox.struct.gep %{{.*}}[4]
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   %[[E:.*]] = pop.pointer.bitcast %{{.*}} : !brox.pointer<none> to !brox.pointer<i8>
// CHECK-NEXT:   brox.struct.gep %{{.*}}[5]
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   %[[R:.*]] = pop.pointer.bitcast %{{.*}} : !brox.pointer<none> to !brox.pointer<struct<(i64, i64) memoryOnly>>
// CHECK-NEXT:   "test.use"(%{{.*}}, %[[E]], %[[R]])
// The slots of a cold coroutine go to elements 4 and 5 of its header; a
// result pointer to none is not stored. A coroutine without results reads
// nothing.
// CHECK-LABEL: brox.func @user_resume(
// CHECK:        %[[H:.*]] = brox.call @raising_ramp(
// CHECK-NEXT:   %[[G:.*]] = brox.call @raising_ramp(
// CHECK:        %[[E4:.*]] = brox.struct.gep %[[H]][4]
// CHECK-NEXT:   %[[E4C:.*]] = pop.pointer.bitcast %[[E4]] : !brox.pointer<pointer<none>> to !brox.pointer<pointer<i8>>
// CHECK-NEXT:   pop.store {{ *}}%{{.*}}, %[[E4C]]
// CHECK-NEXT:   %[[E5:.*]] = brox.struct.gep %[[H]][5]
// CHECK-NEXT:   %[[E5C:.*]] = pop.pointer.bitcast %[[E5]] : !brox.pointer<pointer<none>> to !brox.pointer<pointer<struct<(i64, i64) memoryOnly>>>
// CHECK-NEXT:   pop.store {{ *}}%{{.*}}, %[[E5C]]
// CHECK-NEXT:   brox.struct.gep
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   %[[CBP:.*]] = brox.struct.gep %[[H]][2]
// CHECK-NEXT:   pop.pointer.bitcast %[[CBP]] : !brox.pointer<(!brox.pointer<none>) -> ()> to !brox.pointer<struct<(
// CHECK-NEXT:   %[[RP:.*]] = brox.struct.gep %[[H]][1]
// CHECK-NEXT:   %[[RPC:.*]] = pop.pointer.bitcast %[[RP]]
// CHECK-NEXT:   pop.load {{ *}}%[[RPC]]
// CHECK-NEXT:   %[[NONE:.*]] = pop.pointer.bitcast %[[G]] : {{.*}} to !brox.pointer<struct<({{.*}}, struct<()>)>>
// CHECK-NEXT:   brox.struct.gep %[[NONE]][7]
// CHECK-NEXT:   brox.struct.gep %[[H]][0]
// CHECK:        hlcf.if
// CHECK:        pop.aligned_free %[[H]]
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @quick(%x: i32) async -> i32 {
  %c = "test.c"(%x) : (i32) -> i32
  brox.return %c : i32
}
brox.func @unused() async {
  brox.return
}
brox.func @bare_handle() async {
  co.suspend (%self) {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  brox.return
}
brox.func @raising(%x: i32, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<!brox.struct<(i64, i64) memoryOnly>> byref_result) throws|async -> i1 {
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  "test.use"(%x, %e, %r) : (i32, !brox.pointer<i8>, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>) -> ()
  %f = "test.flag"() : () -> i1
  brox.return %f : i1
}
brox.func @user(%x: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>, %n: !brox.pointer<!brox.none>) async -> i32 {
  %v = co.hot_invoke[(i32) async -> i32: @quick](%x)
  %h = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>> byref_result) throws|async -> i1: @raising](%x)
  %g = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>> byref_result) throws|async -> i1: @raising](%x)
  co.set_byref_error_result %h(%r, %e) : !co.routine, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>, !brox.pointer<i8>
  co.set_byref_error_result %g(%n) : !co.routine, !brox.pointer<!brox.none>
  %rec = co.get_callback_ptr %h : <struct<((!co.routine) -> (), !co.routine)>>
  %rh = co.resume %h : <(!co.routine) -> ()>
  co.get_results %g
  co.destroy %h
  brox.return %v : i32
}
brox.func @main(%x: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>, %n: !brox.pointer<!brox.none>) {
  %h = co.invoke[(i32, !brox.pointer<i8>, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>, !brox.pointer<!brox.none>) async -> i32: @user](%x, %e, %r, %n)
  %b = co.invoke[() async -> (): @bare_handle]()
  brox.return
}
}

// -----

// Stack allocations move next to their users before the analysis: into
// the only branch that uses one (where it stays on the stack), before the
// branch node that uses one in both arms (it then lives in the frame), and
// never into a loop body. One whose result is unused stays put; followed
// by a suspension it lives in the frame and, unused, disappears. Every
// result of a multi-result `hlcf.if` and of a raising call that is used
// after a suspension has a slot of its own.
// CHECK-LABEL: brox.func @carried_resume(
// CHECK-SAME: %[[F:[^:]*]]: !brox.pointer<struct<({{.*}}, struct<(i64)>, i64, i16, i32, i32, i1, i32, i64, scalar<bool>, i32)>>)
// CHECK-NEXT:   brox.struct.gep %[[F]][15]
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   %[[R:.*]]:2 = hlcf.if
// CHECK-NEXT:     %[[ONE:.*]] = pop.stack_allocation 1 x i8
// CHECK-NEXT:     %[[TWO:.*]] = brox.struct.gep %[[F]][9]
// CHECK-NEXT:     "test.use"(%[[ONE]], %[[TWO]])
// CHECK:        } else {
// CHECK-NEXT:     %[[TWO2:.*]] = brox.struct.gep %[[F]][9]
// CHECK-NEXT:     "test.use"(%[[TWO2]])
// CHECK:        }
// CHECK-NEXT:   %[[S0:.*]] = brox.struct.gep %[[F]][11]
// CHECK-NEXT:   pop.store {{ *}}%[[R]]#0, %[[S0]]
// CHECK-NEXT:   %[[S1:.*]] = brox.struct.gep %[[F]][14]
// CHECK-NEXT:   pop.store {{ *}}%[[R]]#1, %[[S1]]
// CHECK-NEXT:   hlcf.loop {
// CHECK-NEXT:     %[[L:.*]] = brox.struct.gep %[[F]][10]
// CHECK-NEXT:     "test.use"(%[[L]])
// CHECK:        %[[C:.*]]:2 = brox.call @may_raise(
// CHECK-NEXT:   %[[C0:.*]] = brox.struct.gep %[[F]][12]
// CHECK-NEXT:   pop.store {{ *}}%[[C]]#0, %[[C0]]
// CHECK-NEXT:   %[[C1:.*]] = brox.struct.gep %[[F]][13]
// CHECK-NEXT:   pop.store {{ *}}%[[C]]#1, %[[C1]]
// CHECK:        co.suspend {
// CHECK:        "test.use"(
// CHECK-NOT:    pop.stack_allocation
// CHECK:        brox.return
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @may_raise(%x: i32) -> (i1, i32) {
  %f = "test.flag"() : () -> i1
  brox.return %f, %x : i1, i32
}
brox.func @carried(%c: !brox.scalar<bool>, %x: i32) async -> i64 {
  %one = pop.stack_allocation 1 x i8
  %two = pop.stack_allocation 1 x i16
  %loop = pop.stack_allocation 1 x i32
  %unused = pop.stack_allocation 1 x i64
  %r:2 = hlcf.if %c -> i32, i64 {
    "test.use"(%one, %two) : (!brox.pointer<i8>, !brox.pointer<i16>) -> ()
    %a = "test.a"() : () -> i32
    %b = "test.b"() : () -> i64
    hlcf.yield %a, %b : i32, i64
  } else {
    "test.use"(%two) : (!brox.pointer<i16>) -> ()
    %a = "test.a"() : () -> i32
    %b = "test.b"() : () -> i64
    hlcf.yield %a, %b : i32, i64
  }
  hlcf.loop {
    "test.use"(%loop) : (!brox.pointer<i32>) -> ()
    hlcf.break
  }
  %flag, %v = brox.call @may_raise(%x) : (i32) -> (i1, i32)
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  "test.use"(%r#0, %flag, %v) : (i32, i1, i32) -> ()
  brox.return %r#1 : i64
}
brox.func @main(%c: !brox.scalar<bool>, %x: i32) {
  %h = co.invoke[(!brox.scalar<bool>, i32) async -> i64: @carried](%c, %x)
  brox.return
}
}

// -----

// Cheap values get a copy in each state that uses them instead of a slot:
// a constant used in both arms of a later branch gets one copy above the
// branch; a field address gets one in each arm, with its base pointer, an
// argument, read from the frame.
// CHECK-LABEL: brox.func @copies_resume(
// CHECK-SAME: %[[F:[^:]*]]: !brox.pointer<struct<({{.*}}, struct<()>, pointer<struct<(i32, i64)>>, scalar<bool>)>>)
// CHECK:        co.suspend {
// CHECK:        } {co.resume_index = 1 : i32}
// CHECK-NEXT:   %[[K:.*]] = index.constant 7
// CHECK-NEXT:   brox.struct.gep %[[F]][9]
// CHECK-NEXT:   pop.load
// CHECK-NEXT:   hlcf.if
// CHECK-NEXT:     %[[PP:.*]] = brox.struct.gep %[[F]][8]
// CHECK-NEXT:     %[[P:.*]] = pop.load {{ *}}%[[PP]]
// CHECK-NEXT:     %[[G:.*]] = brox.struct.gep %[[P]][1]
// CHECK-NEXT:     "test.use"(%[[K]], %[[G]])
// CHECK:        } else {
// CHECK-NEXT:     %[[PP2:.*]] = brox.struct.gep %[[F]][8]
// CHECK-NEXT:     %[[P2:.*]] = pop.load {{ *}}%[[PP2]]
// CHECK-NEXT:     %[[G2:.*]] = brox.struct.gep %[[P2]][1]
// CHECK-NEXT:     "test.use"(%[[K]], %[[G2]])
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @copies(%c: !brox.scalar<bool>, %p: !brox.pointer<!brox.struct<(i32, i64)>>) async {
  %k = index.constant 7
  %g = brox.struct.gep %p[1] : <!brox.struct<(i32, i64)>>
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  hlcf.if %c {
    "test.use"(%k, %g) : (index, !brox.pointer<i64>) -> ()
    hlcf.yield
  } else {
    "test.use"(%k, %g) : (index, !brox.pointer<i64>) -> ()
    hlcf.yield
  }
  brox.return
}
brox.func @main(%c: !brox.scalar<bool>, %p: !brox.pointer<!brox.struct<(i32, i64)>>) {
  %h = co.invoke[(!brox.scalar<bool>, !brox.pointer<!brox.struct<(i32, i64)>>) async -> (): @copies](%c, %p)
  brox.return
}
}

// -----

// Hot coroutines whose first state ends inside control flow. The hot ramp
// returns at each first-state suspension and, its entry block having no
// terminator of its own any more, ends in `brox.unreachable`. The hot
// resume keeps the control flow around those suspensions with
// uninitialised operands in place of the first state's values, drops the
// first state's straight-line code and stores each suspension's index.
// CHECK-LABEL: brox.func @branchy_hot_ramp(
// CHECK:        hlcf.if
// CHECK:          brox.param.constant: i32 = <1>
// CHECK:          brox.return
// CHECK-NEXT:   } else {
// CHECK:          brox.param.constant: i32 = <2>
// CHECK:          brox.return
// CHECK-NEXT:   }
// CHECK-NEXT:   brox.unreachable
// CHECK-NEXT: }
// CHECK-LABEL: brox.func @branchy_resume(
// CHECK-NEXT:   %[[U:.*]] = brox.param.constant: scalar<bool> = <#interp.uninitmem>
// CHECK-NEXT:   hlcf.if %[[U]] {
// CHECK-NEXT:     brox.param.constant: i32 = <1>
// CHECK-NEXT:     brox.struct.gep
// CHECK-NEXT:     pop.store
// CHECK-NEXT:     co.suspend {
// CHECK:        } else {
// CHECK-NEXT:     brox.param.constant: i32 = <2>
// CHECK-LABEL: brox.func @looping_hot_ramp(
// CHECK:        hlcf.loop
// CHECK:          brox.param.constant: i32 = <1>
// CHECK-NEXT:     brox.struct.gep
// CHECK-NEXT:     pop.store
// CHECK-NEXT:     brox.return
// CHECK-NEXT:   }
// CHECK:        brox.unreachable
// CHECK-LABEL: brox.func @looping_resume(
// CHECK-NEXT:   %[[U:.*]] = brox.param.constant = <#interp.uninitmem>
// CHECK-NEXT:   hlcf.loop (%{{.*}} = %[[U]] : index) -> index {
// CHECK:          co.suspend {
// CHECK:          hlcf.continue
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @branchy(%c: !brox.scalar<bool>, %x: index) async -> index {
  hlcf.if %c {
    co.suspend {
      co.suspend.end
    } {co.resume_index = 1 : i32}
    hlcf.yield
  } else {
    co.suspend {
      co.suspend.end
    } {co.resume_index = 2 : i32}
    hlcf.yield
  }
  brox.return %x : index
}
brox.func @looping(%n: index) async -> index {
  %c0 = index.constant 0
  %r = hlcf.loop (%i = %c0 : index) -> index {
    %c1 = index.constant 1
    %next = index.add %i, %c1
    co.suspend {
      co.suspend.end
    } {co.resume_index = 1 : i32}
    %t = index.cmp eq(%next, %n)
    %done = pop.cast_from_builtin %t : i1 to !brox.scalar<bool>
    hlcf.if %done {
      hlcf.break %next : index
    } else {
      hlcf.yield
    }
    hlcf.continue %next : index
  }
  brox.return %r : index
}
brox.func @outer(%c: !brox.scalar<bool>, %x: index) async -> index {
  %v = co.hot_invoke[(!brox.scalar<bool>, index) async -> index: @branchy](%c, %x)
  %w = co.hot_invoke[(index) async -> index: @looping](%v)
  brox.return %w : index
}
brox.func @main(%c: !brox.scalar<bool>, %x: index) {
  %h = co.invoke[(!brox.scalar<bool>, index) async -> index: @outer](%c, %x)
  brox.return
}
}

// -----

// A raising hot coroutine with a memory-only result: its hot ramp takes
// every argument and records the error and result slot pointers in
// elements 4 and 5 of the frame.
// CHECK-LABEL: brox.func @raising_hot_ramp(
// CHECK-SAME: %{{[^:]*}}: !brox.generator<(!brox.pointer<none>) -> ()>, %{{[^:]*}}: !brox.pointer<none>, %{{[^:]*}}: !brox.pointer<pointer<struct<{{.*}}>>>, %{{[^:]*}}: i32, %[[E:[^:]*]]: !brox.pointer<i8>, %[[R:[^:]*]]: !brox.pointer<struct<(i64, i64) memoryOnly>>)
// CHECK:        %[[F:.*]] = pop.aligned_alloc
// CHECK:        %[[E4:.*]] = brox.struct.gep %[[F]][4]
// CHECK-NEXT:   %[[E4C:.*]] = pop.pointer.bitcast %[[E4]] : !brox.pointer<pointer<none>> to !brox.pointer<pointer<i8>>
// CHECK-NEXT:   pop.store {{ *}}%[[E]], %[[E4C]]
// CHECK-NEXT:   %[[E5:.*]] = brox.struct.gep %[[F]][5]
// CHECK-NEXT:   %[[E5C:.*]] = pop.pointer.bitcast %[[E5]] : !brox.pointer<pointer<none>> to !brox.pointer<pointer<struct<(i64, i64) memoryOnly>>>
// CHECK-NEXT:   pop.store {{ *}}%[[R]], %[[E5C]]
// CHECK:        "test.use"(%{{.*}}, %[[E]], %[[R]])
// CHECK-LABEL: brox.func @outer_resume(
// CHECK:        brox.call @raising_hot_ramp(%{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}) :
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @raising(%x: i32, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<!brox.struct<(i64, i64) memoryOnly>> byref_result) throws|async -> i1 {
  "test.use"(%x, %e, %r) : (i32, !brox.pointer<i8>, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>) -> ()
  co.suspend {
  } {co.resume_index = 1 : i32}
  %f = "test.flag"() : () -> i1
  brox.return %f : i1
}
brox.func @outer(%x: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>) async {
  %v = co.hot_invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>> byref_result) throws|async -> i1: @raising](%x, %e, %r)
  brox.return
}
brox.func @main(%x: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>) {
  %h = co.invoke[(i32, !brox.pointer<i8>, !brox.pointer<!brox.struct<(i64, i64) memoryOnly>>) async -> (): @outer](%x, %e, %r)
  brox.return
}
}

// -----

// A hot coroutine that never suspends and reaches its return from both
// branches of an if: its hot ramp resumes the waiting coroutine once, after
// the result is in the frame. The waiting coroutine frees the frame of the
// coroutine it hot-invoked once it has read the result.
// CHECK-LABEL: brox.func @either_hot_ramp(
// CHECK:        pop.external_call @BROX_CompilerRT_AsyncStackOverflow
// CHECK:        hlcf.if
// CHECK:        } else {
// CHECK:        }
// CHECK-NOT:    brox.call_indirect
// CHECK:        pop.store
// CHECK-NEXT:   brox.call_indirect %{{[^ ]*}}(%{{[^ ]*}}) : (!brox.pointer<none>) -> ()
// CHECK-NEXT:   brox.return
// CHECK-NEXT: }
// CHECK-LABEL: brox.func @outer_resume(
// CHECK:        brox.call @either_hot_ramp(
// CHECK:        co.suspend.end
// CHECK:        %[[H:.*]] = pop.load
// CHECK:        pop.load
// CHECK-NEXT:   pop.aligned_free %[[H]]
// CHECK:        brox.return
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @either(%c: !brox.scalar<bool>, %x: index) async -> index {
  hlcf.if %c {
    "test.use"(%x) : (index) -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return %x : index
}
brox.func @outer(%c: !brox.scalar<bool>, %x: index) async -> index {
  %v = co.hot_invoke[(!brox.scalar<bool>, index) async -> index: @either](%c, %x)
  brox.return %v : index
}
brox.func @main(%c: !brox.scalar<bool>, %x: index) {
  %h = co.invoke[(!brox.scalar<bool>, index) async -> index: @outer](%c, %x)
  brox.return
}
}

// -----

// A hot coroutine that invokes itself from a branch, its inner result in a
// lifetime-marked allocation that lives across the suspension: the
// allocation and its markers give way to a frame slot, and the resume
// starts that branch at the suspension, with nothing of the first state.
// CHECK-LABEL: brox.func @down_hot_ramp(
// CHECK:        hlcf.if
// CHECK:        brox.call @down_hot_ramp(
// CHECK-LABEL: brox.func @down_resume(
// CHECK-NOT:    pop.stack_alloc
// CHECK:        hlcf.if %{{.*}} {
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   } else {
// CHECK-NEXT:     brox.param.constant: i32 = <1>
// CHECK-NEXT:     brox.struct.gep %arg0[0]
// CHECK-NEXT:     pop.store
// CHECK-NEXT:     co.suspend {
// CHECK:          %[[SLOT:.*]] = brox.struct.gep %arg0[8]
// CHECK-NOT:    pop.stack_alloc
// CHECK:          pop.load {{ *}}%{{.*}} : !brox.pointer<index>
// CHECK-LABEL: brox.func @start_ramp(
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @down(%n: index, %out: !brox.pointer<index> byref_result) async -> () {
  %c1 = index.constant 1
  %c0 = index.constant 0
  %m = index.sub %n, %c1
  %t = index.cmp eq(%n, %c0)
  %z = pop.cast_from_builtin %t : i1 to !brox.scalar<bool>
  hlcf.if %z {
    pop.store %c0, %out : !brox.pointer<index>
    hlcf.yield
  } else {
    %slot = pop.stack_allocation 1 x index align 1 marked
    pop.stack_alloc.lifetime.start(%slot) : !brox.pointer<index>
    co.hot_invoke[(index, !brox.pointer<index> byref_result) async -> (): @down](%m, %slot)
    %v = pop.load %slot : !brox.pointer<index>
    pop.stack_alloc.lifetime.end(%slot) : !brox.pointer<index>
    %w = index.add %v, %c1
    pop.store %w, %out : !brox.pointer<index>
    hlcf.yield
  }
  brox.return
}
brox.func @start(%out: !brox.pointer<index> byref_result) async -> () {
  %c4 = index.constant 4
  co.hot_invoke[(index, !brox.pointer<index> byref_result) async -> (): @down](%c4, %out)
  brox.return
}
brox.func @main(%out: !brox.pointer<index>) {
  %h = co.invoke[(!brox.pointer<index> byref_result) async -> (): @start]()
  co.destroy %h
  brox.return
}
}

// -----

// A hot ramp keeps only what its first state reaches: a branch that every
// path inside leaves by a return or a suspension loses its fall-through
// code and ends in "brox.unreachable".
// CHECK-LABEL: brox.func @nest_hot_ramp(
// CHECK:        hlcf.if %{{.*}} {
// CHECK:          hlcf.if %{{.*}} {
// CHECK:            brox.return
// CHECK:          } else {
// CHECK:            brox.call @nest_hot_ramp(
// CHECK-NEXT:       brox.return
// CHECK-NEXT:     }
// CHECK-NEXT:     brox.unreachable
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   }
// CHECK-LABEL: brox.func @nest_resume(
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @nest(%c: !brox.scalar<bool>, %d: !brox.scalar<bool>, %x: index) async -> index {
  hlcf.if %c {
    hlcf.if %d {
      brox.return %x : index
    } else {
      %v = co.hot_invoke[(!brox.scalar<bool>, !brox.scalar<bool>, index) async -> index: @nest](%d, %d, %x)
      brox.return %v : index
    }
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return %x : index
}
brox.func @start(%c: !brox.scalar<bool>, %x: index) async -> index {
  %v = co.hot_invoke[(!brox.scalar<bool>, !brox.scalar<bool>, index) async -> index: @nest](%c, %c, %x)
  brox.return %v : index
}
brox.func @main(%c: !brox.scalar<bool>, %x: index) {
  %h = co.invoke[(!brox.scalar<bool>, index) async -> index: @start](%c, %x)
  co.destroy %h
  brox.return
}
}

// -----

// A hot coroutine whose first state starts with an allocation that moves
// into the frame: its resume keeps nothing of the first state but the
// suspension.
// CHECK-LABEL: brox.func @framed_resume(
// CHECK-NEXT:    brox.param.constant: i32 = <1>
// CHECK-NEXT:    brox.struct.gep %arg0[0]
// CHECK-NEXT:    pop.store
// CHECK-NEXT:    co.suspend {
// CHECK-NEXT:      co.suspend.end
// CHECK-NEXT:    } {co.resume_index = 1 : i32}
// CHECK-NEXT:    brox.return
module attributes {
  Q.target_info = #Q.target<
    triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "",
    data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
} {
brox.func @framed() async {
  %p = pop.stack_allocation 1 x i32
  "test.use"(%p) : (!brox.pointer<i32>) -> ()
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  brox.return
}
brox.func @start() async {
  co.hot_invoke[() async -> (): @framed]()
  brox.return
}
brox.func @main() {
  %h = co.invoke[() async -> (): @start]()
  co.destroy %h
  brox.return
}
}
