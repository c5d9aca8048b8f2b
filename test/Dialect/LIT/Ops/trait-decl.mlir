// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// Without a convention keyword the convention is "memory_only": two spaces
// stand before the body. The empty list of parents is not written, but is
// there, and so is the empty composition.
// CHECK-LABEL: lit.trait.decl @Bare  {
// CHECK-NEXT: }
// GENERIC-LABEL: "lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, immediateParents = #brox<trait_symbols[]>, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "Bare"}> ({
// GENERIC-NEXT: ^bb0:
// GENERIC-NEXT: }) : () -> ()
lit.trait.decl @Bare {
}

// "unspecified" is written out; "memory_only" written out reads as the
// default and is not written back.
// CHECK-LABEL: lit.trait.decl @Open  unspecified {
// GENERIC-LABEL: "lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = 3 : i32
lit.trait.decl @Open unspecified {
}
// CHECK-LABEL: lit.trait.decl @Memory  {
// GENERIC-LABEL: "lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32
lit.trait.decl @Memory memory_only {
}

// A resolved trait: its self parameter, its composition, its parents in
// the dictionary, every optional property, and methods in its body.
// CHECK-LABEL: lit.trait.decl @Sized<Self: trait<@AnyType, @Sized>>(trait<@AnyType, @Sized>)  register_passable_trivial attributes {definesClosure, hasStableDecorator, immediateParents = #brox<trait_symbols[<@AnyType>]>, linearTypeErrorMsg = "unhandled explicitly destroyed type 'Sized'", stableSinceVersion = "1.2", user = 1 : i64} {
// CHECK-NEXT: "test.method"() {sym_name = "size"} : () -> ()
// CHECK-NEXT: }
// GENERIC-LABEL: "lit.trait.decl"() <{canonicalTrait = !lit.trait<@AnyType, @Sized>, convention = 2 : i32, definesClosure, hasStableDecorator, immediateParents = #brox<trait_symbols[<@AnyType>]>, linearTypeErrorMsg = "unhandled explicitly destroyed type 'Sized'", params = #brox<param.decls[Self : !lit.trait<@AnyType, @Sized>]>, signature = !lit.type_signature<"Self": trait<@AnyType, @Sized>>, stableSinceVersion = "1.2", sym_name = "Sized"}> ({
lit.trait.decl @Sized<Self: !lit.trait<@AnyType, @Sized>>(!lit.trait<@AnyType, @Sized>) register_passable_trivial attributes {
    immediateParents = #brox<trait_symbols[<@AnyType>]>, definesClosure,
    hasStableDecorator, stableSinceVersion = "1.2",
    linearTypeErrorMsg = "unhandled explicitly destroyed type 'Sized'",
    user = 1} {
  "test.method"() {sym_name = "size"} : () -> ()
}

// The generic form reads back to the same operation.
// CHECK-LABEL: lit.trait.decl @FromGeneric  register_passable {
"lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = 1 : i32, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "FromGeneric"}> ({
^bb0:
}) : () -> ()

// A file scope in the location is the declaration's file.
// CHECK-LABEL: lit.trait.decl @InFile  {
lit.trait.decl @InFile {
} loc(fused<#debuginfo.file<"a.zn" in "/src">>["a.zn":1:1])
