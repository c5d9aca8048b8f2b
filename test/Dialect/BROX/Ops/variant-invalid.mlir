// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// brox.variant.create

%a = "test.value"() : () -> i32
// expected-error @+1 {{variant index is out of bounds: 2}}
%c = brox.variant.create %a, 2 : <i32, i64>

// -----

// 2^32 is not alternative 0.
%a = "test.value"() : () -> i32
// expected-error @+1 {{variant index is out of bounds: 4294967296}}
%c = brox.variant.create %a, 4294967296 : <i32, i64>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.variant.create' op variant index 2 is out of bounds in range [0, 2)}}
%c = "brox.variant.create"(%a) <{index = 2 : index}> : (i32) -> !brox.variant<i32, i64>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.variant.create' op variant index 4294967296 is out of bounds in range [0, 2)}}
%c = "brox.variant.create"(%a) <{index = 4294967296 : index}> : (i32) -> !brox.variant<i32, i64>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.variant.create' op variant element at index 1 expected type 'i64' but operand has type 'i32'}}
%c = "brox.variant.create"(%a) <{index = 1 : index}> : (i32) -> !brox.variant<i32, i64>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.variant.create' op variant element at index 0 expected type '!brox.param<#brox.param_list.get<:param_list<type> L, 0>>' but operand has type 'i32'}}
%c = "brox.variant.create"(%a) <{index = 0 : index}> : (i32) -> !brox.variant<[L]>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.variant.create' op requires attribute 'index'}}
%c = "brox.variant.create"(%a) : (i32) -> !brox.variant<i32, i64>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.variant.create' op attribute 'index' failed to satisfy constraint: index attribute}}
%c = "brox.variant.create"(%a) <{index = 0 : i64}> : (i32) -> !brox.variant<i32, i64>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{Invalid attribute `index` in property conversion: "0"}}
%c = "brox.variant.create"(%a) <{index = "0"}> : (i32) -> !brox.variant<i32, i64>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.variant.create' op result #0 must be A parametric variant type., but got 'i32'}}
%c = "brox.variant.create"(%a) <{index = 0 : index}> : (i32) -> i32

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{invalid kind of type specified: expected brox.variant, but found '!brox.struct<(i32)>'}}
%c = brox.variant.create %a, 0 : !brox.struct<(i32)>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'index' is given twice; write it only in the operation's own syntax, not in the attribute dictionary}}
%c = brox.variant.create %a, 0 {index = 1 : index} : <i32, i64>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{invalid kind of attribute specified}}
%c = brox.variant.create %a, "x" : <i32, i64>

// -----

// A variant of no alternatives has none to pick.
%a = "test.value"() : () -> i32
// expected-error @+1 {{variant index is out of bounds: 0}}
%c = brox.variant.create %a, 0 : <[[]]>

// -----

// brox.variant.get

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{variant element index 2 is out of bounds}}
%g = brox.variant.get %v, 2 : <i32, i64>

// -----

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{variant element index 4294967296 is out of bounds}}
%g = brox.variant.get %v, 4294967296 : <i32, i64>

// -----

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{'brox.variant.get' op variant index 2 is out of bounds in range [0, 2)}}
%g = "brox.variant.get"(%v) <{index = 2 : index}> : (!brox.variant<i32, i64>) -> i32

// -----

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{'brox.variant.get' op variant element at index 0 expected type 'i32' but result has type 'i64'}}
%g = "brox.variant.get"(%v) <{index = 0 : index}> : (!brox.variant<i32, i64>) -> i64

// -----

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{'brox.variant.get' op requires attribute 'index'}}
%g = "brox.variant.get"(%v) : (!brox.variant<i32, i64>) -> i64

// -----

%v = "test.value"() : () -> i32
// expected-error @+1 {{'brox.variant.get' op operand #0 must be A parametric variant type., but got 'i32'}}
%g = "brox.variant.get"(%v) <{index = 0 : index}> : (i32) -> i32

// -----

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{'index' is given twice}}
%g = brox.variant.get %v, 0 {index = 0 : index} : <i32, i64>

// -----

// brox.variant.is

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{'brox.variant.is' op variant index 2 is out of bounds in range [0, 2)}}
%i = brox.variant.is %v, 2 : <i32, i64>

// -----

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{'brox.variant.is' op variant index 4294967296 is out of bounds in range [0, 2)}}
%i = brox.variant.is %v, 4294967296 : <i32, i64>

// -----

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{'brox.variant.is' op result #0 must be !brox.scalar<bool>, but got 'i1'}}
%i = "brox.variant.is"(%v) <{index = 0 : index}> : (!brox.variant<i32, i64>) -> i1

// -----

%v = "test.value"() : () -> i32
// expected-error @+1 {{'brox.variant.is' op operand #0 must be A parametric variant type., but got 'i32'}}
%i = "brox.variant.is"(%v) <{index = 0 : index}> : (i32) -> !brox.scalar<bool>

// -----

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{'brox.variant.is' op requires attribute 'index'}}
%i = "brox.variant.is"(%v) : (!brox.variant<i32, i64>) -> !brox.scalar<bool>

// -----

%v = "test.value"() : () -> !brox.variant<i32, i64>
// expected-error @+1 {{'index' is given twice}}
%i = brox.variant.is %v, 0 {index = 0 : index} : <i32, i64>

// -----

%t = "test.value"() : () -> !llvm.token
// expected-error @+1 {{'brox.variant.create' op operand #0 must be any non-token type, but got '!llvm.token'}}
%c = "brox.variant.create"(%t) <{index = 0 : index}> : (!llvm.token) -> !brox.variant<!llvm.token>

// -----

%v = "test.value"() : () -> !brox.variant<!llvm.token>
// expected-error @+1 {{'brox.variant.get' op result #0 must be any non-token type, but got '!llvm.token'}}
%g = "brox.variant.get"(%v) <{index = 0 : index}> : (!brox.variant<!llvm.token>) -> !llvm.token

// -----

// The inferred type is checked after the verifier.
%v = "test.value"() : () -> !brox.variant<[L]>
// expected-error @+1 {{'brox.variant.get' op variant element at index 0 expected type '!brox.param<#brox.param_list.get<:param_list<type> L, 0>>' but result has type 'i32'}}
%g = "brox.variant.get"(%v) <{index = 0 : index}> : (!brox.variant<[L]>) -> i32
