// Every attribute and type kind of the dialect, read back from bytecode
// written twice.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// The doc string prints through its alias.
// CHECK-DAG: [[LOC:#loc[0-9]*]] = loc("f.zarn":1:2)
// CHECK-DAG: #doc_string = #lit.doc.string<"d", [[LOC]]>
// CHECK-LABEL: "test.attributes"
// CHECK-SAME: a00 = #lit<dense_resource_elements_array[]>
// CHECK-SAME: a01 = #lit<symbol@f>
// CHECK-SAME: a02 = #lit.ellipsis : !lit.ellipsis
// CHECK-SAME: a03 = #lit.fn_meta_origin_data<2, {mut #lit.any.origin}, false, true>
// CHECK-SAME: a04 = #doc_string
// CHECK-SAME: a05 = #lit<unbound_mlir_operation "arith.constant" {value = 1 : i32}>
// CHECK-SAME: a06 = #lit.unpacked<7, pos> : i64
// CHECK-SAME: a07 = #lit.module : !lit.module<@math>
// CHECK-SAME: a08 = #lit.any.origin : !lit.origin<true>
// CHECK-SAME: a09 = #lit.origin.eq<#brox.param.decl.ref<"a"> : !lit.origin<true>, #brox.param.decl.ref<"b"> : !lit.origin<true>> : i1
// CHECK-SAME: a10 = #lit<origin.union <:origin<true> a, :origin<true> b>> : !lit.origin<true>
// CHECK-SAME: a11 = #lit.origin.mutcast<#brox.param.decl.ref<"a"> : !lit.origin<true>> : !lit.origin<false>
// CHECK-SAME: a12 = #lit.origin.field<#brox.param.decl.ref<"a"> : !lit.origin<true>, "x"> : !lit.origin<true>
// CHECK-SAME: a13 = #lit.implicit.origin.ref<1, 2> : !lit.origin<true>
// CHECK-SAME: a14 = #lit.origin.set<{mut a, mut b}> : !lit.origin.set
// CHECK-SAME: a15 = #lit.origin.set.union<S> : !lit.origin<true>
// CHECK-SAME: a16 = #lit.unresolved.alias : i32
// CHECK-SAME: a17 = #lit.struct<{x = 1, y: i32 = 2}> : !lit.struct<@P>
// CHECK-SAME: a18 = #lit.struct.extract<:!lit.struct<@P> S, "x"> : index
// CHECK-SAME: a19 = #lit.ref.pack<store_to_mem(1), store_to_mem(2)> : !lit.ref.pack<:param_list<type> [i32, i64], mut a>
// CHECK-SAME: a20 = #lit<type_convention unspecified>
// CHECK-SAME: a21 = #lit<var.decl.kind initoutarg>
// CHECK-SAME: a22 = #lit.deprecation<"use g", "g">
// CHECK-SAME: a23 = #lit.unavailable<"gone">
// CHECK-SAME: a24 = #lit.comptime.origin : !lit.origin<false>
// CHECK-SAME: a25 = #lit.static.origin : !lit.origin<false>
// CHECK-SAME: a26 = #lit.interior.origin<#brox.param.decl.ref<"a"> : !lit.origin<true>, "buf" : !brox.string> : !lit.origin<true>
// CHECK-SAME: a27 = #lit.origin.subtree<#brox.param.decl.ref<"a"> : !lit.origin<true>> : !lit.origin<true>
// CHECK-SAME: a28 = #lit<implicit_conversion deprecated>
// CHECK-SAME: a29 = #lit.import_path<2>
"test.attributes"() {
  a00 = #lit<dense_resource_elements_array[]>,
  a01 = #lit<symbol@f>,
  a02 = #lit.ellipsis,
  a03 = #lit.fn_meta_origin_data<2, {mut #lit.any.origin : !lit.origin<true>}, false, true>,
  a04 = #lit.doc.string<"d", loc("f.zarn":1:2)>,
  a05 = #lit<unbound_mlir_operation "arith.constant" {value = 1 : i32}>,
  a06 = #lit.unpacked<7, pos> : i64,
  a07 = #lit.module : !lit.module<@math>,
  a08 = #lit.any.origin : !lit.origin<true>,
  a09 = #lit.origin.eq<#brox.param.decl.ref<"a"> : !lit.origin<true>, #brox.param.decl.ref<"b"> : !lit.origin<true>>,
  a10 = #lit<origin.union <:origin<true> b, :origin<true> a>> : !lit.origin<true>,
  a11 = #lit.origin.mutcast<#brox.param.decl.ref<"a"> : !lit.origin<true>> : !lit.origin<false>,
  a12 = #lit.origin.field<#brox.param.decl.ref<"a"> : !lit.origin<true>, "x"> : !lit.origin<true>,
  a13 = #lit.implicit.origin.ref<1, 2> : !lit.origin<true>,
  a14 = #lit.origin.set<{mut *"b", mut *"a"}> : !lit.origin.set,
  a15 = #lit.origin.set.union<S> : !lit.origin<true>,
  a16 = #lit.unresolved.alias : i32,
  a17 = #lit.struct<{x = 1, y: i32 = 2}> : !lit.struct<@P>,
  a18 = #lit.struct.extract<:!lit.struct<@P> S, "x"> : index,
  a19 = #lit.ref.pack<store_to_mem(1), store_to_mem(2)> : !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">,
  a20 = #lit<type_convention unspecified>,
  a21 = #lit<var.decl.kind initoutarg>,
  a22 = #lit.deprecation<"use g", "g">,
  a23 = #lit.unavailable<"gone">,
  a24 = #lit.comptime.origin : !lit.origin<false>,
  a25 = #lit.static.origin : !lit.origin<false>,
  a26 = #lit.interior.origin<#brox.param.decl.ref<"a"> : !lit.origin<true>, "buf" : !brox.string> : !lit.origin<true>,
  a27 = #lit.origin.subtree<#brox.param.decl.ref<"a"> : !lit.origin<true>> : !lit.origin<true>,
  a28 = #lit<implicit_conversion deprecated>,
  a29 = #lit.import_path<2>
} : () -> ()

// CHECK-LABEL: "test.types"
// CHECK-SAME: t00 = !lit.typecheckerror
// CHECK-SAME: t01 = !lit.unresolved
// CHECK-SAME: t02 = !lit.ellipsis
// CHECK-SAME: t03 = !lit.type_signature<"n": index>
// CHECK-SAME: t04 = !lit.struct<@P>
// CHECK-SAME: t05 = !lit.trait<@B, @A>
// CHECK-SAME: t06 = !lit.meta<i32>
// CHECK-SAME: t07 = !lit.origin<false>
// CHECK-SAME: t08 = !lit.origin.set
// CHECK-SAME: t09 = !lit.ref<!lit.ref<i8, imm a>, imm b, 2>
// CHECK-SAME: t10 = !lit.ref.pack<:param_list<type> Ts, mut a, 1>
// CHECK-SAME: t11 = !lit.replresultref<i64>
// CHECK-SAME: t12 = !lit.magic.__mlir_attr
// CHECK-SAME: t13 = !lit.magic.__mlir_op
// CHECK-SAME: t14 = !lit.magic.__mlir_type
// CHECK-SAME: t15 = !lit.magic.__mlir_deferred_attr
// CHECK-SAME: t16 = !lit.name_lookup_arg_wildcard
// CHECK-SAME: t17 = !lit.module<@std::@os>
// CHECK-SAME: t18 = !lit.magic.__mlir_deferred_type
// CHECK-SAME: t19 = !brox.func<!lit.fn<[1]("x": !lit.ref<i64, mut #lit.any.origin> mut = 4) throws -> i32>>
"test.types"() {
  t00 = !lit.typecheckerror, t01 = !lit.unresolved, t02 = !lit.ellipsis,
  t03 = !lit.type_signature<"n": index>, t04 = !lit.struct<@P>,
  t05 = !lit.trait<@B, @A>, t06 = !lit.meta<i32>, t07 = !lit.origin<false>,
  t08 = !lit.origin.set,
  t09 = !lit.ref<!lit.ref<i8, imm *"a">, imm *"b", 2>,
  t10 = !lit.ref.pack<:param_list<type> Ts, mut *"a", 1>,
  t11 = !lit.replresultref<i64>, t12 = !lit.magic.__mlir_attr,
  t13 = !lit.magic.__mlir_op, t14 = !lit.magic.__mlir_type,
  t15 = !lit.magic.__mlir_deferred_attr, t16 = !lit.name_lookup_arg_wildcard,
  t17 = !lit.module<@std::@os>, t18 = !lit.magic.__mlir_deferred_type,
  t19 = !lit.fn<[1]("x": !lit.ref<i64, mut #lit.any.origin> mut = 4) throws -> i32>
} : () -> ()
