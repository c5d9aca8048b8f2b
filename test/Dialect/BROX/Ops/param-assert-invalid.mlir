// RUN: zarn-opt %s -split-input-file -verify-diagnostics

// Only a single bool is a condition: neither a vector of them nor one whose
// lane count is still a parameter.
test_hlcf.func {
  // expected-error @+1 {{'brox.param.assert' op attribute 'cond' failed to satisfy constraint: TypedAttr instance !brox.scalar<bool>}}
  "brox.param.assert"() <{cond = #brox<simd true> : !brox.simd<4, bool>, message = "x" : !brox.string}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.assert' op attribute 'cond' failed to satisfy constraint: TypedAttr instance !brox.scalar<bool>}}
  "brox.param.assert"() <{cond = #brox.param.decl.ref<"c"> : !brox.simd<#brox.param.decl.ref<"N"> : index, bool>, message = "x" : !brox.string}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.assert' op attribute 'cond' failed to satisfy constraint: TypedAttr instance !brox.scalar<bool>}}
  "brox.param.assert"() <{cond = true, message = "x" : !brox.string}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.assert' op attribute 'message' failed to satisfy constraint: TypedAttr instance String type for parameters}}
  "brox.param.assert"() <{cond = #brox<simd true> : !brox.scalar<bool>, message = 4 : index}> : () -> ()
  test_hlcf.return
}

// -----

// With both missing, only the first is reported.
test_hlcf.func {
  // expected-error @+1 {{'brox.param.assert' op requires attribute 'cond'}}
  "brox.param.assert"() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.param.assert' op requires attribute 'message'}}
  "brox.param.assert"() <{cond = #brox<simd true> : !brox.scalar<bool>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{integer literal not valid for specified type}}
  brox.param.assert <true>, 4
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{expected ','}}
  brox.param.assert <true> "no comma"
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'cond' is given twice}}
  brox.param.assert <true>, "x" {cond = #brox<simd true> : !brox.scalar<bool>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'message' is given twice}}
  brox.param.assert <false>, "no" {message = "x" : !brox.string}
  test_hlcf.return
}
