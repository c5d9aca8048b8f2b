// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -lower-arg-conventions | FileCheck %s
// Lowering an already lowered module changes nothing.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -lower-arg-conventions -lower-arg-conventions | FileCheck %s

// The lowering of the test target passes arguments through memory of its
// own: a scalar si16 passed owned goes through address space 5 before any
// other rule; other si16 and f16 scalars go to address space 4 after the
// other rules, and a pointer to one is not promoted. Everything else is
// lowered as on any target.

// CHECK-LABEL: brox.func @kernel(%arg0: !brox.pointer<scalar<si16>, 5> read_mem, %arg1: !brox.pointer<scalar<si16>, 4> read_mem, %arg2: !brox.pointer<scalar<f16>, 4> read_mem, %arg3: !brox.pointer<scalar<f16>> read_mem, %arg4: !brox.scalar<si32>, %arg5: !brox.pointer<scalar<f16>> owned_in_mem, %arg6: !brox.pointer<scalar<f16>> byref_result) {
// CHECK-DAG: %[[A:.*]] = pop.load %arg0 : !brox.pointer<scalar<si16>, 5>
// CHECK-DAG: %[[B:.*]] = pop.load %arg1 : !brox.pointer<scalar<si16>, 4>
// CHECK-DAG: %[[C:.*]] = pop.load %arg2 : !brox.pointer<scalar<f16>, 4>
// CHECK: "test.use"(%[[A]], %[[B]], %[[C]], %arg3, %{{.*}}, %arg5, %arg6)

// A call passes the same arguments through slots of the target's pointer
// types.
// CHECK-LABEL: brox.func @caller
// CHECK-DAG: %[[SA:.*]] = pop.stack_allocation 1 x scalar<si16> address_space 5
// CHECK-DAG: pop.store %{{.*}}, %[[SA]] : !brox.pointer<scalar<si16>, 5>
// CHECK-DAG: %[[SB:.*]] = pop.stack_allocation 1 x scalar<si16> address_space 4
// CHECK-DAG: pop.store %{{.*}}, %[[SB]] : !brox.pointer<scalar<si16>, 4>
// CHECK-DAG: %[[SC:.*]] = pop.stack_allocation 1 x scalar<f16> address_space 4
// CHECK-DAG: pop.store %{{.*}}, %[[SC]] : !brox.pointer<scalar<f16>, 4>
// CHECK: brox.call @kernel(%[[SA]], %[[SB]], %[[SC]], %{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}) : (!brox.pointer<scalar<si16>, 5> read_mem, !brox.pointer<scalar<si16>, 4> read_mem, !brox.pointer<scalar<f16>, 4> read_mem, !brox.pointer<scalar<f16>> read_mem, !brox.scalar<si32>, !brox.pointer<scalar<f16>> owned_in_mem, !brox.pointer<scalar<f16>> byref_result) -> ()
module attributes {
  Q.target_info = #Q.target<triple = "kelvotest-unknown-unknown", arch = "", data_layout = "e-p:64:64-i64:64">
} {
  brox.func @kernel(%a: !brox.scalar<si16> owned, %b: !brox.scalar<si16> read, %c: !brox.scalar<f16> read, %d: !brox.pointer<!brox.scalar<f16>> read_mem, %e: !brox.pointer<!brox.scalar<si32>> read_mem, %f: !brox.pointer<!brox.scalar<f16>> owned_in_mem, %r: !brox.pointer<!brox.scalar<f16>> byref_result) {
    "test.use"(%a, %b, %c, %d, %e, %f, %r) : (!brox.scalar<si16>, !brox.scalar<si16>, !brox.scalar<f16>, !brox.pointer<!brox.scalar<f16>>, !brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<f16>>, !brox.pointer<!brox.scalar<f16>>) -> ()
    brox.return
  }
  brox.func @caller(%a: !brox.scalar<si16>, %c: !brox.scalar<f16>, %d: !brox.pointer<!brox.scalar<f16>>, %e: !brox.pointer<!brox.scalar<si32>>) {
    brox.call @kernel(%a, %a, %c, %d, %e, %d, %d) : (!brox.scalar<si16> owned, !brox.scalar<si16> read, !brox.scalar<f16> read, !brox.pointer<!brox.scalar<f16>> read_mem, !brox.pointer<!brox.scalar<si32>> read_mem, !brox.pointer<!brox.scalar<f16>> owned_in_mem, !brox.pointer<!brox.scalar<f16>> byref_result) -> ()
    brox.return
  }
}

// -----

// On the host the same function keeps to the rules alone.

// CHECK-LABEL: brox.func @kernel(%arg0: !brox.scalar<si16> owned, %arg1: !brox.scalar<si16>, %arg2: !brox.scalar<f16>, %arg3: !brox.scalar<f16>, %arg4: !brox.scalar<si32>, %arg5: !brox.scalar<f16> owned) -> !brox.scalar<f16> {
module attributes {
  Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">
} {
  brox.func @kernel(%a: !brox.scalar<si16> owned, %b: !brox.scalar<si16> read, %c: !brox.scalar<f16> read, %d: !brox.pointer<!brox.scalar<f16>> read_mem, %e: !brox.pointer<!brox.scalar<si32>> read_mem, %f: !brox.pointer<!brox.scalar<f16>> owned_in_mem, %r: !brox.pointer<!brox.scalar<f16>> byref_result) {
    brox.return
  }
}
