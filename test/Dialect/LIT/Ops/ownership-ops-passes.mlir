// What generic passes may do with the ownership markers, the version
// queries and the pack operations: equal version queries merge and unused
// pure operations go, but markers and writes through references stay.
// RUN: zarn-opt -cse %s | FileCheck %s --check-prefix=CSE
// RUN: zarn-opt -canonicalize %s | FileCheck %s --check-prefix=CANON

// CSE-LABEL: lit.fn @merge() {
// CSE-NEXT:    %[[PATCH:.*]] = "lit.zarn.version.patch"() : () -> !brox.scalar<index>
// CSE-NEXT:    %[[MAJOR:.*]] = "lit.zarn.version.major"() : () -> !brox.scalar<index>
// CSE-NEXT:    %[[MINOR:.*]] = "lit.zarn.version.minor"() : () -> !brox.scalar<index>
// CSE-NEXT:    lit.ownership.use %[[PATCH]] : !brox.scalar<index>
// CSE-NEXT:    lit.ownership.use %[[PATCH]] : !brox.scalar<index>
// CSE-NEXT:    lit.ownership.use %[[MAJOR]] : !brox.scalar<index>
// CSE-NEXT:    lit.ownership.use %[[MINOR]] : !brox.scalar<index>
// CSE-NEXT:    lit.ownership.use %[[MINOR]] : !brox.scalar<index>
// CSE-NEXT:    lit.return
lit.fn @merge() {
  %p1 = "lit.zarn.version.patch"() : () -> !brox.scalar<index>
  %p2 = "lit.zarn.version.patch"() : () -> !brox.scalar<index>
  %m = "lit.zarn.version.major"() : () -> !brox.scalar<index>
  %n1 = "lit.zarn.version.minor"() : () -> !brox.scalar<index>
  %n2 = "lit.zarn.version.minor"() : () -> !brox.scalar<index>
  lit.ownership.use %p1 : !brox.scalar<index>
  lit.ownership.use %p2 : !brox.scalar<index>
  lit.ownership.use %m : !brox.scalar<index>
  lit.ownership.use %n1 : !brox.scalar<index>
  lit.ownership.use %n2 : !brox.scalar<index>
  lit.return
  lit.end_fn
}

// CANON-LABEL: lit.fn @unused(%a: !lit.ref<i32, mut a>, %s: !brox.struct<(pointer<i32>)>) {
// CANON-NEXT:    lit.ownership.use %a : !lit.ref<i32, mut a>
// CANON-NEXT:    lit.ownership.mark_initialized %a : <i32, mut a>
// CANON-NEXT:    lit.ownership.mark_consumed %a : <i32, mut a>
// CANON-NEXT:    lit.ownership.mark_destroyed %a : <i32, mut a>
// CANON-NEXT:    lit.memcpy %a, %a : <i32, mut a> -> <i32, mut a>
// CANON-NEXT:    lit.materialize_into %a[1 : i32] : <i32, mut a>
// CANON-NEXT:    lit.return
lit.fn @unused(%a: !lit.ref<i32, mut *"a">, %s: !brox.struct<(!brox.pointer<i32>)>) {
  %v = "lit.zarn.version.major"() : () -> !brox.scalar<index>
  %p = lit.ref.pack.create(%a) : !lit.ref.pack<:param_list<type> [i32], mut *"a">
  %x = lit.ref.pack.extract %p[0] : <:param_list<type> [i32], mut *"a">
  %f = lit.ref.pack.from_pointer_pack %s : <(!brox.pointer<i32>)> -> <:param_list<type> [i32], mut *"a">
  lit.ownership.use %a : !lit.ref<i32, mut *"a">
  lit.ownership.mark_initialized %a : <i32, mut *"a">
  lit.ownership.mark_consumed %a : <i32, mut *"a">
  lit.ownership.mark_destroyed %a : <i32, mut *"a">
  lit.memcpy %a, %a : <i32, mut *"a"> -> <i32, mut *"a">
  lit.materialize_into %a[1 : i32] : <i32, mut *"a">
  lit.return
  lit.end_fn
}
