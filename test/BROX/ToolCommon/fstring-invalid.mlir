// RUN: zarn-opt %s -brox-test-fstring -split-input-file -verify-diagnostics

// expected-error @+1 {{%arg<1> out of range (have 1 operands) in f-string `%r = index.add %arg<0>, %arg<1>`}}
brox.func @arg_out_of_range(%a: index) attributes {test.fstring = "%r = index.add %arg<0>, %arg<1>"} {
  brox.return
}

// -----

// Without operands every `%arg<N>` is out of range.
// expected-error @+1 {{%arg<0> out of range (have 0 operands) in f-string `%p = ub.poison : index`}}
brox.func @no_operands() attributes {test.fstring = "%arg<0>", test.fstring_display = "%p = ub.poison : index"} {
  brox.return
}

// -----

// expected-error @+1 {{%type_of(arg<2>) out of range (have 2 operands) in f-string `%p = ub.poison : %type_of(arg<2>)`}}
brox.func @type_of_out_of_range(%a: index, %b: index) attributes {test.fstring = "%p = ub.poison : %type_of(arg<2>)"} {
  brox.return
}

// -----

// expected-error @+1 {{`%type` placeholder is no longer supported; inline the result type text directly or use `%{type_of(name)}` in f-string `%p = ub.poison : %type`}}
brox.func @type(%a: index) attributes {test.fstring = "%p = ub.poison : %type"} {
  brox.return
}

// -----

// expected-error @+1 {{`%type` placeholder is no longer supported; inline the result type text directly or use `%{type_of(name)}` in f-string `%p = ub.poison : %type_of(x)`}}
brox.func @type_of_name(%a: index) attributes {test.fstring = "%p = ub.poison : %type_of(x)"} {
  brox.return
}

// -----

// Malformed placeholders stay in the text, which then does not parse; the
// parser's diagnostics reach only the message.
// expected-error @+1 {{failed to parse f-string MLIR op in f-string `%r = index.add %arg<>, %arg<0>`: }}
brox.func @malformed(%a: index) attributes {test.fstring = "%r = index.add %arg<>, %arg<0>"} {
  brox.return
}

// -----

// expected-error @+1 {{failed to parse f-string MLIR op in f-string `%p = ub.poison : %type_of(arg<0>`: }}
brox.func @unclosed_type_of(%a: index) attributes {test.fstring = "%p = ub.poison : %type_of(arg<0>"} {
  brox.return
}

// -----

// expected-error @+1 {{failed to parse f-string MLIR op in f-string `%r = index.add %arg<0>, %arg<99999999999999999999>`: }}
brox.func @huge_index(%a: index) attributes {test.fstring = "%r = index.add %arg<0>, %arg<99999999999999999999>"} {
  brox.return
}

// -----

// expected-error @+1 {{no op in f-string ``}}
brox.func @empty() attributes {test.fstring = ""} {
  brox.return
}

// -----

// expected-error @+1 {{no op in f-string `  `}}
brox.func @blank() attributes {test.fstring = "  "} {
  brox.return
}

// -----

// expected-error @+1 {{expected exactly one op in f-string `%a = index.constant 1 %b = index.constant 2`}}
brox.func @two_ops() attributes {test.fstring = "%a = index.constant 1 %b = index.constant 2"} {
  brox.return
}

// -----

// expected-error @+1 {{f-string MLIR op cannot be a terminator in f-string `brox.return`}}
brox.func @terminator() attributes {test.fstring = "brox.return"} {
  brox.return
}

// -----

// The operation is verified once its operands are the caller's values.
// expected-error @+1 {{failed to verify f-string MLIR op in f-string `index.add of i64`: 'index.add' op operand #0 must be index, but got 'i64'}}
brox.func @unverified(%a: i64) attributes {test.fstring = "%r = \22index.add\22(%arg<0>, %arg<0>) : (i64, i64) -> i64", test.fstring_display = "index.add of i64"} {
  brox.return
}
