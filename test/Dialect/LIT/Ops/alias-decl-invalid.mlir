// RUN: zarn-opt -split-input-file -verify-diagnostics %s

// expected-error @+1 {{'lit.alias.decl' op declares a parameter with type 'i64' but parameter expression has type 'index'}}
"lit.alias.decl"() <{paramDecl = #brox<param.decl N : i64>, value = 4 : index}> : () -> ()

// -----

// expected-error @+1 {{'lit.alias.decl' op requires attribute 'paramDecl'}}
"lit.alias.decl"() <{value = 4 : index}> : () -> ()

// -----

// expected-error @+1 {{'lit.alias.decl' op attribute 'value' failed to satisfy constraint: TypedAttr instance}}
lit.alias.decl N {value = [4]}

// -----

// expected-error @+1 {{'lit.alias.decl' op attribute 'inheritedFrom' failed to satisfy constraint: A reference to a trait declaration.}}
lit.alias.decl N {inheritedFrom = @Sized}

// -----

// expected-error @+1 {{Invalid attribute `docString` in property conversion: "text"}}
"lit.alias.decl"() <{docString = "text", paramDecl = #brox<param.decl N : index>}> : () -> ()

// -----

// The value is read with the declared type.
// expected-error @+1 {{expected '>'}}
lit.alias.decl N = <4 : i64>
