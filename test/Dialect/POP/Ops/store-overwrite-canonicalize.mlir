// A plain store drops the plain store just before it to the same address,
// past pure ops (used or not), so a chain of updates keeps its last store
// alone. A read between, an op that may stop the program, an op with
// regions, another address, or an access that is not plain keeps the
// earlier store.
// RUN: zarn-opt %s -split-input-file -canonicalize | FileCheck %s

// CHECK-LABEL: brox.func @overwritten
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %{{.*}}: index, %[[W:.*]]: index)
// CHECK-NEXT: pop.store {{ *}}%[[W]], %[[P]]
// CHECK-NEXT: brox.return
brox.func @overwritten(%p: !brox.pointer<index>, %v: index, %w: index) {
  pop.store %v, %p : !brox.pointer<index>
  pop.store %w, %p : !brox.pointer<index>
  brox.return
}

// -----

// The sum is computed between the stores and stored by the second one.
// CHECK-LABEL: brox.func @pure_between
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %[[V:.*]]: index, %[[W:.*]]: index)
// CHECK-NEXT: %[[S:.*]] = index.add %[[V]], %[[W]]
// CHECK-NEXT: pop.store {{ *}}%[[S]], %[[P]]
// CHECK-NEXT: brox.return
brox.func @pure_between(%p: !brox.pointer<index>, %v: index, %w: index) {
  pop.store %v, %p : !brox.pointer<index>
  %s = index.add %v, %w
  pop.store %s, %p : !brox.pointer<index>
  brox.return
}

// -----

// Every update forwards its load, and each store drops the one before.
// CHECK-LABEL: brox.func @update_chain
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %[[V:.*]]: index)
// CHECK-NEXT: %[[FIRST:.*]] = index.add %[[V]], %[[V]]
// CHECK-NEXT: %[[SECOND:.*]] = index.add %[[FIRST]], %[[V]]
// CHECK-NEXT: %[[THIRD:.*]] = index.add %[[SECOND]], %[[V]]
// CHECK-NEXT: pop.store {{ *}}%[[THIRD]], %[[P]]
// CHECK-NEXT: brox.return
brox.func @update_chain(%p: !brox.pointer<index>, %v: index) {
  pop.store %v, %p : !brox.pointer<index>
  %0 = pop.load %p : !brox.pointer<index>
  %1 = index.add %0, %v
  pop.store %1, %p : !brox.pointer<index>
  %2 = pop.load %p : !brox.pointer<index>
  %3 = index.add %2, %v
  pop.store %3, %p : !brox.pointer<index>
  %4 = pop.load %p : !brox.pointer<index>
  %5 = index.add %4, %v
  pop.store %5, %p : !brox.pointer<index>
  brox.return
}

// -----

// CHECK-LABEL: brox.func @read_between
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %[[Q:.*]]: !brox.pointer<index>, %[[V:.*]]: index, %[[W:.*]]: index)
// CHECK-NEXT: pop.store {{ *}}%[[V]], %[[P]]
// CHECK-NEXT: %[[L:.*]] = pop.load {{ *}}%[[Q]]
// CHECK-NEXT: pop.store {{ *}}%[[W]], %[[P]]
// CHECK-NEXT: brox.return %[[L]]
brox.func @read_between(%p: !brox.pointer<index>, %q: !brox.pointer<index>, %v: index, %w: index) -> index {
  pop.store %v, %p : !brox.pointer<index>
  %0 = pop.load %q : !brox.pointer<index>
  pop.store %w, %p : !brox.pointer<index>
  brox.return %0 : index
}

// -----

// The driver erases the dead load of another address on its visit, before
// the later store's.
// CHECK-LABEL: brox.func @dead_read_between
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %{{.*}}: !brox.pointer<index>, %{{.*}}: index, %[[W:.*]]: index)
// CHECK-NEXT: pop.store {{ *}}%[[W]], %[[P]]
// CHECK-NEXT: brox.return
brox.func @dead_read_between(%p: !brox.pointer<index>, %q: !brox.pointer<index>, %v: index, %w: index) {
  pop.store %v, %p : !brox.pointer<index>
  %0 = pop.load %q : !brox.pointer<index>
  pop.store %w, %p : !brox.pointer<index>
  brox.return
}

// -----

// Each pair below keeps both stores.
// CHECK-LABEL: brox.func @other_address
// CHECK-COUNT-2: pop.store
brox.func @other_address(%p: !brox.pointer<index>, %q: !brox.pointer<index>, %v: index, %w: index) {
  pop.store %v, %p : !brox.pointer<index>
  pop.store %w, %q : !brox.pointer<index>
  brox.return
}

// -----

// CHECK-LABEL: brox.func @earlier_volatile
// CHECK: pop.store volatile
// CHECK-NEXT: pop.store
brox.func @earlier_volatile(%p: !brox.pointer<index>, %v: index, %w: index) {
  pop.store volatile %v, %p : !brox.pointer<index>
  pop.store %w, %p : !brox.pointer<index>
  brox.return
}

// -----

// CHECK-LABEL: brox.func @earlier_atomic
// CHECK: pop.store {{ *}}atomic release
// CHECK-NEXT: pop.store
brox.func @earlier_atomic(%p: !brox.pointer<index>, %v: index, %w: index) {
  pop.store atomic release %v, %p : !brox.pointer<index>
  pop.store %w, %p : !brox.pointer<index>
  brox.return
}

// -----

// CHECK-LABEL: brox.func @later_volatile
// CHECK: pop.store {{ *}}%
// CHECK-NEXT: pop.store volatile
brox.func @later_volatile(%p: !brox.pointer<index>, %v: index, %w: index) {
  pop.store %v, %p : !brox.pointer<index>
  pop.store volatile %w, %p : !brox.pointer<index>
  brox.return
}

// -----

// A division between may stop the program with the earlier value stored.
// CHECK-LABEL: brox.func @division_between
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<scalar<si64>>, %[[V:.*]]: !brox.scalar<si64>, %[[W:.*]]: !brox.scalar<si64>)
// CHECK-NEXT: pop.store {{ *}}%[[V]], %[[P]]
// CHECK-NEXT: %[[Q:.*]] = pop.div %[[V]], %[[W]]
// CHECK-NEXT: pop.store {{ *}}%[[Q]], %[[P]]
brox.func @division_between(%p: !brox.pointer<!brox.scalar<si64>>, %v: !brox.scalar<si64>, %w: !brox.scalar<si64>) {
  pop.store %v, %p : !brox.pointer<!brox.scalar<si64>>
  %q = pop.div %v, %w : !brox.scalar<si64>
  pop.store %q, %p : !brox.pointer<!brox.scalar<si64>>
  brox.return
}

// -----

// A branch between may leave the function with the earlier value stored.
// CHECK-LABEL: brox.func @branch_between
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %[[V:.*]]: index, %{{.*}}: index, %{{.*}}: index)
// CHECK-NEXT: pop.store {{ *}}%[[V]], %[[P]]
// CHECK: hlcf.if
// CHECK: pop.store
brox.func @branch_between(%p: !brox.pointer<index>, %v: index, %w: index, %x: index) -> index {
  pop.store %v, %p : !brox.pointer<index>
  %c = index.cmp slt(%w, %x)
  %b = pop.cast_from_builtin %c : i1 to !brox.scalar<bool>
  %r = hlcf.if %b -> index {
    brox.return %w : index
  } else {
    hlcf.yield %x : index
  }
  pop.store %r, %p : !brox.pointer<index>
  brox.return %v : index
}
