// RUN: zarn-opt %s -split-input-file -verify-diagnostics

// The types must be the same type, not merely equal after canonicalisation.
test_hlcf.func {
  // expected-error @+1 {{'brox.param.declare' op declares a parameter with type '!brox.string' but parameter expression has type 'index'}}
  "brox.param.declare"() <{paramDecl = #brox<param.decl N : !brox.string>, value = 4 : index}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.declare' op requires attribute 'paramDecl'}}
  "brox.param.declare"() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.declare' op requires attribute 'value'}}
  "brox.param.declare"() <{paramDecl = #brox<param.decl N : index>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.declare' op attribute 'paramDecl' failed to satisfy constraint: Parameter declaration}}
  "brox.param.declare"() {paramDecl = 4 : index, value = 4 : index} : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.declare' op attribute 'value' failed to satisfy constraint: TypedAttr instance}}
  "brox.param.declare"() {paramDecl = #brox<param.decl N : index>, value = [4]} : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{Invalid attribute `paramDecl` in property conversion: 4 : index}}
  "brox.param.declare"() <{paramDecl = 4 : index, value = 4 : index}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // The value is read with the declared type.
  // expected-error @+1 {{integer literal not valid for specified type}}
  brox.param.declare N: !brox.string = <4>
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'paramDecl' is given twice}}
  brox.param.declare N = <4> {paramDecl = #brox<param.decl M : index>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'value' is given twice}}
  brox.param.declare N = <4> {value = 5 : index}
  test_hlcf.return
}
