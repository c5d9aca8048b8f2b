// A load forwards the store before it past ops that are trivially dead,
// among them those that die as the load's address folds, in the same sweep
// as the fold: one bottom-up sweep of the driver gives what the full
// canonicalizer gives. Ops that are used, and stores elsewhere, keep the
// load.
// RUN: zarn-opt %s -split-input-file -canonicalize='max-iterations=1 top-down=false region-simplify=disabled' | FileCheck %s
// RUN: zarn-opt %s -split-input-file -canonicalizer | FileCheck %s

// CHECK-LABEL: brox.func @address_folds
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %[[V:.*]]: index)
// CHECK-NEXT: pop.store {{ *}}%[[V]], %[[P]]
// CHECK-NEXT: brox.return %[[V]]
brox.func @address_folds(%p: !brox.pointer<index>, %v: index) -> index {
  pop.store %v, %p : !brox.pointer<index>
  %c = brox.struct.create(%p) : !brox.struct<(pointer<index>)>
  %e = brox.struct.extract %c[0] : <(pointer<index>)>
  %c2 = brox.struct.create(%e) : !brox.struct<(pointer<index>)>
  %e2 = brox.struct.extract %c2[0] : <(pointer<index>)>
  %0 = pop.load %e2 : !brox.pointer<index>
  brox.return %0 : index
}

// -----

// CHECK-LABEL: brox.func @dead_between
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %[[V:.*]]: index, %[[W:.*]]: index)
// CHECK-NEXT: pop.store {{ *}}%[[V]], %[[P]]
// CHECK-NEXT: brox.return %[[V]]
brox.func @dead_between(%p: !brox.pointer<index>, %v: index, %w: index) -> index {
  pop.store %v, %p : !brox.pointer<index>
  %s = index.add %v, %w
  %c = brox.struct.create(%p) : !brox.struct<(pointer<index>)>
  %0 = pop.load %p : !brox.pointer<index>
  brox.return %0 : index
}

// -----

// CHECK-LABEL: brox.func @used_between
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %[[V:.*]]: index, %[[W:.*]]: index)
// CHECK-NEXT: pop.store {{ *}}%[[V]], %[[P]]
// CHECK-NEXT: %[[S:.*]] = index.add %[[V]], %[[W]]
// CHECK-NEXT: %[[L:.*]] = pop.load {{ *}}%[[P]]
// CHECK-NEXT: brox.return %[[L]], %[[S]]
brox.func @used_between(%p: !brox.pointer<index>, %v: index, %w: index) -> (index, index) {
  pop.store %v, %p : !brox.pointer<index>
  %s = index.add %v, %w
  %0 = pop.load %p : !brox.pointer<index>
  brox.return %0, %s : index, index
}

// -----

// CHECK-LABEL: brox.func @store_elsewhere_between
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<index>, %[[Q:.*]]: !brox.pointer<index>, %[[V:.*]]: index, %[[W:.*]]: index)
// CHECK-NEXT: pop.store {{ *}}%[[V]], %[[P]]
// CHECK-NEXT: pop.store {{ *}}%[[W]], %[[Q]]
// CHECK-NEXT: %[[L:.*]] = pop.load {{ *}}%[[P]]
// CHECK-NEXT: brox.return %[[L]]
brox.func @store_elsewhere_between(%p: !brox.pointer<index>, %q: !brox.pointer<index>, %v: index, %w: index) -> index {
  pop.store %v, %p : !brox.pointer<index>
  pop.store %w, %q : !brox.pointer<index>
  %c = brox.struct.create(%p) : !brox.struct<(pointer<index>)>
  %0 = pop.load %p : !brox.pointer<index>
  brox.return %0 : index
}
