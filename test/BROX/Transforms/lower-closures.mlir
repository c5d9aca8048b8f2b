// RUN: zarn-opt --lower-closures %s -split-input-file -allow-unregistered-dialect | FileCheck %s
// The lowered module reads back, and a second run finds nothing to do.
// RUN: zarn-opt --lower-closures %s -split-input-file -allow-unregistered-dialect | zarn-opt --lower-closures -split-input-file -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt --lower-closures %s -split-input-file -allow-unregistered-dialect | FileCheck %s --check-prefix=GONE

// GONE-NOT: brox.stage_closure
// GONE-NOT: co.execute
// GONE-NOT: co.await

// Names and order: the closures and async blocks of a function share one
// counter in post-order, so a closure nested in another gets the lower
// number; every new function goes just before the function it came from,
// in the order it was made. A name that is taken gets a suffix, and the
// callee names the function by that name.
// CHECK-LABEL: brox.func @g_closure_1(%{{.*}}: index) -> index {
// CHECK:      brox.func @f_closure_4() {
// CHECK-NEXT:   brox.return
// CHECK-NEXT: }
// CHECK-NEXT: brox.func @f_closure_0() -> index {
// CHECK:      brox.func @f_async_closure_1() async -> index {
// CHECK:      brox.func @f_closure_2(%{{.*}}: index) -> index {
// CHECK-NEXT:   brox.return
// CHECK:      brox.func @f_closure_3(%{{.*}}: index) -> index {
// CHECK-NEXT:   %[[IN:.*]] = brox.create_closure[(index) -> index: @f_closure_2]() {{$}}
// CHECK-NEXT:   brox.call_indirect %[[IN]](
// CHECK:      brox.func @f_closure_4_0() {
// CHECK:      brox.func @f() -> index {
// CHECK-NEXT:   index.constant 3
// CHECK-NEXT:   brox.create_closure[() -> index: @f_closure_0]() {{$}}
// CHECK-NEXT:   co.invoke[() async -> index: @f_async_closure_1](){{$}}
// CHECK-NEXT:   brox.create_closure[(index) -> index: @f_closure_3]() {{$}}
// CHECK-NEXT:   brox.create_closure[() -> (): @f_closure_4_0]() {{$}}
brox.func @g_closure_1(%x: index) -> index {
  brox.return %x : index
}
brox.func @f_closure_4() {
  brox.return
}
brox.func @f() -> index {
  %c = index.constant 3
  %0 = brox.stage_closure = () -> index {
    %c7 = index.constant 7
    brox.return %c7 : index
  }
  %1 = co.execute : index {
    %c8 = index.constant 8
    brox.return %c8 : index
  }
  %2 = brox.stage_closure = (%y: index) -> index {
    %inner = brox.stage_closure = (%z: index) -> index {
      brox.return %z : index
    }
    %r = brox.call_indirect %inner(%y) : (index) -> index
    brox.return %r : index
  }
  %3 = brox.stage_closure = () {
    brox.return
  }
  brox.return %c : index
}
// A counter starts afresh in each function; a closure with a name keeps
// it and takes no number, so the next one is still number 0.
// CHECK-LABEL: brox.func @kept_name() {
// CHECK:      brox.func @g_closure_0() {
// CHECK:      brox.func @g(
// CHECK-NEXT:   brox.create_closure[() -> (): @kept_name]() {{$}}
// CHECK-NEXT:   brox.create_closure[() -> (): @g_closure_0]() {{$}}
brox.func @g() {
  %0 = brox.stage_closure = () {
    brox.return
  } {name = "kept_name"}
  %1 = brox.stage_closure = () {
    brox.return
  }
  brox.return
}

// -----

// A capturing closure copies only constants: the function argument it uses
// becomes the first parameter, passed `read`, ahead of its own argument,
// and is its capture.
// CHECK-LABEL: brox.func @capturing_closure_0(
// CHECK-SAME: %[[X:[^:]*]]: index, %[[Y:[^:]*]]: !brox.pointer<i8> mut) capturing -> index {
// CHECK-NEXT:   %[[C:.*]] = index.constant 2
// CHECK-NEXT:   %[[S:.*]] = index.add %[[X]], %[[C]]
// CHECK-NEXT:   brox.return %[[S]] : index
// CHECK:      brox.func @capturing(%[[A:[^:]*]]: index,
// CHECK:        %[[K:.*]] = brox.create_closure[(index, !brox.pointer<i8> mut) capturing -> index: @capturing_closure_0](%[[A]]) {{$}}
// CHECK-NEXT:   brox.call_indirect %[[K]](%{{.*}}) : (!brox.pointer<i8> mut) capturing -> index
brox.func @capturing(%x: index, %p: !brox.pointer<i8>) -> index {
  %c2 = index.constant 2
  %k = brox.stage_closure = (%y: !brox.pointer<i8> mut) capturing -> index {
    %s = index.add %x, %c2
    brox.return %s : index
  }
  %r = brox.call_indirect %k(%p) : (!brox.pointer<i8> mut) capturing -> index
  brox.return %r : index
}

// A capturing closure computes the same values from its captures: the
// non-constant sum is passed in, not recomputed.
// CHECK-LABEL: brox.func @capturing_sum_closure_0(
// CHECK-SAME: %[[Y:[^:]*]]: index) capturing -> index {
// CHECK-NEXT:   brox.return %[[Y]] : index
// CHECK:      %[[Y0:.*]] = index.add
// CHECK-NEXT: brox.create_closure[(index) capturing -> index: @capturing_sum_closure_0](%[[Y0]]) {{$}}
brox.func @capturing_sum(%x: index) {
  %y = index.add %x, %x
  %k = brox.stage_closure = () capturing -> index {
    brox.return %y : index
  }
  brox.return
}

// A closure that may not capture copies the chain of definitions it uses
// (y = x + 1 here) and captures only what it cannot copy: the function
// argument. The closure then carries a value and so is `capturing`, while
// its function keeps the closure's own effects.
// CHECK-LABEL: brox.func @copied_closure_0(
// CHECK-SAME: %[[X:[^:]*]]: index, %[[B:[^:]*]]: index) -> index {
// CHECK-NEXT:   %[[C1:.*]] = index.constant 1
// CHECK-NEXT:   %[[Y:.*]] = index.add %[[X]], %[[C1]]
// CHECK-NEXT:   %[[S:.*]] = index.add %[[B]], %[[Y]]
// CHECK-NEXT:   brox.return %[[S]] : index
// CHECK:      brox.func @copied(%[[A:[^:]*]]: index) -> index {
// CHECK:        %[[K:.*]] = brox.create_closure[(index, index) -> index: @copied_closure_0](%[[A]]) {{$}}
// CHECK-NEXT:   brox.call_indirect %[[K]](%[[A]]) : (index) capturing -> index
brox.func @copied(%x: index) -> index {
  %c1 = index.constant 1
  %y = index.add %x, %c1
  %k = brox.stage_closure = (%b: index) -> index {
    %s = index.add %b, %y
    brox.return %s : index
  }
  %r = brox.call_indirect %k(%x) : (index) -> index
  brox.return %r : index
}

// Only operations without memory effects are copied: a load would read
// memory when the closure runs rather than when it was made, so its value
// is captured, and its pointer is not. What is computed from the load is
// still copied.
// CHECK-LABEL: brox.func @loaded_closure_0(
// CHECK-SAME: %[[L:[^:]*]]: index) -> index {
// CHECK-NEXT:   %[[C1:.*]] = index.constant 1
// CHECK-NEXT:   %[[M:.*]] = index.add %[[L]], %[[C1]]
// CHECK-NEXT:   brox.return %[[M]] : index
// CHECK:      brox.func @loaded(
// CHECK:        %[[V:.*]] = pop.load
// CHECK:        brox.create_closure[(index) -> index: @loaded_closure_0](%[[V]]) {{$}}
brox.func @loaded(%p: !brox.pointer<index>) {
  %c1 = index.constant 1
  %l = pop.load %p : !brox.pointer<index>
  %m = index.add %l, %c1
  %k = brox.stage_closure = () -> index {
    brox.return %m : index
  }
  brox.return
}

// Copies of definitions that the closure uses in another order than they
// were made come out ahead of their users: a is used first but b is
// computed from it.
// CHECK-LABEL: brox.func @reordered_closure_0(
// CHECK-SAME: %[[X:[^:]*]]: index) -> index {
// CHECK-DAG:    %[[C1:.*]] = index.constant 1
// CHECK-DAG:    %[[A:.*]] = index.add %[[X]], %[[X]]
// CHECK:        %[[B:.*]] = index.add %[[A]], %[[C1]]
// CHECK-NEXT:   %[[S:.*]] = index.add %[[A]], %[[B]]
// CHECK-NEXT:   brox.return %[[S]] : index
brox.func @reordered(%x: index) {
  %a = index.add %x, %x
  %c1 = index.constant 1
  %b = index.add %a, %c1
  %k = brox.stage_closure = () -> index {
    %s = index.add %a, %b
    brox.return %s : index
  }
  brox.return
}

// -----

// Async blocks: captured values first (`read`), then the slots of the
// block; two slots make the function raise. Constants are copied, other
// values captured. The results are those of the block.
// CHECK-LABEL: brox.func @h_async_closure_0() async {
// CHECK:      brox.func @h_async_closure_1(%[[X:[^:]*]]: i32, %[[R:[^:]*]]: !brox.pointer<i64> byref_result) async -> i32 {
// CHECK-NEXT:   %[[C:.*]] = index.constant 4
// CHECK-NEXT:   "test.use"(%[[X]], %[[R]], %[[C]])
// CHECK:      brox.func @h_async_closure_2(%{{.*}}: i32, %{{.*}}: !brox.pointer<i8> byref_error, %{{.*}}: !brox.pointer<i64> byref_result) throws|async -> (i1, i32) {
// CHECK:      brox.func @h(
// CHECK-SAME: %[[XA:[^:]*]]: i32
// CHECK-NEXT:   %[[C4:.*]] = index.constant 4
// CHECK-NEXT:   co.invoke[() async -> (): @h_async_closure_0](){{$}}
// CHECK-NEXT:   co.invoke[(i32, !brox.pointer<i64> byref_result) async -> i32: @h_async_closure_1](%[[XA]]){{$}}
// CHECK-NEXT:   co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> (i1, i32): @h_async_closure_2](%[[XA]]){{$}}
brox.func @h(%x: i32) {
  %c4 = index.constant 4
  %0 = co.execute {
    brox.return
  }
  %1 = co.execute : i32 (%r: !brox.pointer<i64> byref_result) {
    "test.use"(%x, %r, %c4) : (i32, !brox.pointer<i64>, index) -> ()
    brox.return %x : i32
  }
  %2 = co.execute : i1, i32 (%e: !brox.pointer<i8> byref_error, %r: !brox.pointer<i64> byref_result) {
    %t = "test.value"() : () -> i1
    brox.return %t, %x : i1, i32
  }
  brox.return
}

// -----

// An await with slots and results: the slots are registered, the waiting
// coroutine leaves its resume function and itself in the awaited one's
// callback record and resumes it, and after the suspension the results are
// read and the coroutine destroyed.
// CHECK-LABEL: brox.func @awaits(
// CHECK-SAME: %[[H:[^:]*]]: !co.routine, %[[R:[^:]*]]: !brox.pointer<i64>, %[[E:[^:]*]]: !brox.pointer<i8>)
// CHECK-NEXT:   co.set_byref_error_result %[[H]](%[[R]], %[[E]]) : !co.routine, !brox.pointer<i64>, !brox.pointer<i8>
// CHECK-NEXT:   co.suspend (%[[SELF:.*]]) {
// CHECK-NEXT:     %[[REC:.*]] = co.get_callback_ptr %[[H]] : <struct<((!co.routine) -> (), !co.routine)>>
// CHECK-NEXT:     %[[F:.*]] = brox.struct.gep %[[REC]][0] : <struct<((!co.routine) -> (), !co.routine)>>
// CHECK-NEXT:     %[[A:.*]] = brox.struct.gep %[[REC]][1] : <struct<((!co.routine) -> (), !co.routine)>>
// CHECK-NEXT:     %[[RS:.*]] = co.resume %[[SELF]] : <(!co.routine) -> ()>
// CHECK-NEXT:     pop.store {{ *}}%[[RS]], %[[F]] : !brox.pointer<(!co.routine) -> ()>
// CHECK-NEXT:     pop.store {{ *}}%[[SELF]], %[[A]] : !brox.pointer<!co.routine>
// CHECK-NEXT:     %[[RH:.*]] = co.resume %[[H]] : <(!co.routine) -> ()>
// CHECK-NEXT:     brox.call_indirect %[[RH]](%[[H]]) : (!co.routine) -> ()
// CHECK-NEXT:     co.suspend.end
// CHECK-NEXT:   }
// CHECK-NEXT:   %[[V:.*]] = co.get_results %[[H]] : i1
// CHECK-NEXT:   co.destroy %[[H]]
// CHECK-NEXT:   brox.return %[[V]] : i1
brox.func @awaits(%h: !co.routine, %r: !brox.pointer<i64>, %e: !brox.pointer<i8>) async -> i1 {
  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i1
  brox.return %v : i1
}

// An await of the coroutine alone, without results: no slots to register
// and nothing to read.
// CHECK-LABEL: brox.func @bare(
// CHECK-SAME: %[[H:[^:]*]]: !co.routine)
// CHECK-NEXT:   co.suspend (%{{.*}}) {
// CHECK:          co.suspend.end
// CHECK-NEXT:   }
// CHECK-NEXT:   co.destroy %[[H]]
// CHECK-NEXT:   brox.return
brox.func @bare(%h: !co.routine) async {
  co.await %h : (!co.routine) -> ()
  brox.return
}

// An async block that awaits: its await is expanded in the lifted body,
// which the lowering of async functions then finds as it finds any other.
// CHECK-LABEL: brox.func @outer_async_closure_0(
// CHECK-SAME: %[[H:[^:]*]]: !co.routine) async -> i1 {
// CHECK-NEXT:   co.suspend
// CHECK:        %[[V:.*]] = co.get_results %[[H]] : i1
// CHECK-NEXT:   co.destroy %[[H]]
// CHECK-NEXT:   brox.return %[[V]] : i1
// CHECK:      brox.func @outer(
// CHECK-NEXT:   co.invoke[(!co.routine) async -> i1: @outer_async_closure_0](%{{.*}}){{$}}
brox.func @outer(%h: !co.routine) {
  %0 = co.execute : i1 {
    %v = co.await %h : (!co.routine) -> i1
    brox.return %v : i1
  }
  brox.return
}

// -----

// A module without functions is left as it is.
// CHECK-LABEL: module {
// CHECK-NEXT: brox.generator @keep
module {
  brox.generator @keep() {
    brox.return
  }
}
