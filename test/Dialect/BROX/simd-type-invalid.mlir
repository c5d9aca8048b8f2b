// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// The count is read at type index, so a value of another type is refused
// where it stands.
// expected-error @+1 {{attribute type different than expected: expected 'index', but got 'i32'}}
"test.op"() {a = !brox.simd<#brox.param.decl.ref<"N"> : i32, si32>} : () -> ()

// -----

// The dtype is read at the dtype type, so a value of another type is
// refused where it stands.
// expected-error @+1 {{attribute type different than expected: expected '!brox.dtype', but got 'index'}}
"test.op"() {a = !brox.simd<4, #brox.param.decl.ref<"D"> : index>} : () -> ()

// -----

// Counts are bounded: one value per element of a huge count is never built.
// expected-error @+1 {{simd count 65537 is out of range; use a count between 0 and 65536}}
"test.op"() {a = !brox.simd<65537, si32>} : () -> ()

// -----

// expected-error @+1 {{simd count -1 is out of range; use a count between 0 and 65536}}
"test.op"() {a = !brox.simd<-1, si32>} : () -> ()

// -----

// expected-error @+1 {{integer constant out of range for attribute}}
"test.op"() {a = !brox.simd<99999999999999999999999, si32>} : () -> ()

// -----

// A keyword that is no dtype names a parameter; the name "complex" is the
// complex dtype and needs its element.
// expected-error @+1 {{expected '<'}}
"test.op"() {a = !brox.simd<4, complex>} : () -> ()

// -----

// expected-error @+1 {{unknown dtype 'complex<bogus>'}}
"test.op"() {a = !brox.simd<4, complex<bogus>>} : () -> ()

// -----

// expected-error @+1 {{expected ','}}
"test.op"() {a = !brox.simd<4>} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = !brox.simd<4, si32, 2>} : () -> ()

// -----

// A count carries no type of its own: it is always an index.
// expected-error @+1 {{expected ','}}
"test.op"() {a = !brox.simd<4 : i32, si32>} : () -> ()

// -----

// An expression that folds to a count above the cap is refused as well.
// expected-error @+1 {{simd count 65537 is out of range; use a count between 0 and 65536}}
"test.op"() {a = !brox.simd<add(65536, 1), si32>} : () -> ()

// -----

// expected-error @+1 {{unknown expression bogus}}
"test.op"() {a = !brox.simd<bogus(N), si32>} : () -> ()

// -----

// expected-error @+1 {{expected integer value}}
"test.op"() {a = !brox.simd<*(0,), si32>} : () -> ()
