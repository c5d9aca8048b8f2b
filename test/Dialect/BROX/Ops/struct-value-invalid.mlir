// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// brox.struct.create

%a = "test.value"() : () -> i32
// expected-error @+1 {{'result' must be parameterized struct type, but got 'i32'}}
%s = brox.struct.create(%a) : i32

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{number of operands and types do not match: got 1 operands and 2 types}}
%s = brox.struct.create(%a) : !brox.struct<(i32, i64)>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{cannot type the elements of struct type '!brox.struct<L>': its element list is not a literal list; create the value where the struct's element types are known}}
%s = brox.struct.create(%a) : !brox.struct<L>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.struct.create' op failed to verify that operand types match struct element types}}
%s = "brox.struct.create"(%a) : (i32) -> !brox.struct<(i64)>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.struct.create' op failed to verify that operand types match struct element types}}
%s = "brox.struct.create"(%a) : (i32) -> !brox.struct<(i32, i32)>

// -----

// A struct whose element list is not literal cannot be created.
%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.struct.create' op failed to verify that operand types match struct element types}}
%s = "brox.struct.create"(%a) : (i32) -> !brox.struct<L>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.struct.create' op result #0 must be parameterized struct type, but got 'i32'}}
%s = "brox.struct.create"(%a) : (i32) -> i32

// -----

%t = "test.value"() : () -> !llvm.token
// expected-error @+1 {{'brox.struct.create' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
%s = "brox.struct.create"(%t) : (!llvm.token) -> !brox.struct<(i32)>

// -----

// brox.struct.extract

%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.extract' op requires attribute 'index'}}
%e = "brox.struct.extract"(%s) : (!brox.struct<(i32, i64)>) -> i32

// -----

%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.extract' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
%e = "brox.struct.extract"(%s) <{index = 1 : i32}> : (!brox.struct<(i32, i64)>) -> i32

// -----

%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{Invalid attribute `index` in property conversion: [1 : index]}}
%e = "brox.struct.extract"(%s) <{index = [1 : index]}> : (!brox.struct<(i32, i64)>) -> i32

// -----

%s = "test.value"() : () -> i32
// expected-error @+1 {{'brox.struct.extract' op operand #0 must be parameterized struct type, but got 'i32'}}
%e = "brox.struct.extract"(%s) <{index = 1 : index}> : (i32) -> i32

// -----

// The text infers the parameter type of the missing element; the verifier
// reports the index.
%s = "test.value"() : () -> !brox.struct<(i32, i64, i8)>
// expected-error @+1 {{'brox.struct.extract' op element index 3 out of bounds (>=3)}}
%e = brox.struct.extract %s[3] : <(i32, i64, i8)>

// -----

%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.extract' op element index 18446744073709551615 out of bounds (>=2)}}
%e = "brox.struct.extract"(%s) <{index = -1 : index}> : (!brox.struct<(i32, i64)>) -> i32

// -----

// 2^32 is not element 0.
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.extract' op element index 4294967296 out of bounds (>=2)}}
%e = "brox.struct.extract"(%s) <{index = 4294967296 : index}> : (!brox.struct<(i32, i64)>) -> i32

// -----

%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.extract' op result type 'i32' does not match struct element type at index 1 : index: 'i64'}}
%e = "brox.struct.extract"(%s) <{index = 1 : index}> : (!brox.struct<(i32, i64)>) -> i32

// -----

// A parametric struct at a constant index has no bounds, but the element
// type is still checked before the inferred type.
%s = "test.value"() : () -> !brox.struct<L>
// expected-error @+1 {{'brox.struct.extract' op result type 'i32' does not match struct element type at index 5 : index: '!brox.param<#brox.param_list.get<:param_list<type> L, 5>>'}}
%e = "brox.struct.extract"(%s) <{index = 5 : index}> : (!brox.struct<L>) -> i32

// -----

// A parameter index checks nothing but the inferred type.
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+2 {{'brox.struct.extract' op inferred type(s) '!brox.param<#brox.param_list.get<:param_list<type> [i32, i64], N>>' are incompatible with return type(s) of operation 'i32'}}
// expected-error @+1 {{'brox.struct.extract' op failed to infer returned types}}
%e = "brox.struct.extract"(%s) <{index = #brox.param.decl.ref<"N"> : index}> : (!brox.struct<(i32, i64)>) -> i32

// -----

%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'index' is given twice; write it only in the operation's own syntax, not in the attribute dictionary}}
%e = brox.struct.extract %s[1] {index = 0 : index} : <(i32, i64)>

// -----

%s = "test.value"() : () -> !brox.pointer<i32>
// expected-error @+1 {{invalid kind of type specified: expected brox.struct, but found '!brox.pointer<i32>'}}
%e = brox.struct.extract %s[0] : !brox.pointer<i32>

// -----

// brox.struct.replace

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.replace' op requires attribute 'index'}}
%r = "brox.struct.replace"(%a, %s) : (i32, !brox.struct<(i32, i64)>) -> !brox.struct<(i32, i64)>

// -----

// A parameter expression is not a constant index.
%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{Invalid attribute `index` in property conversion: #brox.param.decl.ref<"N"> : index}}
%r = "brox.struct.replace"(%a, %s) <{index = #brox.param.decl.ref<"N"> : index}> : (i32, !brox.struct<(i32, i64)>) -> !brox.struct<(i32, i64)>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.replace' op attribute 'index' failed to satisfy constraint: index attribute}}
%r = "brox.struct.replace"(%a, %s) <{index = 0 : i32}> : (i32, !brox.struct<(i32, i64)>) -> !brox.struct<(i32, i64)>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> i32
// expected-error @+1 {{'brox.struct.replace' op operand #1 must be parameterized struct type, but got 'i32'}}
%r = "brox.struct.replace"(%a, %s) <{index = 0 : index}> : (i32, i32) -> !brox.struct<(i32, i64)>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.replace' op failed to verify that all of {container, result} have same type}}
%r = "brox.struct.replace"(%a, %s) <{index = 0 : index}> : (i32, !brox.struct<(i32, i64)>) -> !brox.struct<(i32)>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.replace' op operand type 'i32' does not match struct element type at index 1 : index: 'i64'}}
%r = "brox.struct.replace"(%a, %s) <{index = 1 : index}> : (i32, !brox.struct<(i32, i64)>) -> !brox.struct<(i32, i64)>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'brox.struct.replace' op element index 2 out of bounds (>=2)}}
%r = "brox.struct.replace"(%a, %s) <{index = 2 : index}> : (i32, !brox.struct<(i32, i64)>) -> !brox.struct<(i32, i64)>

// -----

// Built in memory over a parametric struct, the new value must have the
// parameter type of the element.
%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<L>
// expected-error @+1 {{'brox.struct.replace' op operand type 'i32' does not match struct element type at index 0 : index: '!brox.param<#brox.param_list.get<:param_list<type> L, 0>>'}}
%r = "brox.struct.replace"(%a, %s) <{index = 0 : index}> : (i32, !brox.struct<L>) -> !brox.struct<L>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{element index out of bounds (2 >= 2)}}
%r = brox.struct.replace %a, %s[2] : !brox.struct<(i32, i64)>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{element index out of bounds (-1 >= 2)}}
%r = brox.struct.replace %a, %s[-1] : !brox.struct<(i32, i64)>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{invalid kind of attribute specified}}
%r = brox.struct.replace %a, %s["x"] : !brox.struct<(i32, i64)>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32, i64)>
// expected-error @+1 {{'index' is given twice; write it only in the operation's own syntax, not in the attribute dictionary}}
%r = brox.struct.replace %a, %s[0] {index = 0 : index} : !brox.struct<(i32, i64)>

// -----

// A struct whose element list is a type value, not a list, has no element to
// take.
%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<:!brox.type T>
// expected-error @+1 {{cannot infer element type from parametric struct '!brox.struct<:type T>'; its element list is not a list value}}
%r = brox.struct.replace %a, %s[0] : !brox.struct<:!brox.type T>

// -----

%s = "test.value"() : () -> !brox.struct<:!brox.type T>
// expected-error @+1 {{struct type '!brox.struct<:type T>' has no element list to index; give it a list of types}}
%e = brox.struct.extract %s[0] : <:!brox.type T>

// -----

%s = "test.value"() : () -> !brox.struct<(!llvm.token)>
// expected-error @+1 {{'brox.struct.extract' op result #0 must be any non-token type, but got '!llvm.token'}}
%e = "brox.struct.extract"(%s) <{index = 0 : index}> : (!brox.struct<(!llvm.token)>) -> !llvm.token

// -----

%t = "test.value"() : () -> !llvm.token
%s = "test.value"() : () -> !brox.struct<(!llvm.token)>
// expected-error @+1 {{'brox.struct.replace' op operand #0 must be any non-token type, but got '!llvm.token'}}
%r = "brox.struct.replace"(%t, %s) <{index = 0 : index}> : (!llvm.token, !brox.struct<(!llvm.token)>) -> !brox.struct<(!llvm.token)>

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<(i32)>
// expected-error @+1 {{'brox.struct.replace' op result #0 must be parameterized struct type, but got 'i32'}}
%r = "brox.struct.replace"(%a, %s) <{index = 0 : index}> : (i32, !brox.struct<(i32)>) -> i32

// -----

%a = "test.value"() : () -> i32
%s = "test.value"() : () -> !brox.struct<:!brox.type T>
// expected-error @+1 {{'brox.struct.replace' op struct type '!brox.struct<:type T>' has no element list to index; give it a list of types}}
%r = "brox.struct.replace"(%a, %s) <{index = 0 : index}> : (i32, !brox.struct<:!brox.type T>) -> !brox.struct<:!brox.type T>
