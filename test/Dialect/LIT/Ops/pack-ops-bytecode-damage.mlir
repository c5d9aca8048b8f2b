// Every cut-off prefix of a file holding the reference packs with their
// index, the copies, the materialisation with its constant, the ownership
// markers and the version queries fails with a message, never a crash.
// RUN: zarn-opt -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/../../Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s
// CHECK: truncations, 0 not failing cleanly

lit.fn @f<I: index>(%a: !lit.ref<i32, mut *"a">, %b: !lit.ref<i64, mut *"a">, %s: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>) {
  %p = lit.ref.pack.create(%a, %b) : !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
  %x = lit.ref.pack.extract %p[1] : <:param_list<type> [i32, i64], mut *"a">
  %y = lit.ref.pack.extract %p[I] : <:param_list<type> [i32, i64], mut *"a">
  %f = lit.ref.pack.from_pointer_pack %s : <(!brox.pointer<i32>, !brox.pointer<i64>)> -> <:param_list<type> [i32, i64], mut *"a">
  lit.memcpy %a, %a : <i32, mut *"a"> -> <i32, mut *"a">
  lit.materialize_into %b[5 : i64] {note} : <i64, mut *"a">
  lit.ownership.use %x : !lit.ref<i64, mut *"a">
  lit.ownership.mark_initialized %a : <i32, mut *"a">
  lit.ownership.mark_consumed %b : <i64, mut *"a">
  lit.ownership.mark_destroyed %a : <i32, mut *"a">
  %v = "lit.zarn.version.minor"() : () -> !brox.scalar<index>
  lit.ownership.use %v : !brox.scalar<index>
  lit.return
  lit.end_fn
}
