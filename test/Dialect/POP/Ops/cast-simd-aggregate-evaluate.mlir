// Both compile-time interpreters run bit casts, casts, the SIMD element
// and bitwise operations and the array and union operations to the same
// results. The cast chains keep the values their intermediate types give.
// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// Bools pack from bit 0; the chains si8 -1 -> ui16 -> ui32, ui8 2 -> bool
// -> si8 and si32 65536 -> si16 -> bool.
// expected-remark @+1 {{results: #brox<simd 131> : !brox.scalar<ui8>, #brox.simd<52, 18> : !brox.simd<2, ui8>, #brox.simd<1065353216, -1073741824> : !brox.simd<2, si32>, #brox.simd<3, -3> : !brox.simd<2, si8>, #brox<simd 65535> : !brox.scalar<ui32>, #brox<simd 1> : !brox.scalar<si8>, #brox<simd false> : !brox.scalar<bool>}}
brox.func @casts() -> (!brox.scalar<ui8>, !brox.simd<2, ui8>, !brox.simd<2, si32>, !brox.simd<2, si8>, !brox.scalar<ui32>, !brox.scalar<si8>, !brox.scalar<bool>) attributes {test.evaluate} {
  %b = brox.param.constant: !brox.simd<8, bool> = <#brox.simd<true, true, false, false, false, false, false, true>>
  %0 = pop.bitcast %b : !brox.simd<8, bool> to !brox.scalar<ui8>
  %h = brox.param.constant: !brox.scalar<ui16> = <#brox<simd 4660>>
  %1 = pop.bitcast %h : !brox.scalar<ui16> to !brox.simd<2, ui8>
  %f = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"1.0", "-2.0">>
  %2 = pop.bitcast %f : !brox.simd<2, f32> to !brox.simd<2, si32>
  %g = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"3.75", "-3.75">>
  %3 = pop.cast %g : !brox.simd<2, f32> to !brox.simd<2, si8>
  %m = brox.param.constant: !brox.scalar<si8> = <#brox<simd -1>>
  %i = pop.cast %m : !brox.simd<1, si8> to !brox.simd<1, ui16>
  %4 = pop.cast %i : !brox.simd<1, ui16> to !brox.simd<1, ui32>
  %t = brox.param.constant: !brox.scalar<ui8> = <#brox<simd 2>>
  %tb = pop.cast %t : !brox.simd<1, ui8> to !brox.simd<1, bool>
  %5 = pop.cast %tb : !brox.simd<1, bool> to !brox.simd<1, si8>
  %w = brox.param.constant: !brox.scalar<si32> = <#brox<simd 65536>>
  %ws = pop.cast %w : !brox.simd<1, si32> to !brox.simd<1, si16>
  %6 = pop.cast %ws : !brox.simd<1, si16> to !brox.simd<1, bool>
  brox.return %0, %1, %2, %3, %4, %5, %6 : !brox.scalar<ui8>, !brox.simd<2, ui8>, !brox.simd<2, si32>, !brox.simd<2, si8>, !brox.scalar<ui32>, !brox.scalar<si8>, !brox.scalar<bool>
}

// -----

// expected-remark @+1 {{results: #brox<simd 30> : !brox.scalar<si32>, #brox.simd<10, 7, 30, 40> : !brox.simd<4, si32>, #brox.simd<4, 1> : !brox.simd<2, si32>, #brox<simd 7> : !brox.simd<4, si32>, #brox.simd<6, -4, 9, 0> : !brox.simd<4, si32>, #brox.simd<"-1", "-2"> : !brox.simd<2, f32>, #brox<simd true> : !brox.scalar<bool>}}
brox.func @elements() -> (!brox.scalar<si32>, !brox.simd<4, si32>, !brox.simd<2, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<2, f32>, !brox.scalar<bool>) attributes {test.evaluate} {
  %vec = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<10, 20, 30, 40>>
  %two = brox.param.constant = <2>
  %0 = pop.simd.extractelement %vec[%two] : !brox.simd<4, si32>
  %seven = brox.param.constant: !brox.scalar<si32> = <#brox<simd 7>>
  %one = brox.param.constant = <1>
  %1 = pop.simd.insertelement %seven, %vec[%one] : !brox.simd<4, si32>
  %a = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<1, 2>>
  %b = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<3, 4>>
  %2 = pop.simd.shuffle !brox.simd<2, si32> %a, %b -> !brox.simd<2, si32> : !pop.array<2, index> [3, 0]
  %3 = pop.simd.splat %seven : !brox.simd<4, si32>
  %x = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<12, -1, 0, 5>>
  %y = brox.param.constant: !brox.simd<4, si32> = <#brox.simd<10, 3, 9, 5>>
  %4 = pop.simd.xor %x, %y : !brox.simd<4, si32>
  %f = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"1.0", "-2.0">>
  %sign = brox.param.constant: !brox.simd<2, f32> = <#brox.simd<"-0.0", "-0.0">>
  %5 = pop.simd.or %f, %sign : !brox.simd<2, f32>
  %bs = brox.param.constant: !brox.simd<4, bool> = <#brox.simd<false, false, true, false>>
  %6 = pop.simd.reduce_or %bs : !brox.simd<4, bool>
  brox.return %0, %1, %2, %3, %4, %5, %6 : !brox.scalar<si32>, !brox.simd<4, si32>, !brox.simd<2, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<2, f32>, !brox.scalar<bool>
}

// -----

// expected-remark @+1 {{results: #pop.array<4, 1, 9> : !pop.array<3, index>, #pop.array<4, 9, 4, 9, 4> : !pop.array<5, index>, 9 : index, #pop.array<4, 1, 1> : !pop.array<3, index>, 4 : index, #pop.union<:i32 7> : !pop.union<i32, f32>, 7 : i32}}
brox.func @aggregates(%x: index, %y: index) -> (!pop.array<3, index>, !pop.array<5, index>, index, !pop.array<3, index>, index, !pop.union<i32, f32>, i32) attributes {test.evaluate, test.args = [4 : index, 9 : index]} {
  %c1 = brox.param.constant = <1>
  %0 = pop.array.create [%x, %c1, %y] : !pop.array<3, index>
  %1 = pop.array.repeat [%x, %y] : !pop.array<5, index>
  %2 = pop.array.get %1[3] : !pop.array<5, index>
  %3 = pop.array.replace %c1, %0[2] : !pop.array<3, index>
  %4 = pop.array.get %3[0] : !pop.array<3, index>
  %c = brox.param.constant: i32 = <7>
  %5 = pop.union.wrap %c : i32 as <i32, f32>
  %6 = pop.union.unwrap %5 : <i32, f32> as i32
  brox.return %0, %1, %2, %3, %4, %5, %6 : !pop.array<3, index>, !pop.array<5, index>, index, !pop.array<3, index>, index, !pop.union<i32, f32>, i32
}
