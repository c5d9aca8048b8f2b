// Every cut-off prefix of a file holding the conversion and aggregate
// operations that store properties fails with a message, never a crash.
// RUN: zarn-opt -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/../../Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s
// CHECK: truncations, 0 not failing cleanly

brox.func @f(%a: !brox.simd<4, si32>, %arr: !pop.array<3, index>, %x: index, %v: !brox.pointer<!brox.variant<i32, f32>>) {
  %0 = pop.cast fast %a : !brox.simd<4, si32> to !brox.simd<4, f32>
  %1 = pop.array.get %arr[2] : !pop.array<3, index>
  %2 = pop.array.replace %x, %arr[1] : !pop.array<3, index>
  %3 = pop.variant.bitcast %v, <1> : <!brox.variant<i32, f32>> as <f32>
  brox.return
}
