// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(stack-reuse))' | FileCheck %s

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Two slots holding one value: the later slot's load reads the earlier
// one, which stays although it has no load of its own; the later slot goes
// with its store.
// CHECK-LABEL: brox.func @same_value
// CHECK-SAME: (%[[V:.*]]: !brox.scalar<si32>)
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x scalar<si32>
// CHECK-NEXT: pop.store %[[V]], %[[A]]
// CHECK-NEXT: %[[X:.*]] = pop.load %[[A]]
// CHECK-NEXT: "test.use"(%[[X]])
// CHECK-NEXT: brox.return
brox.func @same_value(%v: !i) {
  %a = pop.stack_allocation 1 x !i
  %b = pop.stack_allocation 1 x !i
  pop.store %v, %a : !p
  pop.store %v, %b : !p
  %x = pop.load %b : !p
  "test.use"(%x) : (!i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A copy of a copy: both copies read the first slot, and both go.
// CHECK-LABEL: brox.func @copy_of_copy
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x scalar<si32>
// CHECK-NEXT: pop.store %{{.*}}, %[[A]]
// CHECK-NEXT: pop.load %[[A]]
// CHECK-NEXT: pop.load %[[A]]
// CHECK-NEXT: %[[Z:.*]] = pop.load %[[A]]
// CHECK-NEXT: "test.use"(%[[Z]])
// CHECK-NEXT: brox.return
brox.func @copy_of_copy(%v: !i) {
  %a = pop.stack_allocation 1 x !i
  %b = pop.stack_allocation 1 x !i
  %c = pop.stack_allocation 1 x !i
  pop.store %v, %a : !p
  %x = pop.load %a : !p
  pop.store %x, %b : !p
  %y = pop.load %b : !p
  pop.store %y, %c : !p
  %z = pop.load %c : !p
  "test.use"(%z) : (!i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>
!a = !pop.array<4, !brox.scalar<si32>>
!pa = !brox.pointer<!pop.array<4, !brox.scalar<si32>>>

// Slots that are only written go with their stores and derived addresses;
// a lifetime marker loses only their names. A slot without users goes as
// well.
// CHECK-LABEL: brox.func @write_only
// CHECK-SAME: (%[[V:.*]]: !brox.scalar<si32>, %[[I:.*]]: index)
// CHECK-NEXT: %[[O:.*]] = pop.stack_allocation 1 x scalar<si32> marked
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[O]])
// CHECK-NEXT: "test.call"(%[[O]])
// CHECK-NEXT: brox.return
brox.func @write_only(%v: !i, %i: index) {
  %o = pop.stack_allocation 1 x !i marked
  %d = pop.stack_allocation 1 x !i marked
  %arr = pop.stack_allocation 1 x !a
  %unused = pop.stack_allocation 1 x !i
  pop.stack_alloc.lifetime.start (%o, %d) : !p, !p
  pop.store %v, %d : !p
  %e = pop.array.gep %arr[%i] : !pa
  pop.store %v, %e : !p
  "test.call"(%o) : (!p) -> ()
  pop.stack_alloc.lifetime.end (%d) : !p
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A slot whose address is passed on, stored as a value, read volatile or
// used in a region that is not structured control flow is left alone, and
// so is the slot that shares its value.
// CHECK-LABEL: brox.func @escapes
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation
// CHECK-NEXT: %[[B:.*]] = pop.stack_allocation
// CHECK-NEXT: %[[C:.*]] = pop.stack_allocation
// CHECK-NEXT: %[[D:.*]] = pop.stack_allocation
// CHECK-COUNT-4: pop.store
// CHECK-NEXT: "test.call"(%[[A]])
// CHECK-NEXT: pop.store %[[B]]
// CHECK-NEXT: pop.load %[[B]]
// CHECK-NEXT: pop.load volatile %[[C]]
// CHECK-NEXT: "test.region"
// CHECK-NEXT: pop.load %[[D]]
brox.func @escapes(%v: !i, %q: !brox.pointer<!p>) {
  %a = pop.stack_allocation 1 x !i
  %b = pop.stack_allocation 1 x !i
  %c = pop.stack_allocation 1 x !i
  %d = pop.stack_allocation 1 x !i
  pop.store %v, %a : !p
  pop.store %v, %b : !p
  pop.store %v, %c : !p
  pop.store %v, %d : !p
  "test.call"(%a) : (!p) -> ()
  pop.store %b, %q : !brox.pointer<!p>
  %x = pop.load %b : !p
  %y = pop.load volatile %c : !p
  "test.region"() ({
    %z = pop.load %d : !p
    "test.use"(%z) : (!i) -> ()
  }) : () -> ()
  "test.use"(%x, %y) : (!i, !i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A store through a derived address makes the contents unknown, so the
// slot keeps its load.
// CHECK-LABEL: brox.func @derived_store
// CHECK: %[[A:.*]] = pop.stack_allocation
// CHECK: %[[B:.*]] = pop.stack_allocation
// CHECK: pop.load %[[B]]
brox.func @derived_store(%v: !i, %w: !i, %n: index) {
  %a = pop.stack_allocation 1 x !i
  %b = pop.stack_allocation 1 x !i
  pop.store %v, %a : !p
  pop.store %v, %b : !p
  %o = pop.offset %b[%n] : !p
  pop.store %w, %o : !p
  %x = pop.load %b : !p
  %y = pop.load %a : !p
  "test.use"(%x, %y) : (!i, !i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Lifetimes: a slot's value does not outlive its lifetime, so a slot used
// after another slot's lifetime ended keeps its own load.
// CHECK-LABEL: brox.func @lifetimes
// CHECK: %[[A:.*]] = pop.stack_allocation 1 x scalar<si32> marked
// CHECK: %[[B:.*]] = pop.stack_allocation 1 x scalar<si32> marked
// CHECK: pop.stack_alloc.lifetime.end(%[[A]])
// CHECK: pop.load %[[B]]
// A slot whose lifetime starts anew no longer holds what was stored before.
// CHECK-LABEL: brox.func @restarted
// CHECK: %[[B:.*]] = pop.stack_allocation 1 x scalar<si32>{{$}}
// CHECK: pop.load %[[B]]
// Loads through a derived address are rebuilt on the serving slot.
// CHECK-LABEL: brox.func @derived_load
// CHECK-NEXT: %[[S:.*]] = pop.stack_allocation 1 x scalar<si32>
// CHECK-NEXT: pop.store %{{.*}}, %[[S]]
// CHECK-NEXT: %[[C:.*]] = pop.pointer.bitcast %[[S]]
// CHECK-NEXT: pop.load %[[C]]
brox.func @lifetimes(%v: !i) {
  %a = pop.stack_allocation 1 x !i marked
  %b = pop.stack_allocation 1 x !i marked
  pop.stack_alloc.lifetime.start (%a) : !p
  pop.store %v, %a : !p
  %x = pop.load %a : !p
  pop.stack_alloc.lifetime.end (%a) : !p
  pop.stack_alloc.lifetime.start (%b) : !p
  pop.store %v, %b : !p
  %y = pop.load %b : !p
  pop.stack_alloc.lifetime.end (%b) : !p
  "test.use"(%x, %y) : (!i, !i) -> ()
  brox.return
}
brox.func @restarted(%v: !i) {
  %a = pop.stack_allocation 1 x !i marked
  %b = pop.stack_allocation 1 x !i
  pop.store %v, %a : !p
  pop.stack_alloc.lifetime.start (%a) : !p
  pop.store %v, %b : !p
  %y = pop.load %b : !p
  %x = pop.load %a : !p
  "test.use"(%x, %y) : (!i, !i) -> ()
  brox.return
}
brox.func @derived_load(%v: !i) {
  %a = pop.stack_allocation 1 x !i
  %b = pop.stack_allocation 1 x !i
  pop.store %v, %a : !p
  pop.store %v, %b : !p
  %c = pop.pointer.bitcast %b : !p to !brox.pointer<i32>
  %x = pop.load %c : !brox.pointer<i32>
  "test.use"(%x) : (i32) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A slot stored inside a branch holds an unknown value after the if; the
// slot that is only written goes.
// CHECK-LABEL: brox.func @branch
// CHECK-NEXT: %[[B:.*]] = pop.stack_allocation
// CHECK-NEXT: pop.store %{{.*}}, %[[B]]
// CHECK-NEXT: hlcf.if
// CHECK-NEXT: pop.store %{{.*}}, %[[B]]
// CHECK: pop.load %[[B]]
brox.func @branch(%c: !brox.scalar<bool>, %v: !i, %w: !i) {
  %a = pop.stack_allocation 1 x !i
  %b = pop.stack_allocation 1 x !i
  pop.store %v, %a : !p
  pop.store %v, %b : !p
  hlcf.if %c {
    pop.store %w, %b : !p
    hlcf.yield
  } else {
    hlcf.yield
  }
  %x = pop.load %b : !p
  "test.use"(%x) : (!i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// Only one-element slots of the same type share: never-stored slots hold
// nothing to share, and a slot of two elements serves no other.
// CHECK-LABEL: brox.func @not_shared
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x
// CHECK-NEXT: %[[B:.*]] = pop.stack_allocation 1 x
// CHECK-NEXT: %[[X:.*]] = pop.load %[[A]]
// CHECK-NEXT: %[[Y:.*]] = pop.load %[[B]]
// CHECK-NEXT: %[[C:.*]] = pop.stack_allocation 2 x
// CHECK-NEXT: %[[D:.*]] = pop.stack_allocation 1 x
// CHECK-NEXT: pop.store %{{.*}}, %[[C]]
// CHECK-NEXT: pop.store %{{.*}}, %[[D]]
// CHECK-NEXT: %[[Z:.*]] = pop.load %[[D]]
// CHECK-NEXT: %[[W:.*]] = pop.load %[[C]]
brox.func @not_shared(%v: !i) {
  %a = pop.stack_allocation 1 x !i
  %b = pop.stack_allocation 1 x !i
  %x = pop.load %a : !p
  %y = pop.load %b : !p
  %c = pop.stack_allocation 2 x !i
  %d = pop.stack_allocation 1 x !i
  pop.store %v, %c : !p
  pop.store %v, %d : !p
  %z = pop.load %d : !p
  %w = pop.load %c : !p
  "test.use"(%x, %y, %z, %w) : (!i, !i, !i, !i) -> ()
  brox.return
}

// -----

!i = !brox.scalar<si32>
!p = !brox.pointer<!brox.scalar<si32>>

// A slot stored in a loop body holds an unknown value at the start of the
// body, so it serves no load there, and a lifetime marker inside the body
// counts the same way; a slot the loop leaves alone serves the loop's loads.
// CHECK-LABEL: brox.func @loop
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation
// CHECK-NEXT: %[[B:.*]] = pop.stack_allocation
// CHECK-NEXT: %[[M:.*]] = pop.stack_allocation
// CHECK-NOT: pop.stack_allocation
// CHECK: hlcf.loop
// CHECK-NEXT: pop.load %[[B]]
// CHECK-NEXT: pop.load %[[A]]
// CHECK-NEXT: pop.load %[[B]]
// CHECK-NEXT: pop.load %[[M]]
// CHECK: pop.store %{{.*}}, %[[A]]
// CHECK-NEXT: pop.stack_alloc.lifetime.end(%[[M]])
brox.func @loop(%c: !brox.scalar<bool>, %v: !i, %w: !i) {
  %a = pop.stack_allocation 1 x !i
  %b = pop.stack_allocation 1 x !i
  %m = pop.stack_allocation 1 x !i marked
  %n = pop.stack_allocation 1 x !i
  pop.store %v, %a : !p
  pop.store %v, %b : !p
  pop.store %v, %m : !p
  pop.store %v, %n : !p
  hlcf.loop {
    %x = pop.load %b : !p
    %y = pop.load %a : !p
    %z = pop.load %n : !p
    %u = pop.load %m : !p
    "test.use"(%x, %y, %z, %u) : (!i, !i, !i, !i) -> ()
    pop.store %w, %a : !p
    pop.stack_alloc.lifetime.end (%m) : !p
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

// Only the first block of a region is followed: a slot used in another
// block is left alone, and one only written is erased.
// CHECK-LABEL: brox.func @blocks
// CHECK: "test.region"
// CHECK-NEXT: %[[B:.*]] = pop.stack_allocation
// CHECK-NEXT: pop.store %{{.*}}, %[[B]]
// CHECK-NEXT: "test.br"
// CHECK-NEXT: {{^ *}}^bb1:
// CHECK-NEXT: pop.load %[[B]]
brox.func @blocks(%v: !i) {
  "test.region"() ({
    %a = pop.stack_allocation 1 x !i
    %b = pop.stack_allocation 1 x !i
    pop.store %v, %a : !p
    pop.store %v, %b : !p
    "test.br"()[^next] : () -> ()
  ^next:
    %x = pop.load %b : !p
    "test.use"(%x) : (!i) -> ()
    "test.end"() : () -> ()
  }) : () -> ()
  brox.return
}

// -----

// A region without slots is left as it is.
// CHECK-LABEL: brox.func @nothing
// CHECK-NEXT: "test.use"
// CHECK-NEXT: brox.return
brox.func @nothing(%v: index) {
  "test.use"(%v) : (index) -> ()
  brox.return
}
