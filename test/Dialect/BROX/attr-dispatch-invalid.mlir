// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// A proper prefix of a mnemonic names no attribute.
// expected-error@+1 {{unknown attribute `param` in dialect `brox`}}
"test.op"() {a = #brox.param} : () -> ()

// -----

// Nor does a proper extension of one.
// expected-error@+1 {{unknown attribute `param.decl.refx` in dialect `brox`}}
"test.op"() {a = #brox.param.decl.refx<"x"> : index} : () -> ()

// -----

// Mnemonics are case-sensitive.
// expected-error@+1 {{unknown attribute `Unknown` in dialect `brox`}}
"test.op"() {a = #brox.Unknown : i32} : () -> ()

// -----

// expected-error@+1 {{unknown attribute `simd_splatter` in dialect `brox`}}
"test.op"() {a = #brox<simd_splatter>} : () -> ()

// -----

// The error is at the start of the attribute's text, inside the brackets.
// expected-error@+1 {{unknown attribute `frobnicate` in dialect `brox`}}
"test.op"() {a = #brox<   frobnicate<1, 2>>} : () -> ()

// -----

// expected-error@+1 {{expected valid keyword}}
"test.op"() {a = #brox<"param.decl">} : () -> ()

// -----

// A body that fails reports its own errors and no unknown attribute.
// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_ParamDeclRefAttr parameter 'name' which is to be a `StringAttr`}}
"test.op"() {a = #brox.param.decl.ref<42> : index} : () -> ()

// -----

// A mnemonic that matches hands the missing type to its class.
// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.get_witness<i32, @T, "x">} : () -> ()

// -----

// A body the attribute does not read is an error, not dropped text.
// expected-error@+1 {{unexpected text after attribute '#brox.none'; remove it}}
"test.op"() {a = #brox.none<x>} : () -> ()
