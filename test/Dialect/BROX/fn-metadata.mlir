// Function metadata: one convention per argument, the effect flags as a
// string, and further metadata of another dialect; and the target as a
// value. Every form reads back to the same attribute, also through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.fn_metadata<[read, owned], "throws"> : !brox.non_struct_type
// CHECK-SAME: b = #brox.fn_metadata<[], "none"> : !brox.non_struct_type
// The convention "mutref" is one word, a quoted convention reads like a bare
// one, and effects print in their fixed order.
// CHECK-SAME: c = #brox.fn_metadata<[mutref, byref_error, read_mem], "throws|async|cabi"> : !brox.non_struct_type
"test.op"() {a = #brox.fn_metadata<[read, owned], "throws"> : !brox.non_struct_type, b = #brox.fn_metadata<[], "none">, c = #brox.fn_metadata<[mutref, "byref_error", read_mem], " cabi | throws|async">} : () -> ()

// Attributes that differ only in their effects are different attributes.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.fn_metadata<[owned], "none"> : !brox.non_struct_type
// CHECK-SAME: b = #brox.fn_metadata<[owned], "capturing|refresult"> : !brox.non_struct_type
"test.op"() {a = #brox.fn_metadata<[owned], "none">, b = #brox.fn_metadata<[owned], "refresult|capturing">} : () -> ()

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: t = #brox.target<<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e", index_bit_width = 64>> : !brox.target
"test.op"() {t = #brox<target<<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e", index_bit_width = 64>>> : !brox.target} : () -> ()

// Declaration metadata: decorators, preserved values, export and tail-call
// kinds, link dependencies, closure methods and symbols, function symbols.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox<decorators[]>
// CHECK-SAME: b = #brox<decorators[1 : index, "doc"]>
// CHECK-SAME: c = #brox.preserved<#brox.export<exported>>
// CHECK-SAME: d = #brox.export<not_exported>
// CHECK-SAME: e = #brox<link.dependencies[]>
// CHECK-SAME: f = #brox<link.dependencies[@a, @b]>
// CHECK-SAME: g = #brox<tailkind musttail>
// CHECK-SAME: h = #brox<tailkind notail>
// CHECK-SAME: i = #brox.closure_method<copy>
"test.op"() {a = #brox<decorators[]>, b = #brox<decorators[1 : index, "doc"]>, c = #brox.preserved<#brox.export<exported>>, d = #brox.export<"not_exported">, e = #brox<link.dependencies[]>, f = #brox<link.dependencies[@a, @b]>, g = #brox<tailkind musttail>, h = #brox<tailkind "notail">, i = #brox.closure_method<"copy">} : () -> ()

// A closure symbol without values has no fourth part, also when a comma
// without values was written; function symbols carry their values.
// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.closure.symbol<@f, "g", #brox.closure_method<call>> : !brox.generator<() -> ()>
// CHECK-SAME: b = #brox.closure.symbol<@f, "g", #brox.closure_method<call>> : !brox.generator<() -> ()>
// CHECK-SAME: c = #brox.closure.symbol<@f::@h, "g", #brox.closure_method<move>, <1, :i32 2>> : !brox.generator<() -> ()>
// CHECK-SAME: d = #brox.func.symbol<@f<3>> : !brox.func<(index) -> ()>
// CHECK-SAME: e = #brox.func.symbol<@f> : !brox.func<() -> ()>
"test.op"() {a = #brox.closure.symbol<@f, "g", #brox.closure_method<call>> : !brox.generator<() -> ()>, b = #brox.closure.symbol<@f, "g", #brox.closure_method<call>, > : !brox.generator<() -> ()>, c = #brox.closure.symbol<@f::@h, "g", #brox.closure_method<move>, <1, :i32 2>> : !brox.generator<() -> ()>, d = #brox.func.symbol<@f<3>> : !brox.func<(index) -> ()>, e = #brox.func.symbol<@f<>> : !brox.func<() -> ()>} : () -> ()
