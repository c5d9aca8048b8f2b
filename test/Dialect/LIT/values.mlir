// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// A symbol whose leaf ends in letters and digits after another character
// is aliased by them; a flat alphanumeric one is not.
// CHECK-DAG: #Bar = #lit<symbol@std.Bar>
// CHECK-LABEL: "test.symbols"
// CHECK-SAME: a = #lit<symbol@foo>
// CHECK-SAME: b = #Bar
"test.symbols"() {a = #lit<symbol@foo>, b = #lit<symbol@"std.Bar">} : () -> ()

// CHECK-LABEL: "test.values"
// CHECK-SAME: a = #lit.ellipsis : !lit.ellipsis
// CHECK-SAME: b = #lit.ellipsis : !lit.ellipsis
// CHECK-SAME: c = #lit.module : !lit.module<@math>
// CHECK-SAME: d = #lit.unresolved.alias,
// CHECK-SAME: e = #lit.unresolved.alias : i32
// CHECK-SAME: f = #lit.unpacked<:i32 5, kw>
// CHECK-SAME: g = #lit.unpacked<7, pos> : i64
// CHECK-SAME: h = #lit<dense_resource_elements_array[]>
"test.values"() {a = #lit<ellipsis>, b = #lit<ellipsis> : i32,
  c = #lit<module> : !lit.module<@math>, d = #lit<unresolved.alias>,
  e = #lit<unresolved.alias> : i32, f = #lit.unpacked<:i32 5, kw>,
  g = #lit.unpacked<7, pos> : i64,
  h = #lit<dense_resource_elements_array[]>} : () -> ()

// Reference packs: an empty one, and one value per element type.
// CHECK-LABEL: "test.packs"
// CHECK-SAME: a = #lit.ref.pack<> : !lit.ref.pack<:param_list<type> [], imm a>
// CHECK-SAME: b = #lit.ref.pack<store_to_mem(1), store_to_mem(2)> : !lit.ref.pack<:param_list<type> [i32, i64], mut a>
// CHECK-SAME: c = !lit.ref.pack<:param_list<type> Ts, mut a, 1>
"test.packs"() {
  a = #lit.ref.pack<> : !lit.ref.pack<:param_list<type> [], imm *"a">,
  b = #lit.ref.pack<store_to_mem(1), store_to_mem(2)> : !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">,
  c = !lit.ref.pack<:param_list<type> Ts, mut *"a", 1>} : () -> ()

// References: the default address space is not written; a value of a
// reference type is a constant in fresh memory.
// CHECK-LABEL: "test.refs"
// CHECK-SAME: a = !lit.ref<i32, mut #lit.any.origin>
// CHECK-SAME: b = !lit.ref<!lit.ref<i8, imm a>, imm b, 2>
// CHECK-SAME: c = !lit.replresultref<!lit.ref<i32, imm a>>
// CHECK-SAME: d = !brox.param_list<!lit.ref<i32, imm a>>
"test.refs"() {a = !lit.ref<i32, mut #lit.any.origin : !lit.origin<true>>,
  b = !lit.ref<!lit.ref<i8, imm *"a">, imm *"b", 2>,
  c = !lit.replresultref<!lit.ref<i32, imm *"a">>,
  d = !brox.param_list<!lit.ref<i32, imm *"a">>} : () -> ()
