// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{'brox.struct.generator' op value-domain type must be a struct instance type but is 'i32'; write a '!brox.struct_inst' type there}}
brox.struct.generator @S = i32

// -----

// expected-error @+1 {{'brox.struct.instance' op value-domain type must be a struct instance type but is '!brox.string'; write a '!brox.struct_inst' type there}}
brox.struct.instance @I = !brox.string

// -----

// expected-error @+1 {{'brox.struct.generator' op field 'a' is declared at positions 0 and 2; give each field its own name}}
brox.struct.generator @S = !brox.struct_inst<"S"(a: i32, b: i8, a: i64)>

// -----

// expected-error @+1 {{'brox.struct.instance' op field 'x' is declared at positions 1 and 2; give each field its own name}}
brox.struct.instance @I = !brox.struct_inst<"I"(w: i32, x: i8, x: i8)>

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-note @+1 {{first conformance is here}}
  brox.conformance @T {}
  brox.conformance @U {}
  // expected-error @+1 {{'brox.conformance' op repeats the conformance to trait @T; declare each trait once per struct}}
  brox.conformance @T {} where #brox.constraint<false, loc(unknown)>
}

// -----

brox.struct.instance @I = !brox.struct_inst<"I"> {
  // expected-note @+1 {{first conformance is here}}
  brox.conformance @m::@T {}
  // expected-error @+1 {{'brox.conformance' op repeats the conformance to trait @m::@T; declare each trait once per struct}}
  brox.conformance @m::@T {}
}

// -----

// Symbols in a struct's body are unique.
brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-note @+1 {{see existing symbol definition here}}
  brox.struct.generator @Inner = !brox.struct_inst<"Inner">
  // expected-error @+1 {{redefinition of symbol named 'Inner'}}
  brox.struct.generator @Inner = !brox.struct_inst<"Inner">
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.struct.generator' op symbol's parent must have the SymbolTable trait}}
  brox.struct.generator @S = !brox.struct_inst<"S">
  test_hlcf.return
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{'brox.struct.instance' op expects parent op 'builtin.module'}}
  brox.struct.instance @I = !brox.struct_inst<"I">
}

// -----

// expected-error @+1 {{'brox.struct.generator' op expects region #0 to have 0 or 1 blocks}}
"brox.struct.generator"() <{inputParams = #brox<param.decls[]>, metaType = !brox.type, sym_name = "S", valueDomainType = !brox.struct_inst<"S">}> ({
^bb0:
  "test.op"() : () -> ()
^bb1:
  "test.op"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.struct.instance' op region #0 ('body') failed to verify constraint: region with 1 blocks}}
"brox.struct.instance"() <{metaType = !brox.type, sym_name = "I", valueDomainType = !brox.struct_inst<"I">}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.struct.generator' op requires attribute 'inputParams'}}
"brox.struct.generator"() <{metaType = !brox.type, sym_name = "S", valueDomainType = !brox.struct_inst<"S">}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'brox.struct.generator' op requires attribute 'metaType'}}
"brox.struct.generator"() <{inputParams = #brox<param.decls[]>, sym_name = "S", valueDomainType = !brox.struct_inst<"S">}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'brox.struct.generator' op requires attribute 'sym_name'}}
"brox.struct.generator"() <{inputParams = #brox<param.decls[]>, metaType = !brox.type, valueDomainType = !brox.struct_inst<"S">}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'brox.struct.generator' op requires attribute 'valueDomainType'}}
"brox.struct.generator"() <{inputParams = #brox<param.decls[]>, metaType = !brox.type, sym_name = "S"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'brox.struct.instance' op requires attribute 'metaType'}}
"brox.struct.instance"() <{sym_name = "I"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'brox.struct.instance' op requires attribute 'sym_name'}}
"brox.struct.instance"() <{metaType = !brox.type, valueDomainType = !brox.struct_inst<"I">}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'brox.struct.instance' op requires attribute 'valueDomainType'}}
"brox.struct.instance"() <{metaType = !brox.type, sym_name = "I"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `inputParams` in property conversion: ["n"]}}
"brox.struct.generator"() <{inputParams = ["n"], metaType = !brox.type, sym_name = "S", valueDomainType = !brox.struct_inst<"S">}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `sym_name` in property conversion: 3 : i64}}
"brox.struct.instance"() <{metaType = !brox.type, sym_name = 3, valueDomainType = !brox.struct_inst<"S">}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{struct.instance cannot be parameterized}}
brox.struct.instance @I<n> = !brox.struct_inst<"I">

// -----

// expected-error @+1 {{expected valid '@'-identifier for symbol name}}
brox.struct.generator S = !brox.struct_inst<"S">

// -----

// expected-error @+1 {{expected a BROX type}}
brox.struct.generator @S = 7

// -----

// expected-error @+1 {{attribute 'valueDomainType' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.struct.generator @S = !brox.struct_inst<"S"> attributes {valueDomainType = i32}

// -----

// expected-error @+1 {{attribute 'sym_name' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.struct.instance @I = !brox.struct_inst<"I"> attributes {sym_name = "J"}
