// Array values fold from constant elements and see through the operations
// that built them; unions wrap and unwrap in place.
// RUN: zarn-opt %s -canonicalize | FileCheck %s

// A replace of a constant array becomes a create of new constants around
// the new value, through which a later get folds.
// CHECK-LABEL: brox.func @arrays
// CHECK-DAG: %[[UNINIT:.*]] = brox.param.constant = <#interp.uninitmem>
// CHECK-DAG: %[[EMPTY:.*]] = brox.param.constant: array<0, index> = <[]>
// CHECK-DAG: %[[CUT:.*]] = brox.param.constant: array<2, index> = <[1, 2]>
// CHECK-DAG: %[[CYCLE:.*]] = brox.param.constant: array<5, index> = <[1, 2, 1, 2, 1]>
// CHECK-DAG: %[[K:.*]] = brox.param.constant: array<3, index> = <[1, 2, 3]>
// CHECK-DAG: %[[ONE:.*]] = brox.param.constant = <1>
// CHECK-DAG: %[[THREE:.*]] = brox.param.constant = <3>
// CHECK-DAG: %[[PARTIAL:.*]] = pop.array.create [%[[ONE]], %arg0, %[[THREE]]] : !pop.array<3, index>
// CHECK-DAG: %[[SYMBOLIC:.*]] = pop.array.get %[[K]][I] : !pop.array<3, index>
// CHECK-DAG: %[[REPLACED:.*]] = pop.array.create [%arg0, %arg3, %arg2] : !pop.array<3, index>
// CHECK-DAG: %[[EXPANDED:.*]] = pop.array.create [%[[ONE]], %arg3, %[[THREE]]] : !pop.array<3, index>
// CHECK: brox.return %[[K]], %[[PARTIAL]], %[[CYCLE]], %[[CUT]], %[[EMPTY]], %arg1, %[[UNINIT]], %[[SYMBOLIC]], %[[REPLACED]], %[[EXPANDED]], %[[THREE]] :

// Unwrapping what was wrapped, and wrapping what was unwrapped, cancel; a
// constant holding another member does not unwrap.
// CHECK-LABEL: brox.func @unions
// CHECK-DAG: %[[WRAPPED:.*]] = brox.param.constant: union<i32, f32> = <{:i32 7}>
// CHECK-DAG: %[[OTHER:.*]] = brox.param.constant: union<i32, f32> = <{:i32 5}>
// CHECK-DAG: %[[KEPT:.*]] = pop.union.unwrap %[[OTHER]] : <i32, f32> as f32
// CHECK: brox.return %arg0, %arg1, %[[KEPT]], %[[WRAPPED]] :
brox.func @arrays(%x: index, %y: index, %z: index, %n: index) -> (!pop.array<3, index>, !pop.array<3, index>, !pop.array<5, index>, !pop.array<2, index>, !pop.array<0, index>, index, index, index, !pop.array<3, index>, !pop.array<3, index>, index) {
  %c1 = brox.param.constant = <1>
  %c2 = brox.param.constant = <2>
  %c3 = brox.param.constant = <3>
  %0 = pop.array.create [%c1, %c2, %c3] : !pop.array<3, index>
  %1 = pop.array.create [%c1, %x, %c3] : !pop.array<3, index>
  %2 = pop.array.repeat [%c1, %c2] : !pop.array<5, index>
  %3 = pop.array.repeat [%c1, %c2, %c3] : !pop.array<2, index>
  %4 = pop.array.repeat [%c1] : !pop.array<0, index>
  %r = pop.array.repeat [%x, %y, %z] : !pop.array<6, index>
  %5 = pop.array.get %r[4] : !pop.array<6, index>
  %u = brox.param.constant: !pop.array<3, index> = <#interp.uninitmem : !pop.array<3, index>>
  %6 = pop.array.get %u[2] : !pop.array<3, index>
  %k = brox.param.constant: !pop.array<3, index> = <#pop.array<1, 2, 3> : !pop.array<3, index>>
  %7 = pop.array.get %k[#brox.param.decl.ref<"I"> : index] : !pop.array<3, index>
  %cr = pop.array.create [%x, %y, %z] : !pop.array<3, index>
  %8 = pop.array.replace %n, %cr[1] : !pop.array<3, index>
  %9 = pop.array.replace %n, %k[1] : !pop.array<3, index>
  %10 = pop.array.get %9[2] : !pop.array<3, index>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10 : !pop.array<3, index>, !pop.array<3, index>, !pop.array<5, index>, !pop.array<2, index>, !pop.array<0, index>, index, index, index, !pop.array<3, index>, !pop.array<3, index>, index
}

brox.func @unions(%w: i32, %u: !pop.union<i32, f32>) -> (i32, !pop.union<i32, f32>, f32, !pop.union<i32, f32>) {
  %m0 = pop.union.wrap %w : i32 as <i32, f32>
  %0 = pop.union.unwrap %m0 : <i32, f32> as i32
  %m1 = pop.union.unwrap %u : <i32, f32> as f32
  %1 = pop.union.wrap %m1 : f32 as <i32, f32>
  %k = brox.param.constant: !pop.union<i32, f32> = <#pop.union<:i32 5> : !pop.union<i32, f32>>
  %2 = pop.union.unwrap %k : <i32, f32> as f32
  %c = brox.param.constant: i32 = <7>
  %3 = pop.union.wrap %c : i32 as <i32, f32>
  brox.return %0, %1, %2, %3 : i32, !pop.union<i32, f32>, f32, !pop.union<i32, f32>
}
