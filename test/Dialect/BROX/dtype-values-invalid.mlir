// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{integer value doesn't fit into 8 bits: 128}}
"test.op"() {a = #brox.simd<128> : !brox.simd<1, si8>} : () -> ()

// -----

// expected-error @+1 {{integer value doesn't fit into 8 bits: -1}}
"test.op"() {a = #brox.simd<-1> : !brox.simd<1, ui8>} : () -> ()

// -----

// expected-error @+1 {{integer value doesn't fit into 16 bits: -300}}
"test.op"() {a = #brox.simd<-300> : !brox.simd<1, ui16>} : () -> ()

// -----

// expected-error @+1 {{integer value doesn't fit into 64 bits: -1}}
"test.op"() {a = #brox.simd<-1> : !brox.simd<1, uindex>} : () -> ()

// -----

// expected-error @+1 {{integer value doesn't fit into 64 bits: -7}}
"test.op"() {a = #brox.simd<-7> : !brox.simd<1, address>} : () -> ()

// -----

// expected-error @+1 {{integer value too large}}
"test.op"() {a = #brox.simd<9223372036854775808> : !brox.simd<1, index>} : () -> ()

// -----

// expected-error @+1 {{integer value too large}}
"test.op"() {a = #brox.simd<18446744073709551616> : !brox.simd<1, uindex>} : () -> ()

// -----

// expected-error @+1 {{expected 'true' or 'false' for bool literal}}
"test.op"() {a = #brox.simd<1> : !brox.simd<1, bool>} : () -> ()

// -----

// expected-error @+1 {{expected string}}
"test.op"() {a = #brox.simd<1.5> : !brox.simd<1, f32>} : () -> ()

// -----

// expected-error @+1 {{expected integer value}}
"test.op"() {a = #brox.simd<"1"> : !brox.simd<1, si32>} : () -> ()

// -----

// expected-error @+1 {{failed to parse floating point value}}
"test.op"() {a = #brox.simd<"abc"> : !brox.simd<1, f32>} : () -> ()

// -----

// expected-error @+1 {{cannot convert NaN to f4e2m1fn: the format has no infinity and no NaN}}
"test.op"() {a = #brox.simd<"NaN"> : !brox.simd<1, f4e2m1fn>} : () -> ()

// -----

// expected-error @+1 {{cannot convert -1 to f8e8m0fnu: the format has no negative values}}
"test.op"() {a = #brox.simd<"-1"> : !brox.simd<1, f8e8m0fnu>} : () -> ()

// -----

// expected-error @+1 {{float bit pattern doesn't fit into 16 bits: 0x10000}}
"test.op"() {a = #brox.simd<"0x10000"> : !brox.simd<1, f16>} : () -> ()

// -----

// Three values where the type has two.
// expected-error @+1 {{expected '>'}}
"test.op"() {a = #brox.simd<1, 2, 3> : !brox.simd<2, si32>} : () -> ()

// -----

// Two values where the type has three.
// expected-error @+1 {{expected ','}}
"test.op"() {a = #brox.simd<1, 2> : !brox.simd<3, si32>} : () -> ()
