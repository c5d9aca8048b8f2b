// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

//===----------------------------------------------------------------------===//
// brox.create_closure: text
//===----------------------------------------------------------------------===//

// expected-error @+1 {{callee parameter type must be a func type generator type. Got i32}}
%0 = brox.create_closure[i32: 1]()

// -----

// expected-error @+1 {{expected type of callee to be FuncTypeGeneratorType}}
%0 = brox.create_closure[!brox.param<#brox.param.decl.ref<"T"> : !brox.type>: f]() {}

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{provided 3 operands but callee only has 2 to bind}}
%0 = brox.create_closure[(i32, i32) -> (): @f](%a, %a, %a) {}

// -----

// expected-error @+1 {{attribute 'callee' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
%0 = brox.create_closure[() -> (): @f]() {callee = #brox.symbol.constant<@g> : !brox.generator<() -> ()>}

// -----

// expected-note @+1 {{prior use here}}
%a = "test.value"() : () -> i64
// expected-error @+1 {{use of value '%a' expects different type than prior uses: 'i32' vs 'i64'}}
%0 = brox.create_closure[(i32) -> (): @f](%a)

// -----

//===----------------------------------------------------------------------===//
// brox.create_closure: generated checks
//===----------------------------------------------------------------------===//

// expected-error @+1 {{'brox.create_closure' op requires attribute 'callee'}}
%0 = "brox.create_closure"() : () -> !brox.generator<() -> ()>

// -----

// expected-error @+1 {{'brox.create_closure' op attribute 'callee' failed to satisfy constraint: TypedAttr instance BROX GeneratorType wrapping a FuncType}}
%0 = "brox.create_closure"() <{callee = 1 : i64}> : () -> !brox.generator<() -> ()>

// -----

// expected-error @+1 {{Invalid attribute `callee` in property conversion: [1]}}
%0 = "brox.create_closure"() <{callee = [1]}> : () -> !brox.generator<() -> ()>

// -----

%t = "test.value"() : () -> !llvm.token
// expected-error @+1 {{'brox.create_closure' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
%0 = "brox.create_closure"(%t) <{callee = #brox.symbol.constant<@f> : !brox.generator<(!llvm.token) -> ()>}> : (!llvm.token) -> !brox.generator<() capturing -> ()>

// -----

// expected-error @+1 {{'brox.create_closure' op result #0 must be BROX GeneratorType wrapping a FuncType, but got 'i32'}}
%0 = "brox.create_closure"() <{callee = #brox.symbol.constant<@f> : !brox.generator<() -> ()>}> : () -> i32

// -----

//===----------------------------------------------------------------------===//
// brox.create_closure: its own checks
//===----------------------------------------------------------------------===//

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.create_closure' op provided 3 operands but callee only has 2 to bind}}
%0 = "brox.create_closure"(%a, %a, %a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i32) -> ()>}> : (i32, i32, i32) -> !brox.generator<() capturing -> ()>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.create_closure' op result signature has 2 arguments but expected 1}}
%0 = "brox.create_closure"(%a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64) -> ()>}> : (i32) -> !brox.generator<(i64, i64) capturing -> ()>

// -----

%a = "test.value"() : () -> i64
// expected-error @+1 {{'brox.create_closure' op operand #0 has type 'i64' but callee argument type expected 'i32'}}
%0 = "brox.create_closure"(%a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64) -> ()>}> : (i64) -> !brox.generator<(i64) capturing -> ()>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.create_closure' op result signature argument #1 type is 'i32' but expected to be 'f32'}}
%0 = "brox.create_closure"(%a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64, f32) -> ()>}> : (i32) -> !brox.generator<(i64, i32) capturing -> ()>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.create_closure' op has captures, so result signature must be 'capturing'}}
%0 = "brox.create_closure"(%a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64) -> ()>}> : (i32) -> !brox.generator<(i64) -> ()>

// -----

// The closure returns what its callee returns.
%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.create_closure' op result signature returns (i64) but the callee returns (i1); give the closure the callee's results}}
%0 = "brox.create_closure"(%a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64) -> i1>}> : (i32) -> !brox.generator<(i64) capturing -> i64>

// -----

// The remaining arguments keep the callee's conventions.
%a = "test.value"() : () -> i32
// expected-error @+1 {{'brox.create_closure' op result signature argument #0 is passed 'read' but callee argument #1 is passed 'owned'; use the callee's convention}}
%0 = "brox.create_closure"(%a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64 owned) -> ()>}> : (i32) -> !brox.generator<(i64) capturing -> ()>

// -----

// What the own checks leave alone, the inferred type does not: a
// capture-free closure is not capturing.
// expected-error @+2 {{'brox.create_closure' op inferred type(s) '!brox.generator<(i32) -> ()>' are incompatible with return type(s) of operation '!brox.generator<(i32) capturing -> ()>'}}
// expected-error @+1 {{'brox.create_closure' op failed to infer returned types}}
%0 = "brox.create_closure"() <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32) -> ()>}> : () -> !brox.generator<(i32) capturing -> ()>

// -----

//===----------------------------------------------------------------------===//
// brox.stage_closure
//===----------------------------------------------------------------------===//

test_hlcf.func {
  // expected-error @+1 {{staged closures cannot have parameters}}
  %0 = brox.stage_closure = <T: !brox.type>(%x: i32) {
    brox.return
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.stage_closure' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
  %0 = brox.stage_closure = (%x: i32) {
    brox.return
  ^bb1:
    brox.return
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.stage_closure' op result #0 must be BROX GeneratorType wrapping a FuncType, but got 'i32'}}
  %0 = "brox.stage_closure"() ({
    brox.return
  }) : () -> i32
  test_hlcf.return
}

// -----

// The operand count is checked before the body.
test_hlcf.func {
  %a = "test.value"() : () -> i32
  // expected-error @+1 {{'brox.stage_closure' op requires zero operands}}
  %0 = "brox.stage_closure"(%a) ({
    "test.bad_body"() : () -> ()
  }) : (i32) -> !brox.generator<() -> ()>
  test_hlcf.return
}

// -----

// The body's returns give the signature's results.
test_hlcf.func {
  %0 = brox.stage_closure = (%x: i32) -> i64 {
    // expected-error @+1 {{'brox.return' op operand #0 has type 'i32' but expected 'i64'}}
    brox.return %x : i32
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.stage_closure' op entry block must have 1 arguments to match function signature}}
  %0 = "brox.stage_closure"() ({
    brox.return
  }) : () -> !brox.generator<(i32) -> ()>
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.stage_closure' op type of entry block argument #0('i64') must match the type of the corresponding argument in function signature('i32')}}
  %0 = "brox.stage_closure"() ({
  ^bb0(%x: i64):
    brox.return
  }) : () -> !brox.generator<(i32) -> ()>
  test_hlcf.return
}

// -----

//===----------------------------------------------------------------------===//
// brox.create_reg_stub
//===----------------------------------------------------------------------===//

// expected-error @+1 {{expected a generator of a function type as the stub's signature, but got '!brox.generator<<index>index>'}}
%0 = brox.create_reg_stub [(i32) -> (): @g] : <<index>index>

// -----

// expected-error @+1 {{attribute 'callee' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
%0 = brox.create_reg_stub [(i32) -> (): @g] {callee = #brox.symbol.constant<@g> : !brox.generator<(i32) -> ()>} : <(i32) -> ()>

// -----

// expected-error @+1 {{'brox.create_reg_stub' op requires attribute 'callee'}}
%0 = "brox.create_reg_stub"() : () -> !brox.generator<() -> ()>

// -----

// expected-error @+1 {{'brox.create_reg_stub' op result #0 must be BROX GeneratorType wrapping a FuncType, but got 'i32'}}
%0 = "brox.create_reg_stub"() <{callee = #brox.symbol.constant<@g> : !brox.generator<() -> ()>}> : () -> i32

// -----

// A throwing callee is refused whatever else is wrong.
// expected-error @+1 {{'brox.create_reg_stub' op throwing function not supported}}
%0 = brox.create_reg_stub [(i32) throws -> i64: @g] : <(i32, i32) -> i64>

// -----

// expected-error @+1 {{'brox.create_reg_stub' op throwing function not supported}}
%0 = brox.create_reg_stub [(i32) -> (): @g] : <(i32) throws -> ()>

// -----

// expected-error @+1 {{'brox.create_reg_stub' op result signature with output types not supported}}
%0 = brox.create_reg_stub [(i32) -> (): @g] : <(i32) -> (!brox.none, i32)>

// -----

// expected-error @+1 {{'brox.create_reg_stub' op result signature has 2 arguments, but the expected count is 3}}
%0 = brox.create_reg_stub [(i32, i32, i32) -> (): @g] : <(i32, i32) -> ()>

// -----

// expected-error @+1 {{'brox.create_reg_stub' op result signature argument #1 type is '!brox.pointer<i64>' but callee signature argument is 'i32'}}
%0 = brox.create_reg_stub [(i32, i32) -> (): @g] : <(i32, !brox.pointer<i64>) -> ()>

// -----

// Passed by read, a pointer to a one-element struct stays what it is.
// expected-error @+1 {{'brox.create_reg_stub' op result signature argument #0 type is '!brox.pointer<struct<(i64) memoryOnly>>' but callee signature argument is '!brox.pointer<i64>'}}
%0 = brox.create_reg_stub [(!brox.pointer<i64> mut) -> (): @g] : <(!brox.pointer<!brox.struct<(i64) memoryOnly>>) -> ()>

// -----

// A struct that is not memory-only does not stand for its element.
// expected-error @+1 {{'brox.create_reg_stub' op result signature argument #0 type is '!brox.pointer<struct<(i64)>>' but callee signature argument is '!brox.pointer<i64>'}}
%0 = brox.create_reg_stub [(!brox.pointer<i64> mut) -> (): @g] : <(!brox.pointer<!brox.struct<(i64)>> mut) -> ()>

// -----

// A result slot needs a callee result to store.
// expected-error @+1 {{'brox.create_reg_stub' op result signature has a 'byref_result' slot but the callee returns nothing; drop the slot argument}}
%0 = brox.create_reg_stub [(i32) -> (): @g] : <(i32, !brox.pointer<i64> byref_result) -> ()>

// -----

// expected-error @+1 {{'brox.create_reg_stub' op callee returns 2 results but the result signature has one 'byref_result' slot; a stub forwards one result}}
%0 = brox.create_reg_stub [(i32) -> (i64, i64): @g] : <(i32, !brox.pointer<i64> byref_result) -> ()>

// -----

// A callee result is never dropped.
// expected-error @+1 {{'brox.create_reg_stub' op callee returns (i64) but the result signature has no 'byref_result' slot for it; add a trailing 'byref_result' argument}}
%0 = brox.create_reg_stub [(i32) -> i64: @g] : <(i32) -> ()>

// -----

// expected-error @+1 {{'brox.create_reg_stub' op result signature argument #1 type is '!brox.pointer<i32>' but callee signature argument is 'i64'}}
%0 = brox.create_reg_stub [(i32) -> i64: @g] : <(i32, !brox.pointer<i32> byref_result) -> ()>

// -----

//===----------------------------------------------------------------------===//
// Generator users inside a concrete function
//===----------------------------------------------------------------------===//

// expected-note @+1 {{within 'brox.func' @concrete}}
brox.func @concrete() {
  // expected-error @+1 {{'brox.create_closure' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
  %0 = brox.create_closure[(i32) -> (): #brox.symbol.constant<@f<3>>]()
  brox.return
}

// -----

// expected-note @+1 {{within 'brox.func' @concrete}}
brox.func @concrete() {
  // expected-error @+1 {{'brox.create_reg_stub' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
  %0 = brox.create_reg_stub [(i32) -> (): #brox.symbol.constant<@g<3>>] : <(i32) -> ()>
  brox.return
}

// -----

// A by-name callee is no concrete callee either, at any depth.
// expected-note @+1 {{within 'brox.func' @concrete}}
brox.func @concrete() {
  %0 = brox.stage_closure = () {
    // expected-error @+1 {{'brox.create_closure' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
    %1 = brox.create_closure[(i32) -> (): f]()
    brox.return
  }
  brox.return
}
