// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// Only the first missing property is reported.
// expected-error @+1 {{'lit.extension.decl' op requires attribute 'params'}}
"lit.extension.decl"() ({
^bb0:
}) : () -> ()

// -----

// A type attribute of another type than a trait.
// expected-error @+1 {{'lit.extension.decl' op attribute 'canonicalTrait' failed to satisfy constraint: type attribute of Type of a trait value.}}
"lit.extension.decl"() <{canonicalTrait = !lit.struct<@S>, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "E"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `params` in property conversion: []}}
"lit.extension.decl"() <{params = [], signature = !lit.type_signature<>, sym_name = "E"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'lit.extension.decl' op expects region #0 to have 0 or 1 blocks}}
"lit.extension.decl"() <{params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "E"}> ({
^bb0:
  "test.a"() [^bb1] : () -> ()
^bb1:
  "test.b"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.extension.decl' op expected declaration body to have no arguments}}
"lit.extension.decl"() <{params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "E"}> ({
^bb0(%x: i32):
}) : () -> ()

// -----

// The traits an extension lists are its parents, not part of its parameters.
// expected-error @+1 {{an extension takes no trait composition after its parameters; list the traits in 'immediateParents'}}
lit.extension.decl @E<T: !brox.type>(!lit.trait<@Copyable>) {
}

// -----

// expected-error @+1 {{expected valid '@'-identifier for symbol name}}
lit.extension.decl E {
}

// -----

// expected-error @+1 {{'lit.extension.decl' op attribute 'targetStructName' failed to satisfy constraint: string attribute}}
lit.extension.decl @E attributes {targetStructName = 3 : index} {
}

// -----

// expected-error @+1 {{'lit.extension.decl' op attribute 'immediateParents' failed to satisfy constraint: List of trait symbols.}}
lit.extension.decl @E attributes {immediateParents = [@A]} {
}

// -----

// expected-error @+1 {{Invalid attribute `targetStruct` in property conversion: "Vec"}}
"lit.extension.decl"() <{params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "E", targetStruct = "Vec"}> ({
^bb0:
}) : () -> ()

// -----

// Symbols of the body are unique.
lit.extension.decl @E {
  // expected-note @+1 {{see existing symbol definition here}}
  "test.sym"() {sym_name = "f"} : () -> ()
  // expected-error @+1 {{redefinition of symbol named 'f'}}
  "test.sym"() {sym_name = "f"} : () -> ()
}

// -----

// Parameter declarations have no summary: the message ends after the colon.
// expected-error-re @+1 {{'lit.extension.decl' op attribute 'params' failed to satisfy constraint: {{$}}}}
lit.extension.decl @E attributes {params = 3 : index} {
}

// -----

// Only the text form adds the block to an empty body.
// expected-error @+1 {{'lit.extension.decl' op region #0 ('fields') failed to verify constraint: region with 1 blocks}}
"lit.extension.decl"() <{params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "E"}> ({
}) : () -> ()
