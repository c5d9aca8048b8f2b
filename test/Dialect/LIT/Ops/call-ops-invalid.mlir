// Every parse and verifier message of the call operations.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics

lit.fn @f(%a: index) -> index {
  // expected-error @+1 {{1 origins specified, but signature expected 0}}
  %r = lit.call @callee[mut #lit.any.origin](%a) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  lit.return %r : index
  lit.end_fn
}

// -----

lit.fn @f(%a: index) -> index {
  // expected-error @+1 {{'lit.call' op operation has 0 bindings for implicit origin parameters, but callee expected 1}}
  %r = lit.call @origins(%a) : !brox.generator<<>!lit.fn<[1]("x": index) -> index> metadata #brox.pog_list<[]>>
  lit.return %r : index
  lit.end_fn
}

// -----

lit.fn @f(%a: index) -> index {
  // expected-error @+1 {{failed to symbolize enum}}
  %r = lit.call often @callee(%a) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  lit.return %r : index
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{callee parameter type must be a func type generator type. Got index}}
  lit.call [index: 3](%a)
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{callee parameter type must be a func type generator type. Got index}}
  lit.async.call [index: 3](%a)
  lit.end_fn
}

// -----

lit.fn @f(%a: index) -> index {
  // expected-error @+1 {{'lit.call' op callee expected 1 arguments but got 2}}
  %r = "lit.call"(%a, %a) <{callee = #brox.param.decl.ref<"h"> : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : (index, index) -> index
  lit.return %r : index
  lit.end_fn
}

// -----

lit.fn @f(%a: index, %b: i32) -> index {
  // expected-error @+1 {{'lit.call' op callee expected call argument #1 to be 'index' but got 'i32'}}
  %r = "lit.call"(%a, %b) <{callee = #brox.param.decl.ref<"h"> : !brox.generator<<>!lit.fn<("x": index, "y": index) -> index> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : (index, i32) -> index
  lit.return %r : index
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{'lit.call' op callee expected 1 results but got 0}}
  "lit.call"(%a) <{callee = #brox.param.decl.ref<"h"> : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : (index) -> ()
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{'lit.call' op requires attribute 'callee'}}
  "lit.call"(%a) <{implicitOrigins = #brox<exprs[]>}> : (index) -> ()
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{'lit.call' op requires attribute 'implicitOrigins'}}
  "lit.call"(%a) <{callee = #brox.param.decl.ref<"h"> : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>}> : (index) -> ()
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{'lit.call' op attribute 'callee' failed to satisfy constraint: TypedAttr instance LIT function type generator type}}
  "lit.call"(%a) <{callee = 1 : index, implicitOrigins = #brox<exprs[]>}> : (index) -> ()
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{'lit.call_indirect' op operand #0 must be LIT function type generator type, but got 'index'}}
  "lit.call_indirect"(%a) <{implicitOrigins = #brox<exprs[]>}> : (index) -> ()
  lit.end_fn
}

// -----

lit.fn @f(%g: !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>) {
  // expected-error @+1 {{'lit.call_indirect' op callee expected 1 arguments but got 0}}
  "lit.call_indirect"(%g) <{implicitOrigins = #brox<exprs[]>}> : (!brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>) -> index
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{'lit.async.call' op callable must be 'async'}}
  "lit.async.call"(%a, %a, %a) <{callee = #brox.param.decl.ref<"k"> : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : (index, index, index) -> !co.routine
  lit.end_fn
}

// -----

// The hidden slot is not an argument: passing it fails the count.
lit.fn @f(%a: index) {
  // expected-error @+1 {{'lit.async.call' op callee expected 1 arguments but got 2}}
  "lit.async.call"(%a, %a) <{callee = #brox.param.decl.ref<"k"> : !brox.generator<<>!lit.fn<("x": index, "y": index) throws|async -> index> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : (index, index) -> !co.routine
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{'lit.async.call' op result #0 must be A coroutine handle., but got 'index'}}
  "lit.async.call"(%a) <{callee = #brox.param.decl.ref<"k"> : !brox.generator<<>!lit.fn<("x": index, "y": index) throws|async -> index> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : (index) -> index
  lit.end_fn
}

// -----

// A callee with fewer inputs than hidden return slots.
lit.fn @f() {
  // expected-error @+1 {{callee has 0 inputs, fewer than its 1 asynchronous return slots}}
  lit.async.call [!brox.generator<<>!lit.fn<() throws|async -> index> metadata #brox.pog_list<[]>>: #brox.param.decl.ref<"k"> : !brox.generator<<>!lit.fn<() throws|async -> index> metadata #brox.pog_list<[]>>]()
  lit.end_fn
}

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.async.call' op callee has 0 inputs, fewer than its 1 asynchronous return slots}}
  "lit.async.call"() <{callee = #brox.param.decl.ref<"k"> : !brox.generator<<>!lit.fn<() throws|async -> index> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : () -> !co.routine
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{Invalid attribute `tailKind` in property conversion: 1 : i32}}
  "lit.call"(%a) <{callee = #brox.param.decl.ref<"h"> : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>, tailKind = 1 : i32}> : (index) -> index
  lit.end_fn
}
