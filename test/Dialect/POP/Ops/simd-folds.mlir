// The bitwise SIMD operations fold element by element (floats by their bit
// patterns), the element operations fold constant operands, and a position
// that names no element, or a splat compile-time code could not build,
// does not fold.
// RUN: zarn-opt %s -canonicalize -split-input-file | FileCheck %s

// CHECK-LABEL: brox.func @bitwise
// CHECK-DAG: %[[TWO:.*]] = brox.param.constant: simd<4, si32> = <2>
// CHECK-DAG: %[[ZERO:.*]] = brox.param.constant: simd<4, si32> = <0>
// CHECK-DAG: %[[AND:.*]] = brox.param.constant: simd<4, bool> = <<true, false, false, false>>
// CHECK-DAG: %[[OR:.*]] = brox.param.constant: simd<2, si8> = <<14, -1>>
// CHECK-DAG: %[[INDEX:.*]] = brox.param.constant: simd<2, index> = <<4294967297, 4294967296>>
// CHECK-DAG: %[[SIGN:.*]] = brox.param.constant: simd<2, f32> = <<"-1", "2">>
// CHECK-DAG: %[[ANDZERO:.*]] = pop.simd.and %arg0, %[[ZERO]] : <4, si32>
// CHECK-DAG: %[[X2:.*]] = pop.simd.xor %arg0, %[[TWO]] : <4, si32>
// CHECK-DAG: %[[XX2:.*]] = pop.simd.xor %[[X2]], %[[TWO]] : <4, si32>
// CHECK-DAG: %[[SELF:.*]] = pop.simd.xor %arg0, %arg0 : <4, si32>
// CHECK: brox.return %[[AND]], %[[OR]], %[[INDEX]], %[[SIGN]], %arg0, %arg0, %[[ANDZERO]], %arg0, %arg0, %arg1, %arg0, %[[XX2]], %[[SELF]] :
brox.func @bitwise(%x: !brox.simd<4, si32>, %c: !brox.simd<4, bool>) -> (!brox.simd<4, bool>, !brox.simd<2, si8>, !brox.simd<2, index>, !brox.simd<2, f32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, bool>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>) {
  %ba = brox.param.constant: !brox.simd<4, bool> = <#brox.simd<true, true, false, false>>
  %bb = brox.param.constant: !brox.simd<4, bool> = <#brox.simd<true, false, true, false>>
  %0 = pop.simd.and %ba, %bb : !brox.simd<4, bool>
  %ia = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<12, -1>>
  %ib = brox.param.constant: !brox.simd<2, si8> = <#brox.simd<10, 3>>
  %1 = pop.simd.or %ia, %ib : !brox.simd<2, si8>
  %xa = brox.param.constant: !brox.simd<2, index> = <#brox.simd<-1, 4294967296>>
  %xb = brox.param.constant: !brox.simd<2, index> = <#brox.simd<4294967297, 4294967297>>
  %2 = pop.simd.and %xa, %xb : !brox.simd<2, index>
  %fa = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"1.0", "-2.0">>
  %sign = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"-0.0", "-0.0">>
  %3 = pop.simd.xor %fa, %sign : !brox.simd<2, f32>
  %4 = pop.simd.and %x, %x : !brox.simd<4, si32>
  %5 = pop.simd.or %x, %x : !brox.simd<4, si32>
  %zero = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<0, 0, 0, 0>>
  %ones = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<-1, -1, -1, -1>>
  %6 = pop.simd.and %x, %zero : !brox.simd<4, si32>
  %7 = pop.simd.xor %x, %zero : !brox.simd<4, si32>
  %8 = pop.simd.xor %zero, %x : !brox.simd<4, si32>
  %false = brox.param.constant: !brox.simd<4, bool> = <#brox.simd<false, false, false, false>>
  %9 = pop.simd.xor %c, %false : !brox.simd<4, bool>
  %n = pop.simd.xor %x, %ones : !brox.simd<4, si32>
  %10 = pop.simd.xor %n, %ones : !brox.simd<4, si32>
  %two = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<2, 2, 2, 2>>
  %n3 = pop.simd.xor %x, %two : !brox.simd<4, si32>
  %12 = pop.simd.xor %n3, %two : !brox.simd<4, si32>
  %13 = pop.simd.xor %x, %x : !brox.simd<4, si32>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %12, %13 : !brox.simd<4, bool>, !brox.simd<2, si8>, !brox.simd<2, index>, !brox.simd<2, f32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, bool>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>
}

// -----

// An uninitialised vector reads as zeros, index elements too.
// CHECK-LABEL: brox.func @elements
// CHECK-DAG: %[[SPLAT:.*]] = brox.param.constant: simd<4, si32> = <7>
// CHECK-DAG: %[[PICK2:.*]] = brox.param.constant: simd<2, si32> = <<3, 2>>
// CHECK-DAG: %[[PICK4:.*]] = brox.param.constant: simd<4, si32> = <<2, 2, 3, 3>>
// CHECK-DAG: %[[PICK:.*]] = brox.param.constant: simd<2, si32> = <<4, 1>>
// CHECK-DAG: %[[INSI:.*]] = brox.param.constant: simd<4, index> = <<0, 7, 0, 0>>
// CHECK-DAG: %[[INS:.*]] = brox.param.constant: simd<4, si32> = <<0, 7, 0, 0>>
// CHECK-DAG: %[[SEVEN:.*]] = brox.param.constant: scalar<si32> = <7>
// CHECK-DAG: %[[FOUR:.*]] = brox.param.constant = <4>
// CHECK-DAG: %[[VEC:.*]] = brox.param.constant: simd<4, si32> = <<10, 20, 30, 40>>
// CHECK-DAG: %[[THIRTY:.*]] = brox.param.constant: scalar<si32> = <30>
// CHECK-DAG: %[[OUT:.*]] = pop.simd.extractelement %[[VEC]][%[[FOUR]]] : !brox.simd<4, si32>
// CHECK-DAG: %[[OUTINS:.*]] = pop.simd.insertelement %[[SEVEN]], %[[VEC]][%[[FOUR]]] : !brox.simd<4, si32>
// CHECK-DAG: %[[THREE:.*]] = pop.simd.splat %[[SEVEN]] : !brox.simd<3, si32>
// CHECK-DAG: %[[DYN:.*]] = pop.simd.splat %arg3 : !brox.simd<4, si32>
// CHECK: brox.return %arg0, %[[THIRTY]], %[[OUT]], %[[INS]], %[[INSI]], %[[OUTINS]], %[[PICK]], %[[PICK4]], %[[PICK2]], %arg3, %[[SPLAT]], %[[THREE]], %[[DYN]] :
brox.func @elements(%v: !brox.simd<1, si32>, %i: index, %w: !brox.simd<4, si32>, %s: !brox.scalar<si32>) -> (!brox.simd<1, si32>, !brox.scalar<si32>, !brox.scalar<si32>, !brox.simd<4, si32>, !brox.simd<4, index>, !brox.simd<4, si32>, !brox.simd<2, si32>, !brox.simd<4, si32>, !brox.simd<2, si32>, !brox.scalar<si32>, !brox.simd<4, si32>, !brox.simd<3, si32>, !brox.simd<4, si32>) {
  %0 = pop.simd.extractelement %v[%i] : !brox.simd<1, si32>
  %vec = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<10, 20, 30, 40>>
  %two = brox.param.constant = <2>
  %1 = pop.simd.extractelement %vec[%two] : !brox.simd<4, si32>
  %four = brox.param.constant = <4>
  %2 = pop.simd.extractelement %vec[%four] : !brox.simd<4, si32>
  %u = brox.param.constant: !brox.simd<4, si32> = <#interp.uninitmem : !brox.simd<4, si32>>
  %seven = brox.param.constant: !brox.scalar<si32> = <#brox<simd 7>>
  %one = brox.param.constant = <1>
  %3 = pop.simd.insertelement %seven, %u[%one] : !brox.simd<4, si32>
  %ui = brox.param.constant: !brox.simd<4, index> = <#interp.uninitmem : !brox.simd<4, index>>
  %seveni = brox.param.constant: !brox.scalar<index> = <#brox<simd 7>>
  %4 = pop.simd.insertelement %seveni, %ui[%one] : !brox.simd<4, index>
  %5 = pop.simd.insertelement %seven, %vec[%four] : !brox.simd<4, si32>
  %a = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<1, 2>>
  %b = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<3, 4>>
  %6 = pop.simd.shuffle !brox.simd<2, si32> %a, %b -> !brox.simd<2, si32> : !pop.array<2, index> [3, 0]
  %7 = pop.simd.shuffle !brox.simd<2, si32> %a, %b -> !brox.simd<4, si32> : !pop.array<4, index> [1, 1, 2, 2]
  %8 = pop.simd.shuffle !brox.simd<2, si32> %a, %b -> !brox.simd<2, si32> : !pop.array<2, index> [2, 1]
  %9 = pop.simd.splat %s : !brox.scalar<si32>
  %10 = pop.simd.splat %seven : !brox.simd<4, si32>
  %11 = pop.simd.splat %seven : !brox.simd<3, si32>
  %12 = pop.simd.splat %s : !brox.simd<4, si32>
  brox.return %0, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12 : !brox.simd<1, si32>, !brox.scalar<si32>, !brox.scalar<si32>, !brox.simd<4, si32>, !brox.simd<4, index>, !brox.simd<4, si32>, !brox.simd<2, si32>, !brox.simd<4, si32>, !brox.simd<2, si32>, !brox.scalar<si32>, !brox.simd<4, si32>, !brox.simd<3, si32>, !brox.simd<4, si32>
}

// -----

// CHECK-LABEL: brox.func @reductions
// CHECK-DAG: %[[TRUE:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-DAG: %[[FALSE:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK-DAG: %[[BITS:.*]] = brox.param.constant: scalar<ui8> = <7>
// CHECK: brox.return %[[TRUE]], %[[FALSE]], %[[BITS]], %arg0, %arg0 :
brox.func @reductions(%one: !brox.simd<1, si32>) -> (!brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<ui8>, !brox.scalar<si32>, !brox.scalar<si32>) {
  %b = brox.param.constant: !brox.simd<4, bool> = <#brox.simd<false, false, true, false>>
  %0 = pop.simd.reduce_or %b : !brox.simd<4, bool>
  %1 = pop.simd.reduce_and %b : !brox.simd<4, bool>
  %u = brox.param.constant: !brox.simd<3, ui8> = <#brox.simd<1, 2, 4>>
  %2 = pop.simd.reduce_or %u : !brox.simd<3, ui8>
  %3 = pop.simd.reduce_or %one : !brox.simd<1, si32>
  %4 = pop.simd.reduce_and %one : !brox.simd<1, si32>
  brox.return %0, %1, %2, %3, %4 : !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<ui8>, !brox.scalar<si32>, !brox.scalar<si32>
}

// -----

// A shuffle into three elements is no value compile-time code could build,
// so it does not fold either.
// CHECK-LABEL: brox.func @shuffle_three
// CHECK: %[[KEPT:.*]] = pop.simd.shuffle
// CHECK: brox.return %[[KEPT]] :
brox.func @shuffle_three() -> !brox.simd<3, si32> {
  %a = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<1, 2>>
  %b = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<3, 4>>
  %0 = pop.simd.shuffle !brox.simd<2, si32> %a, %b -> !brox.simd<3, si32> : !pop.array<3, index> [0, 1, 2]
  brox.return %0 : !brox.simd<3, si32>
}
