// Every cut-off prefix of a file holding the value operations that store
// properties fails with a message, never a crash.
// RUN: zarn-opt -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/../../Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s
// CHECK: truncations, 0 not failing cleanly

brox.func @f(%a: !brox.simd<4, f32>, %s: !brox.simd<4, si32>) {
  %0 = pop.add %a, %a {fastmathFlags = #pop<fmf nnan>} : !brox.simd<4, f32>
  %1 = pop.fma %a, %a, %a : !brox.simd<4, f32>
  %2 = pop.div %s, %s {isExact} : !brox.simd<4, si32>
  %3 = pop.cmp lt(%s, %s) : <4, si32>
  %4 = pop.simd.shuffle <4, f32> %a, %a -> <2, f32> :array<2, index> [0, 5]
  brox.return
}
