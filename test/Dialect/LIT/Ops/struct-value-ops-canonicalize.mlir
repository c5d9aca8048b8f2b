// A known field position becomes the field's name, and struct values fold.
// RUN: zarn-opt -allow-unregistered-dialect %s -canonicalize | FileCheck %s

lit.struct.decl @S {
  "test.method"() {sym_name = "size"} : () -> ()
  lit.struct.field a : i32
  lit.struct.field b : i64
  lit.struct.field c : i32
}
lit.struct.decl @P<T: !brox.type> {
  lit.struct.field x : i8
  lit.struct.field y : !brox.param<T>
}

// Positions count only the fields, not the method before them; the
// rewritten reference has the type the field declaration gives it.
// CHECK-LABEL: brox.func @positions
// CHECK-NEXT: %[[A:.*]] = lit.ref.struct.ger %arg0[a] : <!lit.struct<@S>, mut o> -> i32
// CHECK-NEXT: %[[C:.*]] = lit.ref.struct.ger %arg1[c] : <!lit.struct<@S>, imm o, 2> -> i32
// CHECK-NEXT: %[[Y:.*]] = lit.ref.struct.ger %arg2[y] : <!lit.struct<@P<:type i64>>, mut p> -> i64
// CHECK-NEXT: brox.return %[[A]], %[[C]], %[[Y]]
brox.func @positions(%r: !lit.ref<!lit.struct<@S>, mut o>, %q: !lit.ref<!lit.struct<@S>, imm o, 2>,
                     %p: !lit.ref<!lit.struct<@P<:!brox.type i64>>, mut p>)
    -> (!lit.ref<i32, mut o->a>, !lit.ref<i32, imm o->c, 2>, !lit.ref<i64, mut p->y>) {
  %0 = lit.ref.struct.ger %r[idx 0] : <!lit.struct<@S>, mut o> -> <i32, mut o->a>
  %1 = "lit.ref.struct.ger"(%q) <{index = 2 : index}> : (!lit.ref<!lit.struct<@S>, imm o, 2>) -> !lit.ref<i32, imm o->c, 2>
  %2 = lit.ref.struct.ger %p[idx 1] : <!lit.struct<@P<:!brox.type i64>>, mut p> -> <i64, mut p->y>
  brox.return %0, %1, %2 : !lit.ref<i32, mut o->a>, !lit.ref<i32, imm o->c, 2>, !lit.ref<i64, mut p->y>
}

// Left alone: a symbolic position, a position whose written result type is
// not the field's (the uses would see another type), and positions into a
// parameter type or a core struct type.
// CHECK-LABEL: brox.func @kept
// CHECK-NEXT: lit.ref.struct.ger %arg0[idx N] : <!lit.struct<@S>, mut o> -> <i32, mut o->a>
// CHECK-NEXT: lit.ref.struct.ger %arg0[idx 1] : <!lit.struct<@S>, mut o> -> <i32, mut o->b>
// CHECK-NEXT: lit.ref.struct.ger %arg1[idx 0] : <T, mut q> -> <i8, mut q>
// CHECK-NEXT: lit.ref.struct.ger %arg2[idx 0] : <struct<(i8)>, mut q> -> <i8, mut q>
brox.func @kept(%r: !lit.ref<!lit.struct<@S>, mut o>, %t: !lit.ref<!brox.param<:!brox.type T>, mut q>,
                %b: !lit.ref<!brox.struct<(i8)>, mut q>)
    -> (!lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->b>, !lit.ref<i8, mut q>, !lit.ref<i8, mut q>) {
  %0 = lit.ref.struct.ger %r[idx N] : <!lit.struct<@S>, mut o> -> <i32, mut o->a>
  %1 = lit.ref.struct.ger %r[idx 1] : <!lit.struct<@S>, mut o> -> <i32, mut o->b>
  %2 = lit.ref.struct.ger %t[idx 0] : <!brox.param<T>, mut q> -> <i8, mut q>
  %3 = lit.ref.struct.ger %b[idx 0] : <!brox.struct<(i8)>, mut q> -> <i8, mut q>
  brox.return %0, %1, %2, %3 : !lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->b>, !lit.ref<i8, mut q>, !lit.ref<i8, mut q>
}

// An extraction of the field just inserted is the inserted value; of
// another field it does not look past the insertion.
// CHECK-LABEL: brox.func @extract_insert
// CHECK-NEXT: %[[I:.*]] = lit.struct.insert %arg1, %arg0[a] : i32 into !lit.struct<@S>
// CHECK-NEXT: %[[C:.*]] = lit.struct.extract %[[I]][c] : i32 from !lit.struct<@S>
// CHECK-NEXT: brox.return %arg1, %[[C]]
brox.func @extract_insert(%s: !lit.struct<@S>, %v: i32) -> (i32, i32) {
  %0 = lit.struct.insert %v, %s[a] : i32 into !lit.struct<@S>
  %1 = lit.struct.extract %0[a] : i32 from !lit.struct<@S>
  %2 = lit.struct.extract %0[c] : i32 from !lit.struct<@S>
  brox.return %1, %2 : i32, i32
}

// Constant struct values: an extraction reduces to the stored value, an
// insertion replaces the entry in place and keeps the order; an entry the
// value lacks, or a value that is not constant, leaves the insertion.
// CHECK-LABEL: brox.func @constants
// CHECK-DAG: %[[S:.*]] = brox.param.constant: !lit.struct<@S> = <{a: i32 = 1, c: i32 = 2}>
// CHECK-DAG: %[[ONE:.*]] = brox.param.constant: i32 = <1>
// CHECK-DAG: %[[NEW:.*]] = brox.param.constant: !lit.struct<@S> = <{a: i32 = 7, c: i32 = 2}>
// CHECK-DAG: %[[K:.*]] = brox.param.constant: i32 = <7>
// CHECK-DAG: %[[SHORT:.*]] = brox.param.constant: !lit.struct<@S> = <{a: i32 = 1}>
// CHECK-DAG: %[[KEPT:.*]] = lit.struct.insert %[[K]], %[[SHORT]][c] : i32 into !lit.struct<@S>
// CHECK-DAG: %[[VAR:.*]] = lit.struct.insert %arg0, %[[S]][a] : i32 into !lit.struct<@S>
// CHECK: brox.return %[[ONE]], %[[NEW]], %[[KEPT]], %[[VAR]]
brox.func @constants(%v: i32) -> (i32, !lit.struct<@S>, !lit.struct<@S>, !lit.struct<@S>) {
  %s = brox.param.constant : !lit.struct<@S> = <{a: i32 = 1, c: i32 = 2}>
  %short = brox.param.constant : !lit.struct<@S> = <{a: i32 = 1}>
  %k = brox.param.constant : i32 = <7>
  %0 = lit.struct.extract %s[a] : i32 from !lit.struct<@S>
  %1 = lit.struct.insert %k, %s[a] : i32 into !lit.struct<@S>
  %2 = lit.struct.insert %k, %short[c] : i32 into !lit.struct<@S>
  %3 = lit.struct.insert %v, %s[a] : i32 into !lit.struct<@S>
  brox.return %0, %1, %2, %3 : i32, !lit.struct<@S>, !lit.struct<@S>, !lit.struct<@S>
}
