// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

%t = "test.value"() : () -> !llvm.token
// expected-error @+1 {{'brox.rebind' op operand #0 must be any non-token type, but got '!llvm.token'}}
%0 = brox.rebind %t : !llvm.token to i32

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.rebind' op result #0 must be any non-token type, but got '!llvm.token'}}
%0 = brox.rebind %a : i32 to !llvm.token

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{expected 'to'}}
%0 = brox.rebind %a : i32 i64

// -----

// The operation has no properties.
%a = "test.value"() : () -> i32
// expected-error @+1 {{invalid properties {x = 1 : i64} for op brox.rebind: this operation does not support properties}}
%0 = "brox.rebind"(%a) <{x = 1}> : (i32) -> i32

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.rebind' op requires a single operand}}
%0 = "brox.rebind"(%a, %a) : (i32, i32) -> i32
