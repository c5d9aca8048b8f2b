// Every value operation in its custom form. The file prints the same read
// back from its printed text, from its generic form and from bytecode, and
// that bytecode written again is the same file.
// RUN: zarn-opt %s > %t.text
// RUN: zarn-opt %t.text | diff %t.text -
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | diff %t.text -
// RUN: zarn-opt %s -emit-bytecode -o %t.once.bc
// RUN: zarn-opt %t.once.bc -emit-bytecode -o %t.twice.bc
// RUN: zarn-opt %t.once.bc | diff %t.text -
// RUN: cmp %t.once.bc %t.twice.bc
// RUN: FileCheck %s --input-file=%t.text
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// CHECK-LABEL: brox.generator @unary
// CHECK: pop.abs %{{.*}} : !brox.simd<4, si32>
// CHECK: pop.neg %{{.*}} : !brox.simd<4, f32>
// CHECK: pop.floor %{{.*}} : !brox.simd<4, f32>
// CHECK: pop.ceil %{{.*}} : !brox.simd<4, bool>
// CHECK: pop.trunc %{{.*}} {tag} : !brox.simd<4, f32>
// CHECK: pop.round %{{.*}} : !brox.scalar<f64>
// CHECK: pop.abs %{{.*}} : !brox.simd<N, D>
brox.generator @unary<N: index, D: !brox.dtype>(%a: !brox.simd<4, si32>, %f: !brox.simd<4, f32>, %b: !brox.simd<4, bool>, %d: !brox.scalar<f64>, %p: !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.param.decl.ref<"D"> : !brox.dtype>) {
  %0 = pop.abs %a : !brox.simd<4, si32>
  %1 = pop.neg %f : !brox.simd<4, f32>
  %2 = pop.floor %f : !brox.simd<4, f32>
  %3 = pop.ceil %b : !brox.simd<4, bool>
  %4 = pop.trunc %f {tag} : !brox.simd<4, f32>
  %5 = pop.round %d : !brox.simd<1, f64>
  %6 = pop.abs %p : !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.param.decl.ref<"D"> : !brox.dtype>
  brox.return
}

// The default flags (contract; none for fma) are left out of the text and
// kept in the generic form.
// CHECK-LABEL: brox.func @arith
// CHECK: pop.add %{{.*}}, %{{.*}} : !brox.simd<4, f32>
// CHECK: pop.sub %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf none>} : !brox.scalar<f64>
// CHECK: pop.mul %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf nnan|ninf|contract>} : !brox.simd<4, f32>
// CHECK: pop.add %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf fast>} : !brox.simd<4, f32>
// CHECK: pop.fma %{{.*}}, %{{.*}}, %{{.*}} : !brox.simd<4, f32>
// CHECK: pop.fma %{{.*}}, %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf contract>} : !brox.simd<4, f32>
// CHECK: pop.mul %{{.*}}, %{{.*}} : !brox.simd<8, ui8>
// GENERIC-LABEL: sym_name = "arith"
// GENERIC: "pop.add"(%{{.*}}, %{{.*}}) <{fastmathFlags = #pop<fmf contract>}>
// GENERIC: "pop.sub"(%{{.*}}, %{{.*}}) <{fastmathFlags = #pop<fmf none>}>
// GENERIC: "pop.fma"(%{{.*}}, %{{.*}}, %{{.*}}) <{fastmathFlags = #pop<fmf none>}>
brox.func @arith(%f: !brox.simd<4, f32>, %d: !brox.scalar<f64>, %u: !brox.simd<8, ui8>) {
  %0 = pop.add %f, %f : !brox.simd<4, f32>
  %1 = pop.sub %d, %d {fastmathFlags = #pop<fmf none>} : !brox.simd<1, f64>
  %2 = pop.mul %f, %f {fastmathFlags = #pop<fmf nnan|ninf|contract>} : !brox.simd<4, f32>
  %3 = pop.add %f, %f {fastmathFlags = #pop<fmf nnan|ninf|nsz|arcp|contract|afn|reassoc>} : !brox.simd<4, f32>
  %4 = pop.fma %f, %f, %f : !brox.simd<4, f32>
  %5 = pop.fma %f, %f, %f {fastmathFlags = #pop<fmf contract>} : !brox.simd<4, f32>
  %6 = pop.mul %u, %u {fastmathFlags = #pop<fmf contract>} : !brox.simd<8, ui8>
  brox.return
}

// CHECK-LABEL: brox.func @division
// CHECK: pop.div %{{.*}}, %{{.*}} : !brox.simd<4, si32>
// CHECK: pop.div %{{.*}}, %{{.*}} {isExact} : !brox.scalar<si64>
// CHECK: pop.floordiv %{{.*}}, %{{.*}} : !brox.scalar<index>
// CHECK: pop.rem %{{.*}}, %{{.*}} {note = "kept"} : !brox.simd<8, ui8>
// GENERIC-LABEL: sym_name = "division"
// GENERIC: "pop.div"(%{{.*}}, %{{.*}}) : (
// GENERIC: "pop.div"(%{{.*}}, %{{.*}}) <{isExact}>
brox.func @division(%a: !brox.simd<4, si32>, %l: !brox.scalar<si64>, %i: !brox.scalar<index>, %u: !brox.simd<8, ui8>) {
  %0 = pop.div %a, %a : !brox.simd<4, si32>
  %1 = pop.div %l, %l {isExact} : !brox.simd<1, si64>
  %2 = pop.floordiv %i, %i : !brox.simd<1, index>
  %3 = pop.rem %u, %u {note = "kept"} : !brox.simd<8, ui8>
  brox.return
}

// The result of pop.cmp is the bool SIMD of the operands' count, the same
// count parameter when it is one. The short and the full type read alike.
// CHECK-LABEL: brox.generator @compare
// CHECK: pop.cmp eq(%{{.*}}, %{{.*}}) : <4, si32>
// CHECK: pop.cmp ne(%{{.*}}, %{{.*}}) : <4, si32>
// CHECK: pop.cmp lt(%{{.*}}, %{{.*}}) : <8, f16>
// CHECK: pop.cmp gt(%{{.*}}, %{{.*}}) : <1, index>
// CHECK: pop.cmp le(%{{.*}}, %{{.*}}) {tag} : <N, f32>
// CHECK: pop.cmp ge(%{{.*}}, %{{.*}}) : <4, si32>
// CHECK: pop.select %{{.*}}, %{{.*}}, %{{.*}} : !brox.simd<4, f32>
// CHECK: pop.select %{{.*}}, %{{.*}}, %{{.*}} : i64
// GENERIC-LABEL: sym_name = "compare"
// GENERIC: "pop.cmp"(%{{.*}}, %{{.*}}) <{pred = #brox<cmp_pred eq>}> : (!brox.simd<4, si32>, !brox.simd<4, si32>) -> !brox.simd<4, bool>
// GENERIC: (!brox.simd<8, f16>, !brox.simd<8, f16>) -> !brox.simd<8, bool>
// GENERIC: (!brox.scalar<index>, !brox.scalar<index>) -> !brox.scalar<bool>
// GENERIC: (!brox.simd<N, f32>, !brox.simd<N, f32>) -> !brox.simd<N, bool>
// GENERIC: "pop.select"(%{{.*}}, %{{.*}}, %{{.*}}) : (!brox.scalar<bool>, !brox.simd<4, f32>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
brox.generator @compare<N: index>(%a: !brox.simd<4, si32>, %h: !brox.simd<8, f16>, %i: !brox.scalar<index>, %p: !brox.simd<#brox.param.decl.ref<"N"> : index, f32>, %c: !brox.scalar<bool>, %f: !brox.simd<4, f32>, %l: i64) {
  %0 = pop.cmp eq(%a, %a) : <4, si32>
  %1 = pop.cmp "ne"(%a, %a) : !brox.simd<4, si32>
  %2 = pop.cmp lt(%h, %h) : <8, f16>
  %3 = pop.cmp gt(%i, %i) : <1, index>
  %4 = pop.cmp le(%p, %p) {tag} : <#brox.param.decl.ref<"N"> : index, f32>
  %5 = pop.cmp #brox<cmp_pred ge>(%a, %a) : <4, si32>
  %6 = pop.select %c, %f, %f : !brox.simd<4, f32>
  %7 = pop.select %c, %l, %l : i64
  brox.return
}

// CHECK-LABEL: brox.func @logic
// CHECK: pop.and %{{.*}}, %{{.*}}{{$}}
// CHECK: pop.or %{{.*}}, %{{.*}}{{$}}
// CHECK: pop.xor %{{.*}}, %{{.*}} {tag}
// CHECK: pop.shl %{{.*}}, %{{.*}} : !brox.simd<4, ui32>
// CHECK: pop.shr %{{.*}}, %{{.*}} : !brox.simd<4, si32>
// CHECK: pop.shl %{{.*}}, %{{.*}} : !brox.simd<2, index>
// CHECK: pop.max %{{.*}}, %{{.*}} : !brox.simd<4, f32>
// CHECK: pop.min %{{.*}}, %{{.*}} {tag} : !brox.simd<3, bool>
brox.func @logic(%x: i1, %y: i1, %u: !brox.simd<4, ui32>, %s: !brox.simd<4, si32>, %i: !brox.simd<2, index>, %f: !brox.simd<4, f32>, %b: !brox.simd<3, bool>) {
  %0 = pop.and %x, %y
  %1 = pop.or %x, %y
  %2 = pop.xor %x, %y {tag}
  %3 = pop.shl %u, %u : !brox.simd<4, ui32>
  %4 = pop.shr %s, %s : !brox.simd<4, si32>
  %5 = pop.shl %i, %i : !brox.simd<2, index>
  %6 = pop.max %f, %f : !brox.simd<4, f32>
  %7 = pop.min %b, %b {tag} : !brox.simd<3, bool>
  brox.return
}

// CHECK-LABEL: brox.generator @elements
// CHECK: pop.simd.extractelement %{{.*}}[%{{.*}}] : !brox.simd<4, f32>
// CHECK: pop.simd.insertelement %{{.*}}, %{{.*}}[%{{.*}}] : !brox.simd<4, f32>
// CHECK: pop.simd.splat %{{.*}} : !brox.simd<4, f32>
// CHECK: pop.simd.splat %{{.*}} : !brox.simd<N, f32>
// CHECK: pop.simd.shuffle <4, f32> %{{.*}}, %{{.*}} -> <2, f32> :array<2, index> [0, 5]
// CHECK: pop.simd.shuffle <4, f32> %{{.*}}, %{{.*}} -> <4, f32> :array<4, index> M {tag}
// CHECK: pop.simd.extractelement %{{.*}}[%{{.*}}] : !brox.scalar<f32>
// GENERIC-LABEL: sym_name = "elements"
// GENERIC: "pop.simd.extractelement"(%{{.*}}, %{{.*}}) : (!brox.simd<4, f32>, index) -> !brox.scalar<f32>
// GENERIC: "pop.simd.shuffle"(%{{.*}}, %{{.*}}) <{mask = #pop.array<0, 5> : !pop.array<2, index>}>
brox.generator @elements<N: index, M: !pop.array<4, index>>(%v: !brox.simd<4, f32>, %s: !brox.scalar<f32>, %i: index) {
  %0 = pop.simd.extractelement %v[%i] : !brox.simd<4, f32>
  %1 = pop.simd.insertelement %s, %v[%i] : !brox.simd<4, f32>
  %2 = pop.simd.splat %s : !brox.simd<4, f32>
  %3 = pop.simd.splat %s : !brox.simd<#brox.param.decl.ref<"N"> : index, f32>
  %4 = pop.simd.shuffle <4, f32> %v, %v -> <2, f32> :array<2, index> [0, 5]
  %5 = pop.simd.shuffle <4, f32> %v, %v -> <4, f32> :array<4, index> #brox.param.decl.ref<"M"> : !pop.array<4, index> {tag}
  %6 = pop.simd.extractelement %s[%i] : !brox.simd<1, f32>
  brox.return
}

// CHECK-LABEL: brox.generator @vectors
// CHECK: pop.simd.and %{{.*}}, %{{.*}} : <4, si32>
// CHECK: pop.simd.or %{{.*}}, %{{.*}} : <8, bool>
// CHECK: pop.simd.xor %{{.*}}, %{{.*}} {tag} : <4, f32>
// CHECK: pop.simd.reduce_and %{{.*}} : !brox.simd<8, bool>
// CHECK: pop.simd.reduce_or %{{.*}} : !brox.simd<4, si32>
// CHECK: pop.simd.reduce_or %{{.*}} : !brox.simd<N, bool>
// CHECK: pop.simd.select %{{.*}}, %{{.*}}, %{{.*}} : <4, f32>
// CHECK: pop.simd.select %{{.*}}, %{{.*}}, %{{.*}} : <N, f32>
// GENERIC-LABEL: sym_name = "vectors"
// GENERIC: "pop.simd.reduce_or"(%{{.*}}) : (!brox.simd<4, si32>) -> !brox.scalar<si32>
// GENERIC: "pop.simd.reduce_or"(%{{.*}}) : (!brox.simd<N, bool>) -> !brox.scalar<bool>
// GENERIC: "pop.simd.select"(%{{.*}}, %{{.*}}, %{{.*}}) : (!brox.simd<4, bool>, !brox.simd<4, f32>, !brox.simd<4, f32>) -> !brox.simd<4, f32>
brox.generator @vectors<N: index>(%a: !brox.simd<4, si32>, %b: !brox.simd<8, bool>, %f: !brox.simd<4, f32>, %m: !brox.simd<4, bool>, %pb: !brox.simd<#brox.param.decl.ref<"N"> : index, bool>, %pf: !brox.simd<#brox.param.decl.ref<"N"> : index, f32>) {
  %0 = pop.simd.and %a, %a : <4, si32>
  %1 = pop.simd.or %b, %b : !brox.simd<8, bool>
  %2 = pop.simd.xor %f, %f {tag} : <4, f32>
  %3 = pop.simd.reduce_and %b : !brox.simd<8, bool>
  %4 = pop.simd.reduce_or %a : !brox.simd<4, si32>
  %5 = pop.simd.reduce_or %pb : !brox.simd<#brox.param.decl.ref<"N"> : index, bool>
  %6 = pop.simd.select %m, %f, %f : <4, f32>
  %7 = pop.simd.select %pb, %pf, %pf : <#brox.param.decl.ref<"N"> : index, f32>
  brox.return
}
