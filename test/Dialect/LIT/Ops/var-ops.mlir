// Local variables and their lifetime markers: their text, read back from
// text, the generic form and bytecode.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// The result is named after the variable, an unnamed one is numbered; the
// kind is its keyword; `paramDecl` is rebuilt from the
// result's origin and never printed; the address space is kept.
// CHECK-LABEL: lit.fn @vars() {
// CHECK-NEXT:    %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
// CHECK-NEXT:    %r = lit.var.decl "r" ref : !lit.ref<scalar<index>, mut r_o>
// CHECK-NEXT:    %b = lit.var.decl "b" bind : !lit.ref<i32, mut b_o>
// CHECK-NEXT:    %bd = lit.var.decl "bd" bound : !lit.ref<i32, mut bd_o>
// CHECK-NEXT:    %i = lit.var.decl "i" imp : !lit.ref<i32, mut i_o>
// CHECK-NEXT:    %0 = lit.var.decl "" synth : !lit.ref<i32, mut s_o, 1> {note = 3 : i64}
// CHECK-NEXT:    %a = lit.var.decl "a" arg : !lit.ref<i32, mut a_o>
// CHECK-NEXT:    %with_space = lit.var.decl "with space" initoutarg : !lit.ref<i32, mut w_o>
// CHECK-NEXT:    lit.var.lifetime.start %x : <i32, mut x_o>
// CHECK-NEXT:    lit.var.lifetime.end %x {tag} : <i32, mut x_o>
// CHECK-NEXT:    lit.var.lifetime.start %0 : <i32, mut s_o, 1>
// CHECK-NEXT:    lit.var.lifetime.end %0 : <i32, mut s_o, 1>
// CHECK-NEXT:    lit.return
lit.fn @vars() {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %r = lit.var.decl "r" ref : !lit.ref<scalar<index>, mut r_o>
  %b = lit.var.decl "b" bind : !lit.ref<i32, mut b_o>
  %bd = lit.var.decl "bd" bound : !lit.ref<i32, mut bd_o>
  %i = lit.var.decl "i" imp : !lit.ref<i32, mut i_o>
  %s = lit.var.decl "" synth : !lit.ref<i32, mut s_o, 1> {note = 3}
  %a = lit.var.decl "a" arg : !lit.ref<i32, mut a_o>
  %w = lit.var.decl "with space" initoutarg : !lit.ref<i32, mut w_o>
  lit.var.lifetime.start %x : <i32, mut x_o>
  lit.var.lifetime.end %x {tag} : !lit.ref<i32, mut x_o>
  lit.var.lifetime.start %s : !lit.ref<i32, mut s_o, 1>
  lit.var.lifetime.end %s : <i32, mut s_o, 1>
  lit.return
  lit.end_fn
}

// GENERIC: "lit.var.decl"() <{kind = #lit<var.decl.kind var>, name = "x", paramDecl = #brox<param.decl x_o : !lit.origin<true>>}> : () -> !lit.ref<i32, mut x_o>
// GENERIC: "lit.var.lifetime.end"(%{{.*}}) {tag} : (!lit.ref<i32, mut x_o>) -> ()
