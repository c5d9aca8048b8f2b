// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// Conventions outside 0 to 3 are rejected with the value, however wide.
// expected-error @+1 {{invalid type convention 5 : i32; expected 0 to 3}}
"lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = 5 : i32, params = #brox<param.decls[]>, sym_name = "T"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{invalid type convention 340282366920938463463374607431768211456 : i200; expected 0 to 3}}
"lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = 340282366920938463463374607431768211456 : i200, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "T"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{invalid type convention -1 : i32; expected 0 to 3}}
"lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = -1 : i32, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "T"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{expected IntegerAttr storage for ::Q::BROX::LIT::TypeConvention}}
"lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = "unspecified", params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "T"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'lit.trait.decl' op requires attribute 'canonicalTrait'}}
"lit.trait.decl"() <{convention = 0 : i32, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "T"}> ({
^bb0:
}) : () -> ()

// -----

// The composition after the parameters is a trait type.
// expected-error @+1 {{expected a trait type, but got '!brox.type'}}
lit.trait.decl @T<Self: !brox.type>(!brox.type) {
}

// -----

// The parameter declarations and the signature are in step.
// expected-error @+1 {{'lit.trait.decl' op has 1 parameter declarations, but its signature has 0 parameter types and 0 parameter-list entries}}
"lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, params = #brox<param.decls[Self : !brox.type]>, signature = !lit.type_signature<>, sym_name = "T"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'lit.trait.decl' op expected declaration body to have no arguments}}
"lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "T"}> ({
^bb0(%x: i32):
}) : () -> ()

// -----

#file = #debuginfo.file<"a.zn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = #file, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f" from <(module)"m">>, linkageName = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
// A scope the location carries is the declaration's file.
// expected-error @unknown {{'lit.trait.decl' op must have file scope in location, but got #debuginfo.subprogram<}}
lit.trait.decl @T {
} loc(fused<#sp>[unknown])

// -----

// expected-error @+1 {{'lit.trait.decl' op attribute 'closureSignature' failed to satisfy constraint: type attribute of BROX GeneratorType wrapping a FuncType}}
lit.trait.decl @T attributes {closureSignature = i32} {
}

// -----

// expected-error @+1 {{'lit.trait.decl' op attribute 'sourceName' failed to satisfy constraint: full source name information about a symbol}}
lit.trait.decl @T attributes {sourceName = "T"} {
}

// -----

// Symbols of the body are unique.
lit.trait.decl @T {
  // expected-note @+1 {{see existing symbol definition here}}
  "test.sym"() {sym_name = "f"} : () -> ()
  // expected-error @+1 {{redefinition of symbol named 'f'}}
  "test.sym"() {sym_name = "f"} : () -> ()
}

// -----

// expected-error @+1 {{'lit.trait.decl' op region #0 ('fields') failed to verify constraint: region with 1 blocks}}
"lit.trait.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "T"}> ({
}) : () -> ()
