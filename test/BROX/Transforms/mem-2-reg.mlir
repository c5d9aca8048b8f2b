// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(mem-2-reg))' | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(mem-2-reg))' -mlir-print-debuginfo | FileCheck %s --check-prefix=LOC
// Twice in one pipeline is the same as two runs: a run that rebuilt a node
// does not hand its analysis of the old node on to the next run.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(mem-2-reg))' > %t.once
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %t.once -pass-pipeline='builtin.module(brox.func(mem-2-reg))' > %t.twice
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(mem-2-reg,mem-2-reg))' > %t.pipeline
// RUN: diff %t.twice %t.pipeline
// RUN: FileCheck %s --check-prefix=TWICE < %t.pipeline

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Straight-line code: the load takes the stored value; a load before any
// store reads uninitialised memory, made once and reused; a lifetime marker
// that names only promoted slots goes.
// CHECK-LABEL: brox.func @straight
// CHECK-SAME: (%[[A:.*]]: !brox.scalar<si32>, %[[B:.*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[U:.*]] = brox.param.constant: scalar<si32> = <#interp.uninitmem>
// CHECK-NEXT: "test.use"(%[[U]], %[[U]])
// CHECK-NEXT: "test.use"(%[[A]])
// CHECK-NEXT: "test.use"(%[[B]])
// CHECK-NEXT: brox.return
brox.func @straight(%a: !i, %b: !i) {
  %s = pop.stack_allocation 1 x !i marked
  pop.stack_alloc.lifetime.start (%s) : !p
  %u0 = pop.load %s : !p
  %u1 = pop.load %s : !p
  "test.use"(%u0, %u1) : (!i, !i) -> ()
  pop.store %a, %s : !p
  %x = pop.load %s : !p
  "test.use"(%x) : (!i) -> ()
  pop.store %b, %s : !p
  %y = pop.load %s : !p
  "test.use"(%y) : (!i) -> ()
  pop.stack_alloc.lifetime.end (%s) : !p
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A marker that also names a slot staying in memory keeps that slot.
// CHECK-LABEL: brox.func @mixed_markers
// CHECK: %[[KEPT:.*]] = pop.stack_allocation
// CHECK-NOT: pop.stack_allocation
// CHECK: pop.stack_alloc.lifetime.start(%[[KEPT]]) : !brox.pointer<scalar<si32>>{{$}}
// CHECK: pop.stack_alloc.lifetime.end(%[[KEPT]]) : !brox.pointer<scalar<si32>>{{$}}
brox.func @mixed_markers(%a: !i) {
  %kept = pop.stack_allocation 1 x !i marked
  %promoted = pop.stack_allocation 1 x !i marked
  pop.stack_alloc.lifetime.start (%promoted, %kept) : !p, !p
  "test.call"(%kept) : (!p) -> ()
  pop.store %a, %promoted : !p
  %x = pop.load %promoted : !p
  "test.use"(%x) : (!i) -> ()
  pop.stack_alloc.lifetime.end (%kept, %promoted) : !p, !p
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Slots whose address escapes (stored, passed on, offset), that are read
// volatile (also through a parameter flag) or read inside a region that is
// not structured control flow stay in memory.
// CHECK-LABEL: brox.func @kept
// CHECK-COUNT-6: pop.stack_allocation
// CHECK-NOT: brox.param.constant
brox.func @kept(%a: !i, %q: !brox.pointer<!p>) {
  %stored = pop.stack_allocation 1 x !i
  pop.store %stored, %q : !brox.pointer<!p>
  %passed = pop.stack_allocation 1 x !i
  "test.call"(%passed) : (!p) -> ()
  %offset = pop.stack_allocation 1 x !i
  %n = "test.index"() : () -> index
  %o = "pop.offset"(%offset, %n) : (!p, index) -> !p
  %volatile = pop.stack_allocation 1 x !i
  pop.store %a, %volatile : !p
  %v = pop.load volatile %volatile : !p
  %flag = pop.stack_allocation 1 x !i
  pop.store %a, %flag : !p
  %f = pop.load volatile<#brox.param.decl.ref<"V"> : i1> %flag : !p
  %closure = pop.stack_allocation 1 x !i
  pop.store %a, %closure : !p
  "test.closure"() ({
    %c = pop.load %closure : !p
    "test.use"(%c) : (!i) -> ()
  }) : () -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Users nested in the same ifs: one read inside a region that is not
// structured control flow keeps the slot in memory, however many users
// before and after it join the slot's block through those ifs.
// CHECK-LABEL: brox.func @kept_beside_joined
// CHECK: pop.stack_allocation
// CHECK-COUNT-3: pop.load
brox.func @kept_beside_joined(%c: !brox.scalar<bool>, %a: !i) {
  %s = pop.stack_allocation 1 x !i
  pop.store %a, %s : !p
  hlcf.if %c {
    hlcf.if %c {
      %x = pop.load %s : !p
      "test.use"(%x) : (!i) -> ()
      "test.closure"() ({
        %y = pop.load %s : !p
        "test.use"(%y) : (!i) -> ()
      }) : () -> ()
      %z = pop.load %s : !p
      "test.use"(%z) : (!i) -> ()
      hlcf.yield
    } else {
      hlcf.yield
    }
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A store in the then region: the if gains a result, forwarded by the
// then yield with the stored value and by the else yield with the value
// from before the if.
// CHECK-LABEL: brox.func @if
// CHECK-SAME: (%[[C:.*]]: !brox.scalar<bool>, %[[A:.*]]: !brox.scalar<si32>, %[[B:.*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[R:.*]] = hlcf.if %[[C]] -> !brox.scalar<si32> {
// CHECK-NEXT:   "test.use"(%[[A]])
// CHECK-NEXT:   hlcf.yield %[[B]] : !brox.scalar<si32>
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield %[[A]] : !brox.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]])
brox.func @if(%c: !brox.scalar<bool>, %a: !i, %b: !i) {
  %s = pop.stack_allocation 1 x !i
  pop.store %a, %s : !p
  hlcf.if %c {
    %x = pop.load %s : !p
    "test.use"(%x) : (!i) -> ()
    pop.store %b, %s : !p
    hlcf.yield
  } else {
    hlcf.yield
  }
  %y = pop.load %s : !p
  "test.use"(%y) : (!i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A loop that stores its slot: the body gets an argument, the loop an
// initial value (uninitialised memory made right before it, nothing being
// stored yet) and a result; the continue and the break inside the if
// forward the value current at each. A slot made and used only inside the
// body is gone too.
// CHECK-LABEL: brox.func @loop
// CHECK-SAME: (%[[C:.*]]: !brox.scalar<bool>, %[[A:.*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[U:.*]] = brox.param.constant: scalar<si32> = <#interp.uninitmem>
// CHECK-NEXT: %[[R:.*]] = hlcf.loop (%[[V:.*]] = %[[U]] : !brox.scalar<si32>) -> !brox.scalar<si32> {
// CHECK-NEXT:   "test.use"(%[[V]], %[[A]])
// CHECK-NEXT:   hlcf.if %[[C]] {
// CHECK-NEXT:     hlcf.break %[[V]] : !brox.scalar<si32>
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   }
// CHECK-NEXT:   hlcf.continue %[[A]] : !brox.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]])
// CHECK-NOT: pop.
brox.func @loop(%c: !brox.scalar<bool>, %a: !i) {
  %s = pop.stack_allocation 1 x !i
  hlcf.loop {
    %t = pop.stack_allocation 1 x !i
    pop.store %a, %t : !p
    %x = pop.load %s : !p
    %z = pop.load %t : !p
    "test.use"(%x, %z) : (!i, !i) -> ()
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    pop.store %a, %s : !p
    hlcf.continue
  }
  %y = pop.load %s : !p
  "test.use"(%y) : (!i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>
!int = !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#file = #debuginfo.file<"a.zarn" in "/src">
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">, file = #file, line = 1> : !fnty
#block = #debuginfo.lexical_block<scope = #sp, file = #file, line = 2, column = 3>
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 2> : !int

// A debug value of the slot before any store describes nothing yet; a
// store whose location is in the subprogram (here through a lexical block)
// restates it on the stored value, one without a debug scope does not; a
// debug value after a store is restated in place on the current value.
// A debug value whose location names no subprogram is dropped.
// CHECK-LABEL: brox.func @debug
// CHECK-SAME: (%[[A:.*]]: !brox.scalar<si32>, %[[B:.*]]: !brox.scalar<si32>)
// CHECK-NEXT: debuginfo.value #{{.*}} = %[[A]] : !brox.scalar<si32>{{$}}
// CHECK-NEXT: debuginfo.value #{{.*}} = %[[A]] : !brox.scalar<si32>{{$}}
// CHECK-NEXT: "test.use"(%[[B]])
// CHECK-NEXT: brox.return
// The first at the store, in its lexical block; the second where the old
// debug value was.
// LOC-LABEL: brox.func @debug
// LOC-NEXT: debuginfo.value {{.*}} loc(#[[STORE_A:loc[0-9]+]])
// LOC-NEXT: debuginfo.value {{.*}} loc(#[[AFTER:loc[0-9]+]])
// LOC-DAG: #[[LOC3:loc[0-9]+]] = loc("a.zarn":3:1)
// LOC-DAG: #[[LOC4:loc[0-9]+]] = loc("a.zarn":4:1)
// LOC-DAG: #[[STORE_A]] = loc(fused<#lexical_block>[#[[LOC3]]])
// LOC-DAG: #[[AFTER]] = loc(fused<#subprogram>[#[[LOC4]]])
brox.func @debug(%a: !i, %b: !i) {
  %s = pop.stack_allocation 1 x !i
  debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !p> : !i = %s : !p loc(fused<#sp>["a.zarn":2:1])
  pop.store %a, %s : !p loc(fused<#block>["a.zarn":3:1])
  debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !p> : !i = %s : !p loc(fused<#sp>["a.zarn":4:1])
  debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !p> : !i = %s : !p loc("a.zarn":5:1)
  pop.store %b, %s : !p loc("a.zarn":6:1)
  %y = pop.load %s : !p
  "test.use"(%y) : (!i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// The address of %t is stored in %s, so a first run promotes %s and %w,
// rebuilding the loop with a result for %w; %t is then stored in the new
// loop and loaded after it, and a second run promotes it as well.
// CHECK-LABEL: brox.func @chain
// CHECK-SAME: (%[[A:.*]]: !brox.scalar<si32>, %[[B:.*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[T:.*]] = pop.stack_allocation 1 x scalar<si32>
// CHECK-NEXT: %[[W:.*]] = hlcf.loop () -> !brox.scalar<si32> {
// CHECK-NEXT:   pop.store %[[A]], %[[T]]
// CHECK-NEXT:   hlcf.break %[[B]] : !brox.scalar<si32>
// CHECK:      %[[V:.*]] = pop.load %[[T]]
// CHECK-NEXT: "test.use"(%[[W]], %[[V]])
// TWICE-LABEL: brox.func @chain
// TWICE-SAME: (%[[A:.*]]: !brox.scalar<si32>, %[[B:.*]]: !brox.scalar<si32>)
// TWICE-NEXT: %[[R:.*]]:2 = hlcf.loop () -> (!brox.scalar<si32>, !brox.scalar<si32>) {
// TWICE-NEXT:   hlcf.break %[[B]], %[[A]] : !brox.scalar<si32>, !brox.scalar<si32>
// TWICE:      "test.use"(%[[R]]#0, %[[R]]#1)
brox.func @chain(%a: !i, %b: !i) {
  %t = pop.stack_allocation 1 x !i
  %w = pop.stack_allocation 1 x !i
  %s = pop.stack_allocation 1 x !p
  pop.store %t, %s : !brox.pointer<!p>
  hlcf.loop {
    %q = pop.load %s : !brox.pointer<!p>
    pop.store %a, %q : !p
    pop.store %b, %w : !p
    hlcf.break
  }
  %v = pop.load %t : !p
  %x = pop.load %w : !p
  "test.use"(%x, %v) : (!i, !i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Nested ifs: each gains a result for every slot stored somewhere inside it
// and for no other, in the order the slots were made; an if that only loads
// gains none.
// CHECK-LABEL: brox.func @nested
// CHECK-SAME: (%[[C:[^:]*]]: !brox.scalar<bool>, %[[D:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: !brox.scalar<si32>, %[[B:[^:]*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[R:.*]]:2 = hlcf.if %[[C]] -> !brox.scalar<si32>, !brox.scalar<si32> {
// CHECK-NEXT:   %[[M:.*]] = hlcf.if %[[D]] -> !brox.scalar<si32> {
// CHECK-NEXT:     %[[N:.*]] = hlcf.if %[[C]] -> !brox.scalar<si32> {
// CHECK-NEXT:       hlcf.yield %[[B]] : !brox.scalar<si32>
// CHECK-NEXT:     } else {
// CHECK-NEXT:       hlcf.yield %[[A]] : !brox.scalar<si32>
// CHECK-NEXT:     }
// CHECK-NEXT:     hlcf.yield %[[N]] : !brox.scalar<si32>
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield %[[A]] : !brox.scalar<si32>
// CHECK-NEXT:   }
// CHECK-NEXT:   hlcf.if %[[D]] {
// CHECK-NEXT:     "test.use"(%[[M]])
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   }
// CHECK-NEXT:   hlcf.yield %[[M]], %[[B]] : !brox.scalar<si32>, !brox.scalar<si32>
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield %[[A]], %[[A]] : !brox.scalar<si32>, !brox.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]]#0, %[[R]]#1)
brox.func @nested(%c: !brox.scalar<bool>, %d: !brox.scalar<bool>, %a: !i, %b: !i) {
  %s = pop.stack_allocation 1 x !i
  %t = pop.stack_allocation 1 x !i
  pop.store %a, %s : !p
  pop.store %a, %t : !p
  hlcf.if %c {
    pop.store %b, %t : !p
    hlcf.if %d {
      hlcf.if %c {
        pop.store %b, %s : !p
        hlcf.yield
      } else {
        hlcf.yield
      }
      hlcf.yield
    } else {
      pop.store %a, %s : !p
      hlcf.yield
    }
    hlcf.if %d {
      %x = pop.load %s : !p
      "test.use"(%x) : (!i) -> ()
      hlcf.yield
    } else {
      hlcf.yield
    }
    hlcf.yield
  } else {
    hlcf.yield
  }
  %y = pop.load %s : !p
  %z = pop.load %t : !p
  "test.use"(%y, %z) : (!i, !i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A slot made inside a node is carried by the nodes inside it that store
// it, in the order the slots were made, but not by that node; a region
// sees no store made in its sibling.
// CHECK-LABEL: brox.func @inner_slot
// CHECK-SAME: (%[[C:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: !brox.scalar<si32>, %[[B:[^:]*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[R:.*]] = hlcf.if %[[C]] -> !brox.scalar<si32> {
// CHECK-NEXT:   %[[M:.*]]:2 = hlcf.if %[[C]] -> !brox.scalar<si32>, !brox.scalar<si32> {
// CHECK-NEXT:     hlcf.yield %[[B]], %[[A]] : !brox.scalar<si32>, !brox.scalar<si32>
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield %[[A]], %[[B]] : !brox.scalar<si32>, !brox.scalar<si32>
// CHECK-NEXT:   }
// CHECK-NEXT:   "test.use"(%[[M]]#1)
// CHECK-NEXT:   hlcf.yield %[[M]]#0 : !brox.scalar<si32>
// CHECK-NEXT: } else {
// CHECK-NEXT:   "test.use"(%[[A]])
// CHECK-NEXT:   hlcf.yield %[[A]] : !brox.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]])
brox.func @inner_slot(%c: !brox.scalar<bool>, %a: !i, %b: !i) {
  %t = pop.stack_allocation 1 x !i
  pop.store %a, %t : !p
  hlcf.if %c {
    %s = pop.stack_allocation 1 x !i
    pop.store %b, %s : !p
    hlcf.if %c {
      pop.store %a, %s : !p
      pop.store %b, %t : !p
      hlcf.yield
    } else {
      hlcf.yield
    }
    %x = pop.load %s : !p
    "test.use"(%x) : (!i) -> ()
    hlcf.yield
  } else {
    %y = pop.load %t : !p
    "test.use"(%y) : (!i) -> ()
    hlcf.yield
  }
  %z = pop.load %t : !p
  "test.use"(%z) : (!i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// An elif chain as it reaches the pass: each if nested in the else region
// of the one before, each arm storing its own value. Every if gains a
// result, and each else yields the result of the if inside it.
// CHECK-LABEL: brox.func @chain
// CHECK-SAME: (%[[C:.*]]: !brox.scalar<bool>, %[[A:.*]]: !brox.scalar<si32>, %[[B1:.*]]: !brox.scalar<si32>, %[[B2:.*]]: !brox.scalar<si32>, %[[B3:.*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[R1:.*]] = hlcf.if %[[C]] -> !brox.scalar<si32> {
// CHECK-NEXT:   hlcf.yield %[[B1]] : !brox.scalar<si32>
// CHECK-NEXT: } else {
// CHECK-NEXT:   %[[R2:.*]] = hlcf.if %[[C]] -> !brox.scalar<si32> {
// CHECK-NEXT:     hlcf.yield %[[B2]] : !brox.scalar<si32>
// CHECK-NEXT:   } else {
// CHECK-NEXT:     %[[R3:.*]] = hlcf.if %[[C]] -> !brox.scalar<si32> {
// CHECK-NEXT:       hlcf.yield %[[B3]] : !brox.scalar<si32>
// CHECK-NEXT:     } else {
// CHECK-NEXT:       hlcf.yield %[[A]] : !brox.scalar<si32>
// CHECK-NEXT:     }
// CHECK-NEXT:     hlcf.yield %[[R3]] : !brox.scalar<si32>
// CHECK-NEXT:   }
// CHECK-NEXT:   hlcf.yield %[[R2]] : !brox.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R1]])
// CHECK-NEXT: brox.return
brox.func @chain(%c: !brox.scalar<bool>, %a: !i, %b1: !i, %b2: !i, %b3: !i) {
  %s = pop.stack_allocation 1 x !i
  pop.store %a, %s : !p
  hlcf.if %c {
    pop.store %b1, %s : !p
    hlcf.yield
  } else {
    hlcf.if %c {
      pop.store %b2, %s : !p
      hlcf.yield
    } else {
      hlcf.if %c {
        pop.store %b3, %s : !p
        hlcf.yield
      } else {
        hlcf.yield
      }
      hlcf.yield
    }
    hlcf.yield
  }
  %y = pop.load %s : !p
  "test.use"(%y) : (!i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Slots stored in a nest and read only inside it, or never: no if passes
// them on, as a `with` statement's targets read only in its body are
// not carried out of every manager around them.
// CHECK-LABEL: brox.func @dead_after
// CHECK-SAME: (%[[C:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: !brox.scalar<si32>, %[[B:[^:]*]]: !brox.scalar<si32>)
// CHECK-NEXT: hlcf.if %[[C]] {
// CHECK-NEXT:   hlcf.if %[[C]] {
// CHECK-NEXT:     hlcf.if %[[C]] {
// CHECK-NEXT:       "test.use"(%[[A]], %[[B]])
// CHECK-NEXT:       hlcf.yield{{$}}
// CHECK-NEXT:     } else {
// CHECK-NEXT:       hlcf.yield{{$}}
// CHECK-NEXT:     }
// CHECK-NEXT:     hlcf.yield{{$}}
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield{{$}}
// CHECK-NEXT:   }
// CHECK-NEXT:   hlcf.yield{{$}}
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield{{$}}
// CHECK-NEXT: }
// CHECK-NEXT: brox.return
brox.func @dead_after(%c: !brox.scalar<bool>, %a: !i, %b: !i) {
  %s = pop.stack_allocation 1 x !i
  %t = pop.stack_allocation 1 x !i
  %never = pop.stack_allocation 1 x !i
  hlcf.if %c {
    pop.store %a, %s : !p
    hlcf.if %c {
      pop.store %b, %t : !p
      pop.store %b, %never : !p
      hlcf.if %c {
        %x = pop.load %s : !p
        %y = pop.load %t : !p
        "test.use"(%x, %y) : (!i, !i) -> ()
        hlcf.yield
      } else {
        hlcf.yield
      }
      hlcf.yield
    } else {
      hlcf.yield
    }
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Read only inside the if that stores it, but on the loop's next turn: the
// if still passes it on, to the continue and the break.
// CHECK-LABEL: brox.func @next_turn
// CHECK-SAME: (%[[C:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: !brox.scalar<si32>, %[[B:[^:]*]]: !brox.scalar<si32>)
// CHECK-NEXT: hlcf.loop (%[[V:.*]] = %[[A]] : !brox.scalar<si32>) -> !brox.scalar<si32> {
// CHECK-NEXT:   %[[R:.*]] = hlcf.if %[[C]] -> !brox.scalar<si32> {
// CHECK-NEXT:     "test.use"(%[[V]])
// CHECK-NEXT:     hlcf.yield %[[B]] : !brox.scalar<si32>
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield %[[V]] : !brox.scalar<si32>
// CHECK-NEXT:   }
// CHECK-NEXT:   hlcf.if %[[C]] {
// CHECK-NEXT:     hlcf.break %[[R]] : !brox.scalar<si32>
// CHECK:        hlcf.continue %[[R]] : !brox.scalar<si32>
brox.func @next_turn(%c: !brox.scalar<bool>, %a: !i, %b: !i) {
  %s = pop.stack_allocation 1 x !i
  pop.store %a, %s : !p
  hlcf.loop {
    hlcf.if %c {
      %x = pop.load %s : !p
      "test.use"(%x) : (!i) -> ()
      pop.store %b, %s : !p
      hlcf.yield
    } else {
      hlcf.yield
    }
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

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Stored in one arm and read in the other, which sees the value from
// before the if: nothing is passed on. Read in a loop's body and stored
// later in it: the loop carries it, the if storing it passes it on.
// CHECK-LABEL: brox.func @other_arm
// CHECK-SAME: (%[[C:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: !brox.scalar<si32>, %[[B:[^:]*]]: !brox.scalar<si32>)
// CHECK-NEXT: hlcf.if %[[C]] {
// CHECK-NEXT:   hlcf.yield{{$}}
// CHECK-NEXT: } else {
// CHECK-NEXT:   "test.use"(%[[A]])
// CHECK-NEXT:   hlcf.yield{{$}}
// CHECK-NEXT: }
// CHECK-NEXT: hlcf.loop (%[[V:.*]] = %[[A]] : !brox.scalar<si32>) -> !brox.scalar<si32> {
// CHECK-NEXT:   "test.use"(%[[V]])
// CHECK-NEXT:   hlcf.if %[[C]] {
// CHECK-NEXT:     hlcf.break %[[V]] : !brox.scalar<si32>
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield{{$}}
// CHECK-NEXT:   }
// CHECK-NEXT:   %[[R:.*]] = hlcf.if %[[C]] -> !brox.scalar<si32> {
// CHECK-NEXT:     hlcf.yield %[[B]] : !brox.scalar<si32>
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield %[[V]] : !brox.scalar<si32>
// CHECK-NEXT:   }
// CHECK-NEXT:   hlcf.continue %[[R]] : !brox.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: brox.return
brox.func @other_arm(%c: !brox.scalar<bool>, %a: !i, %b: !i) {
  %s = pop.stack_allocation 1 x !i
  pop.store %a, %s : !p
  hlcf.if %c {
    pop.store %b, %s : !p
    hlcf.yield
  } else {
    %x = pop.load %s : !p
    "test.use"(%x) : (!i) -> ()
    hlcf.yield
  }
  %t = pop.stack_allocation 1 x !i
  pop.store %a, %t : !p
  hlcf.loop {
    %y = pop.load %t : !p
    "test.use"(%y) : (!i) -> ()
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.if %c {
      pop.store %b, %t : !p
      hlcf.yield
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>
!int = !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#file = #debuginfo.file<"a.zarn" in "/src">
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">, file = #file, line = 1> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 2> : !int

// A debug value after the if reads the slot as a load would: the if passes
// it on, and the debug value describes what the if gives.
// CHECK-LABEL: brox.func @described_after
// CHECK-SAME: (%[[C:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: !brox.scalar<si32>, %[[B:[^:]*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[R:.*]] = hlcf.if %[[C]] -> !brox.scalar<si32> {
// CHECK-NEXT:   hlcf.yield %[[B]] : !brox.scalar<si32>
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield %[[A]] : !brox.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: debuginfo.value #{{.*}} = %[[R]] : !brox.scalar<si32>{{$}}
// CHECK-NEXT: brox.return
brox.func @described_after(%c: !brox.scalar<bool>, %a: !i, %b: !i) {
  %s = pop.stack_allocation 1 x !i
  pop.store %a, %s : !p
  hlcf.if %c {
    pop.store %b, %s : !p
    hlcf.yield
  } else {
    hlcf.yield
  }
  debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !p> : !i = %s : !p loc(fused<#sp>["a.zarn":4:1])
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>
!int = !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#file = #debuginfo.file<"a.zarn" in "/src">
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">, file = #file, line = 1> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 2> : !int
#y = #debuginfo.local_variable<scope = #sp, name = "y", file = #file, line = 4> : !int

// A debug value that names its variable right before a store fills it,
// lifetime markers between, is no read: the loop does not carry %s, whose
// every read on a turn follows the turn's store, and the naming restates
// nothing, neither %a on the way in nor the last turn's value. The store
// restates it. A debug value a load follows reads the value the loop
// carries in, as the load does.
// CHECK-LABEL: brox.func @named_before_store
// CHECK-SAME: (%[[C:[^:]*]]: !brox.scalar<bool>, %[[A:[^:]*]]: !brox.scalar<si32>, %[[B:[^:]*]]: !brox.scalar<si32>)
// CHECK-NEXT: debuginfo.value #{{.*}} = %[[A]] : !brox.scalar<si32>{{$}}
// CHECK-NEXT: debuginfo.value #{{.*}} = %[[A]] : !brox.scalar<si32>{{$}}
// CHECK-NEXT: %{{.*}} = hlcf.loop (%[[T:[^ ]*]] = %[[A]] : !brox.scalar<si32>) -> !brox.scalar<si32> {
// CHECK-NEXT:   debuginfo.value #{{.*}} = %[[B]] : !brox.scalar<si32>{{$}}
// CHECK-NEXT:   "test.use"(%[[B]])
// CHECK-NEXT:   debuginfo.value #{{.*}} = %[[T]] : !brox.scalar<si32>{{$}}
// CHECK-NEXT:   "test.use"(%[[T]])
// CHECK-NEXT:   debuginfo.value #{{.*}} = %[[B]] : !brox.scalar<si32>{{$}}
// CHECK-NEXT:   hlcf.if %[[C]] {
// CHECK-NEXT:     hlcf.break %[[B]] : !brox.scalar<si32>
brox.func @named_before_store(%c: !brox.scalar<bool>, %a: !i, %b: !i) {
  %s = pop.stack_allocation 1 x !i marked
  %t = pop.stack_allocation 1 x !i
  debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !p> : !i = %s : !p loc(fused<#sp>["a.zarn":2:1])
  pop.stack_alloc.lifetime.start(%s) : !p
  pop.store %a, %s : !p loc(fused<#sp>["a.zarn":2:1])
  debuginfo.value #y #debuginfo.expr.deref<#debuginfo.expr.irvalue : !p> : !i = %t : !p loc(fused<#sp>["a.zarn":4:1])
  pop.store %a, %t : !p loc(fused<#sp>["a.zarn":4:1])
  hlcf.loop {
    debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !p> : !i = %s : !p loc(fused<#sp>["a.zarn":3:1])
    pop.stack_alloc.lifetime.start(%s) : !p
    pop.store %b, %s : !p loc(fused<#sp>["a.zarn":3:1])
    %v = pop.load %s : !p
    "test.use"(%v) : (!i) -> ()
    debuginfo.value #y #debuginfo.expr.deref<#debuginfo.expr.irvalue : !p> : !i = %t : !p loc(fused<#sp>["a.zarn":5:1])
    %w = pop.load %t : !p
    "test.use"(%w) : (!i) -> ()
    pop.store %b, %t : !p loc(fused<#sp>["a.zarn":6:1])
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  brox.return
}
