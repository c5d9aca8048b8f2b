// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

test_hlcf.func {
  // expected-error @+1 {{failed to symbolize enum}}
  brox.call sometimes @g() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{expected type of callee to be FuncTypeGeneratorType}}
  brox.call @g() : <>index
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-note @+1 {{prior use here}}
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{use of value '%x' expects different type than prior uses: 'i64' vs 'i32'}}
  %0 = brox.call @f(%x) : (i64) -> i64
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{invalid kind of attribute specified}}
  brox.call "g"() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{number of operands and types do not match: got 2 operands and 1 types}}
  %0 = brox.call @f(%x, %x) : (i32) -> i64
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'callee' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.call @g() : () -> () {callee = #brox.symbol.constant<@g> : !brox.generator<() -> ()>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'tailKind' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.call @g() : () -> () {tailKind = #brox<tailkind tail>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.call' op requires attribute 'callee'}}
  "brox.call"() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{Invalid attribute `callee` in property conversion: #brox.param.decl.ref<"f"> : !brox.generator<() -> ()>}}
  "brox.call"() <{callee = #brox.param.decl.ref<"f"> : !brox.generator<() -> ()>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{Invalid attribute `tailKind` in property conversion: 1 : i32}}
  "brox.call"() <{callee = #brox.symbol.constant<@g> : !brox.generator<() -> ()>, tailKind = 1 : i32}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %t = "test.value"() : () -> !llvm.token
  // expected-error @+1 {{'brox.call' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
  "brox.call"(%t) <{callee = #brox.symbol.constant<@f> : !brox.generator<(!llvm.token) -> ()>}> : (!llvm.token) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{'brox.call' op callee expected 0 arguments but operation only has 1}}
  "brox.call"(%x) <{callee = #brox.symbol.constant<@g> : !brox.generator<() -> ()>}> : (i32) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{'brox.call' op callee argument #1 expected type i64 but operation argument has type i32}}
  "brox.call"(%x, %x) <{callee = #brox.symbol.constant<@f> : !brox.generator<(i32, i64) -> ()>}> : (i32, i32) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.call' op callee expected 1 results but operation only has 0}}
  "brox.call"() <{callee = #brox.symbol.constant<@f> : !brox.generator<() -> i64>}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.call' op callee result #0 expected type i64 but operation result has type i32}}
  %0 = "brox.call"() <{callee = #brox.symbol.constant<@f> : !brox.generator<() -> i64>}> : () -> i32
  test_hlcf.return
}

// -----

// brox.call_param

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{failed to symbolize enum}}
  %0 = brox.call_param often[(i32) -> i64: f](%x)
  test_hlcf.return
}

// -----

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // A parameter-typed callee has no signature to read the types from.
  // expected-error @+1 {{expected type of callee to be FuncTypeGeneratorType}}
  %0 = brox.call_param[!brox.param<:i64 apply(:!brox.generator<(i32) -> i64> f, x)>: g](%x)
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{callee parameter type must be a func type generator type. Got i32}}
  brox.call_param[i32: 4]()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'callee' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.call_param[() -> (): f]() {callee = #brox.param.decl.ref<"f"> : !brox.generator<() -> ()>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{attribute 'tailKind' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.call_param[() -> (): f]() {tailKind = #brox<tailkind none>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{'brox.call_param' op attribute 'callee' failed to satisfy constraint: TypedAttr instance BROX GeneratorType wrapping a FuncType}}
  %0 = "brox.call_param"(%x) <{callee = #brox.param.decl.ref<"g"> : !brox.param<:i64 apply(:!brox.generator<(i32) -> i64> f, x)>}> : (i32) -> i64
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.call_param' op requires attribute 'callee'}}
  "brox.call_param"() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{Invalid attribute `tailKind` in property conversion: "tail"}}
  "brox.call_param"() <{callee = #brox.param.decl.ref<"f"> : !brox.generator<() -> ()>, tailKind = "tail"}> : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{'brox.call_param' op failed to verify that operands match callee argument types}}
  %0 = "brox.call_param"(%x) <{callee = #brox.param.decl.ref<"f"> : !brox.generator<(i64) -> i64>}> : (i32) -> i64
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.call_param' op failed to verify that operands match callee argument types}}
  %0 = "brox.call_param"() <{callee = #brox.param.decl.ref<"f"> : !brox.generator<(i64) -> i64>}> : () -> i64
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.call_param' op failed to verify that results match callee result types}}
  %0 = "brox.call_param"() <{callee = #brox.param.decl.ref<"f"> : !brox.generator<() -> i64>}> : () -> i32
  test_hlcf.return
}

// -----

test_hlcf.func {
  %t = "test.value"() : () -> !llvm.token
  // expected-error @+1 {{'brox.call_param' op result #0 must be variadic of any non-token type, but got '!llvm.token'}}
  %0 = "brox.call_param"() <{callee = #brox.param.decl.ref<"f"> : !brox.generator<() -> !llvm.token>}> : () -> !llvm.token
  test_hlcf.return
}

// -----

// brox.call_indirect

test_hlcf.func {
  %c = "test.value"() : () -> !brox.generator<() -> ()>
  // expected-error @+1 {{failed to symbolize enum}}
  brox.call_indirect never %c() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = "test.value"() : () -> !brox.generator<<>index>
  // expected-error @+1 {{'callee' must be BROX GeneratorType wrapping a FuncType, but got '!brox.generator<<>index>'}}
  brox.call_indirect %c() : <>index
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = "test.value"() : () -> !brox.generator<() -> ()>
  brox.call_indirect %c() :
// expected-error @+1 {{expected '<' to begin a generator}}
}

// -----

test_hlcf.func {
  %c = "test.value"() : () -> !brox.generator<(i32) -> ()>
  // expected-note @+1 {{prior use here}}
  %x = "test.value"() : () -> i64
  // expected-error @+1 {{use of value '%x' expects different type than prior uses: 'i32' vs 'i64'}}
  brox.call_indirect %c(%x) : (i32) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = "test.value"() : () -> !brox.generator<() -> ()>
  // expected-error @+1 {{attribute 'tailKind' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.call_indirect %c() : () -> () {tailKind = #brox<tailkind tail>}
  test_hlcf.return
}

// -----

test_hlcf.func {
  // expected-error @+1 {{'brox.call_indirect' op expected 1 or more operands, but found 0}}
  "brox.call_indirect"() : () -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{'brox.call_indirect' op operand #0 must be BROX GeneratorType wrapping a FuncType, but got 'i32'}}
  "brox.call_indirect"(%x) : (i32) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = "test.value"() : () -> !brox.generator<(i64) -> ()>
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{'brox.call_indirect' op failed to verify that operands match callee argument types}}
  "brox.call_indirect"(%c, %x) : (!brox.generator<(i64) -> ()>, i32) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = "test.value"() : () -> !brox.generator<() -> i64>
  // expected-error @+1 {{'brox.call_indirect' op failed to verify that results match callee result types}}
  "brox.call_indirect"(%c) : (!brox.generator<() -> i64>) -> ()
  test_hlcf.return
}

// -----

test_hlcf.func {
  %c = "test.value"() : () -> !brox.generator<() -> ()>
  // expected-error @+1 {{'brox.call_indirect' op attribute 'tailKind' failed to satisfy constraint: Defines the tail call type.}}
  "brox.call_indirect"(%c) {tailKind = unit} : (!brox.generator<() -> ()>) -> ()
  test_hlcf.return
}
