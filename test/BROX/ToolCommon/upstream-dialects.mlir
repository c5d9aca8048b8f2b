// RUN: zarn-opt %s | zarn-opt | FileCheck %s

// The upstream dialects of the registry besides `index` and `llvm`.

// CHECK-LABEL: llvm.func @kernel
// CHECK: nvvm.read.ptx.sreg.tid.x : i32
// CHECK: rocdl.workitem.id.x : i32
// CHECK: ub.poison : i32
llvm.func @kernel() -> i32 {
  %0 = nvvm.read.ptx.sreg.tid.x : i32
  %1 = rocdl.workitem.id.x : i32
  %2 = ub.poison : i32
  llvm.return %0 : i32
}
