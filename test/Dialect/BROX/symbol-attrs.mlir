// Function, closure and operation values, and the linkage, bitcode-library
// and deferred attributes: each reads back to the same attribute, also
// through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Every closure method keyword.
// CHECK-LABEL: "test.closure_methods"
// CHECK-SAME: a = #brox.closure_method<call>
// CHECK-SAME: b = #brox.closure_method<del>
// CHECK-SAME: c = #brox.closure_method<move>
// CHECK-SAME: d = #brox.closure_method<copy>
// CHECK-SAME: e = #brox.closure_method<none>
"test.closure_methods"() {a = #brox.closure_method<call>, b = #brox.closure_method<del>, c = #brox.closure_method<move>, d = #brox.closure_method<copy>, e = #brox.closure_method<none>} : () -> ()

// Export kinds in angle brackets, tail kinds after a space.
// CHECK-LABEL: "test.linkage"
// CHECK-SAME: a = #brox.export<not_exported>
// CHECK-SAME: b = #brox.export<exported>
// CHECK-SAME: c = #brox<tailkind none>
// CHECK-SAME: d = #brox<tailkind musttail>
// CHECK-SAME: e = #brox<tailkind notail>
// CHECK-SAME: f = #brox<tailkind tail>
"test.linkage"() {a = #brox.export<not_exported>, b = #brox.export<exported>, c = #brox<tailkind none>, d = #brox<tailkind musttail>, e = #brox<tailkind notail>, f = #brox<tailkind tail>} : () -> ()

// A bitcast that changes only the function type: its callee keeps its own.
// CHECK-LABEL: "test.bitcast"
// CHECK-SAME: a = #brox.func_ptr_bitcast<#brox.symbol.constant<@f<3>> : !brox.generator<(i32) -> ()>> : !brox.generator<(i64) -> i1>
"test.bitcast"() {a = #brox.func_ptr_bitcast<#brox.symbol.constant<@f<3>> : !brox.generator<(i32) -> ()>> : !brox.generator<(i64) -> i1>} : () -> ()

// An operation value with a concrete one-result signature and no
// attributes.
// CHECK-LABEL: "test.mlir_op"
// CHECK-SAME: a = #brox.param.mlir_op<"pop.add", {}> : !brox.generator<(i32, i32) -> i32>
"test.mlir_op"() {a = #brox.param.mlir_op<"pop.add", {}> : !brox.generator<(i32, i32) -> i32>} : () -> ()

// Deferred values: untyped content, string pieces and to-string pieces.
// CHECK-LABEL: "test.deferred"
// CHECK-SAME: a = #brox<deferred {k = 1 : i32}> : !brox.deferred
// CHECK-SAME: b = #brox<attr_ctor_deferred("x = ", #brox<to_string_deferred(3 : index) elide_type unit>)> : !brox.deferred
// CHECK-SAME: c = #brox<to_string_deferred("s")>
"test.deferred"() {a = #brox<deferred {k = 1 : i32}>, b = #brox<attr_ctor_deferred("x = ", #brox<to_string_deferred(3 : index) elide_type unit>)>, c = #brox<to_string_deferred("s")>} : () -> ()

// Preserved content and link dependencies.
// CHECK-LABEL: "test.preserved"
// CHECK-SAME: a = #brox.preserved<#brox.param.decl.ref<"n"> : index>
// CHECK-SAME: b = #brox<link.dependencies[@a, @b]>
"test.preserved"() {a = #brox.preserved<#brox.param.decl.ref<"n"> : index>, b = #brox<link.dependencies[@a, @b]>} : () -> ()

// The module's bitcode libraries, under the list's own name.
// CHECK: module attributes {brox.llvm.bitcode.libs = #brox<llvm.bitcode.libs[<used = false, library = "a.bc">, <used = true, library = "b.bc">]>}
module attributes {brox.llvm.bitcode.libs = #brox<llvm.bitcode.libs[<used = false, library = "a.bc">, #brox.llvm.bitcode.lib<used = true, library = "b.bc">]>} {}

// Symbol constants with and without bound values, and generator values read
// against the generator type after them.
// CHECK-LABEL: "test.values"
// CHECK-SAME: a = #brox.symbol.constant<@f> : !brox.generator<() -> ()>
// CHECK-SAME: b = #brox.symbol.constant<@f<3, 4>> : !brox.generator<(i32) -> ()>
// CHECK-SAME: c = #brox.gen<1> : !brox.generator<<>index>
// CHECK-SAME: d = #brox.gen<*(0,0)> : !brox.generator<<index>index>
"test.values"() {a = #brox.symbol.constant<@f> : !brox.generator<() -> ()>, b = #brox.symbol.constant<@f<3, 4>> : !brox.generator<(i32) -> ()>, c = #brox.gen<1> : !brox.generator<<>index>, d = #brox.gen<#brox.param.index.ref<0, 0>> : !brox.generator<<index>index>} : () -> ()

// References to struct generators and instances: without a written type
// they have the none type, which is not printed.
// CHECK-LABEL: "test.refs"
// CHECK-SAME: a = #brox.instref<@S>,
// CHECK-SAME: b = #brox.genref<@S>,
// CHECK-SAME: c = #brox.genref<@S<1, N>> : !brox.type
// CHECK-SAME: d = #brox.instref<@S::@T> : !brox.type
"test.refs"() {a = #brox.instref<@S>, b = #brox.genref<@S>, c = #brox.genref<@S<1, #brox.param.decl.ref<"N"> : index>> : !brox.type, d = #brox.instref<@S::@T> : !brox.type} : () -> ()

// Trait references and field definitions.
// CHECK-LABEL: "test.traits"
// CHECK-SAME: a = #brox.trait_ref<[@C, @D::@E]>,
// CHECK-SAME: b = #brox.trait_ref<[]> : !brox.type
// CHECK-SAME: c = #brox.struct_def.field<"x" : #brox.unknown : !brox.type>
"test.traits"() {a = #brox.trait_ref<[@C, @D::@E]>, b = #brox.trait_ref<[]> : !brox.type, c = #brox.struct_def.field<"x" : #brox.unknown : !brox.type>} : () -> ()

// A field of a struct value that is not known yet: the struct value with
// its type before it, the field number as an index value; without a
// written type the extraction has the none type.
// CHECK-LABEL: "test.extract"
// CHECK-SAME: a = #brox.struct.extract<:type *?, 0> : index
// CHECK-SAME: b = #brox.struct.extract<:type *?, 1>}
"test.extract"() {a = #brox.struct.extract<:!brox.type #brox.unknown, 0> : index, b = #brox.struct.extract<:!brox.type #brox.unknown, 1>} : () -> ()
