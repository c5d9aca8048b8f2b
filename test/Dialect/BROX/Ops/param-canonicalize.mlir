// RUN: zarn-opt %s -allow-unregistered-dialect -canonicalize -split-input-file | FileCheck %s

// A true assertion goes; a false one stays for the run to report, and so
// does one whose condition is not known yet.
// CHECK-LABEL: test_hlcf.func {
// CHECK-NEXT: brox.param.assert <false>, "never"{{$}}
// CHECK-NEXT: brox.param.assert <c>, "depends"{{$}}
// CHECK-NEXT: test_hlcf.return
test_hlcf.func {
  brox.param.assert <true>, "always"
  brox.param.assert <false>, "never"
  brox.param.assert <#brox.param.decl.ref<"c"> : !brox.scalar<bool>>, "depends"
  test_hlcf.return
}

// -----

// A decided if: the live branch's ops move before it and its results are
// the yielded values; the dead branch goes.
// CHECK-LABEL: test_hlcf.func {
// CHECK-NEXT: %[[A:.+]] = "test.value"() : () -> index
// CHECK-NEXT: "test.use"(%[[A]]) : (index) -> ()
// CHECK-NEXT: "test.use"(%[[A]]) : (index) -> ()
// CHECK-NEXT: test_hlcf.return
test_hlcf.func {
  %r = brox.param.if <true> -> index {
    %a = "test.value"() : () -> index
    "test.use"(%a) : (index) -> ()
    brox.param.yield %a : index
  } else {
    %b = "test.value"() : () -> index
    brox.param.yield %b : index
  }
  "test.use"(%r) : (index) -> ()
  test_hlcf.return
}

// -----

// CHECK-LABEL: test_hlcf.func {
// CHECK-NEXT: %[[B:.+]] = "test.other"() : () -> index
// CHECK-NEXT: "test.use"(%[[B]]) : (index) -> ()
// CHECK-NEXT: test_hlcf.return
test_hlcf.func {
  %r = brox.param.if <false> -> index {
    %a = "test.value"() : () -> index
    brox.param.yield %a : index
  } else {
    %b = "test.other"() : () -> index
    brox.param.yield %b : index
  }
  "test.use"(%r) : (index) -> ()
  test_hlcf.return
}

// -----

// A declaration stops the hoisting: the if stays with its live branch, the
// dead branch becomes a single unreachable, once.
// CHECK-LABEL: test_hlcf.func {
// CHECK-NEXT: "test.before"() : () -> ()
// CHECK-NEXT: brox.param.if <true> {
// CHECK-NEXT:   brox.param.declare N = <4>
// CHECK-NEXT:   "test.after"() : () -> ()
// CHECK-NEXT:   brox.param.yield
// CHECK-NEXT: } else {
// CHECK-NEXT:   brox.unreachable{{$}}
// CHECK-NEXT: }
// CHECK-NEXT: test_hlcf.return
test_hlcf.func {
  brox.param.if <true> {
    "test.before"() : () -> ()
    brox.param.declare N = <4>
    "test.after"() : () -> ()
    brox.param.yield
  } else {
    "test.dead"() : () -> ()
    brox.param.yield
  }
  test_hlcf.return
}

// -----

// An undecided if stays; an empty one goes whatever its condition.
// CHECK-LABEL: test_hlcf.func {
// CHECK-NEXT: brox.param.if <x> {
// CHECK-NEXT:   "test.then"() : () -> ()
// CHECK-NEXT:   brox.param.yield
// CHECK-NEXT: } else {
// CHECK-NEXT:   brox.param.yield
// CHECK-NEXT: }
// CHECK-NEXT: test_hlcf.return
test_hlcf.func {
  brox.param.if <x> {
    "test.then"() : () -> ()
    brox.param.yield
  } else {
    brox.param.yield
  }
  brox.param.if <#brox.param.decl.ref<"y"> : !brox.scalar<bool>> {
    brox.param.yield
  } else {
    brox.param.yield
  }
  test_hlcf.return
}

// -----

// A rebind to the same type is its operand; a chain collapses onto its
// first input.
// CHECK-LABEL: test_hlcf.func {
// CHECK-NEXT: %[[A:.+]] = "test.value"() : () -> i32
// CHECK-NEXT: %[[R:.+]] = brox.rebind %[[A]] : i32 to !brox.scalar<si64>{{$}}
// CHECK-NEXT: "test.use"(%[[R]]) : (!brox.scalar<si64>) -> ()
// CHECK-NEXT: "test.use"(%[[C:.+]]) : (index) -> ()
test_hlcf.func {
  %a = "test.value"() : () -> i32
  %0 = brox.rebind %a : i32 to i32
  %1 = brox.rebind %0 : i32 to !brox.scalar<si32>
  %2 = brox.rebind %1 : !brox.scalar<si32> to !brox.scalar<si64>
  "test.use"(%2) : (!brox.scalar<si64>) -> ()
  %c = brox.param.constant = <4>
  %3 = brox.rebind %c : index to index
  "test.use"(%3) : (index) -> ()
  test_hlcf.return
}

// -----

// A materialised value that points only into constant globals becomes a
// constant (hoisted like any constant); one that reaches heap memory, or is
// not a simple constant yet, stays.
// CHECK: %[[G:.+]] = brox.param.constant: !llvm.ptr = <#interp.memref<{[(#{{.+}}, const_global, [], [])], []}, 0, 0>>
// CHECK-LABEL: test_hlcf.func {
// CHECK-NEXT: %[[H:.+]] = brox.param.materialize: !llvm.ptr = <#interp.memref<{[(#{{.+}}, heap, [], [])], []}, 0, 0>>
// CHECK-NEXT: %[[D:.+]] = brox.param.materialize: scalar<bool> = <c>
// CHECK-NEXT: "test.use"(%[[H]], %[[G]], %[[D]])
test_hlcf.func {
  %h = brox.param.materialize: !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x00">, heap, [], [])], []}, 0, 0> : !llvm.ptr>
  %g = brox.param.materialize: !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x00">, const_global, [], [])], []}, 0, 0> : !llvm.ptr>
  %d = brox.param.materialize: !brox.scalar<bool> = <#brox.param.decl.ref<"c"> : !brox.scalar<bool>>
  "test.use"(%h, %g, %d) : (!llvm.ptr, !llvm.ptr, !brox.scalar<bool>) -> ()
  test_hlcf.return
}

// -----

// A live branch that leaves the block takes the rest of the block with it:
// its terminator replaces the if and what followed is dead.
// CHECK-LABEL: test_hlcf.func {
// CHECK-NEXT: "test.kept"() : () -> ()
// CHECK-NEXT: brox.unreachable{{$}}
// CHECK-NEXT: }
test_hlcf.func {
  brox.param.if <false> {
    brox.param.yield
  } else {
    "test.kept"() : () -> ()
    brox.unreachable
  }
  "test.gone"() : () -> ()
  test_hlcf.return
}

// -----

// An empty if whose branches only leave, right before a break, changes
// nothing whatever its condition: it goes.
// CHECK-LABEL: test_hlcf.func {
// CHECK-NEXT: hlcf.loop {
// CHECK-NEXT:   "test.body"() : () -> ()
// CHECK-NEXT:   hlcf.break
// CHECK-NEXT: }
// CHECK-NEXT: test_hlcf.return
test_hlcf.func {
  hlcf.loop {
    "test.body"() : () -> ()
    brox.param.if <#brox.param.decl.ref<"x"> : !brox.scalar<bool>> {
      hlcf.break
    } else {
      brox.param.yield
    }
    hlcf.break
  }
  test_hlcf.return
}
