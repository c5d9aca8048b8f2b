// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s > %t.text && zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect > %t.generic && zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect > %t.bytecode && diff %t.text %t.generic && diff %t.text %t.bytecode
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC

// A package of a file module with every kind of import, a resolved import
// and a sub-package; bodies are graph regions, so a use may precede its
// definition, and an empty region or none at all reads as one empty block.
// CHECK-DAG: #lit.doc.string<"Main.">
// CHECK-DAG: #lit.doc.string<"The package.", #loc{{[0-9]*}}>
// CHECK-LABEL: lit.package @pkg attributes {dependencies = #brox<link.dependencies[@libm, @libc]>, docString = #doc_string{{[0-9]*}}, externLLVMBitcodeModules = #lit<dense_resource_elements_array[]>} {
// CHECK-NEXT: lit.file_module @main attributes {docString = #doc_string{{[0-9]*}}} {
// CHECK-NEXT: lit.unresolved_import <0, ["std", "io"]> -> @print as @p declNameLoc(#loc{{[0-9]*}}) importNameLoc(#loc{{[0-9]*}})
// CHECK-NEXT: lit.unresolved_import <2> as @up{{$}}
// CHECK-NEXT: lit.unresolved_import <0, ["m"]> -> @f as @g {custom = 1 : i64}{{$}}
// CHECK-NEXT: lit.unresolved_wildcard_import from <1, ["sibling"]> {fullImport}
// CHECK-NEXT: lit.unresolved_wildcard_import from <0, ["std"]>{{$}}
// CHECK-NEXT: lit.import @io path <0, ["std", "io"]> {
// CHECK-NEXT: }
// CHECK-NEXT: }
// CHECK-NEXT: lit.file_module @graph {
// CHECK-NEXT: "test.use"(%0) : (i64) -> ()
// CHECK-NEXT: %0 = "test.def"() : () -> i64
// CHECK-NEXT: }
// CHECK-NEXT: lit.import @other path <0, ["other"]> attributes {custom} {
// CHECK-NEXT: }
// CHECK-NEXT: lit.package @sub {
// CHECK-NEXT: lit.file_module @empty {
// CHECK-NEXT: }
// CHECK-NEXT: }
// CHECK-NEXT: }
// GENERIC: "lit.package"() <{dependencies = #brox<link.dependencies[@libm, @libc]>, docString = #doc_string{{[0-9]*}}, externLLVMBitcodeModules = #lit<dense_resource_elements_array[]>, sym_name = "pkg"}>
// GENERIC: "lit.unresolved_import"() <{declName = "print", declNameLoc = #loc{{[0-9]*}}, importName = "p", importNameLoc = #loc{{[0-9]*}}, modulePath = #lit.import_path<0, ["std", "io"]>}>
// GENERIC: "lit.unresolved_wildcard_import"() <{fullImport, modulePath = #lit.import_path<1, ["sibling"]>}>
// GENERIC: "lit.import"() <{modulePath = #lit.import_path<0, ["other"]>, sym_name = "other"}> ({
// GENERIC-NEXT: ^bb0:
// GENERIC-NEXT: }) {custom} : () -> ()
lit.package @pkg attributes {
    docString = #lit.doc.string<"The package.", loc("pkg.zarn":1:1)>,
    dependencies = #brox<link.dependencies[@libm, @libc]>,
    externLLVMBitcodeModules = #lit<dense_resource_elements_array[]>} {
  lit.file_module @main attributes {docString = #lit.doc.string<"Main.">} {
    lit.unresolved_import <0, ["std", "io"]> -> @print as @p declNameLoc(loc("a.zarn":2:5)) importNameLoc(loc("a.zarn":2:14))
    lit.unresolved_import <2> as @up
    lit.unresolved_import <0, ["m"]> -> @f as @g {custom = 1}
    lit.unresolved_wildcard_import from <1, ["sibling"]> {fullImport}
    lit.unresolved_wildcard_import from <0, ["std"]>
    lit.import @io path <0, ["std", "io"]> {
    }
  }
  lit.file_module @graph {
    "test.use"(%0) : (i64) -> ()
    %0 = "test.def"() : () -> i64
  }
  lit.import @other path <0, ["other"]> attributes {custom} {}
  lit.package @sub {
    lit.file_module @empty {}
  }
}

