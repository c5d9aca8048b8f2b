// Function and compilation queries: every text form prints in a form that
// reads back to the same attribute, also through bytecode. Constant emission
// kinds print as '=' and their keyword, the hyphenated ones included.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

"test.op"() {k0 = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =asm, "", true, :!brox.generator<() -> ()> #brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.string} : () -> ()
// CHECK: "test.op"() {k0 = #brox.compile_assembly<T, =asm, "", true, :() -> () @f> : !brox.string} : () -> ()
"test.op"() {k1 = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =llvm, "-O2", false, :i1 #brox.unknown> : !brox.string} : () -> ()
// CHECK: "test.op"() {k1 = #brox.compile_assembly<T, =llvm, "-O2", false, :i1 *?> : !brox.string} : () -> ()
"test.op"() {k2 = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =llvm-opt, "", false, :i1 #brox.unknown> : !brox.string} : () -> ()
// CHECK: "test.op"() {k2 = #brox.compile_assembly<T, =llvm-opt, "", false, :i1 *?> : !brox.string} : () -> ()
"test.op"() {k3 = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =object, "", false, :i1 #brox.unknown> : !brox.string} : () -> ()
// CHECK: "test.op"() {k3 = #brox.compile_assembly<T, =object, "", false, :i1 *?> : !brox.string} : () -> ()
"test.op"() {k4 = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =llvm-bitcode, "", false, :i1 #brox.unknown> : !brox.string} : () -> ()
// CHECK: "test.op"() {k4 = #brox.compile_assembly<T, =llvm-bitcode, "", false, :i1 *?> : !brox.string} : () -> ()
"test.op"() {k5 = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, =llvm-opt-bitcode, "", false, :i1 #brox.unknown> : !brox.string} : () -> ()
// CHECK: "test.op"() {k5 = #brox.compile_assembly<T, =llvm-opt-bitcode, "", false, :i1 *?> : !brox.string} : () -> ()
// A symbolic kind and symbolic options stay parameter values; a function of
// index type is written without its prefix.
"test.op"() {k6 = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, #brox.param.decl.ref<"K"> : index, #brox.param.decl.ref<"O"> : !brox.string, false, 3> : !brox.string} : () -> ()
// CHECK: "test.op"() {k6 = #brox.compile_assembly<T, K, O, false, 3> : !brox.string} : () -> ()
// An index constant that is a kind reads as that kind.
"test.op"() {k7 = #brox.compile_assembly<#brox.param.decl.ref<"T"> : !brox.target, 4, "", false, :i1 #brox.unknown> : !brox.string} : () -> ()
// CHECK: "test.op"() {k7 = #brox.compile_assembly<T, =llvm-bitcode, "", false, :i1 *?> : !brox.string} : () -> ()
"test.op"() {c = #brox.compile_offload_closure<#brox.param.decl.ref<"T"> : !brox.target, #brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.string} : () -> ()
// CHECK: "test.op"() {c = #brox.compile_offload_closure<T, #brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.string} : () -> ()
"test.op"() {l = #brox.get_linkage_name<#brox.param.decl.ref<"T"> : !brox.target, #brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.string} : () -> ()
// CHECK: "test.op"() {l = #brox.get_linkage_name<T, #brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.string} : () -> ()
// A linkage name needs no written type: it is always a string.
"test.op"() {n = #brox.linkage_name<"f" : !brox.string, false>} : () -> ()
// CHECK: "test.op"() {n = #brox.linkage_name<"f" : !brox.string, false> : !brox.string} : () -> ()
"test.op"() {s = #brox.get_source_name<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.string} : () -> ()
// CHECK: "test.op"() {s = #brox.get_source_name<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.string} : () -> ()
"test.op"() {p = #brox.get_function_parameter_count<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : index} : () -> ()
// CHECK: "test.op"() {p = #brox.get_function_parameter_count<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : index} : () -> ()
// The count as an index scalar, the form operators over scalars take.
"test.op"() {p = #brox.get_function_parameter_count<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.scalar<index>} : () -> ()
// CHECK: "test.op"() {p = #brox.get_function_parameter_count<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.scalar<index>} : () -> ()
"test.op"() {q = #brox.get_function_parameter_names<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.param_list<!brox.string>} : () -> ()
// CHECK: "test.op"() {q = #brox.get_function_parameter_names<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.param_list<string>} : () -> ()
// Any integer type may carry the raising answer.
"test.op"() {r = #brox.get_function_is_raising<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : i8} : () -> ()
// CHECK: "test.op"() {r = #brox.get_function_is_raising<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : i8} : () -> ()
"test.op"() {t = #brox.get_type_name<i32, true> : !brox.string} : () -> ()
// CHECK: "test.op"() {t = #brox.get_type_name<i32, true> : !brox.string} : () -> ()
"test.op"() {u = #brox.get_type_name<#brox.param.decl.ref<"X"> : !brox.type, #brox.param.decl.ref<"Q"> : i1> : !brox.string} : () -> ()
// CHECK: "test.op"() {u = #brox.get_type_name<X, #brox.param.decl.ref<"Q"> : i1> : !brox.string} : () -> ()

// The two target queries take whatever result type they are given.
"test.op"() {v = #brox.get_linkage_name<#brox.param.decl.ref<"T"> : !brox.target, #brox.unknown : i1> : index} : () -> ()
// CHECK: "test.op"() {v = #brox.get_linkage_name<T, #brox.unknown : i1> : index} : () -> ()
