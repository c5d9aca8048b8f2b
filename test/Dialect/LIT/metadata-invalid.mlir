// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_DeprecationInfoAttr parameter 'warning' which is to be a `StringAttr`}}
"test.op"() {a = #lit.deprecation<1>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_DeprecationInfoAttr parameter 'replacement' which is to be a `StringAttr`}}
"test.op"() {a = #lit.deprecation<"w", @g>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse LIT_UnavailableInfoAttr parameter 'reason' which is to be a `StringAttr`}}
"test.op"() {a = #lit.unavailable<>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_UnavailableInfoAttr parameter 'replacement' which is to be a `StringAttr`}}
"test.op"() {a = #lit.unavailable<"r", 2>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_DocStringAttr parameter 'string' which is to be a `StringAttr`}}
"test.op"() {a = #lit.doc.string<unit>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_DocStringAttr parameter 'location' which is to be a `FileLineColLoc`}}
"test.op"() {a = #lit.doc.string<"d", "not a location">} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = #lit.deprecation<"w", "r", "x">} : () -> ()

// -----

// expected-error @+1 {{expected '<'}}
"test.op"() {a = #lit<deprecation "w">} : () -> ()

// -----

// expected-error @+1 {{import path must be relative or have at least one component}}
"test.op"() {a = #lit.import_path<0>} : () -> ()

// -----

// expected-error @+2 {{integer value too large}}
// expected-error @+1 {{failed to parse LIT_ImportPathAttr parameter 'relativeLevel' which is to be a `unsigned`}}
"test.op"() {a = #lit.import_path<4294967296>} : () -> ()

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse LIT_ImportPathAttr parameter 'relativeLevel' which is to be a `unsigned`}}
"test.op"() {a = #lit.import_path<["a"]>} : () -> ()

// -----

// The list needs a component.
// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse LIT_ImportPathAttr parameter 'components' which is to be a `::llvm::ArrayRef<StringAttr>`}}
"test.op"() {a = #lit.import_path<1, []>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_ImportPathAttr parameter 'components' which is to be a `::llvm::ArrayRef<StringAttr>`}}
"test.op"() {a = #lit.import_path<1, ["a", 2]>} : () -> ()

// -----

// expected-error @+1 {{expected '['}}
"test.op"() {a = #lit.import_path<1, "a">} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse UnboundMLIROperationAttr parameter 'name' which is to be a `StringAttr`}}
"test.op"() {a = #lit<unbound_mlir_operation index.add {}>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse UnboundMLIROperationAttr parameter 'attrs' which is to be a `DictionaryAttr`}}
"test.op"() {a = #lit<unbound_mlir_operation "index.add" [1]>} : () -> ()
