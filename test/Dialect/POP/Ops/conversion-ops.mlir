// Every conversion, pointer, aggregate and string operation in its custom
// form. The file prints the same read back from its printed text, from its
// generic form and from bytecode, and that bytecode written again is the
// same file.
// RUN: zarn-opt %s > %t.text
// RUN: zarn-opt %t.text | diff %t.text -
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | diff %t.text -
// RUN: zarn-opt %s -emit-bytecode -o %t.once.bc
// RUN: zarn-opt %t.once.bc -emit-bytecode -o %t.twice.bc
// RUN: zarn-opt %t.once.bc | diff %t.text -
// RUN: cmp %t.once.bc %t.twice.bc
// RUN: FileCheck %s --input-file=%t.text
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// The flag of pop.cast is a keyword in the text, a property in the generic
// form; a unit entry in the dictionary is the same flag.
// CHECK-LABEL: brox.generator @casts
// CHECK: pop.cast fast %{{.*}} : !brox.simd<4, si32> to !brox.simd<4, f32>
// CHECK: pop.cast %{{.*}} : !brox.simd<4, si32> to !brox.simd<4, si8>
// CHECK: pop.cast fast %{{.*}} : !brox.simd<4, si32> to !brox.simd<4, f32>
// CHECK: pop.cast %{{.*}} : !brox.simd<N, D> to !brox.simd<N, f32>
// CHECK: pop.bitcast %{{.*}} : !brox.simd<8, bool> to !brox.scalar<ui8>
// CHECK: pop.bitcast %{{.*}} {tag} : !brox.simd<4, f32> to !brox.simd<2, ui64>
// CHECK: pop.bitcast %{{.*}} : !brox.simd<N, D> to !brox.simd<2, ui64>
// GENERIC-LABEL: sym_name = "casts"
// GENERIC: "pop.cast"(%{{.*}}) <{fast}> : (!brox.simd<4, si32>) -> !brox.simd<4, f32>
// GENERIC: "pop.cast"(%{{.*}}) : (!brox.simd<4, si32>) -> !brox.simd<4, si8>
// GENERIC: "pop.bitcast"(%{{.*}}) : (!brox.simd<8, bool>) -> !brox.scalar<ui8>
brox.generator @casts<N: index, D: !brox.dtype>(%a: !brox.simd<4, si32>, %f: !brox.simd<4, f32>, %b: !brox.simd<8, bool>, %p: !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.param.decl.ref<"D"> : !brox.dtype>) {
  %0 = pop.cast fast %a : !brox.simd<4, si32> to !brox.simd<4, f32>
  %1 = pop.cast %a : !brox.simd<4, si32> to !brox.simd<4, si8>
  %2 = pop.cast %a {fast} : !brox.simd<4, si32> to !brox.simd<4, f32>
  %3 = pop.cast %p : !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.param.decl.ref<"D"> : !brox.dtype> to !brox.simd<#brox.param.decl.ref<"N"> : index, f32>
  %4 = pop.bitcast %b : !brox.simd<8, bool> to !brox.simd<1, ui8>
  %5 = pop.bitcast %f {tag} : !brox.simd<4, f32> to !brox.simd<2, ui64>
  %6 = pop.bitcast %p : !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.param.decl.ref<"D"> : !brox.dtype> to !brox.simd<2, ui64>
  brox.return
}

// CHECK-LABEL: brox.func @bridges
// CHECK: pop.cast_to_builtin %{{.*}} : !brox.scalar<index> to index
// CHECK: pop.cast_to_builtin %{{.*}} : !brox.simd<4, f32> to vector<4xf32>
// CHECK: pop.cast_from_builtin %{{.*}} : i1 to !brox.scalar<bool>
// CHECK: pop.cast_from_builtin %{{.*}} {tag} : vector<4xf32> to !brox.simd<4, f32>
// CHECK: pop.dtype.to_ui8 %{{.*}}{{$}}
// CHECK: pop.dtype.from_ui8 %{{.*}} {tag}{{$}}
// GENERIC-LABEL: sym_name = "bridges"
// GENERIC: "pop.dtype.to_ui8"(%{{.*}}) : (!brox.dtype) -> ui8
// GENERIC: "pop.dtype.from_ui8"(%{{.*}}) {tag} : (ui8) -> !brox.dtype
brox.func @bridges(%i: !brox.scalar<index>, %f: !brox.simd<4, f32>, %c: i1, %v: vector<4xf32>, %d: !brox.dtype, %u: ui8) {
  %0 = pop.cast_to_builtin %i : !brox.simd<1, index> to index
  %1 = pop.cast_to_builtin %f : !brox.simd<4, f32> to vector<4xf32>
  %2 = pop.cast_from_builtin %c : i1 to !brox.scalar<bool>
  %3 = pop.cast_from_builtin %v {tag} : vector<4xf32> to !brox.simd<4, f32>
  %4 = pop.dtype.to_ui8 %d
  %5 = pop.dtype.from_ui8 %u {tag}
  brox.return
}

// Pointer types are printed in short form where the text says so, and read
// in either form.
// CHECK-LABEL: brox.func @pointers
// CHECK: pop.pointer.bitcast %{{.*}} : !brox.pointer<scalar<si32>> to !brox.pointer<f32, 1>
// CHECK: pop.pointer.bitcast %{{.*}} : !brox.pointer<f32, 1> to !brox.pointer<scalar<si32>, nonnull>
// CHECK: pop.noalias_pointer_cast %{{.*}} : <scalar<si32>>
// CHECK: pop.noalias_pointer_cast %{{.*}} {tag} : <scalar<si32>>
// CHECK: pop.offset %{{.*}}[%{{.*}}] : !brox.pointer<scalar<si32>>
// CHECK: pop.pointer_to_index %{{.*}} : <scalar<si32>>
// CHECK: pop.pointer_to_index %{{.*}} : <f32, 1>
// GENERIC-LABEL: sym_name = "pointers"
// GENERIC: "pop.noalias_pointer_cast"(%{{.*}}) : (!brox.pointer<scalar<si32>>) -> !brox.pointer<scalar<si32>>
// GENERIC: "pop.offset"(%{{.*}}, %{{.*}}) : (!brox.pointer<scalar<si32>>, index) -> !brox.pointer<scalar<si32>>
// GENERIC: "pop.pointer_to_index"(%{{.*}}) : (!brox.pointer<scalar<si32>>) -> index
brox.func @pointers(%p: !brox.pointer<!brox.scalar<si32>>, %n: index) {
  %0 = pop.pointer.bitcast %p : !brox.pointer<!brox.scalar<si32>> to !brox.pointer<f32, 1>
  %1 = pop.pointer.bitcast %0 : !brox.pointer<f32, 1> to !brox.pointer<!brox.scalar<si32>, nonnull>
  %2 = pop.noalias_pointer_cast %p : <!brox.scalar<si32>>
  %3 = pop.noalias_pointer_cast %p {tag} : !brox.pointer<!brox.scalar<si32>>
  %4 = pop.offset %p[%n] : !brox.pointer<!brox.scalar<si32>>
  %5 = pop.pointer_to_index %p : !brox.pointer<!brox.scalar<si32>>
  %6 = pop.pointer_to_index %0 : <f32, 1>
  brox.return
}

// A parameter-typed value and a function value cast to pointers and back.
// CHECK-LABEL: brox.generator @pointer_like
// CHECK: pop.pointer.bitcast %{{.*}} : !brox.param<T> to !brox.pointer<i8>
// CHECK: pop.pointer.bitcast %{{.*}} : !brox.pointer<i8> to !brox.generator<() -> ()>
brox.generator @pointer_like<T: !brox.type>(%t: !brox.param<#brox.param.decl.ref<"T"> : !brox.type>) {
  %0 = pop.pointer.bitcast %t : !brox.param<#brox.param.decl.ref<"T"> : !brox.type> to !brox.pointer<i8>
  %1 = pop.pointer.bitcast %0 : !brox.pointer<i8> to !brox.generator<() -> ()>
  brox.return
}

// CHECK-LABEL: brox.func @strings
// CHECK: pop.string.address %{{.*}}{{$}}
// CHECK: pop.string.size %{{.*}} {tag}{{$}}
// GENERIC-LABEL: sym_name = "strings"
// GENERIC: "pop.string.address"(%{{.*}}) : (!brox.string) -> !brox.pointer<scalar<si8>>
// GENERIC: "pop.string.size"(%{{.*}}) {tag} : (!brox.string) -> index
brox.func @strings(%s: !brox.string) {
  %0 = pop.string.address %s
  %1 = pop.string.size %s {tag}
  brox.return
}

// The element address keeps the address space of the array pointer and
// drops its non-null flag.
// CHECK-LABEL: brox.generator @arrays
// CHECK: pop.array.create [%{{.*}}, %{{.*}}, %{{.*}}] : !pop.array<3, index>
// CHECK: pop.array.create [] : !pop.array<0, index>
// CHECK: pop.array.create [%{{.*}}] {tag} : !pop.array<1, i32>
// CHECK: pop.array.repeat [%{{.*}}, %{{.*}}] : !pop.array<5, index>
// CHECK: pop.array.repeat [] : !pop.array<N, index>
// CHECK: pop.array.get %{{.*}}[1] : !pop.array<3, index>
// CHECK: pop.array.get %{{.*}}[I] {tag} : !pop.array<3, index>
// CHECK: pop.array.replace %{{.*}}, %{{.*}}[2] : !pop.array<3, index>
// CHECK: pop.array.replace %{{.*}}, %{{.*}}[I] : !pop.array<N, index>
// CHECK: pop.array.gep %{{.*}}[%{{.*}}] : <array<4, index>>
// CHECK: pop.array.gep %{{.*}}[%{{.*}}] : <array<4, index>, 3, nonnull>
// GENERIC-LABEL: sym_name = "arrays"
// GENERIC: "pop.array.get"(%{{.*}}) <{index = 1 : index}> : (!pop.array<3, index>) -> index
// GENERIC: "pop.array.replace"(%{{.*}}, %{{.*}}) <{index = 2 : index}> : (index, !pop.array<3, index>) -> !pop.array<3, index>
// GENERIC: "pop.array.gep"(%{{.*}}, %{{.*}}) : (!brox.pointer<array<4, index>>, index) -> !brox.pointer<index>
// GENERIC: "pop.array.gep"(%{{.*}}, %{{.*}}) : (!brox.pointer<array<4, index>, 3, nonnull>, index) -> !brox.pointer<index, 3>
brox.generator @arrays<N: index, I: index>(%x: index, %y: index, %w: i32, %q: !brox.pointer<!pop.array<4, index>>, %r: !brox.pointer<!pop.array<4, index>, 3, nonnull>, %pa: !pop.array<#brox.param.decl.ref<"N"> : index, index>) {
  %0 = pop.array.create [%x, %y, %x] : !pop.array<3, index>
  %1 = pop.array.create [] : !pop.array<0, index>
  %2 = pop.array.create [%w] {tag} : !pop.array<1, i32>
  %3 = pop.array.repeat [%x, %y] : !pop.array<5, index>
  %4 = pop.array.repeat [] : !pop.array<#brox.param.decl.ref<"N"> : index, index>
  %5 = pop.array.get %0[1] : !pop.array<3, index>
  %6 = pop.array.get %0[#brox.param.decl.ref<"I"> : index] {tag} : !pop.array<3, index>
  %7 = pop.array.replace %y, %0[2] : !pop.array<3, index>
  %8 = pop.array.replace %y, %pa[#brox.param.decl.ref<"I"> : index] : !pop.array<#brox.param.decl.ref<"N"> : index, index>
  %9 = pop.array.gep %q[%x] : !brox.pointer<!pop.array<4, index>>
  %10 = pop.array.gep %r[%x] : <!pop.array<4, index>, 3, nonnull>
  brox.return
}

// Unions take either form of their type and print the short one.
// CHECK-LABEL: brox.generator @unions
// CHECK: pop.union.wrap %{{.*}} : i32 as <i32, f32>
// CHECK: pop.union.wrap %{{.*}} : i32 as <i32, f32>
// CHECK: pop.union.unwrap %{{.*}} : <i32, f32> as f32
// CHECK: pop.union.wrap %{{.*}} : i64 as <[M]>
// CHECK: pop.union.bitcast %{{.*}} : <union<i32, f32>> as <f32>
// CHECK: pop.union.bitcast %{{.*}} {tag} : <union<i32, f32>, 2> as <i32, 2, nonnull>
brox.generator @unions<M: !brox.param_list<!brox.type>>(%w: i32, %l: i64, %u: !pop.union<i32, f32>, %p: !brox.pointer<!pop.union<i32, f32>>, %p2: !brox.pointer<!pop.union<i32, f32>, 2>) {
  %0 = pop.union.wrap %w : i32 as <i32, f32>
  %1 = pop.union.wrap %w : i32 as !pop.union<i32, f32>
  %2 = pop.union.unwrap %u : <i32, f32> as f32
  %3 = pop.union.wrap %l : i64 as <[#brox.param.decl.ref<"M"> : !brox.param_list<!brox.type>]>
  %4 = pop.union.bitcast %p : !brox.pointer<!pop.union<i32, f32>> as !brox.pointer<f32>
  %5 = pop.union.bitcast %p2 {tag} : <!pop.union<i32, f32>, 2> as <i32, 2, nonnull>
  brox.return
}

// CHECK-LABEL: brox.generator @variants
// CHECK: pop.variant.bitcast %{{.*}}, <1> : <variant<i32, f32, i8>> as <f32>
// CHECK: pop.variant.bitcast %{{.*}}, <I> {tag} : <variant<i32, f32, i8>> as <i8, nonnull>
// CHECK: pop.variant.discr_gep %{{.*}} : <variant<i32, f32, i8>> as <scalar<ui8>>
// CHECK: pop.variant.discr_gep %{{.*}} {tag} : <variant<i32, f32, i8>, 1> as <simd<1, D>, 1>
// GENERIC-LABEL: sym_name = "variants"
// GENERIC: "pop.variant.bitcast"(%{{.*}}) <{index = 1 : index}> : (!brox.pointer<variant<i32, f32, i8>>) -> !brox.pointer<f32>
// GENERIC: "pop.variant.discr_gep"(%{{.*}}) : (!brox.pointer<variant<i32, f32, i8>>) -> !brox.pointer<scalar<ui8>>
brox.generator @variants<I: index, D: !brox.dtype>(%v: !brox.pointer<!brox.variant<i32, f32, i8>>, %v1: !brox.pointer<!brox.variant<i32, f32, i8>, 1>) {
  %0 = pop.variant.bitcast %v, <1> : !brox.pointer<!brox.variant<i32, f32, i8>> as !brox.pointer<f32>
  %1 = pop.variant.bitcast %v, <#brox.param.decl.ref<"I"> : index> {tag} : <!brox.variant<i32, f32, i8>> as <i8, nonnull>
  %2 = pop.variant.discr_gep %v : <!brox.variant<i32, f32, i8>> as <!brox.scalar<ui8>>
  %3 = pop.variant.discr_gep %v1 {tag} : <!brox.variant<i32, f32, i8>, 1> as <!brox.simd<1, #brox.param.decl.ref<"D"> : !brox.dtype>, 1>
  brox.return
}
