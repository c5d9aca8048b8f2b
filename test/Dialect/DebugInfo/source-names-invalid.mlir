// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @below {{expected one of [unknown, pkg, module, struct, fn] for SourceName kind, got: Fn}}
// expected-error @below {{failed to parse SourceNameAttr parameter 'kind' which is to be a `SourceNameKind`}}
"test.a"() {a = #debuginfo.source_name<(Fn)"f">} : () -> ()

// -----

// expected-error @below {{expected keyword for SourceName kind}}
// expected-error @below {{failed to parse SourceNameAttr parameter 'kind' which is to be a `SourceNameKind`}}
"test.a"() {a = #debuginfo.source_name<(4)"f">} : () -> ()

// -----

// expected-error @below {{expected attribute value}}
// expected-error @below {{failed to parse SourceNameAttr parameter 'name' which is to be a `StringAttr`}}
"test.a"() {a = #debuginfo.source_name<(fn)f>} : () -> ()

// -----

// expected-error @below {{invalid kind of attribute specified}}
// expected-error @below {{failed to parse SourceNameAttr parameter 'name' which is to be a `StringAttr`}}
"test.a"() {a = #debuginfo.source_name<7>} : () -> ()

// -----

// Every list holds at least one element.
// expected-error @below {{expected '<'}}
// expected-error @below {{failed to parse SourceNameAttr parameter 'paramTypes' which is to be a `::llvm::ArrayRef<SourceNameAttr>`}}
"test.a"() {a = #debuginfo.source_name<"f"[]>} : () -> ()

// -----

// expected-error @below {{invalid kind of attribute specified}}
// expected-error @below {{failed to parse SourceNameAttr parameter 'argTypes' which is to be a `::llvm::ArrayRef<SourceNameAttr>`}}
"test.a"() {a = #debuginfo.source_name<"f"(#debuginfo.file<"a" in "b">)>} : () -> ()

// -----

// expected-error @below {{expected attribute value}}
// expected-error @below {{failed to parse SourceNameAttr parameter 'paramValues' which is to be a `::llvm::ArrayRef<StringAttr>`}}
"test.a"() {a = #debuginfo.source_name<"f"<>>} : () -> ()

// -----

// expected-error @below {{expected '<'}}
// expected-error @below {{failed to parse SourceNameAttr parameter 'decorators' which is to be a `::llvm::ArrayRef<SourceNameAttr>`}}
"test.a"() {a = #debuginfo.source_name<"f" decorators<"inline">>} : () -> ()

// -----

// expected-error @below {{expected '<'}}
// expected-error @below {{failed to parse SourceNameAttr parameter 'parent' which is to be a `SourceNameAttr`}}
"test.a"() {a = #debuginfo.source_name<"f" from "m">} : () -> ()

// -----

// A missing closing bracket is the punctuation parser's to report.
// expected-error @below {{expected ']'}}
"test.a"() {a = #debuginfo.source_name<"f"[<"T"> <"U">]>} : () -> ()

// -----

// expected-error @below {{expected ')'}}
"test.a"() {a = #debuginfo.source_name<(fn "f")>} : () -> ()
