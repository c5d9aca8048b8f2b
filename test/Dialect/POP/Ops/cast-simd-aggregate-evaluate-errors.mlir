// What compile-time code cannot compute fails with the hook's message in
// both interpreters; where the bytecode interpreter runs an operation
// through its fold, it reports the fold's failure instead.
// RUN: not zarn-opt %s -brox-test-evaluate -split-input-file 2>&1 | FileCheck %s --check-prefixes=CHECK,PARAMETRIC
// RUN: not zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file 2>&1 | FileCheck %s --check-prefixes=CHECK,CONCRETE

// An index that does not fit both index widths has no uindex bits.
// CHECK-LABEL: error: failed to interpret function @bitcast
// CHECK: note: failed to interpret bitcast
brox.func @bitcast() -> !brox.scalar<uindex> attributes {test.evaluate} {
  %m = brox.param.constant: !brox.scalar<index> = <#brox<simd -1>>
  %0 = pop.bitcast %m : !brox.scalar<index> to !brox.scalar<uindex>
  brox.return %0 : !brox.scalar<uindex>
}

// -----

// A NaN has no integer value; the message names what stops the build of a
// three-element result first.
// CHECK-LABEL: error: failed to interpret function @cast_three
// CHECK: note: simd width must be a power of 2
brox.func @cast_three() -> !brox.simd<3, si32> attributes {test.evaluate} {
  %n = brox.param.constant: !brox.simd<3, f32> = <#brox.simd<"nan", "1.0", "2.0">>
  %0 = pop.cast %n : !brox.simd<3, f32> to !brox.simd<3, si32>
  brox.return %0 : !brox.simd<3, si32>
}

// -----

// CHECK-LABEL: error: failed to interpret function @cast_four
// CHECK: note: failed to interpret POP::CastOp
brox.func @cast_four() -> !brox.simd<4, si32> attributes {test.evaluate} {
  %n = brox.param.constant: !brox.simd<4, f32> = <#brox.simd<"nan", "1.0", "2.0", "3.0">>
  %0 = pop.cast %n : !brox.simd<4, f32> to !brox.simd<4, si32>
  brox.return %0 : !brox.simd<4, si32>
}

// -----

// CHECK-LABEL: error: failed to interpret function @splat_three
// CHECK: note: simd width must be a power of 2
brox.func @splat_three() -> !brox.simd<3, si32> attributes {test.evaluate} {
  %s = brox.param.constant: !brox.scalar<si32> = <#brox<simd 7>>
  %0 = pop.simd.splat %s : !brox.simd<3, si32>
  brox.return %0 : !brox.simd<3, si32>
}

// -----

// CHECK-LABEL: error: failed to interpret function @splat_huge
// CHECK: note: simd size must be less than 2^15
brox.func @splat_huge() -> !brox.simd<65536, si8> attributes {test.evaluate} {
  %s = brox.param.constant: !brox.scalar<si8> = <#brox<simd 7>>
  %0 = pop.simd.splat %s : !brox.simd<65536, si8>
  brox.return %0 : !brox.simd<65536, si8>
}

// -----

// A position past the end names no element.
// CHECK-LABEL: error: failed to interpret function @extract
// PARAMETRIC: note: element position is out of range
// CONCRETE: note: failed to fold operation pop.simd.extractelement
brox.func @extract(%i: index) -> !brox.scalar<si32> attributes {test.evaluate, test.args = [4 : index]} {
  %vec = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<10, 20, 30, 40>>
  %0 = pop.simd.extractelement %vec[%i] : !brox.simd<4, si32>
  brox.return %0 : !brox.scalar<si32>
}

// -----

// CHECK-LABEL: error: failed to interpret function @insert
// PARAMETRIC: note: element position is out of range
// CONCRETE: note: failed to fold operation pop.simd.insertelement
brox.func @insert(%i: index) -> !brox.simd<4, si32> attributes {test.evaluate, test.args = [-1 : index]} {
  %vec = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<10, 20, 30, 40>>
  %s = brox.param.constant: !brox.scalar<si32> = <#brox<simd 7>>
  %0 = pop.simd.insertelement %s, %vec[%i] : !brox.simd<4, si32>
  brox.return %0 : !brox.simd<4, si32>
}

// -----

// A union holding an i32 does not unwrap as an f32.
// CHECK-LABEL: error: failed to interpret function @unwrap
// PARAMETRIC: note: non-const input
// CONCRETE: note: failed to fold operation pop.union.unwrap
brox.func @unwrap() -> f32 attributes {test.evaluate} {
  %k = brox.param.constant: !pop.union<i32, f32> = <#pop.union<:i32 5> : !pop.union<i32, f32>>
  %0 = pop.union.unwrap %k : <i32, f32> as f32
  brox.return %0 : f32
}

// -----

// CHECK-LABEL: error: failed to interpret function @shuffle_three
// PARAMETRIC: note: simd width must be a power of 2
// CONCRETE: note: failed to fold operation pop.simd.shuffle
brox.func @shuffle_three() -> !brox.simd<3, si32> attributes {test.evaluate} {
  %a = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<1, 2>>
  %b = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<3, 4>>
  %0 = pop.simd.shuffle !brox.simd<2, si32> %a, %b -> !brox.simd<3, si32> : !pop.array<3, index> [0, 1, 2]
  brox.return %0 : !brox.simd<3, si32>
}
