// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt | FileCheck %s
// RUN: zarn-opt %s > %t.text && zarn-opt -mlir-print-op-generic %s | zarn-opt > %t.generic && zarn-opt -emit-bytecode %s | zarn-opt > %t.bytecode && diff %t.text %t.generic && diff %t.text %t.bytecode

// The declarations of a file nest: aliases in traits and structs, fields,
// an extension of the struct.
// CHECK-LABEL: lit.trait.decl @Sized<Self: trait<@AnyType, @Sized>>(trait<@AnyType, @Sized>)  attributes {immediateParents = #brox<trait_symbols[<@AnyType>]>} {
// CHECK-NEXT: lit.alias.decl Width: i64 {defaultedAssociatedAlias}
// CHECK-NEXT: }
// CHECK-NEXT: lit.struct.decl @Pair<T: type>(trait<@Sized>) register_passable {
// CHECK-NEXT: lit.alias.decl Width: i64 = <64> {inheritedFrom = #brox.trait_symbol<@Sized>}
// CHECK-NEXT: lit.struct.field first : !brox.param<T>
// CHECK-NEXT: lit.struct.field second : !brox.param<T>
// CHECK-NEXT: }
// CHECK-NEXT: lit.extension.decl @PairExt<T: type> attributes {targetStruct = @Pair, targetStructName = "Pair"} {
// CHECK-NEXT: lit.alias.decl Count = <2>
// CHECK-NEXT: }
lit.trait.decl @Sized<Self: !lit.trait<@AnyType, @Sized>>(!lit.trait<@AnyType, @Sized>) memory_only attributes {
    immediateParents = #brox<trait_symbols[<@AnyType>]>} {
  lit.alias.decl Width: i64 {defaultedAssociatedAlias}
}
lit.struct.decl @Pair<T: !brox.type>(!lit.trait<@Sized>) register_passable {
  lit.alias.decl Width: i64 = <64> {inheritedFrom = #brox.trait_symbol<@Sized>}
  lit.struct.field first : !brox.param<T>
  lit.struct.field second : !brox.param<T>
}
lit.extension.decl @PairExt<T: !brox.type> attributes {targetStructName = "Pair", targetStruct = @Pair} {
  lit.alias.decl Count = <2>
}
