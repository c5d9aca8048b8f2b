// RUN: zarn-opt %s -split-input-file -verify-diagnostics

test_hlcf.func {
  // expected-error @+1 {{'brox.param.constant' op parameter type 'index' does not match result type 'i32'}}
  %0 = "brox.param.constant"() <{value = 4 : index}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.constant' op requires attribute 'value'}}
  %0 = "brox.param.constant"() : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{Invalid attribute `value` in property conversion: [1]}}
  %0 = "brox.param.constant"() <{value = [1]}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.constant' op attribute 'value' failed to satisfy constraint: TypedAttr instance}}
  %0 = "brox.param.constant"() {value = [1]} : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.constant' op result #0 must be any non-token type, but got '!llvm.token'}}
  %0 = "brox.param.constant"() <{value = 4 : index}> : () -> !llvm.token
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'value' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  %0 = brox.param.constant = <4> {value = 5 : index}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{integer literal not valid for specified type}}
  %0 = brox.param.constant: !brox.string = <4>
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{expected '<'}}
  %0 = brox.param.constant = 4
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.materialize' op parameter type 'index' does not match result type 'i32'}}
  %0 = "brox.param.materialize"() <{value = 4 : index}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.materialize' op requires attribute 'value'}}
  %0 = "brox.param.materialize"() : () -> index
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'value' is given twice}}
  %0 = brox.param.materialize = <4> {value = 5 : index}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.materialize' op attribute 'value' failed to satisfy constraint: TypedAttr instance}}
  %0 = "brox.param.materialize"() {value = [1]} : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.materialize' op result #0 must be any non-token type, but got '!llvm.token'}}
  %0 = "brox.param.materialize"() <{value = 4 : index}> : () -> !llvm.token
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.materialize' op requires one result}}
  "brox.param.materialize"() <{value = 4 : index}> : () -> ()
  test_hlcf.return
}
