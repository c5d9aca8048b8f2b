// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// An empty body reads back as one empty block; the empty list of parents
// is not written, but is there.
// CHECK-LABEL: lit.extension.decl @Bare {
// CHECK-NEXT: }
// GENERIC-LABEL: "lit.extension.decl"() <{immediateParents = #brox<trait_symbols[]>, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "Bare"}> ({
// GENERIC-NEXT: ^bb0:
// GENERIC-NEXT: }) : () -> ()
lit.extension.decl @Bare {
}

// Parameters with defaults, every optional property and members.
// CHECK-LABEL: lit.extension.decl @Full<T: type, n = 3> attributes {canonicalTrait = !lit.trait<@Copyable, @Sized>, immediateParents = #brox<trait_symbols[<@Copyable>, <@Sized>]>, targetStruct = @std::@Vec, targetStructName = "Vec", user = 1 : i64} {
// CHECK-NEXT: "test.member"() {sym_name = "len"} : () -> ()
// CHECK-NEXT: }
// GENERIC-LABEL: "lit.extension.decl"() <{canonicalTrait = !lit.trait<@Copyable, @Sized>, immediateParents = #brox<trait_symbols[<@Copyable>, <@Sized>]>, params = #brox<param.decls[T : !brox.type, n : index]>, signature = !lit.type_signature<"T": type, "n": index = 3>, sym_name = "Full", targetStruct = @std::@Vec, targetStructName = "Vec"}> ({
lit.extension.decl @Full<T: !brox.type, n: index = 3> attributes {
    targetStructName = "Vec", targetStruct = @std::@Vec,
    immediateParents = #brox<trait_symbols[<@Copyable>, <@Sized>]>,
    canonicalTrait = !lit.trait<@Copyable, @Sized>, user = 1} {
  "test.member"() {sym_name = "len"} : () -> ()
}

// The generic form reads back to the same operations.
// CHECK-LABEL: lit.extension.decl @FromGeneric<T: type> attributes {targetStructName = "List"} {
"lit.extension.decl"() <{params = #brox<param.decls[T : !brox.type]>, signature = !lit.type_signature<"T": type>, sym_name = "FromGeneric", targetStructName = "List"}> ({
^bb0:
}) : () -> ()

// A file scope in the location is the declaration's file.
// CHECK-LABEL: lit.extension.decl @InFile {
lit.extension.decl @InFile {
} loc(fused<#debuginfo.file<"a.zn" in "/src">>["a.zn":1:1])
