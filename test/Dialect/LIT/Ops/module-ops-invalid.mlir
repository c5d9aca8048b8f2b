// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// A package holds modules, packages and imports only; the first other
// operation is named in a note, and the walk stops there.
// expected-error @+1 {{'lit.package' op expected only `lit.file_module`, `lit.package`, `lit.unresolved_import`, or `lit.unresolved_wildcard_import` in its body}}
lit.package @p {
  lit.file_module @ok {
    "test.nested"() : () -> ()
  }
  lit.package @sub {}
  lit.import @i path <0, ["x"]> {}
  lit.unresolved_import <0, ["m"]> -> @f as @g
  lit.unresolved_wildcard_import from <0, ["m"]>
  // expected-note @+1 {{see operation defined here}}
  "test.op"() : () -> ()
  "test.other"() : () -> ()
}

// -----

// expected-error @+1 {{'lit.file_module' op requires attribute 'sym_name'}}
"lit.file_module"() ({}) : () -> ()

// -----

// expected-error @+1 {{'lit.package' op requires attribute 'sym_name'}}
"lit.package"() ({}) : () -> ()

// -----

// The module path is missed before the name.
// expected-error @+1 {{'lit.import' op requires attribute 'modulePath'}}
"lit.import"() ({}) : () -> ()

// -----

// expected-error @+1 {{'lit.import' op requires attribute 'sym_name'}}
"lit.import"() <{modulePath = #lit.import_path<0, ["m"]>}> ({}) : () -> ()

// -----

// The bound name is missed before the module path.
// expected-error @+1 {{'lit.unresolved_import' op requires attribute 'importName'}}
"lit.unresolved_import"() : () -> ()

// -----

// expected-error @+1 {{'lit.unresolved_import' op requires attribute 'modulePath'}}
"lit.unresolved_import"() <{importName = "g"}> : () -> ()

// -----

// expected-error @+1 {{'lit.unresolved_wildcard_import' op requires attribute 'modulePath'}}
"lit.unresolved_wildcard_import"() : () -> ()

// -----

// expected-error @+1 {{'lit.unresolved_import' op specified `declNameLoc` without `declName`}}
lit.unresolved_import <0, ["m"]> as @g declNameLoc(loc("a.zarn":1:1))

// -----

// expected-error @+1 {{'lit.file_module' op attribute 'docString' failed to satisfy constraint: A source documentation string}}
lit.file_module @m attributes {docString = "plain"} {}

// -----

// expected-error @+1 {{'lit.package' op attribute 'dependencies' failed to satisfy constraint: List of references to link dependencies.}}
lit.package @p attributes {dependencies = [@lib]} {}

// -----

// expected-error @+1 {{'lit.package' op attribute 'externLLVMBitcodeModules' failed to satisfy constraint: }}
lit.package @p attributes {externLLVMBitcodeModules = [1]} {}

// -----

// expected-error @+1 {{'lit.unresolved_wildcard_import' op attribute 'fullImport' failed to satisfy constraint: unit attribute}}
lit.unresolved_wildcard_import from <0, ["std"]> {fullImport = 3}

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
lit.import @m path #lit.doc.string<"x"> {}

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
lit.unresolved_import <1> as @g declNameLoc("x")

// -----

// expected-error @+1 {{Invalid attribute `modulePath` in property conversion: "std"}}
"lit.import"() <{sym_name = "m", modulePath = "std"}> ({}) : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `declNameLoc` in property conversion: "x"}}
"lit.unresolved_import"() <{importName = "g", modulePath = #lit.import_path<1>, declName = "f", declNameLoc = "x"}> : () -> ()

// -----

// The generic form is taken as written: only the custom form adds a block.
// expected-error @+1 {{'lit.file_module' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
"lit.file_module"() <{sym_name = "m"}> ({}) : () -> ()

// -----

// expected-error @+1 {{'lit.import' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
"lit.import"() <{sym_name = "m", modulePath = #lit.import_path<1>}> ({}) : () -> ()

// -----

// expected-error @+1 {{'lit.package' op region should have no arguments}}
"lit.package"() <{sym_name = "m"}> ({
^bb0(%a: i64):
}) : () -> ()

// -----

// expected-error @+1 {{'lit.file_module' op requires one region}}
"lit.file_module"() <{sym_name = "m"}> ({
^bb0:
}, {
^bb0:
}) : () -> ()

// -----

// A file module and a package are isolated from above.
%0 = "test.def"() : () -> i64
// expected-note @+1 {{required by region isolation constraints}}
lit.file_module @m {
  // expected-error @+1 {{'test.use' op using value defined outside the region}}
  "test.use"(%0) : (i64) -> ()
}

// -----

%0 = "test.def"() : () -> i64
// expected-note @+1 {{required by region isolation constraints}}
lit.package @p {
  lit.import @i path <1> {
    // expected-error @+1 {{'test.use' op using value defined outside the region}}
    "test.use"(%0) : (i64) -> ()
  }
}

// -----

// Symbol names are unique directly inside a module, a package and an
// import.
lit.file_module @m {
  // expected-note @+1 {{see existing symbol definition here}}
  lit.import @x path <0, ["m"]> {}
  // expected-error @+1 {{redefinition of symbol named 'x'}}
  lit.import @x path <0, ["n"]> {}
}

// -----

lit.package @p {
  // expected-note @+1 {{see existing symbol definition here}}
  lit.file_module @x {}
  // expected-error @+1 {{redefinition of symbol named 'x'}}
  lit.package @x {}
}

// -----

"test.symbol_table"() ({
lit.import @i path <1> {
  // expected-note @+1 {{see existing symbol definition here}}
  lit.import @x path <0, ["m"]> {}
  // expected-error @+1 {{redefinition of symbol named 'x'}}
  lit.import @x path <0, ["n"]> {}
}
}) : () -> ()


// -----

// The body rule is not reached without a block.
// expected-error @+1 {{'lit.package' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
"lit.package"() <{sym_name = "m"}> ({}) : () -> ()

// -----

// expected-error @+1 {{'lit.package' op expects region #0 to have 0 or 1 blocks}}
"lit.package"() <{sym_name = "m"}> ({
^bb0:
  "test.op"() : () -> ()
^bb1:
  "test.op"() : () -> ()
}) : () -> ()
