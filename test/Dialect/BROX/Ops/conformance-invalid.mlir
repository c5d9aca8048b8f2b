// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

brox.struct.generator @S = !brox.struct_inst<"S"> {
  brox.conformance @T {
    // expected-note @+1 {{see existing symbol definition here}}
    brox.witness "f" : index = 1
    // expected-error @+1 {{redefinition of symbol named 'f'}}
    brox.witness "f" : index = 2
  }
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{'brox.witness' op expects parent op 'brox.conformance'}}
  brox.witness "f" : index = 1
}

// -----

// expected-error @+1 {{'brox.witness' op expects parent op 'brox.conformance'}}
brox.witness "f" : index = 1

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  brox.conformance @T {
    // expected-error @+1 {{'brox.witness' op requires attribute 'sym_name'}}
    "brox.witness"() : () -> ()
  }
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  brox.conformance @T {
    // expected-error @+1 {{'brox.witness' op requires attribute 'value'}}
    "brox.witness"() <{sym_name = "f"}> : () -> ()
  }
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  brox.conformance @T {
    // expected-error @+1 {{Invalid attribute `value` in property conversion: [1]}}
    "brox.witness"() <{sym_name = "f", value = [1]}> : () -> ()
  }
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  brox.conformance @T {
    // expected-error @+1 {{'brox.witness' op visibility expected to be one of ["public", "private", "nested"], but got "hidden"}}
    brox.witness "f" : index = 1 attributes {sym_visibility = "hidden"}
  }
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  brox.conformance @T {
    // expected-error @+1 {{expected string}}
    brox.witness f : index = 1
  }
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  brox.conformance @T {
    // expected-error @+1 {{expected a BROX type}}
    brox.witness "f" : = 1
  }
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  brox.conformance @T {
    // expected-error @+1 {{attribute 'value' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
    brox.witness "f" : index = 1 attributes {value = 2 : index}
  }
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{'brox.conformance' op requires attribute 'constraint'}}
  "brox.conformance"() <{traitSymbol = #brox.trait_symbol<@T>}> ({
  ^bb0:
  }) : () -> ()
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{'brox.conformance' op requires attribute 'traitSymbol'}}
  "brox.conformance"() <{constraint = #brox.constraint<true, loc(unknown)>}> ({
  ^bb0:
  }) : () -> ()
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{'brox.conformance' op expects region #0 to have 0 or 1 blocks}}
  "brox.conformance"() <{constraint = #brox.constraint<true, loc(unknown)>, traitSymbol = #brox.trait_symbol<@T>}> ({
  ^bb0:
    "test.op"() : () -> ()
  ^bb1:
    "test.op"() : () -> ()
  }) : () -> ()
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{'brox.conformance' op region #0 ('body') failed to verify constraint: region with 1 blocks}}
  "brox.conformance"() <{constraint = #brox.constraint<true, loc(unknown)>, traitSymbol = #brox.trait_symbol<@T>}> ({
  }) : () -> ()
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{Invalid attribute `immediateParents` in property conversion: [@P]}}
  "brox.conformance"() <{constraint = #brox.constraint<true, loc(unknown)>, immediateParents = [@P], traitSymbol = #brox.trait_symbol<@T>}> ({
  ^bb0:
  }) : () -> ()
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{'brox.conformance' op attribute 'immediateParents' failed to satisfy constraint: List of trait symbols.}}
  brox.conformance @T {} attributes {immediateParents = [@P]}
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{attribute 'traitSymbol' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.conformance @T {} attributes {traitSymbol = #brox.trait_symbol<@U>}
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{attribute 'constraint' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.conformance @T {} attributes {constraint = #brox.constraint<true, loc(unknown)>}
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{invalid kind of attribute specified}}
  brox.conformance @T {} where @T
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{invalid kind of attribute specified}}
  brox.conformance "T" {}
}

// -----

brox.struct.generator @S = !brox.struct_inst<"S"> {
  // expected-error @+1 {{expected '{' to begin a region}}
  brox.conformance @T
}
