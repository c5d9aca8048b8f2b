// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s --resolve-compiler-promises | FileCheck %s
// The same module on one thread and on eight workers.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s --resolve-compiler-promises --korvo-workers=8 > %t.eight
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s --resolve-compiler-promises --korvo-workers=1 > %t.one
// RUN: diff %t.one %t.eight
// No function stores a compiler global afterwards.
// RUN: FileCheck %s --check-prefix=GONE < %t.eight
// GONE-NOT: pop.compiler.global_store

// A module without functions is left alone.
// CHECK-LABEL: module {
// CHECK-NEXT:  }
module {
}

// -----

// Within one function: a load after a store in its block or below it takes
// the stored value; a load before the store, or after the op whose region
// holds the store, stays; of two stores the nearer one is taken.
// CHECK-LABEL: brox.func @local(
// CHECK-SAME:      %[[C:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: index, %[[B:[^:]*]]: index)
// CHECK-NEXT:    %[[EARLY:.*]] = pop.compiler.global_load "x" : index
// CHECK-NEXT:    "test.use"(%[[EARLY]])
// CHECK-NEXT:    "test.use"(%[[A]])
// CHECK-NEXT:    hlcf.if %[[C]] {
// CHECK-NEXT:      "test.use"(%[[A]])
// CHECK-NEXT:      hlcf.yield
// CHECK:         "test.use"(%[[B]])
// CHECK-NEXT:    hlcf.if %[[C]] {
// CHECK-NEXT:      hlcf.yield
// CHECK:         %[[LATE:.*]] = pop.compiler.global_load "y" : index
// CHECK-NEXT:    "test.use"(%[[LATE]])
// CHECK-NEXT:    brox.return
brox.func @local(%c: !brox.scalar<bool>, %a: index, %b: index) {
  %0 = pop.compiler.global_load "x" : index
  "test.use"(%0) : (index) -> ()
  pop.compiler.global_store "x", %a : index
  %1 = pop.compiler.global_load "x" : index
  "test.use"(%1) : (index) -> ()
  hlcf.if %c {
    %2 = pop.compiler.global_load "x" : index
    "test.use"(%2) : (index) -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  pop.compiler.global_store "x", %b : index
  %3 = pop.compiler.global_load "x" : index
  "test.use"(%3) : (index) -> ()
  hlcf.if %c {
    pop.compiler.global_store "y", %a : index
    hlcf.yield
  } else {
    hlcf.yield
  }
  %4 = pop.compiler.global_load "y" : index
  "test.use"(%4) : (index) -> ()
  brox.return
}

// -----

// When another store of the name may run between the dominating store and
// the load (conditionally, or later in a loop body that runs again), the
// value goes through a stack slot that every store of the name writes.
// CHECK-LABEL: brox.func @between(
// CHECK-SAME:      %[[C:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: index, %[[B:[^:]*]]: index)
// CHECK-NEXT:    %[[SLOT:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT:    pop.store %[[A]], %[[SLOT]]
// CHECK-NEXT:    hlcf.if %[[C]] {
// CHECK-NEXT:      pop.store %[[B]], %[[SLOT]]
// CHECK-NEXT:      hlcf.yield
// CHECK:         %[[V:.*]] = pop.load %[[SLOT]]
// CHECK-NEXT:    "test.use"(%[[V]])
// CHECK-NEXT:    brox.return
brox.func @between(%c: !brox.scalar<bool>, %a: index, %b: index) {
  pop.compiler.global_store "x", %a : index
  hlcf.if %c {
    pop.compiler.global_store "x", %b : index
    hlcf.yield
  } else {
    hlcf.yield
  }
  %0 = pop.compiler.global_load "x" : index
  "test.use"(%0) : (index) -> ()
  brox.return
}

// CHECK-LABEL: brox.func @loop(
// CHECK-SAME:      %[[C:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: index, %[[B:[^:]*]]: index)
// CHECK-NEXT:    %[[SLOT:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT:    pop.store %[[A]], %[[SLOT]]
// CHECK-NEXT:    hlcf.loop {
// CHECK-NEXT:      %[[V:.*]] = pop.load %[[SLOT]]
// CHECK-NEXT:      "test.use"(%[[V]])
// CHECK-NEXT:      pop.store %[[B]], %[[SLOT]]
brox.func @loop(%c: !brox.scalar<bool>, %a: index, %b: index) {
  pop.compiler.global_store "x", %a : index
  hlcf.loop {
    %0 = pop.compiler.global_load "x" : index
    "test.use"(%0) : (index) -> ()
    pop.compiler.global_store "x", %b : index
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  brox.return
}

// A load at the top of a loop body is not resolved by a store later in it.
// CHECK-LABEL: brox.func @loop_only(
// CHECK:         hlcf.loop {
// CHECK-NEXT:      %[[V:.*]] = pop.compiler.global_load "x" : index
// CHECK-NEXT:      "test.use"(%[[V]])
// CHECK-NEXT:      hlcf.if
brox.func @loop_only(%c: !brox.scalar<bool>, %b: index) {
  hlcf.loop {
    %0 = pop.compiler.global_load "x" : index
    "test.use"(%0) : (index) -> ()
    pop.compiler.global_store "x", %b : index
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  brox.return
}

// -----

// A capturing function receives each unresolved global once, last load
// first (the analysis walks backwards), before its result slot; a caller
// passes the values before the matching slot operand, loading them itself;
// a function that does not capture keeps the loads it cannot resolve.
// CHECK-LABEL: brox.func @leaf(
// CHECK-SAME:      %[[K:[^:]*]]: i32, %[[Y:[^:]*]]: i64, %[[X:[^:]*]]: index, %[[OUT:[^:]*]]: !brox.pointer<index> byref_result) capturing -> !brox.none
// CHECK-NEXT:    %[[S:.*]] = index.add %[[X]], %[[X]]
// CHECK-NEXT:    "test.use"(%[[K]], %[[Y]])
// CHECK-NEXT:    pop.store %[[S]], %[[OUT]]
// CHECK-LABEL: brox.func @caller(
// CHECK-SAME:      %[[V:[^:]*]]: index, %[[P:[^:]*]]: !brox.pointer<index>)
// CHECK-NEXT:    %[[K2:.*]] = "test.source"
// CHECK-NEXT:    %[[LY:.*]] = pop.compiler.global_load "y" : i64
// CHECK-NEXT:    brox.call @leaf(%[[K2]], %[[LY]], %[[V]], %[[P]]) : (i32, i64, index, !brox.pointer<index> byref_result) capturing -> !brox.none
// CHECK-NEXT:    brox.return
brox.func @leaf(%k: i32, %out: !brox.pointer<index> byref_result) capturing -> !brox.none {
  %a = pop.compiler.global_load "x" : index
  %c = pop.compiler.global_load "x" : index
  %s = index.add %a, %c
  %y = pop.compiler.global_load "y" : i64
  "test.use"(%k, %y) : (i32, i64) -> ()
  pop.store %s, %out : !brox.pointer<index>
  %n = brox.param.constant : !brox.none = <#brox.none>
  brox.return %n : !brox.none
}
brox.func @caller(%v: index, %p: !brox.pointer<index>) {
  %k = "test.source"() : () -> i32
  pop.compiler.global_store "x", %v : index
  %r = brox.call @leaf(%k, %p) : (i32, !brox.pointer<index> byref_result) capturing -> !brox.none
  brox.return
}

// -----

// A capturing caller passes on what its callee needs as capture arguments
// of its own; an exported one lists them with their types in argument
// order; argument metadata gets an empty entry per new argument, an empty
// list stays empty; a declaration is left alone.
// CHECK-LABEL: brox.func @inner(
// CHECK-SAME:      %{{[^:]*}}: index, %{{[^:]*}}: i32, %{{[^:]*}}: index) capturing
// CHECK-SAME:      LLVMArgMetadata = [{a}, {}, {}]
// CHECK-LABEL: brox.func export @middle(
// CHECK-SAME:      %[[Z:[^:]*]]: i32, %[[X:[^:]*]]: index) capturing
// CHECK-NOT:       LLVMArgMetadata
// CHECK-SAME:      crossDeviceCaptures = #Q<strings["z" : i32, "x" : index]>
// CHECK-NEXT:    brox.call @inner(%[[X]], %[[Z]], %[[X]]) : (index, i32, index) capturing -> ()
// CHECK-LABEL: brox.func @decl(index) capturing {
// CHECK-NEXT:  }
brox.func @inner(%u: index) capturing attributes {LLVMArgMetadata = [{a}]} {
  %x = pop.compiler.global_load "x" : index
  %z = pop.compiler.global_load "z" : i32
  "test.use"(%x, %z) : (index, i32) -> ()
  brox.return
}
brox.func export @middle() capturing {
  %x = pop.compiler.global_load "x" : index
  brox.call @inner(%x) : (index) capturing -> ()
  brox.return
}
brox.func @decl(index) capturing {
}

// -----

// Each call kind gets the operands by its own layout: `co.invoke` passes no
// slot, `co.hot_invoke` passes them after the captures, a closure binds the
// captures after its own.
// CHECK-LABEL: brox.func @task(
// CHECK-SAME:      %{{[^:]*}}: i32, %[[TX:[^:]*]]: i64, %[[TOUT:[^:]*]]: !brox.pointer<i64> byref_result) async|capturing -> i32
// CHECK-NEXT:    pop.store %[[TX]], %[[TOUT]]
// CHECK-LABEL: brox.func @body(
// CHECK-SAME:      %[[C:[^:]*]]: index, %[[BY:[^:]*]]: index) capturing -> index
// CHECK-NEXT:    index.add %[[C]], %[[BY]]
// CHECK-LABEL: brox.func @user(
// CHECK-SAME:      %[[V:[^:]*]]: i64, %[[W:[^:]*]]: index, %[[I:[^:]*]]: i32, %[[P:[^:]*]]: !brox.pointer<i64>)
// CHECK-NEXT:    co.invoke[(i32, i64, !brox.pointer<i64> byref_result) async|capturing -> i32: @task](%[[I]], %[[V]])
// CHECK-NEXT:    co.hot_invoke[(i32, i64, !brox.pointer<i64> byref_result) async|capturing -> i32: @task](%[[I]], %[[V]], %[[P]])
// CHECK-NEXT:    brox.create_closure[(index, index) capturing -> index: @body](%[[W]], %[[W]])
brox.func @task(%a: i32, %out: !brox.pointer<i64> byref_result) capturing|async -> i32 {
  %x = pop.compiler.global_load "x" : i64
  pop.store %x, %out : !brox.pointer<i64>
  brox.return %a : i32
}
brox.func @body(%c: index) capturing -> index {
  %x = pop.compiler.global_load "y" : index
  %s = index.add %c, %x
  brox.return %s : index
}
brox.func @user(%v: i64, %w: index, %i: i32, %p: !brox.pointer<i64>) capturing|async -> i32 {
  pop.compiler.global_store "x", %v : i64
  pop.compiler.global_store "y", %w : index
  %h = co.invoke[(i32, !brox.pointer<i64> byref_result) capturing|async -> i32: @task](%i)
  %r = co.hot_invoke[(i32, !brox.pointer<i64> byref_result) capturing|async -> i32: @task](%i, %p)
  %k = brox.create_closure[(index) capturing -> index: @body](%w)
  "test.use"(%h, %k) : (!co.routine, !brox.generator<() capturing -> index>) -> ()
  brox.return %r : i32
}

// -----

// A self-recursive function passes its new capture argument through its own
// call; functions that call each other end up passing what both need; a
// call that passes everything already gets its callee's current type.
// CHECK-LABEL: brox.func @self(
// CHECK-SAME:      %[[N:[^:]*]]: index, %[[SX:[^:]*]]: index) capturing {
// CHECK-NEXT:    "test.use"(%[[SX]])
// CHECK-NEXT:    brox.call @self(%[[N]], %[[SX]]) : (index, index) capturing -> ()
// CHECK-LABEL: brox.func @ping(
// CHECK-SAME:      %[[PA:[^:]*]]: index, %[[PB:[^:]*]]: i32) capturing {
// CHECK-NEXT:    "test.use"(%[[PA]])
// CHECK-NEXT:    brox.call @pong(%[[PA]], %[[PB]]) : (index, i32) capturing -> ()
// CHECK-LABEL: brox.func @pong(
// CHECK-SAME:      %[[QA:[^:]*]]: index, %[[QB:[^:]*]]: i32) capturing {
// CHECK-NEXT:    "test.use"(%[[QB]])
// CHECK-NEXT:    brox.call @ping(%[[QA]], %[[QB]]) : (index, i32) capturing -> ()
// CHECK-LABEL: brox.func @caller(
// CHECK-SAME:      %[[V:[^:]*]]: index, %[[W:[^:]*]]: i32)
// CHECK-NEXT:    brox.call @ping(%[[V]], %[[W]]) : (index, i32) capturing -> ()
// CHECK-NEXT:    brox.call @self(%[[V]], %[[V]]) : (index, index) capturing -> ()
brox.func @self(%n: index) capturing {
  %x = pop.compiler.global_load "x" : index
  "test.use"(%x) : (index) -> ()
  brox.call @self(%n) : (index) capturing -> ()
  brox.return
}
brox.func @ping() capturing {
  %a = pop.compiler.global_load "a" : index
  "test.use"(%a) : (index) -> ()
  brox.call @pong() : () capturing -> ()
  brox.return
}
brox.func @pong() capturing {
  %b = pop.compiler.global_load "b" : i32
  "test.use"(%b) : (i32) -> ()
  brox.call @ping() : () capturing -> ()
  brox.return
}
brox.func @caller(%v: index, %w: i32) {
  pop.compiler.global_store "a", %v : index
  pop.compiler.global_store "b", %w : i32
  pop.compiler.global_store "x", %v : index
  brox.call @ping() : () capturing -> ()
  brox.call @self(%v) : (index) capturing -> ()
  brox.return
}
