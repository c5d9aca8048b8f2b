// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error@+1 {{expected a single dimension}}
"test.op"() : () -> !Q.array<2x3xi32>

// -----

// expected-error@+1 {{expected a single dimension}}
"test.op"() : () -> !Q.array<i32>

// -----

// expected-error@+1 {{expected static shape}}
"test.op"() : () -> !Q.array<?xi32>

// -----

// expected-error@+2 {{expected non-function type}}
// expected-error@+1 {{failed to parse Q_ArrayType parameter 'elementType' which is to be a `Type`}}
"test.op"() : () -> !Q.array<3x>

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse Q_AlignedBytesType parameter 'size' which is to be a `uint64_t`}}
"test.op"() : () -> !Q.aligned_bytes<x, align 4>

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse Q_AlignedBytesType parameter 'align' which is to be a `uint64_t`}}
"test.op"() : () -> !Q.aligned_bytes<4, align y>

// -----

// expected-error@+1 {{expected 'align'}}
"test.op"() : () -> !Q.aligned_bytes<4, 8>

// -----

// A size without a shape dimension is refused rather than wrapped.
// expected-error@+1 {{aligned bytes size 9223372036854775808 is larger than the largest dimension 9223372036854775807}}
"test.op"() : () -> !Q.aligned_bytes<9223372036854775808, align 1>
