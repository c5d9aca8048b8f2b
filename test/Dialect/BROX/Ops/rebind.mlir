// A value under another type: its text and every round trip.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// The same type, related types and types with nothing in common are all
// accepted; both types are written in full, discardable attributes stay.
// CHECK-LABEL: test_hlcf.func {
// CHECK: %[[A:.*]] = "test.value"() : () -> i32
// CHECK: %[[R0:.*]] = brox.rebind %[[A]] : i32 to i32{{$}}
// CHECK: %[[R1:.*]] = brox.rebind %[[R0]] : i32 to !brox.scalar<si32>{{$}}
// CHECK: brox.rebind %[[R1]] {why = "sugar"} : !brox.scalar<si32> to !brox.generator<(i32) -> ()>{{$}}
// GENERIC: "brox.rebind"(%{{.*}}) : (i32) -> i32
// GENERIC: "brox.rebind"(%{{.*}}) : (i32) -> !brox.scalar<si32>
// GENERIC: "brox.rebind"(%{{.*}}) {why = "sugar"} : (!brox.scalar<si32>) -> !brox.generator<(i32) -> ()>
test_hlcf.func {
  %a = "test.value"() : () -> i32
  %0 = brox.rebind %a : i32 to i32
  %1 = brox.rebind %0 : i32 to !brox.scalar<si32>
  %2 = brox.rebind %1 {why = "sugar"} : !brox.scalar<si32> to !brox.generator<(i32) -> ()>
  test_hlcf.return
}
