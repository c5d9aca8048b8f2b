// Positions the verifier rejects are never rewritten, and the rewrite
// itself reports nothing: it declines. The verifier is bypassed here to
// show it.
// RUN: zarn-opt -allow-unregistered-dialect --mlir-very-unsafe-disable-verifier-on-parsing -verify-each=false -mlir-print-assume-verified %s -canonicalize 2>&1 | FileCheck %s --implicit-check-not=error

lit.struct.decl @S {
  "test.method"() {sym_name = "size"} : () -> ()
  lit.struct.field a : i32
  lit.struct.field b : i64
}
lit.trait.decl @T {
}

// One past the last field, a negative position, one that names field 0
// when cut to 32 bits, a missing declaration and a declaration that is no
// struct's.
// CHECK-LABEL: brox.func @declined
// CHECK-NEXT: lit.ref.struct.ger %arg0[idx 2] : <!lit.struct<@S>, mut o> -> <i32, mut o->a>
// CHECK-NEXT: lit.ref.struct.ger %arg0[idx -1] : <!lit.struct<@S>, mut o> -> <i32, mut o->a>
// CHECK-NEXT: lit.ref.struct.ger %arg0[idx 4294967296] : <!lit.struct<@S>, mut o> -> <i32, mut o->a>
// CHECK-NEXT: lit.ref.struct.ger %arg1[idx 0] : <!lit.struct<@Missing>, mut o> -> <i32, mut o->a>
// CHECK-NEXT: lit.ref.struct.ger %arg2[idx 0] : <!lit.struct<@T>, mut o> -> <i32, mut o->a>
brox.func @declined(%r: !lit.ref<!lit.struct<@S>, mut o>, %m: !lit.ref<!lit.struct<@Missing>, mut o>,
                    %t: !lit.ref<!lit.struct<@T>, mut o>)
    -> (!lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->a>) {
  %0 = lit.ref.struct.ger %r[idx 2] : <!lit.struct<@S>, mut o> -> <i32, mut o->a>
  %1 = lit.ref.struct.ger %r[idx -1] : <!lit.struct<@S>, mut o> -> <i32, mut o->a>
  %2 = lit.ref.struct.ger %r[idx 4294967296] : <!lit.struct<@S>, mut o> -> <i32, mut o->a>
  %3 = lit.ref.struct.ger %m[idx 0] : <!lit.struct<@Missing>, mut o> -> <i32, mut o->a>
  %4 = lit.ref.struct.ger %t[idx 0] : <!lit.struct<@T>, mut o> -> <i32, mut o->a>
  brox.return %0, %1, %2, %3, %4 : !lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->a>, !lit.ref<i32, mut o->a>
}
