// The function operations: export, symbol and parameter names, capture
// origins and origin keywords, parameters, implicit origins, argument names,
// conventions, defaults, effects, the inline marker, decorators and the
// other properties, read back from text, the generic form and bytecode.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s
// Argument locations are printed only with debug information, and then
// without leaving location aliases behind when they are not.
// RUN: zarn-opt %s | FileCheck %s --check-prefix=NOLOC
// RUN: zarn-opt -mlir-print-debuginfo %s | FileCheck %s --check-prefix=DEBUG
// NOLOC-NOT: loc(
// DEBUG: lit.fn @plain(%x: !brox.scalar<index> loc(

// The plain form: name, signature and body only.
// CHECK-LABEL: lit.fn @plain(%x: !brox.scalar<index>) -> !brox.scalar<index> {
// CHECK-NEXT:    lit.return %x : !brox.scalar<index>
// CHECK-NEXT:    lit.end_fn
lit.fn @plain(%x: !brox.scalar<index>) -> !brox.scalar<index> {
  lit.return %x : !brox.scalar<index>
  lit.end_fn
}

// CHECK-LABEL: lit.fn export @exported() {
lit.fn export @exported() {
  lit.end_fn
}

// Both origin keywords, in their order, each after a blank.
// CHECK-LABEL: lit.fn @both no_nested_origin_exclusivity defines_interior_origins() {
lit.fn @both no_nested_origin_exclusivity defines_interior_origins() {
  lit.end_fn
}
// CHECK-LABEL: lit.fn @interior defines_interior_origins() {
lit.fn @interior defines_interior_origins() {
  lit.end_fn
}

// Capture origins stand between colons.
// CHECK-LABEL: lit.fn @captures:{mut #lit.any.origin}:() {
lit.fn @captures:{mut #lit.any.origin}:() {
  lit.end_fn
}

// Parameters, implicit origins, a declared name that differs from the SSA
// name, and a raising signature.
// CHECK-LABEL: lit.fn @generic<T: type>[mut o, imm p](%a: !brox.scalar<index>, %bee: !brox.scalar<index>) throws {
// CHECK-NEXT:    lit.raise
// CHECK-NEXT:    lit.end_fn unresolved
lit.fn @generic<T: !brox.type>[mut o, imm p](%a: !brox.scalar<index>, %b[bee]: !brox.scalar<index>) throws {
  lit.raise
  lit.end_fn unresolved
}

// A parameter-declared function prints its parameter's name.
// CHECK-LABEL: lit.fn value(%v: !brox.scalar<index>) {
lit.fn value(%v: !brox.scalar<index>) {
  lit.end_fn
}

// Default-valued properties leave the dictionary while they hold their
// defaults; the others stay in it.
// CHECK-LABEL: lit.fn @props() attributes {
// CHECK-SAME: LLVMMetadataArray = ["k", "v"]
// CHECK-SAME: hasStableDecorator
// CHECK-SAME: implicitConversion = #lit<implicit_conversion implicit>
// CHECK-SAME: isStatic
// CHECK-SAME: sourceName = "props"
// CHECK-SAME: specialFnKind = 5 : i8
// CHECK-SAME: synthetic
// CHECK-SAME: thunkKey = 3 : i64
lit.fn @props() attributes {LLVMMetadataArray = ["k", "v"], LLVMArgMetadataArray = [], hasStableDecorator, implicitConversion = #lit<implicit_conversion implicit>, isStatic, sourceName = "props", specialFnKind = 5 : i8, synthetic, thunkKey = 3 : i64} {
  lit.end_fn
}
// CHECK-LABEL: lit.fn @nodefaults() {
lit.fn @nodefaults() attributes {implicitConversion = #lit<implicit_conversion none>} {
  lit.end_fn
}

// Nested functions: a function is a symbol table.
// CHECK-LABEL: lit.fn @outer() {
// CHECK-NEXT:    lit.fn @inner() {
lit.fn @outer() {
  lit.fn @inner() {
    lit.end_fn
  }
  lit.end_fn
}


// The inline marker and the decorators follow the signature.
// CHECK-LABEL: lit.fn @decorated(%a: !brox.scalar<index>) -> !brox.scalar<index> no_inline
// CHECK-NEXT:    decorators <1> attributes {LLVMArgMetadataArray = [{}]} {
lit.fn @decorated(%a: !brox.scalar<index>) -> !brox.scalar<index> no_inline
  decorators <1> attributes {LLVMArgMetadataArray = [{}]} {
  lit.return %a : !brox.scalar<index>
  lit.end_fn
}

// An external function's body is not compared with its signature; an entry
// block that does not take the inputs keeps the generic form after the name,
// which reads back.
// CHECK: lit.fn() <{
// CHECK-SAME: external
// CHECK-SAME: sym_name = "declared"
// CHECK-NEXT: lit.end_fn
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, external, funcTypeGenerator = !brox.generator<<>!lit.fn<("x": !brox.scalar<index>) -> ()> metadata #brox.pog_list<[]>>, functionType = (!brox.scalar<index>) -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = "declared"}> ({
^bb0:
  "lit.end_fn"() : () -> ()
}) : () -> ()

// All 28 properties at once, in the generic form.
// CHECK-LABEL: lit.fn export @every(%x: index) -> index no_inline
// CHECK-NEXT:    decorators <1> attributes {
// CHECK-SAME: LLVMArgMetadataArray = [{}]
// CHECK-SAME: LLVMMetadataArray = ["k", "v"]
// CHECK-SAME: defaultFnRef = @plain
// CHECK-SAME: defaultedTraitFn
// CHECK-SAME: deprecationInfo = #lit.deprecation<"use g", "g">
// CHECK-SAME: docString = #doc_string
// CHECK-SAME: external
// CHECK-SAME: hasStableDecorator
// CHECK-SAME: implicitConversion = #lit<implicit_conversion deprecated>
// CHECK-SAME: inheritedFrom = #brox.trait_symbol<@Eq>
// CHECK-SAME: isStatic
// CHECK-SAME: linkageName = #brox.linkage_name<"every_link", true> : !brox.string
// CHECK-SAME: namedResult = "r"
// CHECK-SAME: noDocRequired
// CHECK-SAME: sourceName = "every"
// CHECK-SAME: specialFnKind = 61 : i8
// CHECK-SAME: stableSinceVersion = "1.0"
// CHECK-SAME: synthetic
// CHECK-SAME: thunkKey = "t"
// CHECK-SAME: unavailableInfo = #lit.unavailable<"gone">
"lit.fn"() <{LLVMArgMetadataArray = [{}], LLVMMetadataArray = ["k", "v"], decorators = #brox<decorators[1 : index]>, defaultFnRef = @plain, defaultedTraitFn, deprecationInfo = #lit.deprecation<"use g", "g">, docString = #lit.doc.string<"d">, exportKind = #brox.export<exported>, external, funcTypeGenerator = !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>, functionType = (index) -> index, hasStableDecorator, implicitConversion = #lit<implicit_conversion deprecated>, inheritedFrom = #brox.trait_symbol<@Eq>, inlineLevel = 4 : i32, isStatic, linkageName = #brox.linkage_name<"every_link", true>, namedResult = "r", noDocRequired, params = #brox<param.decls[]>, sourceName = "every", specialFnKind = 61 : i8, stableSinceVersion = "1.0", sym_name = "every", synthetic, thunkKey = "t", unavailableInfo = #lit.unavailable<"gone">}> ({
^bb0(%x: index):
  "lit.return"(%x) : (index) -> ()
  "lit.end_fn"() : () -> ()
}) : () -> ()
