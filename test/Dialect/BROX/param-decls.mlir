// Parameter declarations and references read and print their own text, and
// what they print reads back to the same attribute (also through bytecode).
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// A predicate reads as a keyword or a quoted keyword.
// CHECK: c0 = #brox<cmp_pred eq>, c1 = #brox<cmp_pred ne>, c2 = #brox<cmp_pred lt>, c3 = #brox<cmp_pred gt>, c4 = #brox<cmp_pred le>, c5 = #brox<cmp_pred ge>
"test.op"() {c0 = #brox<cmp_pred eq>, c1 = #brox<cmp_pred "ne">, c2 = #brox<cmp_pred lt>, c3 = #brox<cmp_pred gt>, c4 = #brox<cmp_pred le>, c5 = #brox<cmp_pred ge>} : () -> ()

// CHECK: e0 = #brox<exprs[]>, e1 = #brox<exprs[1 : i32, #brox.param.decl.ref<"n"> : index]>
"test.op"() {e0 = #brox<exprs[]>, e1 = #brox<exprs[1 : i32, #brox.param.decl.ref<"n"> : index]>} : () -> ()

// A name MLIR does not lex as one identifier is written as '*' and a string.
// CHECK: d0 = #brox<param.decl *"a b" : index>, d1 = #brox<param.decl *"1x" : i32>, d2 = #brox<param.decl *"" : i1>, d3 = #brox<param.decl a.b$c_1 : i8>, d4 = #brox<param.decl plain : i8>
"test.op"() {d0 = #brox<param.decl *"a b" : index>, d1 = #brox<param.decl *"1x" : i32>, d2 = #brox<param.decl *"" : i1>, d3 = #brox<param.decl a.b$c_1 : i8>, d4 = #brox<param.decl *"plain" : i8>} : () -> ()

// Elements are short forms or complete attributes; they print short.
// CHECK: l0 = #brox<param.decls[]>, l1 = #brox<param.decls[x : index, *"y z" : i32, *"w\0A" : i1]>
"test.op"() {l0 = #brox<param.decls[]>, l1 = #brox<param.decls[x : index, #brox<param.decl *"y z" : i32>, *"w\0A" : i1]>} : () -> ()

// A reference without a written type is of type none.
// CHECK: i0 = #brox.param.index.ref<0, 1> : index, i1 = #brox.param.index.ref<18446744073709551615, 3>, r0 = #brox.param.decl.ref<"n">, r1 = #brox.param.decl.ref<"n"> : i32
"test.op"() {r0 = #brox.param.decl.ref<"n">, r1 = #brox.param.decl.ref<"n"> : i32, i0 = #brox.param.index.ref<0, 1> : index, i1 = #brox.param.index.ref<18446744073709551615, 3>} : () -> ()

// CHECK: f0 = #brox<fn_gen_builder.param.decl T : !brox.type>, f1 = #brox.fn_gen_builder.param.decl.ref<"T", !brox.type> : !brox.type, f2 = #brox<fn_gen_builder.param.decls[T : !brox.type, *"U V" : index]> : !brox.non_struct_type
"test.op"() {f0 = #brox<fn_gen_builder.param.decl T : !brox.type>, f1 = #brox.fn_gen_builder.param.decl.ref<"T", !brox.type>, f2 = #brox<fn_gen_builder.param.decls[T : !brox.type, *"U V" : index]>} : () -> ()

// CHECK: none0 = #brox.param.decl.ref<"n">, none1 = #brox.param.index.ref<0, 0>
"test.op"() {none0 = #brox.param.decl.ref<"n"> : none, none1 = #brox.param.index.ref<0, 0> : none} : () -> ()
