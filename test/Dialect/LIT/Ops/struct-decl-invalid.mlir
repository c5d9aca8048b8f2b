// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// A duplicate field is reported once, at the second, with a note at the
// first; a third adds nothing.
lit.struct.decl @S {
  // expected-note @+1 {{see previous declaration here}}
  lit.struct.field x : i32
  lit.struct.field y : i32
  // expected-error @+1 {{duplicate struct field "x"}}
  lit.struct.field x : i64
  lit.struct.field x : i8
}

// -----

// expected-error @+1 {{'lit.struct.field' op expects parent op 'lit.struct.decl'}}
lit.struct.field x : i32

// -----

// The parent is checked before the attributes.
// expected-error @+1 {{'lit.struct.field' op expects parent op 'lit.struct.decl'}}
"lit.struct.field"() : () -> ()

// -----

lit.struct.decl @S {
  // expected-error @+1 {{'lit.struct.field' op requires attribute 'name'}}
  "lit.struct.field"() <{type = i32}> : () -> ()
}

// -----

lit.struct.decl @S {
  // expected-error @+1 {{invalid kind of attribute specified}}
  lit.struct.field x : 3
}

// -----

lit.struct.decl @S {
  // expected-error @+1 {{expected valid keyword}}
  lit.struct.field 3 : i32
}

// -----

lit.struct.decl @S {
  // expected-error @+1 {{'lit.struct.field' op attribute 'isDocHidden' failed to satisfy constraint: unit attribute}}
  lit.struct.field x {isDocHidden = 1} : i32
}

// -----

// expected-error @+1 {{invalid type convention 7 : i32; expected 0 to 3}}
"lit.struct.decl"() <{canonicalTrait = !lit.trait<>, convention = 7 : i32, decorators = #brox<decorators[]>, params = #brox<param.decls[]>, signature = !lit.type_signature<>}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'lit.struct.decl' op requires attribute 'decorators'}}
"lit.struct.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "S"}> ({
^bb0:
}) : () -> ()

// -----

// The value after "move" is a function symbol.
// expected-error @+1 {{expected a function symbol after 'move', but got 3 : index}}
lit.struct.decl @S move 3 {
}

// -----

// expected-error @+1 {{'lit.struct.decl' op attribute 'minAlignment' failed to satisfy constraint: TypedAttr instance index}}
lit.struct.decl @S attributes {minAlignment = 8 : i64} {
}

// -----

// expected-error @+1 {{'lit.struct.decl' op attribute 'registerPassableConstraint' failed to satisfy constraint: A constraint with proposition, location and optional message}}
lit.struct.decl @S attributes {registerPassableConstraint = true} {
}

// -----

// expected-error @+1 {{'lit.struct.decl' op has 0 parameter declarations, but its signature has 1 parameter types and 1 parameter-list entries}}
"lit.struct.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, decorators = #brox<decorators[]>, params = #brox<param.decls[]>, signature = !lit.type_signature<"T": type>, sym_name = "S"}> ({
^bb0:
}) : () -> ()

// -----

// The body's arguments are looked at before the location.
// expected-error @+1 {{'lit.struct.decl' op expected declaration body to have no arguments}}
"lit.struct.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, decorators = #brox<decorators[]>, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "S"}> ({
^bb0(%x: i32):
}) : () -> ()

// -----

#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
// expected-error @unknown {{'lit.struct.decl' op must have file scope in location, but got #debuginfo.compile_unit<}}
lit.struct.decl @S {
} loc(fused<#cu>[unknown])

// -----

// expected-error @+1 {{'lit.struct.decl' op region #0 ('fields') failed to verify constraint: region with 1 blocks}}
"lit.struct.decl"() <{canonicalTrait = !lit.trait<>, convention = 0 : i32, decorators = #brox<decorators[]>, params = #brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "S"}> ({
}) : () -> ()

// -----

// A reference in a constraint takes its declaration's type: one written as a
// bool to a type parameter leaves no bool proposition.
// expected-error @+1 {{constraint proposition must have scalar<bool> type, but got !brox.type}}
lit.struct.decl @O<T: !brox.type, {<#brox.param.decl.ref<"T"> : !brox.scalar<bool>, loc("o.zn":1:1)>}> {}

// -----

// The convention is read from the attribute dictionary like the keyword, so
// the two cannot both be written, and the value must be one of the four.
// expected-error @+1 {{the type convention is written twice, as a keyword and as 'convention' in the attribute dictionary; keep the keyword}}
lit.struct.decl @T register_passable attributes {convention = 2 : i32} {
}

// -----

// expected-error @+1 {{invalid type convention 4 : i32; expected an integer from 0 to 3 or a convention keyword}}
lit.struct.decl @T attributes {convention = 4 : i32} {
}

// -----

// expected-error @+1 {{invalid type convention "two"; expected an integer from 0 to 3 or a convention keyword}}
lit.trait.decl @T attributes {convention = "two"} {
}
