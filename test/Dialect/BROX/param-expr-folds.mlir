// Selections, retyping, pointers, lists, strings, application and target
// queries fold when their parameter expressions are built; what does not
// fold stays an expression that reads back as itself.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Loads the index dialect, whose operations the application folds below.
%zero = index.constant 0

// CHECK-LABEL: "test.op"() {a = #brox.param.decl.ref<"x"> : !brox.scalar<si32>}
"test.op"() {a = #brox.param.expr<cond, #brox<simd true> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"y"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// CHECK: a = #brox.param.decl.ref<"y"> : !brox.scalar<si32>
"test.op"() {a = #brox.param.expr<cond, #brox<simd false> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"y"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// CHECK: a = #brox.param.expr<cond, #brox.param.decl.ref<"c"> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"y"> : !brox.scalar<si32>> : !brox.scalar<si32>
"test.op"() {a = #brox.param.expr<cond, #brox.param.decl.ref<"c"> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : !brox.scalar<si32>, #brox.param.decl.ref<"y"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()
// cond(x == y, y, x) is x either way.
// CHECK: a = #brox.param.decl.ref<"x"> : !brox.scalar<index>
"test.op"() {a = #brox.param.expr<cond, #brox.param.expr<eq, #brox.param.decl.ref<"x"> : !brox.scalar<index>, #brox.param.decl.ref<"y"> : !brox.scalar<index>> : !brox.scalar<bool>, #brox.param.decl.ref<"y"> : !brox.scalar<index>, #brox.param.decl.ref<"x"> : !brox.scalar<index>> : !brox.scalar<index>} : () -> ()
// cond(not(x == y), x, y) is x either way.
// CHECK: a = #brox.param.decl.ref<"x"> : !brox.scalar<index>
"test.op"() {a = #brox.param.expr<cond, #brox.param.expr<xor, #brox.param.expr<eq, #brox.param.decl.ref<"x"> : !brox.scalar<index>, #brox.param.decl.ref<"y"> : !brox.scalar<index>> : !brox.scalar<bool>, #brox<simd true> : !brox.scalar<bool>> : !brox.scalar<bool>, #brox.param.decl.ref<"x"> : !brox.scalar<index>, #brox.param.decl.ref<"y"> : !brox.scalar<index>> : !brox.scalar<index>} : () -> ()
// cond(c, false, c) is false either way.
// CHECK: a = #brox<simd false> : !brox.scalar<bool>
"test.op"() {a = #brox.param.expr<cond, #brox.param.decl.ref<"c"> : !brox.scalar<bool>, #brox<simd false> : !brox.scalar<bool>, #brox.param.decl.ref<"c"> : !brox.scalar<bool>> : !brox.scalar<bool>} : () -> ()
// Where p == 3, the then-value uses 3 for p.
// CHECK: a = #brox.param.expr<cond, #brox.param.expr<eq, #brox.param.decl.ref<"p"> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>> : !brox.scalar<bool>, #brox.param.expr<add, #brox.param.decl.ref<"q"> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>> : !brox.scalar<si32>, #brox.param.decl.ref<"r"> : !brox.scalar<si32>> : !brox.scalar<si32>
"test.op"() {a = #brox.param.expr<cond, #brox.param.expr<eq, #brox.param.decl.ref<"p"> : !brox.scalar<si32>, #brox<simd 3> : !brox.scalar<si32>> : !brox.scalar<bool>, #brox.param.expr<add, #brox.param.decl.ref<"p"> : !brox.scalar<si32>, #brox.param.decl.ref<"q"> : !brox.scalar<si32>> : !brox.scalar<si32>, #brox.param.decl.ref<"r"> : !brox.scalar<si32>> : !brox.scalar<si32>} : () -> ()

// A chain of rebinds is one rebind; an unknown takes the new type.
// CHECK: a = #brox.param.expr<rebind, #brox.param.decl.ref<"x"> : index> : !brox.param<U>
"test.op"() {a = #brox.param.expr<rebind, #brox.param.expr<rebind, #brox.param.decl.ref<"x"> : index> : !brox.param<#brox.param.decl.ref<"T"> : !brox.type>> : !brox.param<#brox.param.decl.ref<"U"> : !brox.type>} : () -> ()
// CHECK: a = #brox.unknown : !brox.scalar<index>
"test.op"() {a = #brox.param.expr<rebind, #brox.unknown : index> : !brox.scalar<index>} : () -> ()

// CHECK: a = #interp.pointer<1000000000> : !brox.pointer<i64>
"test.op"() {a = #brox.param.expr<ptr_bitcast, #interp.pointer<1000000000> : !brox.pointer<i32>> : !brox.pointer<i64>} : () -> ()

// CHECK: a = #brox.param_list<pointer<i32>, pointer<f64>> : !brox.param_list<type>
"test.op"() {a = #brox.param.expr<variadic_ptr_map, #brox.param_list<#brox.type<i32, i32> : !brox.type, #brox.type<f64, f64> : !brox.type> : !brox.param_list<!brox.type>, 0 : index> : !brox.param_list<!brox.type>} : () -> ()
// CHECK: a = #brox.param_list<i32> : !brox.param_list<type>
"test.op"() {a = #brox.param.expr<variadic_ptrremove_map, #brox.param_list<#brox.type<!brox.pointer<i32>, !brox.pointer<i32>> : !brox.type> : !brox.param_list<!brox.type>> : !brox.param_list<!brox.type>} : () -> ()
// A type value that is no pointer keeps the expression.
// CHECK: a = #brox.param.expr<variadic_ptrremove_map, #brox.param_list<i32> : !brox.param_list<type>> : !brox.param_list<type>
"test.op"() {a = #brox.param.expr<variadic_ptrremove_map, #brox.param_list<#brox.type<i32, i32> : !brox.type> : !brox.param_list<!brox.type>> : !brox.param_list<!brox.type>} : () -> ()

// CHECK: a = "hello, world" : !brox.string
"test.op"() {a = #brox.param.expr<str_concat, "hello, " : !brox.string, "world" : !brox.string> : !brox.string} : () -> ()
// CHECK: a = #brox.param.expr<str_concat, "hello, " : !brox.string, #brox.param.decl.ref<"s"> : !brox.string> : !brox.string
"test.op"() {a = #brox.param.expr<str_concat, "hello, " : !brox.string, #brox.param.decl.ref<"s"> : !brox.string> : !brox.string} : () -> ()

// An operation value applied to constants folds; one that does not verify
// (index.cmp without its predicate) stays, and reports nothing.
// CHECK: a = 5 : index
"test.op"() {a = #brox.param.expr<apply, #brox.param.mlir_op<"index.add", {}> : !brox.generator<(index, index) -> index>, 2 : index, 3 : index> : index} : () -> ()
// The operation value's attributes reach the operation.
// CHECK: a = true
"test.op"() {a = #brox.param.expr<apply, #brox.param.mlir_op<"index.cmp", {pred = #index<cmp_predicate slt>}> : !brox.generator<(index, index) -> i1>, 2 : index, 3 : index> : i1} : () -> ()
// CHECK: a = #brox.param.expr<apply, #brox.param.mlir_op<"index.cmp", {}>
"test.op"() {a = #brox.param.expr<apply, #brox.param.mlir_op<"index.cmp", {}> : !brox.generator<(index, index) -> i1>, 2 : index, 3 : index> : i1} : () -> ()

// Target queries fold over a concrete target.
// CHECK: a = "little" : !brox.string
"test.op"() {a = #brox.param.expr<target_get_field, #brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "+avx2", data_layout = "e-m:e-p:64:64-i64:64-n32:64-S128">> : !brox.target, "endianness" : !brox.string> : !brox.string} : () -> ()
// Without an index width, the pointer width of address space 0.
// CHECK: a = 64 : index
"test.op"() {a = #brox.param.expr<target_get_field, #brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake", data_layout = "e-m:e-p:64:64-i64:64-n32:64-S128">> : !brox.target, "index_bit_width" : !brox.string> : index} : () -> ()
// CHECK: a = #brox.param.expr<target_get_field, #brox.param.decl.ref<"t"> : !brox.target, "os" : !brox.string> : !brox.string
"test.op"() {a = #brox.param.expr<target_get_field, #brox.param.decl.ref<"t"> : !brox.target, "os" : !brox.string> : !brox.string} : () -> ()
// CHECK: a = true
"test.op"() {a = #brox.param.expr<target_has_feature, #brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake", features = "+avx2", data_layout = "e-m:e-p:64:64-i64:64-n32:64-S128">> : !brox.target, "avx2" : !brox.string> : i1} : () -> ()
// CHECK: a = #brox.param.expr<target_has_feature, #brox.param.decl.ref<"t"> : !brox.target, "avx2" : !brox.string> : i1
"test.op"() {a = #brox.param.expr<target_has_feature, #brox.param.decl.ref<"t"> : !brox.target, "avx2" : !brox.string> : i1} : () -> ()
// CHECK: a = 8 : index
"test.op"() {a = #brox.param.expr<get_sizeof, #brox.type<i64, i64> : !brox.type, #brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake", data_layout = "e-m:e-p:64:64-i64:64-n32:64-S128">> : !brox.target> : index} : () -> ()
// CHECK: a = #brox.param.expr<get_alignof, #brox.type<i64> : !brox.type, #brox.param.decl.ref<"t"> : !brox.target> : index
"test.op"() {a = #brox.param.expr<get_alignof, #brox.type<i64, i64> : !brox.type, #brox.param.decl.ref<"t"> : !brox.target> : index} : () -> ()
// CHECK: a = #brox.param.expr<current_target> : !brox.target
"test.op"() {a = #brox.param.expr<current_target> : !brox.target} : () -> ()
