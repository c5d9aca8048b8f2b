// Plain loads of constant global storage fold to the constant, or to the
// selected element of a constant array; loads forward the store just before
// them, read struct fields through field addresses, and loads and stores of
// pointers move a pointer cast from the address to the value. Ordered,
// volatile and possibly volatile accesses are left alone.
// RUN: zarn-opt %s -canonicalize -split-input-file | FileCheck %s

// CHECK-LABEL: brox.func @from_constant
// CHECK-DAG: %[[C7:.*]] = brox.param.constant: i32 = <7>
// CHECK-DAG: %[[K:.*]] = pop.global_constant: i32 = <7>
// CHECK-DAG: pop.load {{ *}}atomic monotonic %[[K]]
// CHECK-DAG: pop.load volatile {{ *}}%[[K]]
// CHECK-DAG: pop.load volatile<V> {{ *}}%[[K]]
// CHECK: brox.return %[[C7]]
brox.func @from_constant() -> (i32, i32, i32, i32) {
  %k = pop.global_constant: i32 = <7>
  %0 = pop.load %k : !brox.pointer<i32>
  %1 = pop.load atomic monotonic %k : !brox.pointer<i32>
  %2 = pop.load volatile %k : !brox.pointer<i32>
  %3 = pop.load volatile<#brox.param.decl.ref<"V"> : i1> %k : !brox.pointer<i32>
  brox.return %0, %1, %2, %3 : i32, i32, i32, i32
}

// -----

// CHECK-LABEL: brox.func @array_elements
// CHECK-DAG: %[[C30:.*]] = brox.param.constant: i32 = <30>
// CHECK-DAG: %[[C10:.*]] = brox.param.constant: i32 = <10>
// CHECK-DAG: %[[C20:.*]] = brox.param.constant: i32 = <20>
// CHECK-DAG: %[[OUT:.*]] = pop.array.gep %{{.*}}[%{{.*}}]
// CHECK-DAG: %[[NEG:.*]] = pop.array.gep %{{.*}}[%{{.*}}]
// CHECK-DAG: %[[DYN:.*]] = pop.array.gep %{{.*}}[%arg0]
// CHECK-DAG: %[[L4:.*]] = pop.load {{ *}}%[[OUT]]
// CHECK-DAG: %[[LN:.*]] = pop.load {{ *}}%[[NEG]]
// CHECK-DAG: %[[LD:.*]] = pop.load {{ *}}%[[DYN]]
// CHECK-DAG: %[[BYTE:.*]] = pop.load {{ *}}%{{.*}} : !brox.pointer<i8>
// CHECK: brox.return %[[C30]], %[[L4]], %[[LN]], %[[LD]], %[[C10]], %[[BYTE]], %[[C20]]
brox.func @array_elements(%n: index) -> (i32, i32, i32, i32, i32, i8, i32) {
  %k = pop.global_constant: !pop.array<4, i32> = <#pop.array<10, 20, 30, 40> : !pop.array<4, i32>>
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c4 = index.constant 4
  %cm = index.constant -1
  %g2 = pop.array.gep %k[%c2] : !brox.pointer<!pop.array<4, i32>>
  %0 = pop.load %g2 : !brox.pointer<i32>
  %g4 = pop.array.gep %k[%c4] : !brox.pointer<!pop.array<4, i32>>
  %1 = pop.load %g4 : !brox.pointer<i32>
  %gm = pop.array.gep %k[%cm] : !brox.pointer<!pop.array<4, i32>>
  %2 = pop.load %gm : !brox.pointer<i32>
  %gn = pop.array.gep %k[%n] : !brox.pointer<!pop.array<4, i32>>
  %3 = pop.load %gn : !brox.pointer<i32>
  %b = pop.pointer.bitcast %k : !brox.pointer<!pop.array<4, i32>> to !brox.pointer<i32>
  %4 = pop.load %b : !brox.pointer<i32>
  %bb = pop.pointer.bitcast %k : !brox.pointer<!pop.array<4, i32>> to !brox.pointer<i8>
  %5 = pop.load %bb : !brox.pointer<i8>
  %o = pop.offset %b[%c1] : !brox.pointer<i32>
  %6 = pop.load %o : !brox.pointer<i32>
  brox.return %0, %1, %2, %3, %4, %5, %6 : i32, i32, i32, i32, i32, i8, i32
}

// -----

// CHECK-LABEL: brox.func @forwarding
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<i64>, %[[Q:.*]]: !brox.pointer<i64>, %[[V:.*]]: i64)
// CHECK-NEXT: pop.store {{ *}}%[[V]], %[[P]]
// CHECK-NEXT: pop.store {{ *}}%[[V]], %[[Q]]
// CHECK-NEXT: %[[L:.*]] = pop.load {{ *}}%[[P]]
// CHECK-NEXT: pop.store {{ *}}atomic release %[[V]], %[[P]]
// CHECK-NEXT: %[[M:.*]] = pop.load {{ *}}%[[P]]
// CHECK-NEXT: brox.return %[[V]], %[[L]], %[[M]]
brox.func @forwarding(%p: !brox.pointer<i64>, %q: !brox.pointer<i64>, %v: i64) -> (i64, i64, i64) {
  pop.store %v, %p : !brox.pointer<i64>
  %0 = pop.load %p : !brox.pointer<i64>
  pop.store %v, %q : !brox.pointer<i64>
  %1 = pop.load %p : !brox.pointer<i64>
  pop.store atomic release %v, %p : !brox.pointer<i64>
  %2 = pop.load %p : !brox.pointer<i64>
  brox.return %0, %1, %2 : i64, i64, i64
}

// -----

// CHECK-LABEL: brox.func @first_field
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<struct<(struct<(i32, i8)>, i64)>>, %[[R:.*]]: !brox.pointer<struct<(i32, i8)>>)
// CHECK: %[[F0:.*]] = brox.struct.gep %[[P]][0]
// CHECK: %[[F1:.*]] = brox.struct.gep %[[F0]][0]
// CHECK: %[[A:.*]] = pop.load {{ *}}%[[F1]] : !brox.pointer<i32>
// CHECK: %[[CAST:.*]] = pop.pointer.bitcast %[[R]] : !brox.pointer<struct<(i32, i8)>> to !brox.pointer<i32, 1>
// CHECK: %[[B:.*]] = pop.load {{ *}}%[[CAST]] : !brox.pointer<i32, 1>
// CHECK: brox.return %[[A]], %[[B]]
brox.func @first_field(%p: !brox.pointer<!brox.struct<(!brox.struct<(i32, i8)>, i64)>>, %r: !brox.pointer<!brox.struct<(i32, i8)>>) -> (i32, i32) {
  %c = pop.pointer.bitcast %p : !brox.pointer<!brox.struct<(!brox.struct<(i32, i8)>, i64)>> to !brox.pointer<i32>
  %0 = pop.load %c : !brox.pointer<i32>
  %d = pop.pointer.bitcast %r : !brox.pointer<!brox.struct<(i32, i8)>> to !brox.pointer<i32, 1>
  %1 = pop.load %d : !brox.pointer<i32, 1>
  brox.return %0, %1 : i32, i32
}

// -----

// A load of a pointer through a cast of a pointer to a pointer reads the
// pointer as it was stored and casts it afterwards; a second use of the
// cast keeps it.
// CHECK-LABEL: brox.func @pointer_load
// CHECK-SAME: (%[[PP:.*]]: !brox.pointer<pointer<i64>>)
// CHECK-NEXT: %[[L:.*]] = pop.load {{ *}}%[[PP]] : !brox.pointer<pointer<i64>>
// CHECK-NEXT: %[[C:.*]] = pop.pointer.bitcast %[[L]] : !brox.pointer<i64> to !brox.pointer<i8>
// CHECK-NEXT: %[[C2:.*]] = pop.pointer.bitcast %[[PP]] : !brox.pointer<pointer<i64>> to !brox.pointer<pointer<i16>>
// CHECK-NEXT: %[[M:.*]] = pop.load {{ *}}%[[C2]]
// CHECK-NEXT: brox.return %[[C]], %[[M]], %[[C2]]
brox.func @pointer_load(%pp: !brox.pointer<!brox.pointer<i64>>) -> (!brox.pointer<i8>, !brox.pointer<i16>, !brox.pointer<!brox.pointer<i16>>) {
  %c = pop.pointer.bitcast %pp : !brox.pointer<!brox.pointer<i64>> to !brox.pointer<!brox.pointer<i8>>
  %0 = pop.load %c : !brox.pointer<!brox.pointer<i8>>
  %d = pop.pointer.bitcast %pp : !brox.pointer<!brox.pointer<i64>> to !brox.pointer<!brox.pointer<i16>>
  %1 = pop.load %d : !brox.pointer<!brox.pointer<i16>>
  brox.return %0, %1, %d : !brox.pointer<i8>, !brox.pointer<i16>, !brox.pointer<!brox.pointer<i16>>
}

// -----

// A store of never-written memory goes unless it is volatile; a store of a
// pointer through a cast stores the pointer cast to what the memory holds.
// CHECK-LABEL: brox.func @stores
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<i64>, %[[PP:.*]]: !brox.pointer<pointer<i64>>, %[[V:.*]]: !brox.pointer<i8>)
// CHECK-NEXT: %[[U:.*]] = brox.param.constant: i64 = <#interp.uninitmem>
// CHECK-NEXT: pop.store volatile {{ *}}%[[U]], %[[P]]
// CHECK-NEXT: %[[C:.*]] = pop.pointer.bitcast %[[V]] : !brox.pointer<i8> to !brox.pointer<i64>
// CHECK-NEXT: pop.store {{ *}}%[[C]], %[[PP]] : !brox.pointer<pointer<i64>>
// CHECK-NEXT: brox.return
brox.func @stores(%p: !brox.pointer<i64>, %pp: !brox.pointer<!brox.pointer<i64>>, %v: !brox.pointer<i8>) {
  %u = brox.param.constant: i64 = <#interp.uninitmem : i64>
  pop.store %u, %p : !brox.pointer<i64>
  pop.store volatile %u, %p : !brox.pointer<i64>
  %c = pop.pointer.bitcast %pp : !brox.pointer<!brox.pointer<i64>> to !brox.pointer<!brox.pointer<i8>>
  pop.store %v, %c : !brox.pointer<!brox.pointer<i8>>
  brox.return
}
