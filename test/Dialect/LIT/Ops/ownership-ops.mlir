// The ownership markers and the language-version queries: their text, read
// back from text, the generic form and bytecode.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// A use takes any value and writes its type in full; the marks take a
// reference and write it stripped. The attribute dictionary follows the
// type.
// CHECK-LABEL: lit.fn @markers(%r: !lit.ref<i32, mut a>, %i: !brox.scalar<index>, %q: !lit.ref<i64, imm b, 1>) {
// CHECK-NEXT:    lit.ownership.use %r : !lit.ref<i32, mut a>
// CHECK-NEXT:    lit.ownership.use %i : !brox.scalar<index> {tag}
// CHECK-NEXT:    lit.ownership.mark_initialized %r : <i32, mut a>
// CHECK-NEXT:    lit.ownership.mark_consumed %q : <i64, imm b, 1> {tag}
// CHECK-NEXT:    lit.ownership.mark_destroyed %r : <i32, mut a>
// CHECK-NEXT:    lit.return
lit.fn @markers(%r: !lit.ref<i32, mut *"a">, %i: !brox.scalar<index>, %q: !lit.ref<i64, imm *"b", 1>) {
  lit.ownership.use %r : !lit.ref<i32, mut *"a">
  lit.ownership.use %i : !brox.scalar<index> {tag}
  lit.ownership.mark_initialized %r : !lit.ref<i32, mut *"a">
  lit.ownership.mark_consumed %q : <i64, imm *"b", 1> {tag}
  lit.ownership.mark_destroyed %r : <i32, mut *"a">
  lit.return
  lit.end_fn
}

// The version queries have only the generic form.
// CHECK-LABEL: lit.fn @versions() {
// CHECK-NEXT:    %0 = "lit.zarn.version.major"() : () -> !brox.scalar<index>
// CHECK-NEXT:    %1 = "lit.zarn.version.minor"() {tag} : () -> !brox.scalar<index>
// CHECK-NEXT:    %2 = "lit.zarn.version.patch"() : () -> !brox.scalar<index>
// CHECK-NEXT:    lit.ownership.use %0 : !brox.scalar<index>
lit.fn @versions() {
  %0 = "lit.zarn.version.major"() : () -> !brox.scalar<index>
  %1 = "lit.zarn.version.minor"() {tag} : () -> !brox.simd<1, index>
  %2 = "lit.zarn.version.patch"() : () -> !brox.scalar<index>
  lit.ownership.use %0 : !brox.scalar<index>
  lit.ownership.use %1 : !brox.scalar<index>
  lit.ownership.use %2 : !brox.scalar<index>
  lit.return
  lit.end_fn
}

// GENERIC: "lit.ownership.use"(%{{.*}}) : (!lit.ref<i32, mut a>) -> ()
// GENERIC: "lit.ownership.mark_initialized"(%{{.*}}) : (!lit.ref<i32, mut a>) -> ()
// GENERIC: "lit.ownership.mark_consumed"(%{{.*}}) {tag} : (!lit.ref<i64, imm b, 1>) -> ()
// GENERIC: "lit.ownership.mark_destroyed"(%{{.*}}) : (!lit.ref<i32, mut a>) -> ()
// GENERIC: "lit.zarn.version.major"() : () -> !brox.scalar<index>
