// A deferred operation naming an operation of a dialect that nothing else in
// the module uses: every round trip gives back the same valid module.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt -mlir-print-op-generic | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s

// CHECK-LABEL: func.func @f(
// CHECK: %{{.*}} = brox.deferred "index.casts"(%{{.*}} : index) {} : i64
// CHECK: brox.deferred "ub.poison" {} : i64
func.func @f(%x: index) -> i64 {
  %0 = brox.deferred "index.casts"(%x : index) {} : i64
  %1 = brox.deferred "ub.poison" {} : i64
  return %0 : i64
}
