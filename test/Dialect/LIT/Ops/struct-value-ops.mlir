// Field references and struct values: their text, read back from text, the
// generic form and bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

lit.struct.decl @S {
  "test.method"() {sym_name = "size"} : () -> ()
  lit.struct.field a : i32
  lit.struct.field idx : i64
  lit.struct.field c : index
}
lit.struct.decl @P<T: !brox.type> {
  lit.struct.field x : !brox.param<T>
}

// By name only the element type is written: origin and address space come
// from the container. A field named "idx" is a name, "idx" with a value a
// position, whose result type is written whole.
// CHECK-LABEL: brox.func @refs
// CHECK-NEXT: lit.ref.struct.ger %arg0[a] : <!lit.struct<@S>, mut o> -> i32
// CHECK-NEXT: lit.ref.struct.ger %arg0[idx] : <!lit.struct<@S>, mut o> -> i64
// CHECK-NEXT: lit.ref.struct.ger %arg0[idx 2] : <!lit.struct<@S>, mut o> -> <index, mut o->c>
// CHECK-NEXT: lit.ref.struct.ger %arg1[c] {note} : <!lit.struct<@S>, imm p, 3> -> index
// CHECK-NEXT: lit.ref.struct.ger %arg2[idx 0] : <T, mut q> -> <i8, mut q>
// CHECK-NEXT: lit.ref.struct.ger %arg0[idx N] : <!lit.struct<@S>, mut o> -> <i8, mut o>
// GENERIC-LABEL: sym_name = "refs"
// GENERIC: "lit.ref.struct.ger"(%{{.*}}) <{field = "a"}> : (!lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<i32, mut o->a>
// GENERIC: "lit.ref.struct.ger"(%{{.*}}) <{field = "idx"}> : (!lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<i64, mut o->idx>
// GENERIC: "lit.ref.struct.ger"(%{{.*}}) <{index = 2 : index}> : (!lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<index, mut o->c>
// GENERIC: "lit.ref.struct.ger"(%{{.*}}) <{field = "c"}> {note} : (!lit.ref<!lit.struct<@S>, imm p, 3>) -> !lit.ref<index, imm p->c, 3>
brox.func @refs(%r: !lit.ref<!lit.struct<@S>, mut o>,
                %i: !lit.ref<!lit.struct<@S>, imm p, 3>,
                %t: !lit.ref<!brox.param<:!brox.type T>, mut q>) {
  %0 = lit.ref.struct.ger %r[a] : <!lit.struct<@S>, mut o> -> i32
  %1 = lit.ref.struct.ger %r[idx] : <!lit.struct<@S>, mut o> -> i64
  %2 = lit.ref.struct.ger %r[idx 2] : <!lit.struct<@S>, mut o> -> <index, mut o->c>
  %3 = lit.ref.struct.ger %i[c] {note} : <!lit.struct<@S>, imm p, 3> -> index
  %4 = lit.ref.struct.ger %t[idx 0] : <!brox.param<T>, mut q> -> <i8, mut q>
  %5 = lit.ref.struct.ger %r[idx N] : <!lit.struct<@S>, mut o> -> <i8, mut o>
  brox.return
}

// Both types are written in full; the field of a parametric struct has the
// type the struct type gives its parameter.
// CHECK-LABEL: brox.func @values
// CHECK-NEXT: %[[E:.*]] = lit.struct.extract %arg0[a] : i32 from !lit.struct<@S>
// CHECK-NEXT: %[[I:.*]] = lit.struct.insert %[[E]], %arg0[a] {note = 1 : i64} : i32 into !lit.struct<@S>
// CHECK-NEXT: lit.struct.extract %arg1[x] : i32 from !lit.struct<@P<:type i32>>
// CHECK-NEXT: lit.struct.insert %arg2, %arg1[x] : i32 into !lit.struct<@P<:type i32>>
// GENERIC-LABEL: sym_name = "values"
// GENERIC: "lit.struct.extract"(%{{.*}}) <{field = "a"}> : (!lit.struct<@S>) -> i32
// GENERIC: "lit.struct.insert"(%{{.*}}, %{{.*}}) <{field = "a"}> {note = 1 : i64} : (i32, !lit.struct<@S>) -> !lit.struct<@S>
brox.func @values(%s: !lit.struct<@S>, %p: !lit.struct<@P<:!brox.type i32>>, %v: i32) {
  %0 = lit.struct.extract %s[a] : i32 from !lit.struct<@S>
  %1 = lit.struct.insert %0, %s[a] {note = 1} : i32 into !lit.struct<@S>
  %2 = lit.struct.extract %p[x] : i32 from !lit.struct<@P<:!brox.type i32>>
  %3 = lit.struct.insert %v, %p[x] : i32 into !lit.struct<@P<:!brox.type i32>>
  brox.return
}

// A type that differs from the field's only by its sugar is the field's.
lit.struct.decl @Box<T: !brox.type> {
}
lit.struct.decl @Holder {
  lit.struct.field boxed : !lit.struct<@Box<:!brox.type i32>>
}
// CHECK-LABEL: brox.func @sugared
// CHECK-NEXT: lit.struct.extract %arg0[boxed] : !lit.struct<@Box<:type sugar_preserved(T, i32)>> from !lit.struct<@Holder>
// CHECK-NEXT: lit.struct.insert %arg1, %arg0[boxed] : !lit.struct<@Box<:type sugar_preserved(T, i32)>> into !lit.struct<@Holder>
// CHECK-NEXT: lit.ref.struct.ger %arg2[boxed] : <!lit.struct<@Holder>, mut h> -> !lit.struct<@Box<:type sugar_preserved(T, i32)>>
brox.func @sugared(%h: !lit.struct<@Holder>,
    %b: !lit.struct<@Box<:!brox.type #brox<sugar preserved, !brox.type, T, i32> : !brox.type>>,
    %r: !lit.ref<!lit.struct<@Holder>, mut h>) {
  %0 = lit.struct.extract %h[boxed] : !lit.struct<@Box<:!brox.type #brox<sugar preserved, !brox.type, T, i32> : !brox.type>> from !lit.struct<@Holder>
  %1 = lit.struct.insert %b, %h[boxed] : !lit.struct<@Box<:!brox.type #brox<sugar preserved, !brox.type, T, i32> : !brox.type>> into !lit.struct<@Holder>
  %2 = lit.ref.struct.ger %r[boxed] : <!lit.struct<@Holder>, mut h> -> !lit.struct<@Box<:!brox.type #brox<sugar preserved, !brox.type, T, i32> : !brox.type>>
  brox.return
}
