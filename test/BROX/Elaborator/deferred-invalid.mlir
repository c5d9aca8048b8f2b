// RUN: zarn-opt %s --elaborate-generators -split-input-file -verify-diagnostics

// Text that is no attribute fails with the parser's message.
// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{invalid MLIR attribute: expected attribute value}}
  brox.deferred "llvm.inline_asm" {asm_string = "nop", constraints = "", has_side_effects = #brox<attr_ctor_deferred("not an attribute")>}
  brox.return
}

// -----

// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{unexpected attribute 'extra' on operation}}
  %0 = brox.deferred "index.constant" {value = 1 : index, extra = 2 : index} : index
  brox.return
}

// -----

// The generic form does not load the named dialect, so the name is checked
// only when the op is built.
// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{unknown operation 'ub.no_such_op'}}
  %0 = "brox.deferred"() <{opAttrs = {}, opName = "ub.no_such_op"}> : () -> i64
  brox.return
}

// -----

// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{failed to set properties on 'index.constant'}}
  %0 = brox.deferred "index.constant" {} : index properties {value = "x"}
  brox.return
}

// -----

// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{internal: `%param<2>` references a parameter beyond the `fstring_params` array (have 2 entries)}}
  %0 = brox.deferred "llvm.mlir.constant(%param<2>) : i32" {fstring_params = [1 : i32, 2 : i32]} : i32
  brox.return
}

// -----

// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{internal: malformed `%param<...>` placeholder}}
  %0 = brox.deferred "llvm.mlir.constant(%param<>) : i32" {fstring_params = [1 : i32]} : i32
  brox.return
}

// -----

// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{internal: malformed `%param<...>` placeholder}}
  %0 = brox.deferred "llvm.mlir.constant(%param<0x>) : i32" {fstring_params = [1 : i32]} : i32
  brox.return
}

// -----

// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{internal: malformed `%param<...>` placeholder}}
  %0 = brox.deferred "llvm.mlir.constant(%param<0" {fstring_params = [1 : i32]} : i32
  brox.return
}

// -----

// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{internal: failed to parse `%param` placeholder index}}
  %0 = brox.deferred "llvm.mlir.constant(%param<99999999999999999999>) : i32" {fstring_params = [1 : i32]} : i32
  brox.return
}

// -----

// The template parses, but into an op of other result types.
// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{f-string MLIR op result types (i32) do not match the expected result types (i64)}}
  %0 = brox.deferred "llvm.mlir.constant(%param<0>) : i32" {fstring_params = [1 : i32]} : i64
  brox.return
}

// -----

// expected-note @+1 {{function instantiation failed}}
brox.generator export @main() {
  // expected-error @+1 {{failed to parse f-string MLIR op in f-string `llvm.mlir.bogus(1 : i32) : i32`: custom op 'llvm.mlir.bogus' is unknown}}
  %0 = brox.deferred "llvm.mlir.bogus(%param<0>) : i32" {fstring_params = [1 : i32]} : i32
  brox.return
}
