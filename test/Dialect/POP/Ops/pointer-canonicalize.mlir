// Offsets by 0 fold away and constant offsets of offsets add up; an offset
// of element 0 of an array is an element address; an address into a
// one-element array that is only read or written through takes index 0;
// pointer-to-index and frees look through pointer casts; string sizes fold.
// RUN: zarn-opt %s -canonicalize -split-input-file | FileCheck %s

// CHECK-LABEL: brox.func @offsets
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<i32>, %[[N:.*]]: index)
// CHECK-DAG: %[[C7:.*]] = brox.param.constant = <7>
// CHECK-DAG: %[[SEVEN:.*]] = pop.offset %[[P]][%[[C7]]]
// CHECK-DAG: %[[ONE:.*]] = pop.offset %[[P]][%{{.*}}]
// CHECK-DAG: %[[DYN:.*]] = pop.offset %[[P]][%[[N]]]
// CHECK-DAG: %[[DYN3:.*]] = pop.offset %[[DYN]][%{{.*}}]
// CHECK-DAG: %[[BIG:.*]] = pop.offset %[[P]][%{{.*}}]
// CHECK-DAG: %[[OVER:.*]] = pop.offset %[[BIG]][%{{.*}}]
// CHECK: brox.return %[[P]], %[[ONE]], %[[SEVEN]], %[[DYN3]], %[[OVER]]
brox.func @offsets(%p: !brox.pointer<i32>, %n: index) -> (!brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  %c4 = index.constant 4
  %max = index.constant 9223372036854775807
  %0 = pop.offset %p[%c0] : !brox.pointer<i32>
  %1 = pop.offset %p[%c1] : !brox.pointer<i32>
  %a = pop.offset %p[%c3] : !brox.pointer<i32>
  %2 = pop.offset %a[%c4] : !brox.pointer<i32>
  %b = pop.offset %p[%n] : !brox.pointer<i32>
  %3 = pop.offset %b[%c3] : !brox.pointer<i32>
  %m = pop.offset %p[%max] : !brox.pointer<i32>
  %4 = pop.offset %m[%c1] : !brox.pointer<i32>
  brox.return %0, %1, %2, %3, %4 : !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>
}

// -----

// CHECK-LABEL: brox.func @offset_of_element
// CHECK-SAME: (%[[A:.*]]: !brox.pointer<array<4, i32>>, %[[N:.*]]: index)
// CHECK-DAG: %[[E:.*]] = pop.array.gep %[[A]][%[[N]]]
// CHECK-DAG: %[[G1:.*]] = pop.array.gep %[[A]][%{{.*}}]
// CHECK-DAG: %[[O1:.*]] = pop.offset %[[G1]][%[[N]]]
// CHECK-DAG: %[[GN:.*]] = pop.array.gep %[[A]][%[[N]]]
// CHECK-DAG: %[[ON:.*]] = pop.offset %[[GN]][%{{.*}}]
// CHECK: brox.return %[[E]], %[[O1]], %[[ON]]
brox.func @offset_of_element(%a: !brox.pointer<!pop.array<4, i32>>, %n: index) -> (!brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %g0 = pop.array.gep %a[%c0] : !brox.pointer<!pop.array<4, i32>>
  %0 = pop.offset %g0[%n] : !brox.pointer<i32>
  %g1 = pop.array.gep %a[%c1] : !brox.pointer<!pop.array<4, i32>>
  %1 = pop.offset %g1[%n] : !brox.pointer<i32>
  %gn = pop.array.gep %a[%n] : !brox.pointer<!pop.array<4, i32>>
  %2 = pop.offset %gn[%c1] : !brox.pointer<i32>
  brox.return %0, %1, %2 : !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>
}

// -----

// A pointer one past the end of a one-element array stays: it is handed on,
// not read.
// CHECK-LABEL: brox.func @scalar_array
// CHECK-SAME: (%[[A:.*]]: !brox.pointer<array<1, i32>>, %[[B:.*]]: !brox.pointer<array<2, i32>>, %[[N:.*]]: index, %[[V:.*]]: i32)
// CHECK-DAG: %[[ZERO:.*]] = brox.param.constant = <0>
// CHECK-DAG: %[[R:.*]] = pop.array.gep %[[A]][%[[ZERO]]]
// CHECK-DAG: %[[KEPT:.*]] = pop.array.gep %[[A]][%[[N]]]
// CHECK-DAG: %[[TWO:.*]] = pop.array.gep %[[B]][%[[N]]]
// CHECK-DAG: pop.load %[[R]]
// CHECK-DAG: pop.store %[[V]], %[[R]]
// CHECK-DAG: pop.load %[[TWO]]
// CHECK: brox.return %{{.*}}, %{{.*}}, %[[KEPT]]
brox.func @scalar_array(%a: !brox.pointer<!pop.array<1, i32>>, %b: !brox.pointer<!pop.array<2, i32>>, %n: index, %v: i32) -> (i32, i32, !brox.pointer<i32>) {
  %g = pop.array.gep %a[%n] : !brox.pointer<!pop.array<1, i32>>
  %0 = pop.load %g : !brox.pointer<i32>
  pop.store %v, %g : !brox.pointer<i32>
  %h = pop.array.gep %b[%n] : !brox.pointer<!pop.array<2, i32>>
  %1 = pop.load %h : !brox.pointer<i32>
  %k = pop.array.gep %a[%n] : !brox.pointer<!pop.array<1, i32>>
  brox.return %0, %1, %k : i32, i32, !brox.pointer<i32>
}

// -----

// CHECK-LABEL: brox.func @casts
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<i32>, %[[Q:.*]]: !brox.pointer<i32, 1>)
// CHECK-NEXT: %[[I:.*]] = pop.pointer_to_index %[[P]] : <i32>
// CHECK-NEXT: pop.aligned_free %[[P]] : <i32>
// CHECK-NEXT: %[[C:.*]] = pop.pointer.bitcast %[[Q]] : !brox.pointer<i32, 1> to !brox.pointer<i8>
// CHECK-NEXT: pop.aligned_free %[[C]] : <i8>
// CHECK-NEXT: brox.return %[[I]]
brox.func @casts(%p: !brox.pointer<i32>, %q: !brox.pointer<i32, 1>) -> index {
  %c = pop.pointer.bitcast %p : !brox.pointer<i32> to !brox.pointer<i8>
  %0 = pop.pointer_to_index %c : !brox.pointer<i8>
  pop.aligned_free %c : !brox.pointer<i8>
  %d = pop.pointer.bitcast %q : !brox.pointer<i32, 1> to !brox.pointer<i8>
  pop.aligned_free %d : !brox.pointer<i8>
  brox.return %0 : index
}

// -----

// CHECK-LABEL: brox.generator @string_sizes
// CHECK-DAG: %[[FIVE:.*]] = brox.param.constant = <5>
// CHECK-DAG: %[[SYM:.*]] = brox.param.constant = <#pop.string_size
// CHECK: brox.return %[[FIVE]], %[[SYM]]
brox.generator @string_sizes<S: !brox.string>() -> (index, index) {
  %s = brox.param.constant: !brox.string = <"hello">
  %0 = pop.string.size %s
  %t = brox.param.constant: !brox.string = <#brox.param.decl.ref<"S"> : !brox.string>
  %1 = pop.string.size %t
  brox.return %0, %1 : index, index
}
