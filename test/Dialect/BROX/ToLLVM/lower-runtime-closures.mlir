// RUN: zarn-opt -allow-unregistered-dialect -lower-runtime-closures -split-input-file %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {

llvm.func @callee(%a: i32, %s: !llvm.struct<(ptr, i64)>, %b: i64) -> i32 {
  llvm.return %a : i32
}

// Two captures, one of them a core type: the record holds the converted
// values in operand order in a slot of the entry block, and the closure is
// the pair {wrapper, record}. The record's lifetime runs from the closure's
// creation to the terminator of its block, past the later uses.
// CHECK-LABEL: llvm.func @capture_two
// CHECK-SAME:    (%[[X:.*]]: i32, %[[S:.*]]: !llvm.struct<(ptr, i64)>, %[[Y:.*]]: i64)
// CHECK-NEXT:    %[[ONE:.*]] = llvm.mlir.constant(1 : i8) : i8
// CHECK-NEXT:    %[[SLOT:.*]] = llvm.alloca %[[ONE]] x !llvm.struct<(i32, struct<(ptr, i64)>)> : (i8) -> !llvm.ptr
// CHECK-NEXT:    %[[STR:.*]] = builtin.unrealized_conversion_cast %[[S]] : !llvm.struct<(ptr, i64)> to !brox.string
// CHECK-NEXT:    %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(ptr, ptr)>
// CHECK-NEXT:    %[[W:.*]] = llvm.mlir.addressof @closure_wrapper_fn_0 : !llvm.ptr
// CHECK-NEXT:    %[[P0:.*]] = llvm.insertvalue %[[W]], %[[U]][0] : !llvm.struct<(ptr, ptr)>
// CHECK-NEXT:    llvm.intr.lifetime.start %[[SLOT]] : !llvm.ptr
// CHECK-NEXT:    %[[F0:.*]] = llvm.getelementptr %[[SLOT]][0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, struct<(ptr, i64)>)>
// CHECK-NEXT:    llvm.store %[[X]], %[[F0]] : i32, !llvm.ptr
// CHECK-NEXT:    %[[F1:.*]] = llvm.getelementptr %[[SLOT]][0, 1] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, struct<(ptr, i64)>)>
// CHECK-NEXT:    llvm.store %[[S]], %[[F1]] : !llvm.struct<(ptr, i64)>, !llvm.ptr
// CHECK-NEXT:    %[[C:.*]] = llvm.insertvalue %[[SLOT]], %[[P0]][1] : !llvm.struct<(ptr, ptr)>
// CHECK-NEXT:    %[[FN:.*]] = llvm.extractvalue %[[C]][0] : !llvm.struct<(ptr, ptr)>
// CHECK-NEXT:    %[[CTX:.*]] = llvm.extractvalue %[[C]][1] : !llvm.struct<(ptr, ptr)>
// CHECK-NEXT:    %[[R:.*]] = llvm.call %[[FN]](%[[CTX]], %[[Y]]) : !llvm.ptr, (!llvm.ptr, i64) -> i32
// CHECK-NEXT:    "test.use"(%[[R]])
// CHECK-NEXT:    llvm.intr.lifetime.end %[[SLOT]] : !llvm.ptr
// CHECK-NEXT:    llvm.return %[[R]] : i32
llvm.func @capture_two(%x: i32, %sl: !llvm.struct<(ptr, i64)>, %y: i64) -> i32 {
  %s = builtin.unrealized_conversion_cast %sl : !llvm.struct<(ptr, i64)> to !brox.string
  %c = brox.create_closure[(i32, !brox.string, i64) -> i32: @callee](%x, %s)
  %r = brox.call_indirect %c(%y) : (i64) capturing -> i32
  "test.use"(%r) : (i32) -> ()
  llvm.return %r : i32
}

// The wrapper takes the record, then the arguments left unbound; it loads
// capture i from field i and passes it as argument i of the callee.
// CHECK-LABEL: llvm.func internal @closure_wrapper_fn_0
// CHECK-SAME:    (%[[CTX:.*]]: !llvm.ptr, %[[B:.*]]: i64) -> i32
// CHECK-SAME:    attributes {passthrough = {{\[}}["target-cpu", "x86-64"], ["target-features", ""]]}
// CHECK-NEXT:    %[[A0:.*]] = llvm.getelementptr %[[CTX]][0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, struct<(ptr, i64)>)>
// CHECK-NEXT:    %[[V0:.*]] = llvm.load %[[A0]] : !llvm.ptr -> i32
// CHECK-NEXT:    %[[A1:.*]] = llvm.getelementptr %[[CTX]][0, 1] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, struct<(ptr, i64)>)>
// CHECK-NEXT:    %[[V1:.*]] = llvm.load %[[A1]] : !llvm.ptr -> !llvm.struct<(ptr, i64)>
// CHECK-NEXT:    %[[R:.*]] = llvm.call @callee(%[[V0]], %[[V1]], %[[B]]) : (i32, !llvm.struct<(ptr, i64)>, i64) -> i32
// CHECK-NEXT:    llvm.return %[[R]] : i32

}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {

llvm.func @g(%a: i64) -> i64 {
  llvm.return %a : i64
}
llvm.func @pair(%a: i64) -> !llvm.struct<(i32, i64)>
llvm.func @none(%a: i64)

// A closure that captures nothing and is not capturing is the callee's
// address: no wrapper, no record.
// CHECK-LABEL: llvm.func @no_capture
// CHECK-NEXT:    %[[G:.*]] = llvm.mlir.addressof @g : !llvm.ptr
// CHECK-NEXT:    llvm.call %[[G]](%{{.*}}) : !llvm.ptr, (i64) -> i64
// CHECK-NEXT:    llvm.return
llvm.func @no_capture(%y: i64) {
  %c = brox.create_closure[(i64) -> i64: @g]()
  %r = brox.call_indirect %c(%y) : (i64) -> i64
  llvm.return
}

// A capturing signature without captures still gets a wrapper and an empty
// record. The counter restarts with every run; a name already taken gets
// the symbol table's suffix.
// CHECK-LABEL: llvm.func @capturing_without_captures
// CHECK-NEXT:    %[[ONE:.*]] = llvm.mlir.constant(1 : i8) : i8
// CHECK-NEXT:    %[[SLOT:.*]] = llvm.alloca %[[ONE]] x !llvm.struct<()> : (i8) -> !llvm.ptr
// CHECK-NEXT:    llvm.mlir.undef : !llvm.struct<(ptr, ptr)>
// CHECK-NEXT:    llvm.mlir.addressof @closure_wrapper_fn_0_0 : !llvm.ptr
// CHECK-NEXT:    llvm.insertvalue
// CHECK-NEXT:    llvm.intr.lifetime.start %[[SLOT]] : !llvm.ptr
// CHECK-NEXT:    llvm.insertvalue %[[SLOT]], %{{.*}}[1] : !llvm.struct<(ptr, ptr)>
// CHECK-NEXT:    llvm.intr.lifetime.end %[[SLOT]] : !llvm.ptr
// CHECK-NEXT:    llvm.return
llvm.func @closure_wrapper_fn_0()
llvm.func @capturing_without_captures() {
  %c = brox.create_closure[(i64) capturing -> i64: @g]()
  llvm.return
}

// Tail kinds map one to one; none leaves the call unmarked.
// CHECK-LABEL: llvm.func @tail_kinds
// CHECK:         llvm.call %{{.*}}(%{{.*}}) : !llvm.ptr, (i64) -> i64
// CHECK-NEXT:    llvm.call musttail %{{.*}}(%{{.*}}) : !llvm.ptr, (i64) -> i64
// CHECK-NEXT:    llvm.call notail %{{.*}}(%{{.*}}) : !llvm.ptr, (i64) -> i64
// CHECK-NEXT:    llvm.call tail %{{.*}}(%{{.*}}) : !llvm.ptr, (i64) -> i64
// CHECK-NEXT:    llvm.return
llvm.func @tail_kinds(%fp: !llvm.ptr, %y: i64) {
  %f = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(i64) -> i64>
  %0 = brox.call_indirect %f(%y) : (i64) -> i64
  %1 = brox.call_indirect musttail %f(%y) : (i64) -> i64
  %2 = brox.call_indirect notail %f(%y) : (i64) -> i64
  %3 = brox.call_indirect tail %f(%y) : (i64) -> i64
  llvm.return
}

// Two results travel as one struct and are taken apart; no result is a
// void call. The capturing call passes the record in front.
// CHECK-LABEL: llvm.func @results
// CHECK:         %[[P:.*]] = llvm.call %[[F:.*]](%{{.*}}) : !llvm.ptr, (i64) -> !llvm.struct<(i32, i64)>
// CHECK-NEXT:    %[[R0:.*]] = llvm.extractvalue %[[P]][0] : !llvm.struct<(i32, i64)>
// CHECK-NEXT:    %[[R1:.*]] = llvm.extractvalue %[[P]][1] : !llvm.struct<(i32, i64)>
// CHECK-NEXT:    llvm.call %[[F]](%{{.*}}) : !llvm.ptr, (i64) -> ()
// CHECK-NEXT:    %[[FN:.*]] = llvm.extractvalue %[[K:.*]][0] : !llvm.struct<(ptr, ptr)>
// CHECK-NEXT:    %[[CTX:.*]] = llvm.extractvalue %[[K]][1] : !llvm.struct<(ptr, ptr)>
// CHECK-NEXT:    %[[Q:.*]] = llvm.call %[[FN]](%[[CTX]], %{{.*}}) : !llvm.ptr, (!llvm.ptr, i64) -> !llvm.struct<(i32, i64)>
// CHECK-NEXT:    llvm.extractvalue %[[Q]][0]
// CHECK-NEXT:    llvm.extractvalue %[[Q]][1]
// CHECK-NEXT:    "test.use"(%[[R0]], %[[R1]])
llvm.func @results(%fp: !llvm.ptr, %kp: !llvm.struct<(ptr, ptr)>, %y: i64) {
  %f = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(i64) -> (i32, i64)>
  %v = builtin.unrealized_conversion_cast %fp : !llvm.ptr to !brox.generator<(i64) -> ()>
  %k = builtin.unrealized_conversion_cast %kp : !llvm.struct<(ptr, ptr)> to !brox.generator<(i64) capturing -> (i32, i64)>
  %a, %b = brox.call_indirect %f(%y) : (i64) -> (i32, i64)
  brox.call_indirect %v(%y) : (i64) -> ()
  %c, %d = brox.call_indirect %k(%y) : (i64) capturing -> (i32, i64)
  "test.use"(%a, %b) : (i32, i64) -> ()
  llvm.return
}

// Wrappers of callees with several results or none return the packed
// results or nothing.
// CHECK-LABEL: llvm.func @wrapper_results
// CHECK:         llvm.mlir.addressof @closure_wrapper_fn_1 : !llvm.ptr
// CHECK:         llvm.mlir.addressof @closure_wrapper_fn_2 : !llvm.ptr
llvm.func @wrapper_results(%y: i64) {
  %c = brox.create_closure[(i64) -> (i32, i64): @pair](%y)
  %d = brox.create_closure[(i64) -> (): @none](%y)
  llvm.return
}
// CHECK-LABEL: llvm.func internal @closure_wrapper_fn_0_0(%{{.*}}: !llvm.ptr, %{{.*}}: i64) -> i64
// CHECK:         llvm.call @g(%{{.*}}) : (i64) -> i64
// CHECK-LABEL: llvm.func internal @closure_wrapper_fn_1(%{{.*}}: !llvm.ptr) -> !llvm.struct<(i32, i64)>
// CHECK:         %[[R:.*]] = llvm.call @pair(%{{.*}}) : (i64) -> !llvm.struct<(i32, i64)>
// CHECK-NEXT:    llvm.return %[[R]] : !llvm.struct<(i32, i64)>
// CHECK-LABEL: llvm.func internal @closure_wrapper_fn_2(%{{.*}}: !llvm.ptr)
// CHECK:         llvm.call @none(%{{.*}}) : (i64) -> ()
// CHECK-NEXT:    llvm.return{{$}}

}

// -----

// Where the record may die: before the terminator of the creating block when
// every use stays inside the block, nested operations included; never when
// the closure leaves the block through a terminator, directly, through a
// cast or out of a nested region.

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {

llvm.func @h(%a: i64, %b: i64) -> i64 {
  llvm.return %a : i64
}

// CHECK-LABEL: llvm.func @nested_use
// CHECK:         hlcf.if
// CHECK:           llvm.call
// CHECK:         llvm.intr.lifetime.end
// CHECK-NEXT:    llvm.return
llvm.func @nested_use(%x: i64, %c: i1) {
  %k = brox.create_closure[(i64, i64) -> i64: @h](%x)
  %b = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  hlcf.if %b {
    %r = brox.call_indirect %k(%x) : (i64) capturing -> i64
    hlcf.yield
  } else {
    hlcf.yield
  }
  llvm.return
}

// CHECK-LABEL: llvm.func @returned
// CHECK-NOT:     lifetime.end
// CHECK:         llvm.return
llvm.func @returned(%x: i64) -> !llvm.struct<(ptr, ptr)> {
  %k = brox.create_closure[(i64, i64) -> i64: @h](%x)
  %r = builtin.unrealized_conversion_cast %k : !brox.generator<(i64) capturing -> i64> to !llvm.struct<(ptr, ptr)>
  llvm.return %r : !llvm.struct<(ptr, ptr)>
}

// CHECK-LABEL: llvm.func @yielded
// CHECK-NOT:     lifetime.end
// CHECK:         llvm.return
llvm.func @yielded(%x: i64, %c: i1) {
  %k = brox.create_closure[(i64, i64) -> i64: @h](%x)
  %b = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  %o = hlcf.if %b -> !brox.generator<(i64) capturing -> i64> {
    hlcf.yield %k : !brox.generator<(i64) capturing -> i64>
  } else {
    hlcf.yield %k : !brox.generator<(i64) capturing -> i64>
  }
  "test.use"(%o) : (!brox.generator<(i64) capturing -> i64>) -> ()
  llvm.return
}

// A closure made in a loop body takes its slot once, in the entry block;
// its lifetime starts in the body and ends before the body's terminator.
// CHECK-LABEL: llvm.func @in_loop
// CHECK-NEXT:    %[[ONE:.*]] = llvm.mlir.constant(1 : i8) : i8
// CHECK-NEXT:    %[[SLOT:.*]] = llvm.alloca %[[ONE]] x !llvm.struct<(i64)> : (i8) -> !llvm.ptr
// CHECK:         hlcf.loop
// CHECK-NOT:       llvm.alloca
// CHECK:           llvm.intr.lifetime.start %[[SLOT]]
// CHECK:           llvm.call
// CHECK-NEXT:      llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT:      hlcf.continue
llvm.func @in_loop(%x: i64) {
  %zero = llvm.mlir.constant(0 : i64) : i64
  hlcf.loop (%i = %zero : i64) {
    %k = brox.create_closure[(i64, i64) -> i64: @h](%i)
    %r = brox.call_indirect %k(%x) : (i64) capturing -> i64
    hlcf.continue %r : i64
  }
  llvm.return
}

}

// -----

// A module without closures or calls through function values needs no
// target and is left as it is.
// CHECK-LABEL: module {
// CHECK-NEXT:    llvm.func @plain() {
// CHECK-NEXT:      llvm.return
module {
llvm.func @plain() {
  llvm.return
}
}
