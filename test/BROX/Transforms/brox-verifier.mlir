// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s -brox-verifier
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s -brox-verifier=use-mlir-verifier-only
// Operations of the system's dialects that MLIR's verifier refuses count too.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %S/Inputs/brox-verifier-unverified.mlir -mlir-very-unsafe-disable-verifier-on-parsing -verify-each=false -brox-verifier

// Powers of two from 1 to 2^15 and lengths still unknown pass.
"test.op"() : () -> (!brox.simd<1, si32>, !brox.simd<2, f32>, !brox.simd<32768, si8>, !brox.simd<#brox.param.decl.ref<"N"> : index, si32>)

// -----

// Each bad length is reported at the first operation that uses it, in
// post-order; an operation whose type only holds it is reported again,
// since that type is new. Of two bad lengths in one operation, the one met
// last (block arguments after results after operands) is named.
// expected-error @+1 {{SIMD vector length must be a power of two between 1 and 2^15, found '!brox.simd<3, si32>'}}
%a = "test.op"() : () -> !brox.simd<3, si32>
"test.use"(%a) : (!brox.simd<3, si32>) -> ()
"test.use"(%a) : (!brox.simd<3, si32>) -> ()
// expected-error @+1 {{found '!brox.simd<3, si32>'}}
%p = "test.op"() : () -> !brox.pointer<!brox.simd<3, si32>>
// expected-error @+1 {{found '!brox.simd<65536, si8>'}}
"test.op"(%a) ({
^bb0(%x: !brox.simd<65536, si8>):
  "test.end"() : () -> ()
}) : (!brox.simd<3, si32>) -> !brox.simd<6, si8>
// expected-error @+1 {{found '!brox.simd<0, si8>'}}
"test.op"() : () -> !brox.simd<0, si8>

// -----

// After the tenth problem nothing more is looked at.
// expected-error @+1 {{found '!brox.simd<3, si8>'}}
"test.op"() : () -> !brox.simd<3, si8>
// expected-error @+1 {{found '!brox.simd<5, si8>'}}
"test.op"() : () -> !brox.simd<5, si8>
// expected-error @+1 {{found '!brox.simd<6, si8>'}}
"test.op"() : () -> !brox.simd<6, si8>
// expected-error @+1 {{found '!brox.simd<7, si8>'}}
"test.op"() : () -> !brox.simd<7, si8>
// expected-error @+1 {{found '!brox.simd<9, si8>'}}
"test.op"() : () -> !brox.simd<9, si8>
// expected-error @+1 {{found '!brox.simd<10, si8>'}}
"test.op"() : () -> !brox.simd<10, si8>
// expected-error @+1 {{found '!brox.simd<11, si8>'}}
"test.op"() : () -> !brox.simd<11, si8>
// expected-error @+1 {{found '!brox.simd<12, si8>'}}
"test.op"() : () -> !brox.simd<12, si8>
// expected-error @+1 {{found '!brox.simd<13, si8>'}}
"test.op"() : () -> !brox.simd<13, si8>
// expected-error @+1 {{found '!brox.simd<14, si8>'}}
"test.op"() : () -> !brox.simd<14, si8>
"test.op"() : () -> !brox.simd<15, si8>
"test.op"() : () -> !brox.simd<17, si8>
