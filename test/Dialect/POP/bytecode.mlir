// One attribute of every kind of the dialect and its four types. The text
// read back from bytecode, and from that bytecode written again, is the text
// the file prints as, and each is stored as its entry, none as its text.
// RUN: zarn-opt -allow-unregistered-dialect %s > %t.text
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s -o %t.once.bc
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %t.once.bc -o %t.twice.bc
// RUN: zarn-opt -allow-unregistered-dialect %t.once.bc > %t.once
// RUN: zarn-opt -allow-unregistered-dialect %t.twice.bc > %t.twice
// RUN: diff %t.text %t.once
// RUN: diff %t.text %t.twice
// RUN: cmp %t.once.bc %t.twice.bc
// RUN: not grep -a -c '[#!]pop[.<]' %t.once.bc
// RUN: FileCheck %s --input-file=%t.once

// CHECK-DAG: k01 = #pop<fmf nnan|ninf>
// CHECK-DAG: k02 = #pop<global_alloc_addr_space gpu_shared>
// CHECK-DAG: k03 = #pop<atomic_ordering seq_cst>
// CHECK-DAG: k04 = #pop<bin_op nand>
// CHECK-DAG: k05 = #pop<int_literal.bin_kind pow>
// CHECK-DAG: k06 = #pop<int_literal.cmp_pred ge>
// CHECK-DAG: k07 = #pop<float_literal.special_values neg_inf>
// CHECK-DAG: k08 = #pop<float_literal.bin_kind truediv>
// CHECK-DAG: k09 = #pop<float_literal.cmp_pred ne>
// CHECK-DAG: k10 = #pop.union<:scalar<si32> 5> : !pop.union<scalar<si32>, f32>
// CHECK-DAG: k11 = #pop.array<1, 2, 3> : !pop.array<3, index>
// CHECK-DAG: k12 = #pop.int_literal<-1267650600228229401496703205376> : !pop.int_literal
// CHECK-DAG: k13 = #pop.int_literal_convert<N> : !brox.scalar<ui8>
// CHECK-DAG: k14 = #pop.int_literal_bin<sub #brox.param.decl.ref<"N"> : !pop.int_literal, #pop.int_literal<4> : !pop.int_literal> : !pop.int_literal
// CHECK-DAG: k15 = #pop.int_literal_cmp<lt N, 4> : i1
// CHECK-DAG: k16 = #pop.float_literal<-1|3> : !pop.float_literal
// CHECK-DAG: k17 = #pop.float_literal_isa<nan F> : i1
// CHECK-DAG: k18 = #pop.float_literal_convert<F> : !brox.scalar<f32>
// CHECK-DAG: k19 = #pop.int_to_float_literal<N> : !pop.float_literal
// CHECK-DAG: k20 = #pop.float_to_int_literal<F> : !pop.int_literal
// CHECK-DAG: k21 = #pop.float_literal_bin<mul F, #pop.float_literal<1|5>> : !pop.float_literal
// CHECK-DAG: k22 = #pop.float_literal_cmp<le F, #pop.float_literal<inf>> : i1
// CHECK-DAG: k23 = #pop.string_size<S> : index
// CHECK-DAG: k24 = #pop.string_concat<"a", S> : !brox.string
// CHECK-DAG: k25 = #pop.cast<#brox.param.decl.ref<"X"> : !brox.scalar<si32>> : !brox.scalar<f32>
// CHECK-DAG: k26 = #pop.dtype_to_ui8<D> : ui8
// CHECK-DAG: k27 = #pop.dtype_from_ui8<#brox.param.decl.ref<"U"> : ui8> : !brox.dtype
// CHECK-DAG: k28 = #pop.simd_neg<#brox.param.decl.ref<"X"> : !brox.scalar<si8>> : !brox.scalar<si8>
// CHECK-DAG: k29 = #pop.simd_floor<#brox.param.decl.ref<"X"> : !brox.scalar<f32>> : !brox.scalar<f32>
// CHECK-DAG: k30 = #pop.simd_ceil<#brox.param.decl.ref<"X"> : !brox.scalar<f32>> : !brox.scalar<f32>
// CHECK-DAG: k31 = #pop.simd_trunc<#brox.param.decl.ref<"X"> : !brox.scalar<f32>> : !brox.scalar<f32>
// CHECK-DAG: k32 = #pop.simd_abs<#brox<simd 4294967295> : !brox.scalar<index>> : !brox.scalar<index>
// CHECK-DAG: k33 = #pop.simd_round<#brox.param.decl.ref<"X"> : !brox.scalar<f32>> : !brox.scalar<f32>
// CHECK-DAG: k34 = #pop.simd_sub<#brox.param.decl.ref<"X"> : !brox.scalar<ui8>, #brox<simd 1> : !brox.scalar<ui8>> : !brox.scalar<ui8>
// CHECK-DAG: k35 = #pop.simd_shl<#brox<simd 1> : !brox.scalar<si32>, #brox<simd 32> : !brox.scalar<ui32>> : !brox.scalar<si32>
// CHECK-DAG: k36 = #pop.simd_shr<#brox<simd 4294967295> : !brox.scalar<index>, #brox<simd 1> : !brox.scalar<uindex>> : !brox.scalar<index>
// CHECK-DAG: k37 = #pop.simd_reduce_or<#brox.simd<"1", "2"> : !brox.simd<2, f32>> : !brox.scalar<f32>
// CHECK-DAG: k38 = #pop.simd_reduce_and<#brox.param.decl.ref<"V"> : !brox.simd<4, ui8>> : !brox.scalar<ui8>
// CHECK-DAG: k39 = #pop.variadic_to_array<:param_list<index> V> : !pop.array<#brox.param_list.size<:param_list<index> V>, index>
// CHECK-DAG: t1 = !pop.array<N, array<0, i8>>
// CHECK-DAG: t2 = !pop.union<[Ts]>
// CHECK-DAG: t3 = !pop.int_literal
// CHECK-DAG: t4 = !pop.float_literal

"test.op"() {
  k01 = #pop<fmf ninf|nnan>,
  k02 = #pop<global_alloc_addr_space gpu_shared>,
  k03 = #pop<atomic_ordering seq_cst>,
  k04 = #pop<bin_op nand>,
  k05 = #pop<int_literal.bin_kind pow>,
  k06 = #pop<int_literal.cmp_pred ge>,
  k07 = #pop<float_literal.special_values neg_inf>,
  k08 = #pop<float_literal.bin_kind truediv>,
  k09 = #pop<float_literal.cmp_pred ne>,
  k10 = #pop.union<:scalar<si32> 5> : !pop.union<!brox.scalar<si32>, f32>,
  k11 = #pop.array<1, 2, 3> : !pop.array<3, index>,
  k12 = #pop.int_literal<-1267650600228229401496703205376> : !pop.int_literal,
  k13 = #pop.int_literal_convert<N> : !brox.scalar<ui8>,
  k14 = #pop.int_literal_bin<sub #brox.param.decl.ref<"N"> : !pop.int_literal, #pop.int_literal<4> : !pop.int_literal> : !pop.int_literal,
  k15 = #pop.int_literal_cmp<lt N, 4> : i1,
  k16 = #pop.float_literal<2|-6> : !pop.float_literal,
  k17 = #pop.float_literal_isa<nan F> : i1,
  k18 = #pop.float_literal_convert<F> : !brox.scalar<f32>,
  k19 = #pop.int_to_float_literal<N> : !pop.float_literal,
  k20 = #pop.float_to_int_literal<F> : !pop.int_literal,
  k21 = #pop.float_literal_bin<mul F, #pop.float_literal<1|5>> : !pop.float_literal,
  k22 = #pop.float_literal_cmp<le F, #pop.float_literal<inf>> : i1,
  k23 = #pop.string_size<S>,
  k24 = #pop.string_concat<"a", S>,
  k25 = #pop.cast<#brox.param.decl.ref<"X"> : !brox.scalar<si32>> : !brox.scalar<f32>,
  k26 = #pop.dtype_to_ui8<D>,
  k27 = #pop.dtype_from_ui8<#brox.param.decl.ref<"U"> : ui8>,
  k28 = #pop.simd_neg<#brox.param.decl.ref<"X"> : !brox.scalar<si8>>,
  k29 = #pop.simd_floor<#brox.param.decl.ref<"X"> : !brox.scalar<f32>>,
  k30 = #pop.simd_ceil<#brox.param.decl.ref<"X"> : !brox.scalar<f32>>,
  k31 = #pop.simd_trunc<#brox.param.decl.ref<"X"> : !brox.scalar<f32>>,
  k32 = #pop.simd_abs<#brox<simd 4294967295> : !brox.scalar<index>>,
  k33 = #pop.simd_round<#brox.param.decl.ref<"X"> : !brox.scalar<f32>>,
  k34 = #pop.simd_sub<#brox.param.decl.ref<"X"> : !brox.scalar<ui8>, #brox<simd 1> : !brox.scalar<ui8>>,
  k35 = #pop.simd_shl<#brox<simd 1> : !brox.scalar<si32>, #brox<simd 32> : !brox.scalar<ui32>>,
  k36 = #pop.simd_shr<#brox<simd 4294967295> : !brox.scalar<index>, #brox<simd 1> : !brox.scalar<uindex>>,
  k37 = #pop.simd_reduce_or<#brox.simd<"1", "2"> : !brox.simd<2, f32>> : !brox.scalar<f32>,
  k38 = #pop.simd_reduce_and<#brox.param.decl.ref<"V"> : !brox.simd<4, ui8>> : !brox.scalar<ui8>,
  k39 = #pop.variadic_to_array<:param_list<index> V>,
  t1 = !pop.array<N, !pop.array<0, i8>>,
  t2 = !pop.union<[Ts]>,
  t3 = !pop.int_literal,
  t4 = !pop.float_literal
} : () -> ()
