// The states and frame slots of asynchronous functions, as the frame
// analysis records them: the hot variant (arguments available in state 0)
// and the cold one (every argument read from the frame).
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --brox-test-coroutine-frame %s | FileCheck %s --check-prefixes=CHECK,HOT
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --brox-test-coroutine-frame=cold=true %s | FileCheck %s --check-prefixes=CHECK,COLD
// The same input gives the same frame on every run.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --brox-test-coroutine-frame=cold=true %s > %t.1
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file --brox-test-coroutine-frame=cold=true %s > %t.2
// RUN: diff %t.1 %t.2

// Two suspensions in a row: states 0, 1 and 2; only the first suspension
// is reached in the first state. A value used in several later states
// gets one slot; one used only in its own state gets none. In the hot
// variant only the argument used after a suspension is in the frame; in
// the cold one both are, in the order of first use, after all other slots.
// CHECK-LABEL: brox.func @straight(
// HOT-SAME:  frame_args = array<i32: 1, 3>
// HOT-SAME:  frame_slots = [index, index, index, index]
// COLD-SAME: frame_args = array<i32: 0, 3, 1, 4>
// COLD-SAME: frame_slots = [index, index, index, index, index]
// CHECK:      index.constant {frame_entry = 0 : i32, frame_result_slots = array<i32: 1>, frame_state = 0 : i32} 3
// CHECK-NEXT: index.add %arg0, %{{.*}} {frame_result_slots = array<i32: 0>, frame_state = 0 : i32}
// CHECK-NEXT: co.suspend {
// CHECK-NEXT:   "test.op"() {frame_entry = 1 : i32, frame_state = 0 : i32}
// CHECK-NEXT:   co.suspend.end {frame_state = 1 : i32}
// CHECK-NEXT: } {co.resume_index = 1 : i32, frame_first_state, frame_state = 0 : i32}
// CHECK-NEXT: index.add {{.*}} {frame_result_slots = array<i32: 2>, frame_state = 1 : i32}
// CHECK-NEXT: co.suspend {
// CHECK-NEXT:   co.suspend.end {frame_state = 2 : i32}
// CHECK-NEXT: } {co.resume_index = 2 : i32, frame_state = 1 : i32}
// CHECK-NEXT: index.add {{.*}} {frame_state = 2 : i32}
// CHECK-NEXT: index.add {{.*}} {frame_state = 2 : i32}
// CHECK-NEXT: brox.return {frame_state = 2 : i32}
brox.func @straight(%x: index, %y: index) async -> index {
  %c = index.constant 3
  %a = index.add %x, %c
  co.suspend {
    "test.op"() : () -> ()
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

// -----

// A loop whose body suspends: the loop head starts a state of its own, one
// above the state in which the loop is entered, and every later state
// moves up by one. The loop's argument and the value carried back to it
// cross states and get slots.
// CHECK-LABEL: brox.func @loop(
// CHECK-SAME:  frame_args = array<i32: 0, 3>
// CHECK-SAME:  frame_block_arg_slots = array<i32: 0>, frame_slots = [index, index, index, index]
// CHECK:      index.constant {frame_entry = 0 : i32, frame_state = 0 : i32} 0
// CHECK-NEXT: hlcf.loop
// CHECK-NEXT:   index.constant {frame_state = 1 : i32} 1
// CHECK-NEXT:   index.add {{.*}} {frame_result_slots = array<i32: 1>, frame_state = 1 : i32}
// CHECK-NEXT:   co.suspend {
// CHECK-NEXT:     co.suspend.end {frame_state = 2 : i32}
// CHECK-NEXT:   } {co.resume_index = 1 : i32, frame_first_state, frame_state = 1 : i32}
// CHECK-NEXT:   index.cmp {{.*}} {frame_state = 2 : i32}
// CHECK:        hlcf.continue {frame_state = 2 : i32}
// CHECK-NEXT: } {frame_result_slots = array<i32: 2>, frame_state = 0 : i32}
// CHECK-NEXT: brox.return {frame_state = 2 : i32}
brox.func @loop(%n: index) async -> index {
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

// -----

// Stack allocations. One without marked lifetimes followed by a
// suspension later in its block lives in the frame even though its
// pointer is not used afterwards; one inside a suspension body, whose
// block ends in the state that body's end starts, does not. One with
// marked lifetimes is in the frame only when its pointer is used in
// another state, and a count of 4 makes its slot an array. The first
// state's entry is the first operation that stays in the rewritten body:
// the allocations whose storage moves into the frame go.
// CHECK-LABEL: brox.func @allocations(
// CHECK-SAME:  frame_slots = [i32, !pop.array<4, i64>]
// CHECK:      pop.stack_allocation 1 x i32 {frame_slot = 0 : i32, frame_state = 0 : i32}
// CHECK-NEXT: pop.stack_allocation 4 x i64 marked {frame_slot = 1 : i32, frame_state = 0 : i32}
// CHECK-NEXT: pop.stack_allocation 2 x i64 marked {frame_entry = 0 : i32, frame_state = 0 : i32}
// CHECK:      co.suspend {
// CHECK-NEXT:   pop.stack_allocation 1 x i8 {frame_entry = 1 : i32, frame_state = 0 : i32}
brox.func @allocations() async {
  %p = pop.stack_allocation 1 x i32
  %q = pop.stack_allocation 4 x i64 marked
  %u = pop.stack_allocation 2 x i64 marked
  "test.use"(%p, %u) : (!brox.pointer<i32>, !brox.pointer<i64>) -> ()
  co.suspend {
    %inner = pop.stack_allocation 1 x i8
    "test.use"(%inner) : (!brox.pointer<i8>) -> ()
    co.suspend.end
  } {co.resume_index = 1 : i32}
  "test.use"(%q) : (!brox.pointer<i64>) -> ()
  brox.return
}

// -----

// The error and result out-arguments never get slots, even when used after
// a suspension; the other argument does.
// CHECK-LABEL: brox.func @slots_out(
// CHECK-SAME:  frame_args = array<i32: 0, 0>, frame_block_arg_slots = array<i32>, frame_slots = [i32]
brox.func @slots_out(%x: i32, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<i64> byref_result) throws|async -> i1 {
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  "test.use"(%x, %e, %r) : (i32, !brox.pointer<i8>, !brox.pointer<i64>) -> ()
  %f = "test.flag"() : () -> i1
  brox.return %f : i1
}

// -----

// Every result of a multi-result operation that is used after a
// suspension has a slot of its own; a suspension nested in another's body
// is never a first-state suspension.
// CHECK-LABEL: brox.func @multi(
// HOT-SAME:  frame_slots = [i32, i64]}
// COLD-SAME: frame_slots = [i32, i64, !brox.scalar<bool>]}
// CHECK:      hlcf.if {{.*}} -> i32, i64 {
// CHECK:      } {frame_entry = 0 : i32, frame_result_slots = array<i32: 0, 1>, frame_state = 0 : i32}
// CHECK:      co.suspend {
// CHECK-NEXT:   co.suspend {
// CHECK-NEXT:     co.suspend.end {frame_state = 1 : i32}
// CHECK-NEXT:   } {co.resume_index = 2 : i32, frame_entry = 4 : i32, frame_state = 0 : i32}
// CHECK-NEXT:   co.suspend.end {frame_state = 2 : i32}
// CHECK-NEXT: } {co.resume_index = 1 : i32, frame_entry = 3 : i32, frame_first_state, frame_state = 0 : i32}
brox.func @multi(%c: !brox.scalar<bool>) async -> i64 {
  %r:2 = hlcf.if %c -> i32, i64 {
    %a = "test.a"() : () -> i32
    %b = "test.b"() : () -> i64
    hlcf.yield %a, %b : i32, i64
  } else {
    %a = "test.a"() : () -> i32
    %b = "test.b"() : () -> i64
    hlcf.yield %a, %b : i32, i64
  }
  co.suspend {
    co.suspend {
      co.suspend.end
    } {co.resume_index = 2 : i32}
    co.suspend.end
  } {co.resume_index = 1 : i32}
  "test.use"(%r#0) : (i32) -> ()
  brox.return %r#1 : i64
}
