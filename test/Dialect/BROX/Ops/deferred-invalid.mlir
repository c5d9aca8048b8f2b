// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// A missing 'opAttrs' is reported first.
// expected-error @+1 {{'brox.deferred' op requires attribute 'opAttrs'}}
"brox.deferred"() : () -> ()

// -----

// expected-error @+1 {{'brox.deferred' op requires attribute 'opName'}}
"brox.deferred"() <{opAttrs = {}}> : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `opName` in property conversion: 1 : i64}}
"brox.deferred"() <{opAttrs = {}, opName = 1}> : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `opAttrs` in property conversion: [1]}}
"brox.deferred"() <{opAttrs = [1], opName = "brox.rebind"}> : () -> ()

// -----

// expected-error @+1 {{expected DictionaryAttr to set properties}}
"brox.deferred"() <[1]> : () -> ()

// -----

%t = "test.value"() : () -> !llvm.token
// expected-error @+1 {{'brox.deferred' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
brox.deferred "brox.rebind"(%t : !llvm.token) {}

// -----

// expected-error @+1 {{'brox.deferred' op result #1 must be variadic of any non-token type, but got '!llvm.token'}}
%0:2 = brox.deferred "brox.rebind" {} : i32, !llvm.token

// -----

// An operation nobody registers could only fail once elaboration builds it.
// expected-error @+1 {{'brox.deferred' op names 'nodialect.op', which is not a registered operation; load the dialect that defines it or correct the name}}
brox.deferred "nodialect.op" {}

// -----

// expected-error @+1 {{'brox.deferred' op names 'brox.no_such_op', which is not a registered operation; load the dialect that defines it or correct the name}}
brox.deferred "brox.no_such_op" {}

// -----

// The text form loads the named dialect, so its operations are checked even
// where nothing else in the module uses it.
// expected-error @+1 {{'brox.deferred' op names 'ub.no_such_op', which is not a registered operation; load the dialect that defines it or correct the name}}
brox.deferred "ub.no_such_op" {}

// -----

// expected-error @+1 {{expected attribute value}}
brox.deferred brox.rebind {}

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
brox.deferred "brox.rebind" [1]

// -----

// expected-error @+1 {{expected attribute value}}
brox.deferred "brox.rebind" {} properties

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{number of operands and types do not match: got 2 operands and 1 types}}
brox.deferred "brox.rebind"(%a, %a : i32) {}

// -----

// expected-error @+1 {{attribute 'opName' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.deferred "brox.rebind" {} {opName = "test_hlcf.return"}

// -----

// expected-error @+1 {{attribute 'opAttrs' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.deferred "brox.rebind" {} {opAttrs = {a = 1}}

// -----

// expected-error @+1 {{attribute 'opProperties' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.deferred "brox.rebind" {} {opProperties = 1} properties 2
