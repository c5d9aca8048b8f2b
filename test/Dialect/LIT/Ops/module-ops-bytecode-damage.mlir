// Every cut-off prefix of a file holding a package with every optional
// property, a file module and each kind of import fails with a message,
// never a crash.
// RUN: zarn-opt -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/../../Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s
// CHECK: truncations, 0 not failing cleanly

lit.package @pkg attributes {
    docString = #lit.doc.string<"p", loc("p.zn":1:1)>,
    dependencies = #brox<link.dependencies[@libm]>,
    externLLVMBitcodeModules = #lit<dense_resource_elements_array[]>} {
  lit.file_module @main attributes {docString = #lit.doc.string<"m">} {
    lit.unresolved_import <0, ["std", "io"]> -> @print as @p declNameLoc(loc("a.zn":2:5)) importNameLoc(loc("a.zn":2:14))
    lit.unresolved_import <2> as @up
    lit.unresolved_wildcard_import from <1, ["s"]> {fullImport}
    lit.import @io path <0, ["std", "io"]> {}
  }
  lit.import @other path <1> {}
  lit.package @bare {}
}
