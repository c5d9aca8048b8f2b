// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// CHECK: #[[DOC:.*]] = #lit.doc.string<"the width">
// GENERIC: #[[DOC:.*]] = #lit.doc.string<"the width">

// An open alias is its declaration alone.
// CHECK: lit.alias.decl Open: type{{$}}
// GENERIC: "lit.alias.decl"() <{paramDecl = #brox<param.decl Open : !brox.type>}> : () -> ()
lit.alias.decl Open: !brox.type

// Without a type the parameter is an index, and so is its value.
// CHECK: lit.alias.decl Size = <4>{{$}}
// GENERIC: "lit.alias.decl"() <{paramDecl = #brox<param.decl Size : index>, value = 4 : index}> : () -> ()
lit.alias.decl Size = <4>

// A value of another type, the doc string, the flags and the stability
// data, in the dictionary without keyword.
// CHECK: lit.alias.decl Wide: i64 = <7> {defaultedAssociatedAlias, docString = #[[DOC]], hasDocHiddenDecorator, hasStableDecorator, inheritedFrom = #brox.trait_symbol<@Sized>, stableSinceVersion = "1.1"}
// GENERIC: "lit.alias.decl"() <{defaultedAssociatedAlias, docString = #[[DOC]], hasDocHiddenDecorator, hasStableDecorator, inheritedFrom = #brox.trait_symbol<@Sized>, paramDecl = #brox<param.decl Wide : i64>, stableSinceVersion = "1.1", value = 7 : i64}> : () -> ()
lit.alias.decl Wide: i64 = <7> {docString = #lit.doc.string<"the width">,
    inheritedFrom = #brox.trait_symbol<@Sized>, defaultedAssociatedAlias,
    hasStableDecorator, stableSinceVersion = "1.1", hasDocHiddenDecorator}

