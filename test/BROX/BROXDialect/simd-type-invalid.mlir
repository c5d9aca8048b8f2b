// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{size parameter for simd must have type `index`}}
"test.op"() {a = !brox.simd<#brox.param.decl.ref<"N"> : i32, si32>} : () -> ()

// -----

// expected-error @+1 {{type parameter for simd must be a !brox.dtype}}
"test.op"() {a = !brox.simd<4, #brox.param.decl.ref<"D"> : index>} : () -> ()

// -----

// Counts are bounded: one value per element of a huge count is never built.
// expected-error @+1 {{simd count 65537 is out of range; use a count between 0 and 65536}}
"test.op"() {a = !brox.simd<65537, si32>} : () -> ()

// -----

// expected-error @+1 {{simd count -1 is out of range; use a count between 0 and 65536}}
"test.op"() {a = !brox.simd<-1, si32>} : () -> ()

// -----

// expected-error @+1 {{simd count does not fit into 64 bits; use a count between 0 and 65536}}
"test.op"() {a = !brox.simd<99999999999999999999999, si32>} : () -> ()

// -----

// expected-error @+1 {{unknown dtype 'si33'}}
"test.op"() {a = !brox.simd<4, si33>} : () -> ()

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

// A count written in full keeps its type, which must be index.
// expected-error @+1 {{size parameter for simd must have type `index`}}
"test.op"() {a = !brox.simd<4 : i32, si32>} : () -> ()
