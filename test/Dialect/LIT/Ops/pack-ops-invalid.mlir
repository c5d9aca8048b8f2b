// Every parser and verifier message of the reference packs, the copies and
// the materialisation.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics -allow-unregistered-dialect

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{expected a !lit.ref.pack type}}
%p = lit.ref.pack.create(%a) : !lit.ref<i32, mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{operand types cannot be inferred for resulting pack type '!lit.ref.pack<:param_list<type> Ts, mut a>'}}
%p = lit.ref.pack.create(%a) : !lit.ref.pack<:param_list<type> Ts, mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{number of operands and types do not match: got 1 operands and 2 types}}
%p = lit.ref.pack.create(%a) : !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{expected one result type, but got 2}}
%p = lit.ref.pack.create(%a) : (!lit.ref<i32, mut *"a">) -> (i32, i32)

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ref.pack.create' op cannot create pack with parametric element types}}
%p = "lit.ref.pack.create"(%a) : (!lit.ref<i32, mut *"a">) -> !lit.ref.pack<:param_list<type> Ts, mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ref.pack.create' op expected 3 operands, but got 2}}
%p = "lit.ref.pack.create"(%a, %a) : (!lit.ref<i32, mut *"a">, !lit.ref<i32, mut *"a">) -> !lit.ref.pack<:param_list<type> [i32, i32, i32], mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ref.pack.create' op expected 0 operands, but got 1}}
%p = lit.ref.pack.create(%a) : (!lit.ref<i32, mut *"a">) -> !lit.ref.pack<:param_list<type> [], mut *"a">

// -----

// The element reference carries the pack's origin and address space too.
%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ref.pack.create' op operand #1 should have type '!lit.ref<i64, mut a>' but got '!lit.ref<i32, mut a>'}}
%p = "lit.ref.pack.create"(%a, %a) : (!lit.ref<i32, mut *"a">, !lit.ref<i32, mut *"a">) -> !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ref.pack.create' op operand #0 should have type '!lit.ref<i32, mut a, 1>' but got '!lit.ref<i32, mut a>'}}
%p = "lit.ref.pack.create"(%a) : (!lit.ref<i32, mut *"a">) -> !lit.ref.pack<:param_list<type> [i32], mut *"a", 1>

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ref.pack.create' op operand #0 should have type '!lit.ref<i32, imm a>' but got '!lit.ref<i32, mut a>'}}
%p = "lit.ref.pack.create"(%a) : (!lit.ref<i32, mut *"a">) -> !lit.ref.pack<:param_list<type> [i32], imm *"a">

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'lit.ref.pack.create' op operand #0 must be variadic of pointer type that tracks an origin, but got 'i32'}}
%p = "lit.ref.pack.create"(%a) : (i32) -> !lit.ref.pack<:param_list<type> [i32], mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ref.pack.create' op result #0 must be a parameterized pack of by-ref values, but got 'i32'}}
%p = "lit.ref.pack.create"(%a) : (!lit.ref<i32, mut *"a">) -> i32

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{invalid properties {a = 1 : i64} for op lit.ref.pack.create: this operation does not support properties}}
%p = "lit.ref.pack.create"(%a) <{a = 1}> : (!lit.ref<i32, mut *"a">) -> !lit.ref.pack<:param_list<type> [i32], mut *"a">

// -----

// A constant index is checked against a pack of known length, negative
// ones included, and reported as written.
%p = "test.value"() : () -> !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
// expected-error @+1 {{'lit.ref.pack.extract' op index 2 is out of range of a pack of 2 element(s); use an index below the pack's length}}
%x = lit.ref.pack.extract %p[2] : <:param_list<type> [i32, i64], mut *"a">

// -----

%p = "test.value"() : () -> !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
// expected-error @+1 {{'lit.ref.pack.extract' op index -1 is out of range of a pack of 2 element(s); use an index below the pack's length}}
%x = lit.ref.pack.extract %p[-1] : <:param_list<type> [i32, i64], mut *"a">

// -----

%p = "test.value"() : () -> !lit.ref.pack<:param_list<type> [], mut *"a">
// expected-error @+1 {{'lit.ref.pack.extract' op index 0 is out of range of a pack of 0 element(s); use an index below the pack's length}}
%x = "lit.ref.pack.extract"(%p) <{index = 0 : index}> : (!lit.ref.pack<:param_list<type> [], mut *"a">) -> !lit.ref<!brox.param<#brox.param_list.get<:param_list<type> [], 0>>, mut *"a">

// -----

%p = "test.value"() : () -> !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
// expected-error @+2 {{'lit.ref.pack.extract' op inferred type(s) '!lit.ref<i32, mut a>' are incompatible with return type(s) of operation '!lit.ref<i64, mut a>'}}
// expected-error @+1 {{'lit.ref.pack.extract' op failed to infer returned types}}
%x = "lit.ref.pack.extract"(%p) <{index = 0 : index}> : (!lit.ref.pack<:param_list<type> [i32, i64], mut *"a">) -> !lit.ref<i64, mut *"a">

// -----

%p = "test.value"() : () -> !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
// expected-error @+1 {{'lit.ref.pack.extract' op requires attribute 'index'}}
%x = "lit.ref.pack.extract"(%p) : (!lit.ref.pack<:param_list<type> [i32, i64], mut *"a">) -> !lit.ref<i64, mut *"a">

// -----

%p = "test.value"() : () -> !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
// expected-error @+1 {{'lit.ref.pack.extract' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
%x = "lit.ref.pack.extract"(%p) <{index = 0 : i32}> : (!lit.ref.pack<:param_list<type> [i32, i64], mut *"a">) -> !lit.ref<i32, mut *"a">

// -----

%p = "test.value"() : () -> !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
// expected-error @+1 {{Invalid attribute `index` in property conversion: unit}}
%x = "lit.ref.pack.extract"(%p) <{index}> : (!lit.ref.pack<:param_list<type> [i32, i64], mut *"a">) -> !lit.ref<i32, mut *"a">

// -----

%p = "test.value"() : () -> i32
// expected-error @+1 {{'lit.ref.pack.extract' op operand #0 must be a parameterized pack of by-ref values, but got 'i32'}}
%x = "lit.ref.pack.extract"(%p) <{index = 0 : index}> : (i32) -> !lit.ref<i32, mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{invalid kind of type specified: expected lit.ref.pack, but found '!lit.ref<i32, mut a>'}}
%x = lit.ref.pack.extract %a[0] : !lit.ref<i32, mut *"a">

// -----

%p = "test.value"() : () -> !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
// expected-error @+1 {{expected SSA operand}}
%x = lit.ref.pack.extract [0] : <:param_list<type> [i32, i64], mut *"a">

// -----

// Where both lists are known, the struct has one pointer per pack element.
%s = "test.value"() : () -> !brox.struct<(!brox.pointer<i32>)>
// expected-error @+1 {{'lit.ref.pack.from_pointer_pack' op expected a struct of 2 pointer(s) for a pack of 2 element(s), but the struct has 1}}
%f = lit.ref.pack.from_pointer_pack %s : <(!brox.pointer<i32>)> -> <:param_list<type> [i32, i64], mut *"a">

// -----

%s = "test.value"() : () -> !brox.struct<(!brox.pointer<i32>, i64)>
// expected-error @+1 {{'lit.ref.pack.from_pointer_pack' op struct element #1 must be a pointer to view it as a pack element, but it is 'i64'}}
%f = lit.ref.pack.from_pointer_pack %s : <(!brox.pointer<i32>, i64)> -> <:param_list<type> [i32, i64], mut *"a">

// -----

%s = "test.value"() : () -> !brox.struct<(!lit.ref<i32, mut *"a">)>
// expected-error @+1 {{'lit.ref.pack.from_pointer_pack' op struct element #0 must be a pointer to view it as a pack element, but it is '!lit.ref<i32, mut a>'}}
%f = lit.ref.pack.from_pointer_pack %s : <(!lit.ref<i32, mut *"a">)> -> <:param_list<type> Ts, mut *"a">

// -----

%s = "test.value"() : () -> i32
// expected-error @+1 {{'lit.ref.pack.from_pointer_pack' op operand #0 must be parameterized struct type, but got 'i32'}}
%f = "lit.ref.pack.from_pointer_pack"(%s) : (i32) -> !lit.ref.pack<:param_list<type> [i32], mut *"a">

// -----

%s = "test.value"() : () -> !brox.struct<(!brox.pointer<i32>)>
// expected-error @+1 {{'lit.ref.pack.from_pointer_pack' op result #0 must be a parameterized pack of by-ref values, but got 'i32'}}
%f = "lit.ref.pack.from_pointer_pack"(%s) : (!brox.struct<(!brox.pointer<i32>)>) -> i32

// -----

%s = "test.value"() : () -> !brox.struct<(!brox.pointer<i32>)>
// expected-error @+1 {{invalid kind of type specified: expected brox.struct, but found '!lit.ref<i32, mut a>'}}
%f = lit.ref.pack.from_pointer_pack %s : !lit.ref<i32, mut *"a"> -> <:param_list<type> [i32], mut *"a">

// -----

%s = "test.value"() : () -> !brox.struct<(!brox.pointer<i32>)>
// expected-error @+1 {{invalid kind of type specified: expected lit.ref.pack, but found '!brox.struct<(pointer<i32>)>'}}
%f = lit.ref.pack.from_pointer_pack %s : <(!brox.pointer<i32>)> -> !brox.struct<(!brox.pointer<i32>)>

// -----

%s = "test.value"() : () -> !brox.struct<(!brox.pointer<i32>)>
// expected-error @+1 {{invalid properties {x = 1 : i64} for op lit.ref.pack.from_pointer_pack: this operation does not support properties}}
%f = "lit.ref.pack.from_pointer_pack"(%s) <{x = 1}> : (!brox.struct<(!brox.pointer<i32>)>) -> !lit.ref.pack<:param_list<type> [i32], mut *"a">

// -----

// Element types are compared as they are, not after canonicalisation.
%a = "test.value"() : () -> !lit.ref<!brox.scalar<index>, mut *"a">
%b = "test.value"() : () -> !lit.ref<!brox.simd<#brox<sugar alias, index, one, 1>, index>, mut *"a">
// expected-error @+1 {{'lit.memcpy' op failed to verify that all of {src, dst} have same element types}}
lit.memcpy %a, %b : <!brox.scalar<index>, mut *"a"> -> <!brox.simd<#brox<sugar alias, index, one, 1>, index>, mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
%b = "test.value"() : () -> !lit.ref<i64, mut *"a">
// expected-error @+1 {{'lit.memcpy' op failed to verify that all of {src, dst} have same element types}}
lit.memcpy %a, %b : <i32, mut *"a"> -> <i64, mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.memcpy' op expected 2 operands, but found 1}}
"lit.memcpy"(%a) : (!lit.ref<i32, mut *"a">) -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.memcpy' op expected 2 operands, but found 3}}
"lit.memcpy"(%a, %a, %a) : (!lit.ref<i32, mut *"a">, !lit.ref<i32, mut *"a">, !lit.ref<i32, mut *"a">) -> ()

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'lit.memcpy' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
"lit.memcpy"(%a, %a) : (i32, i32) -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
%i = "test.value"() : () -> i32
// expected-error @+1 {{'lit.memcpy' op operand #1 must be pointer type that tracks an origin, but got 'i32'}}
"lit.memcpy"(%a, %i) : (!lit.ref<i32, mut *"a">, i32) -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{invalid kind of type specified: expected lit.ref, but found '!brox.scalar<bool>'}}
lit.memcpy %a, %a : <i32, mut *"a"> -> !brox.scalar<bool>

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{invalid properties {x = 1 : i64} for op lit.memcpy: this operation does not support properties}}
"lit.memcpy"(%a, %a) <{x = 1}> : (!lit.ref<i32, mut *"a">, !lit.ref<i32, mut *"a">) -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.materialize_into' op failed to verify that reference element type}}
lit.materialize_into %a[1 : i64] : <i32, mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.materialize_into' op requires attribute 'value'}}
"lit.materialize_into"(%a) : (!lit.ref<i32, mut *"a">) -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{Invalid attribute `value` in property conversion: [1]}}
"lit.materialize_into"(%a) <{value = [1]}> : (!lit.ref<i32, mut *"a">) -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{invalid kind of attribute specified}}
lit.materialize_into %a[[1]] : <i32, mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.materialize_into' op attribute 'value' failed to satisfy constraint: TypedAttr instance}}
lit.materialize_into %a[1 : i32] {value = [1]} : <i32, mut *"a">

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'lit.materialize_into' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
"lit.materialize_into"(%a) <{value = 1 : i32}> : (i32) -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.materialize_into' op requires zero results}}
%r = "lit.materialize_into"(%a) <{value = 1 : i32}> : (!lit.ref<i32, mut *"a">) -> i32

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{invalid kind of type specified: expected lit.ref, but found '!brox.scalar<si32>'}}
lit.materialize_into %a[1 : i32] : !brox.scalar<si32>
