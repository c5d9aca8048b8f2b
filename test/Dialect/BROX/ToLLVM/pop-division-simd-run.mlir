// Floor division of every sign combination, rounding to even and toward
// each direction, shifts on si8 and ui8, shuffles of vectors and scalars,
// a splat, float bits and a reduction, computed at run time in the JIT by
// a function whose operands are its arguments, give what the pop folds give
// once the call is inlined and its constants folded: the two printouts are
// the same.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-lli %s > %t/run.txt
// RUN: zarn-opt --brox-test-inline -canonicalize %s -o %t/folded.mlir
// RUN: FileCheck %s --check-prefix=FOLDED --input-file=%t/folded.mlir
// RUN: env HOME=%t zarn-lli %t/folded.mlir > %t/folded.txt
// RUN: diff %t/folded.txt %t/run.txt
// RUN: FileCheck %s --input-file=%t/run.txt
// FOLDED-LABEL: brox.func export @main
// FOLDED-NOT: pop.{{floordiv|round|trunc|ceil|floor|shr|simd|cast}}
// FOLDED: brox.return
// CHECK:      floordiv_signs: -4 -4 3 -3
// CHECK-NEXT: floordiv_exact: 3 0 -2147483648 0
// CHECK-NEXT: floordiv_index: -3
// CHECK-NEXT: floordiv_unsigned: 28 3
// CHECK-NEXT: floordiv_float: -4 3
// CHECK-NEXT: round_even: 2 4 -2 0
// CHECK-NEXT: trunc: -2 2
// CHECK-NEXT: ceil: -0 2
// CHECK-NEXT: floor: -2 1
// CHECK-NEXT: shr_si8: -64 -1
// CHECK-NEXT: shr_ui8: 64 1
// CHECK-NEXT: shuffle_mix: 1 6 3 8
// CHECK-NEXT: shuffle_wide: 8 7 6 5 4 3 2 1
// CHECK-NEXT: shuffle_one: 7
// CHECK-NEXT: shuffle_scalars: 2.5 1.5
// CHECK-NEXT: splat: 3 3 3 3
// CHECK-NEXT: xor_float: -1.5 2
// CHECK-NEXT: reduce_or: 15
// CHECK-NEXT: result: 0

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @compute(%x0_0: !brox.simd<4, si32>, %x0_1: !brox.simd<4, si32>, %x1_0: !brox.simd<4, si32>, %x1_1: !brox.simd<4, si32>, %x2_0: !brox.scalar<index>, %x2_1: !brox.scalar<index>, %x3_0: !brox.simd<2, ui8>, %x3_1: !brox.simd<2, ui8>, %x4_0: !brox.simd<2, f64>, %x4_1: !brox.simd<2, f64>, %x5_0: !brox.simd<4, f64>, %x6_0: !brox.simd<2, f64>, %x7_0: !brox.simd<2, f64>, %x8_0: !brox.simd<2, f32>, %x9_0: !brox.simd<2, si8>, %x9_1: !brox.simd<2, si8>, %x10_0: !brox.simd<2, ui8>, %x10_1: !brox.simd<2, ui8>, %x11_0: !brox.simd<4, si32>, %x11_1: !brox.simd<4, si32>, %x12_0: !brox.simd<4, si32>, %x12_1: !brox.simd<4, si32>, %x13_0: !brox.simd<4, si32>, %x13_1: !brox.simd<4, si32>, %x14_0: !brox.scalar<f32>, %x14_1: !brox.scalar<f32>, %x15_0: !brox.scalar<si32>, %x16_0: !brox.simd<2, f32>, %x16_1: !brox.simd<2, f32>, %x17_0: !brox.simd<4, si32>) {
  %stdout = brox.param.constant : !brox.scalar<si32> = <#brox.simd<1> : !brox.scalar<si32>>
  %lane0 = brox.param.constant : index = <0>
  %lane1 = brox.param.constant : index = <1>
  %lane2 = brox.param.constant : index = <2>
  %lane3 = brox.param.constant : index = <3>
  %lane4 = brox.param.constant : index = <4>
  %lane5 = brox.param.constant : index = <5>
  %lane6 = brox.param.constant : index = <6>
  %lane7 = brox.param.constant : index = <7>
  %r0 = pop.floordiv %x0_0, %x0_1 : !brox.simd<4, si32>
  %e0_0 = pop.simd.extractelement %r0[%lane0] : !brox.simd<4, si32>
  %w0_0 = pop.cast %e0_0 : !brox.scalar<si32> to !brox.scalar<si64>
  %e0_1 = pop.simd.extractelement %r0[%lane1] : !brox.simd<4, si32>
  %w0_1 = pop.cast %e0_1 : !brox.scalar<si32> to !brox.scalar<si64>
  %e0_2 = pop.simd.extractelement %r0[%lane2] : !brox.simd<4, si32>
  %w0_2 = pop.cast %e0_2 : !brox.scalar<si32> to !brox.scalar<si64>
  %e0_3 = pop.simd.extractelement %r0[%lane3] : !brox.simd<4, si32>
  %w0_3 = pop.cast %e0_3 : !brox.scalar<si32> to !brox.scalar<si64>
  %f0 = brox.param.constant : !brox.string = <"floordiv_signs: %ld %ld %ld %ld\0A">
  %a0 = pop.string.address %f0
  %o0 = pop.external_call @dprintf(%stdout, %a0, %w0_0, %w0_1, %w0_2, %w0_3) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r1 = pop.floordiv %x1_0, %x1_1 : !brox.simd<4, si32>
  %e1_0 = pop.simd.extractelement %r1[%lane0] : !brox.simd<4, si32>
  %w1_0 = pop.cast %e1_0 : !brox.scalar<si32> to !brox.scalar<si64>
  %e1_1 = pop.simd.extractelement %r1[%lane1] : !brox.simd<4, si32>
  %w1_1 = pop.cast %e1_1 : !brox.scalar<si32> to !brox.scalar<si64>
  %e1_2 = pop.simd.extractelement %r1[%lane2] : !brox.simd<4, si32>
  %w1_2 = pop.cast %e1_2 : !brox.scalar<si32> to !brox.scalar<si64>
  %e1_3 = pop.simd.extractelement %r1[%lane3] : !brox.simd<4, si32>
  %w1_3 = pop.cast %e1_3 : !brox.scalar<si32> to !brox.scalar<si64>
  %f1 = brox.param.constant : !brox.string = <"floordiv_exact: %ld %ld %ld %ld\0A">
  %a1 = pop.string.address %f1
  %o1 = pop.external_call @dprintf(%stdout, %a1, %w1_0, %w1_1, %w1_2, %w1_3) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r2 = pop.floordiv %x2_0, %x2_1 : !brox.scalar<index>
  %w2_0 = pop.cast %r2 : !brox.scalar<index> to !brox.scalar<si64>
  %f2 = brox.param.constant : !brox.string = <"floordiv_index: %ld\0A">
  %a2 = pop.string.address %f2
  %o2 = pop.external_call @dprintf(%stdout, %a2, %w2_0) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r3 = pop.floordiv %x3_0, %x3_1 : !brox.simd<2, ui8>
  %e3_0 = pop.simd.extractelement %r3[%lane0] : !brox.simd<2, ui8>
  %w3_0 = pop.cast %e3_0 : !brox.scalar<ui8> to !brox.scalar<si64>
  %e3_1 = pop.simd.extractelement %r3[%lane1] : !brox.simd<2, ui8>
  %w3_1 = pop.cast %e3_1 : !brox.scalar<ui8> to !brox.scalar<si64>
  %f3 = brox.param.constant : !brox.string = <"floordiv_unsigned: %ld %ld\0A">
  %a3 = pop.string.address %f3
  %o3 = pop.external_call @dprintf(%stdout, %a3, %w3_0, %w3_1) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r4 = pop.floordiv %x4_0, %x4_1 : !brox.simd<2, f64>
  %e4_0 = pop.simd.extractelement %r4[%lane0] : !brox.simd<2, f64>
  %w4_0 = pop.cast %e4_0 : !brox.scalar<f64> to !brox.scalar<f64>
  %e4_1 = pop.simd.extractelement %r4[%lane1] : !brox.simd<2, f64>
  %w4_1 = pop.cast %e4_1 : !brox.scalar<f64> to !brox.scalar<f64>
  %f4 = brox.param.constant : !brox.string = <"floordiv_float: %g %g\0A">
  %a4 = pop.string.address %f4
  %o4 = pop.external_call @dprintf(%stdout, %a4, %w4_0, %w4_1) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<f64>, !brox.scalar<f64>) -> !brox.scalar<si32>
  %r5 = pop.round %x5_0 : !brox.simd<4, f64>
  %e5_0 = pop.simd.extractelement %r5[%lane0] : !brox.simd<4, f64>
  %w5_0 = pop.cast %e5_0 : !brox.scalar<f64> to !brox.scalar<f64>
  %e5_1 = pop.simd.extractelement %r5[%lane1] : !brox.simd<4, f64>
  %w5_1 = pop.cast %e5_1 : !brox.scalar<f64> to !brox.scalar<f64>
  %e5_2 = pop.simd.extractelement %r5[%lane2] : !brox.simd<4, f64>
  %w5_2 = pop.cast %e5_2 : !brox.scalar<f64> to !brox.scalar<f64>
  %e5_3 = pop.simd.extractelement %r5[%lane3] : !brox.simd<4, f64>
  %w5_3 = pop.cast %e5_3 : !brox.scalar<f64> to !brox.scalar<f64>
  %f5 = brox.param.constant : !brox.string = <"round_even: %g %g %g %g\0A">
  %a5 = pop.string.address %f5
  %o5 = pop.external_call @dprintf(%stdout, %a5, %w5_0, %w5_1, %w5_2, %w5_3) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<f64>, !brox.scalar<f64>, !brox.scalar<f64>, !brox.scalar<f64>) -> !brox.scalar<si32>
  %r6 = pop.trunc %x6_0 : !brox.simd<2, f64>
  %e6_0 = pop.simd.extractelement %r6[%lane0] : !brox.simd<2, f64>
  %w6_0 = pop.cast %e6_0 : !brox.scalar<f64> to !brox.scalar<f64>
  %e6_1 = pop.simd.extractelement %r6[%lane1] : !brox.simd<2, f64>
  %w6_1 = pop.cast %e6_1 : !brox.scalar<f64> to !brox.scalar<f64>
  %f6 = brox.param.constant : !brox.string = <"trunc: %g %g\0A">
  %a6 = pop.string.address %f6
  %o6 = pop.external_call @dprintf(%stdout, %a6, %w6_0, %w6_1) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<f64>, !brox.scalar<f64>) -> !brox.scalar<si32>
  %r7 = pop.ceil %x7_0 : !brox.simd<2, f64>
  %e7_0 = pop.simd.extractelement %r7[%lane0] : !brox.simd<2, f64>
  %w7_0 = pop.cast %e7_0 : !brox.scalar<f64> to !brox.scalar<f64>
  %e7_1 = pop.simd.extractelement %r7[%lane1] : !brox.simd<2, f64>
  %w7_1 = pop.cast %e7_1 : !brox.scalar<f64> to !brox.scalar<f64>
  %f7 = brox.param.constant : !brox.string = <"ceil: %g %g\0A">
  %a7 = pop.string.address %f7
  %o7 = pop.external_call @dprintf(%stdout, %a7, %w7_0, %w7_1) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<f64>, !brox.scalar<f64>) -> !brox.scalar<si32>
  %r8 = pop.floor %x8_0 : !brox.simd<2, f32>
  %e8_0 = pop.simd.extractelement %r8[%lane0] : !brox.simd<2, f32>
  %w8_0 = pop.cast %e8_0 : !brox.scalar<f32> to !brox.scalar<f64>
  %e8_1 = pop.simd.extractelement %r8[%lane1] : !brox.simd<2, f32>
  %w8_1 = pop.cast %e8_1 : !brox.scalar<f32> to !brox.scalar<f64>
  %f8 = brox.param.constant : !brox.string = <"floor: %g %g\0A">
  %a8 = pop.string.address %f8
  %o8 = pop.external_call @dprintf(%stdout, %a8, %w8_0, %w8_1) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<f64>, !brox.scalar<f64>) -> !brox.scalar<si32>
  %r9 = pop.shr %x9_0, %x9_1 : !brox.simd<2, si8>
  %e9_0 = pop.simd.extractelement %r9[%lane0] : !brox.simd<2, si8>
  %w9_0 = pop.cast %e9_0 : !brox.scalar<si8> to !brox.scalar<si64>
  %e9_1 = pop.simd.extractelement %r9[%lane1] : !brox.simd<2, si8>
  %w9_1 = pop.cast %e9_1 : !brox.scalar<si8> to !brox.scalar<si64>
  %f9 = brox.param.constant : !brox.string = <"shr_si8: %ld %ld\0A">
  %a9 = pop.string.address %f9
  %o9 = pop.external_call @dprintf(%stdout, %a9, %w9_0, %w9_1) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r10 = pop.shr %x10_0, %x10_1 : !brox.simd<2, ui8>
  %e10_0 = pop.simd.extractelement %r10[%lane0] : !brox.simd<2, ui8>
  %w10_0 = pop.cast %e10_0 : !brox.scalar<ui8> to !brox.scalar<si64>
  %e10_1 = pop.simd.extractelement %r10[%lane1] : !brox.simd<2, ui8>
  %w10_1 = pop.cast %e10_1 : !brox.scalar<ui8> to !brox.scalar<si64>
  %f10 = brox.param.constant : !brox.string = <"shr_ui8: %ld %ld\0A">
  %a10 = pop.string.address %f10
  %o10 = pop.external_call @dprintf(%stdout, %a10, %w10_0, %w10_1) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r11 = pop.simd.shuffle !brox.simd<4, si32> %x11_0, %x11_1 -> !brox.simd<4, si32> : !pop.array<4, index> [0, 5, 2, 7]
  %e11_0 = pop.simd.extractelement %r11[%lane0] : !brox.simd<4, si32>
  %w11_0 = pop.cast %e11_0 : !brox.scalar<si32> to !brox.scalar<si64>
  %e11_1 = pop.simd.extractelement %r11[%lane1] : !brox.simd<4, si32>
  %w11_1 = pop.cast %e11_1 : !brox.scalar<si32> to !brox.scalar<si64>
  %e11_2 = pop.simd.extractelement %r11[%lane2] : !brox.simd<4, si32>
  %w11_2 = pop.cast %e11_2 : !brox.scalar<si32> to !brox.scalar<si64>
  %e11_3 = pop.simd.extractelement %r11[%lane3] : !brox.simd<4, si32>
  %w11_3 = pop.cast %e11_3 : !brox.scalar<si32> to !brox.scalar<si64>
  %f11 = brox.param.constant : !brox.string = <"shuffle_mix: %ld %ld %ld %ld\0A">
  %a11 = pop.string.address %f11
  %o11 = pop.external_call @dprintf(%stdout, %a11, %w11_0, %w11_1, %w11_2, %w11_3) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r12 = pop.simd.shuffle !brox.simd<4, si32> %x12_0, %x12_1 -> !brox.simd<8, si32> : !pop.array<8, index> [7, 6, 5, 4, 3, 2, 1, 0]
  %e12_0 = pop.simd.extractelement %r12[%lane0] : !brox.simd<8, si32>
  %w12_0 = pop.cast %e12_0 : !brox.scalar<si32> to !brox.scalar<si64>
  %e12_1 = pop.simd.extractelement %r12[%lane1] : !brox.simd<8, si32>
  %w12_1 = pop.cast %e12_1 : !brox.scalar<si32> to !brox.scalar<si64>
  %e12_2 = pop.simd.extractelement %r12[%lane2] : !brox.simd<8, si32>
  %w12_2 = pop.cast %e12_2 : !brox.scalar<si32> to !brox.scalar<si64>
  %e12_3 = pop.simd.extractelement %r12[%lane3] : !brox.simd<8, si32>
  %w12_3 = pop.cast %e12_3 : !brox.scalar<si32> to !brox.scalar<si64>
  %e12_4 = pop.simd.extractelement %r12[%lane4] : !brox.simd<8, si32>
  %w12_4 = pop.cast %e12_4 : !brox.scalar<si32> to !brox.scalar<si64>
  %e12_5 = pop.simd.extractelement %r12[%lane5] : !brox.simd<8, si32>
  %w12_5 = pop.cast %e12_5 : !brox.scalar<si32> to !brox.scalar<si64>
  %e12_6 = pop.simd.extractelement %r12[%lane6] : !brox.simd<8, si32>
  %w12_6 = pop.cast %e12_6 : !brox.scalar<si32> to !brox.scalar<si64>
  %e12_7 = pop.simd.extractelement %r12[%lane7] : !brox.simd<8, si32>
  %w12_7 = pop.cast %e12_7 : !brox.scalar<si32> to !brox.scalar<si64>
  %f12 = brox.param.constant : !brox.string = <"shuffle_wide: %ld %ld %ld %ld %ld %ld %ld %ld\0A">
  %a12 = pop.string.address %f12
  %o12 = pop.external_call @dprintf(%stdout, %a12, %w12_0, %w12_1, %w12_2, %w12_3, %w12_4, %w12_5, %w12_6, %w12_7) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r13 = pop.simd.shuffle !brox.simd<4, si32> %x13_0, %x13_1 -> !brox.scalar<si32> : !pop.array<1, index> [6]
  %w13_0 = pop.cast %r13 : !brox.scalar<si32> to !brox.scalar<si64>
  %f13 = brox.param.constant : !brox.string = <"shuffle_one: %ld\0A">
  %a13 = pop.string.address %f13
  %o13 = pop.external_call @dprintf(%stdout, %a13, %w13_0) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r14 = pop.simd.shuffle !brox.scalar<f32> %x14_0, %x14_1 -> !brox.simd<2, f32> : !pop.array<2, index> [1, 0]
  %e14_0 = pop.simd.extractelement %r14[%lane0] : !brox.simd<2, f32>
  %w14_0 = pop.cast %e14_0 : !brox.scalar<f32> to !brox.scalar<f64>
  %e14_1 = pop.simd.extractelement %r14[%lane1] : !brox.simd<2, f32>
  %w14_1 = pop.cast %e14_1 : !brox.scalar<f32> to !brox.scalar<f64>
  %f14 = brox.param.constant : !brox.string = <"shuffle_scalars: %g %g\0A">
  %a14 = pop.string.address %f14
  %o14 = pop.external_call @dprintf(%stdout, %a14, %w14_0, %w14_1) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<f64>, !brox.scalar<f64>) -> !brox.scalar<si32>
  %r15 = pop.simd.splat %x15_0 : !brox.simd<4, si32>
  %e15_0 = pop.simd.extractelement %r15[%lane0] : !brox.simd<4, si32>
  %w15_0 = pop.cast %e15_0 : !brox.scalar<si32> to !brox.scalar<si64>
  %e15_1 = pop.simd.extractelement %r15[%lane1] : !brox.simd<4, si32>
  %w15_1 = pop.cast %e15_1 : !brox.scalar<si32> to !brox.scalar<si64>
  %e15_2 = pop.simd.extractelement %r15[%lane2] : !brox.simd<4, si32>
  %w15_2 = pop.cast %e15_2 : !brox.scalar<si32> to !brox.scalar<si64>
  %e15_3 = pop.simd.extractelement %r15[%lane3] : !brox.simd<4, si32>
  %w15_3 = pop.cast %e15_3 : !brox.scalar<si32> to !brox.scalar<si64>
  %f15 = brox.param.constant : !brox.string = <"splat: %ld %ld %ld %ld\0A">
  %a15 = pop.string.address %f15
  %o15 = pop.external_call @dprintf(%stdout, %a15, %w15_0, %w15_1, %w15_2, %w15_3) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>, !brox.scalar<si64>) -> !brox.scalar<si32>
  %r16 = pop.simd.xor %x16_0, %x16_1 : !brox.simd<2, f32>
  %e16_0 = pop.simd.extractelement %r16[%lane0] : !brox.simd<2, f32>
  %w16_0 = pop.cast %e16_0 : !brox.scalar<f32> to !brox.scalar<f64>
  %e16_1 = pop.simd.extractelement %r16[%lane1] : !brox.simd<2, f32>
  %w16_1 = pop.cast %e16_1 : !brox.scalar<f32> to !brox.scalar<f64>
  %f16 = brox.param.constant : !brox.string = <"xor_float: %g %g\0A">
  %a16 = pop.string.address %f16
  %o16 = pop.external_call @dprintf(%stdout, %a16, %w16_0, %w16_1) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<f64>, !brox.scalar<f64>) -> !brox.scalar<si32>
  %r17 = pop.simd.reduce_or %x17_0 : !brox.simd<4, si32>
  %w17_0 = pop.cast %r17 : !brox.scalar<si32> to !brox.scalar<si64>
  %f17 = brox.param.constant : !brox.string = <"reduce_or: %ld\0A">
  %a17 = pop.string.address %f17
  %o17 = pop.external_call @dprintf(%stdout, %a17, %w17_0) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si64>) -> !brox.scalar<si32>
  brox.return
}

brox.func export @main() -> !brox.scalar<si64> {
  %c0_0 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<-7, 7, -7, -6> : !brox.simd<4, si32>>
  %c0_1 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<2, -2, -2, 2> : !brox.simd<4, si32>>
  %c1_0 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<7, 0, -2147483648, 5> : !brox.simd<4, si32>>
  %c1_1 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<2, -5, -1, 7> : !brox.simd<4, si32>>
  %c2_0 = brox.param.constant : !brox.scalar<index> = <#brox.simd<-9> : !brox.scalar<index>>
  %c2_1 = brox.param.constant : !brox.scalar<index> = <#brox.simd<4> : !brox.scalar<index>>
  %c3_0 = brox.param.constant : !brox.simd<2, ui8> = <#brox.simd<200, 7> : !brox.simd<2, ui8>>
  %c3_1 = brox.param.constant : !brox.simd<2, ui8> = <#brox.simd<7, 2> : !brox.simd<2, ui8>>
  %c4_0 = brox.param.constant : !brox.simd<2, f64> = <#brox.simd<"-7.0", "7.5"> : !brox.simd<2, f64>>
  %c4_1 = brox.param.constant : !brox.simd<2, f64> = <#brox.simd<"2.0", "2.0"> : !brox.simd<2, f64>>
  %c5_0 = brox.param.constant : !brox.simd<4, f64> = <#brox.simd<"2.5", "3.5", "-2.5", "0.5"> : !brox.simd<4, f64>>
  %c6_0 = brox.param.constant : !brox.simd<2, f64> = <#brox.simd<"-2.7", "2.7"> : !brox.simd<2, f64>>
  %c7_0 = brox.param.constant : !brox.simd<2, f64> = <#brox.simd<"-0.5", "1.25"> : !brox.simd<2, f64>>
  %c8_0 = brox.param.constant : !brox.simd<2, f32> = <#brox.simd<"-1.5", "1.5"> : !brox.simd<2, f32>>
  %c9_0 = brox.param.constant : !brox.simd<2, si8> = <#brox.simd<-128, -128> : !brox.simd<2, si8>>
  %c9_1 = brox.param.constant : !brox.simd<2, si8> = <#brox.simd<1, 7> : !brox.simd<2, si8>>
  %c10_0 = brox.param.constant : !brox.simd<2, ui8> = <#brox.simd<128, 128> : !brox.simd<2, ui8>>
  %c10_1 = brox.param.constant : !brox.simd<2, ui8> = <#brox.simd<1, 7> : !brox.simd<2, ui8>>
  %c11_0 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<1, 2, 3, 4> : !brox.simd<4, si32>>
  %c11_1 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<5, 6, 7, 8> : !brox.simd<4, si32>>
  %c12_0 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<1, 2, 3, 4> : !brox.simd<4, si32>>
  %c12_1 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<5, 6, 7, 8> : !brox.simd<4, si32>>
  %c13_0 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<1, 2, 3, 4> : !brox.simd<4, si32>>
  %c13_1 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<5, 6, 7, 8> : !brox.simd<4, si32>>
  %c14_0 = brox.param.constant : !brox.scalar<f32> = <#brox.simd<"1.5"> : !brox.scalar<f32>>
  %c14_1 = brox.param.constant : !brox.scalar<f32> = <#brox.simd<"2.5"> : !brox.scalar<f32>>
  %c15_0 = brox.param.constant : !brox.scalar<si32> = <#brox.simd<3> : !brox.scalar<si32>>
  %c16_0 = brox.param.constant : !brox.simd<2, f32> = <#brox.simd<"1.5", "-2.0"> : !brox.simd<2, f32>>
  %c16_1 = brox.param.constant : !brox.simd<2, f32> = <#brox.simd<"-0.0", "-0.0"> : !brox.simd<2, f32>>
  %c17_0 = brox.param.constant : !brox.simd<4, si32> = <#brox.simd<1, 2, 4, 8> : !brox.simd<4, si32>>
  brox.call @compute(%c0_0, %c0_1, %c1_0, %c1_1, %c2_0, %c2_1, %c3_0, %c3_1, %c4_0, %c4_1, %c5_0, %c6_0, %c7_0, %c8_0, %c9_0, %c9_1, %c10_0, %c10_1, %c11_0, %c11_1, %c12_0, %c12_1, %c13_0, %c13_1, %c14_0, %c14_1, %c15_0, %c16_0, %c16_1, %c17_0) : (!brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.scalar<index>, !brox.scalar<index>, !brox.simd<2, ui8>, !brox.simd<2, ui8>, !brox.simd<2, f64>, !brox.simd<2, f64>, !brox.simd<4, f64>, !brox.simd<2, f64>, !brox.simd<2, f64>, !brox.simd<2, f32>, !brox.simd<2, si8>, !brox.simd<2, si8>, !brox.simd<2, ui8>, !brox.simd<2, ui8>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.simd<4, si32>, !brox.scalar<f32>, !brox.scalar<f32>, !brox.scalar<si32>, !brox.simd<2, f32>, !brox.simd<2, f32>, !brox.simd<4, si32>) -> ()
  %zero = brox.param.constant : !brox.scalar<si64> = <#brox.simd<0> : !brox.scalar<si64>>
  brox.return %zero : !brox.scalar<si64>
}
}
