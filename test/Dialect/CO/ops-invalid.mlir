// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

brox.func @sync(%a: i32) {
  brox.return
}
brox.func @caller(%a: i32) {
  // expected-error@+1 {{'co.invoke' op callable must be 'async'}}
  %h = co.invoke[(i32) -> (): @sync](%a)
  brox.return
}

// -----

brox.func @caller(%a: i32) {
  // expected-error@+1 {{'co.hot_invoke' op callable must be 'async'}}
  co.hot_invoke[(i32) -> (): @sync](%a)
  brox.return
}

// -----

// The text of co.invoke types its operands without the slots.
test_hlcf.func {
  %a = "test.value"() : () -> i32
  %e = "test.value"() : () -> !brox.pointer<i8>
  %r = "test.value"() : () -> !brox.pointer<i64>
  // expected-error@+1 {{number of operands and types do not match: got 3 operands and 1 types}}
  %h = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> (): @f](%a, %e, %r)
  test_hlcf.return
}

// -----

test_hlcf.func {
  %a = "test.value"() : () -> i32
  // expected-error@+1 {{number of operands and types do not match: got 1 operands and 3 types}}
  co.hot_invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> (): @f](%a)
  test_hlcf.return
}

// -----

// In the generic form the count is the verifier's to check.
test_hlcf.func {
  %a = "test.value"() : () -> i32
  // expected-error@+1 {{'co.invoke' op callee expected 3 arguments but operation only has 2}}
  %h = "co.invoke"(%a, %a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> ()>}> : (i32, i32) -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  %a = "test.value"() : () -> i64
  // expected-error@+1 {{'co.invoke' op callee argument #0 expected type i32 but operation argument has type i64}}
  %h = "co.invoke"(%a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, !brox.pointer<i64> byref_result) async -> ()>}> : (i64) -> !co.routine
  test_hlcf.return
}

// -----

// A raising async callee needs its error slot.
test_hlcf.func {
  %a = "test.value"() : () -> i32
  // expected-error@+1 {{callee argument #0 must be the 'byref_error' slot of a raising async function}}
  %h = co.invoke[(i32) throws|async -> (): @f](%a)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{callee has 0 arguments but needs 1 async return slots}}
  co.hot_invoke[() throws|async -> (): @f]()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.invoke' op callee has 0 arguments but needs 1 async return slots}}
  %h = "co.invoke"() <{callee = #brox.symbol.constant<@f> : !brox.generator<() throws|async -> ()>}> : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  %a = "test.value"() : () -> !brox.pointer<i8>
  // expected-error@+1 {{'co.hot_invoke' op callee argument #0 must be the 'byref_error' slot of a raising async function}}
  "co.hot_invoke"(%a, %a) <{callee = #brox.symbol.constant<@f> : !brox.generator<(!brox.pointer<i8> mut, !brox.pointer<i8> byref_result) throws|async -> ()>}> : (!brox.pointer<i8>, !brox.pointer<i8>) -> ()
  test_hlcf.return
}

// -----

// co.hot_invoke yields the callee's results.
test_hlcf.func {
  // expected-error@+1 {{'co.hot_invoke' op callee result #0 expected type i1 but operation result has type i32}}
  %v = "co.hot_invoke"() <{callee = #brox.symbol.constant<@f> : !brox.generator<() async -> i1>}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.hot_invoke' op callee expected 1 results but operation only has 0}}
  "co.hot_invoke"() <{callee = #brox.symbol.constant<@f> : !brox.generator<() async -> i1>}> : () -> ()
  test_hlcf.return
}

// -----

// Callees that are not function values.
test_hlcf.func {
  // expected-error@+1 {{callee parameter type must be a func type generator type. Got i32}}
  %h = co.invoke[i32: 1]()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // A parameter-typed callee has no signature to read the types from.
  // expected-error@+1 {{expected type of callee to be FuncTypeGeneratorType}}
  %h = co.invoke[!brox.param<:i64 apply(:!brox.generator<(i32) async -> i64> f, x)>: g](%x)
  test_hlcf.return
}

// -----

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // expected-error@+1 {{expected type of callee to be FuncTypeGeneratorType}}
  co.hot_invoke[!brox.param<:i64 apply(:!brox.generator<(i32) async -> i64> f, x)>: g](%x)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.invoke' op requires attribute 'callee'}}
  %h = "co.invoke"() : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.hot_invoke' op attribute 'callee' failed to satisfy constraint: TypedAttr instance BROX GeneratorType wrapping a FuncType}}
  "co.hot_invoke"() <{callee = 1 : i32}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.invoke' op attribute 'callee' failed to satisfy constraint: TypedAttr instance BROX GeneratorType wrapping a FuncType}}
  %h = "co.invoke"() {callee = 1 : i32} : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{Invalid attribute `callee` in property conversion: [1]}}
  %h = "co.invoke"() <{callee = [1]}> : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{attribute 'callee' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  %h = co.invoke[() async -> (): @f]() {callee = 1 : i32}
  test_hlcf.return
}

// -----

// Inside a concrete function the callee is a concrete function.
// expected-note@+1 {{within 'brox.func' @caller}}
brox.func @caller() {
  // expected-error@+1 {{'co.invoke' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
  %h = co.invoke[() async -> (): @g<4>]()
  brox.return
}

// -----

// expected-note@+1 {{within 'brox.func' @caller}}
brox.func @caller() {
  // expected-error@+1 {{'co.hot_invoke' op cannot reference generator with input parameters from within a concrete 'brox.func'}}
  co.hot_invoke[() async -> (): g]()
  brox.return
}

// -----

// co.execute: its types, its one block and its slots.
test_hlcf.func {
  // expected-error@+1 {{'co.execute' op requires attribute 'types'}}
  %0 = "co.execute"() ({
    brox.return
  }) : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{Invalid attribute `types` in property conversion: 1 : i32}}
  %0 = "co.execute"() <{types = 1 : i32}> ({
    brox.return
  }) : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.execute' op attribute 'types' failed to satisfy constraint: }}
  %0 = "co.execute"() ({
    brox.return
  }) {types = 1 : i32} : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.execute' op result #0 must be A coroutine handle., but got 'i32'}}
  %0 = "co.execute"() <{types = #Q<type.array[]>}> ({
    brox.return
  }) : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.execute' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
  %0 = "co.execute"() <{types = #Q<type.array[]>}> ({
  }) : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.execute' op expects region #0 to have 0 or 1 blocks}}
  %0 = "co.execute"() <{types = #Q<type.array[]>}> ({
    brox.return
  ^bb1:
    brox.return
  }) : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.execute' op expects a non-empty block}}
  %0 = "co.execute"() <{types = #Q<type.array[]>}> ({
  ^bb0:
  }) : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.execute' op body expected at most 2 arguments}}
  %0 = "co.execute"() <{types = #Q<type.array[]>}> ({
  ^bb0(%a: i32, %b: i32, %c: i32):
    brox.return
  }) : () -> !co.routine
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{body expected at most 2 arguments}}
  %0 = co.execute (%a : i32 byref_error, %b : i32 byref_error, %c : i32 byref_result) {
    brox.return
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{expected 'byref_result' after body argument #0, found 'byref_error'}}
  %0 = co.execute (%r : !brox.pointer<i8> byref_error) {
    brox.return
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{expected 'byref_error' after body argument #0, found 'byref_result'}}
  %0 = co.execute (%e : !brox.pointer<i8> byref_result, %r : !brox.pointer<i8> byref_result) {
    brox.return
  }
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+3 {{attribute 'types' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  %0 = co.execute : i32 {
    brox.return
  } {types = #Q<type.array[]>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{attribute 'types' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  %0 = co.handle {types = #Q<type.array[i64]>} : i32
  test_hlcf.return
}

// -----

// A colon needs at least one type.
test_hlcf.func {
  // expected-error@+1 {{expected non-function type}}
  %0 = co.handle :
  test_hlcf.return
}

// -----

// The returns of the body produce the coroutine's types.
test_hlcf.func {
  %0 = co.execute : i32 {
    %x = "test.value"() : () -> i64
    // expected-error@+1 {{'brox.return' op operand #0 has type 'i64' but expected 'i32'}}
    brox.return %x : i64
  }
  test_hlcf.return
}

// -----

// co.handle names the coroutine its function returns.
// expected-note@+1 {{see function here}}
brox.func @nothing() {
  // expected-error@+1 {{'co.handle' op surrounding function must have 1 result}}
  %h = co.handle : i32
  brox.return
}

// -----

// expected-note@+1 {{surrounding function returns i64}}
brox.func @integer() -> i64 {
  // expected-error@+1 {{'co.handle' op surrounding function result type does not match coroutine handle type}}
  %h = co.handle : i32
  %x = "test.value"() : () -> i64
  brox.return %x : i64
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.handle' op requires attribute 'types'}}
  %h = "co.handle"() : () -> !co.routine
  test_hlcf.return
}

// -----

// Suspension points.
test_hlcf.func {
  // expected-error@+1 {{'co.suspend' op expected its body region to have a single `!co.routine` type argument or no arguments}}
  "co.suspend"() ({
  ^bb0(%x: i64):
    "co.suspend.end"() : () -> ()
  }) : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.suspend' op expected its body region to have a single `!co.routine` type argument or no arguments}}
  "co.suspend"() ({
  ^bb0(%x: !co.routine, %y: !co.routine):
    "co.suspend.end"() : () -> ()
  }) : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.suspend.end' op expects parent op 'co.suspend'}}
  co.suspend.end
  test_hlcf.return
}

// -----

test_hlcf.func {
  co.suspend {
    // expected-error@+1 {{'co.suspend.end' op must be the last operation in the parent block}}
    co.suspend.end
    "test.op"() : () -> ()
  }
  test_hlcf.return
}

// -----

// Every block of a suspension body ends with a terminator.
test_hlcf.func {
  // expected-error@+1 {{empty block: expect at least a terminator}}
  "co.suspend"() ({
  ^bb0:
  }) : () -> ()
  test_hlcf.return
}

// -----

// The number of a suspension point.
test_hlcf.func {
  // expected-error@+1 {{'co.resume_index' is only allowed on 'co.suspend'}}
  "test.op"() {co.resume_index = 1 : i32} : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.resume_index' must be a 32-bit signless integer of at least 1, but got 0 : i32}}
  co.suspend {
    co.suspend.end
  } {co.resume_index = 0 : i32}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.resume_index' must be a 32-bit signless integer of at least 1, but got 1 : i64}}
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i64}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error@+1 {{'co.resume_index' must be a 32-bit signless integer of at least 1, but got "one"}}
  co.suspend {
    co.suspend.end
  } {co.resume_index = "one"}
  test_hlcf.return
}

// -----

// The slots registered in a coroutine: at most one error slot.
test_hlcf.func {
  %h = "test.value"() : () -> !co.routine
  %p = "test.value"() : () -> !brox.pointer<i8>
  // expected-error@+1 {{'co.set_byref_error_result' op operand group starting at #2 requires 0 or 1 element, but found 2}}
  "co.set_byref_error_result"(%h, %p, %p, %p) : (!co.routine, !brox.pointer<i8>, !brox.pointer<i8>, !brox.pointer<i8>) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %h = "test.value"() : () -> !co.routine
  %x = "test.value"() : () -> i32
  // expected-error@+1 {{'co.set_byref_error_result' op operand #1 must be parameterized pointer type, but got 'i32'}}
  "co.set_byref_error_result"(%h, %x) : (!co.routine, i32) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %h = "test.value"() : () -> !co.routine
  // expected-error@+1 {{'co.get_byref_error_result' op result group starting at #1 requires 0 or 1 element, but found 2}}
  %0:3 = "co.get_byref_error_result"(%h) : (!co.routine) -> (!brox.pointer<i8>, !brox.pointer<i8>, !brox.pointer<i8>)
  test_hlcf.return
}

// -----

// Operands and results of the wrong kind.
test_hlcf.func {
  %x = "test.value"() : () -> i32
  // expected-error@+1 {{'co.destroy' op operand #0 must be A coroutine handle., but got 'i32'}}
  "co.destroy"(%x) : (i32) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %h = "test.value"() : () -> !co.routine
  // expected-error@+1 {{'co.get_callback_ptr' op result #0 must be parameterized pointer type, but got 'i32'}}
  %0 = "co.get_callback_ptr"(%h) : (!co.routine) -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  %h = "test.value"() : () -> !co.routine
  %t = "test.value"() : () -> !llvm.token
  // expected-error@+1 {{'co.await' op operand #1 must be variadic of any non-token type, but got '!llvm.token'}}
  "co.await"(%h, %t) : (!co.routine, !llvm.token) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %h = "test.value"() : () -> !co.routine
  // expected-error@+1 {{'co.resume' op result #0 must be BROX GeneratorType wrapping a FuncType, but got 'i32'}}
  %0 = "co.resume"(%h) : (!co.routine) -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  %h = "test.value"() : () -> !co.routine
  // expected-error@+1 {{invalid kind of type specified: expected brox.generator, but found '!co.routine'}}
  %0 = co.resume %h : !co.routine
  test_hlcf.return
}

// -----

// A type without the exclamation mark is the generator's own text.
test_hlcf.func {
  %h = "test.value"() : () -> !co.routine
  // expected-error@+1 {{expected '<'}}
  %0 = co.resume %h : routine
  test_hlcf.return
}
