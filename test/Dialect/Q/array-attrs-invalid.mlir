// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// A colon needs at least one element.
// expected-error@+1 {{expected integer value}}
"test.op"() {a = #Q.primitives_array<i32: >} : () -> ()

// -----

// expected-error@+2 {{expected non-function type}}
// expected-error@+1 {{failed to parse Q_PrimitiveArrayAttr parameter 'elementType' which is to be a `Type`}}
"test.op"() {a = #Q.primitives_array<>} : () -> ()

// -----

// expected-error@+1 {{expected integer, index, or float element type}}
"test.op"() {a = #Q.primitives_array<complex<f32>: 1>} : () -> ()

// -----

// expected-error@+1 {{zero-width element type unsupported}}
"test.op"() {a = #Q.primitives_array<i0: 0>} : () -> ()

// -----

// The storage would have to be aligned to 128 KiB; the type is refused
// before any element takes that room.
// expected-error@+1 {{element type 'i1048576' is wider than the largest supported element of 65536 bytes}}
"test.op"() {a = #Q.primitives_array<i1048576: 1, 2>} : () -> ()

// -----

// expected-error@+1 {{element type 'i16777215' is wider than the largest supported element of 65536 bytes}}
"test.op"() {a = #Q.dense_array<1, 2> : tensor<2xi16777215>} : () -> ()

// -----

// expected-error@+1 {{expected integer value}}
"test.op"() {a = #Q.primitives_array<i8: 1, x>} : () -> ()

// -----

// expected-error@+1 {{expected integer value}}
"test.op"() {a = #Q.dense_array<1.5> : tensor<1xi32>} : () -> ()

// -----

// Float elements are read as float attributes, with their own errors.
// expected-error@+1 {{invalid kind of attribute specified}}
"test.op"() {a = #Q.dense_array<"x"> : tensor<1xf32>} : () -> ()

// -----

// expected-error@+1 {{expected a shaped type}}
"test.op"() {a = #Q.dense_array<1>} : () -> ()

// -----

// expected-error@+1 {{expected a shaped type}}
"test.op"() {a = #Q.dense_array<1> : i32} : () -> ()

// -----

// expected-error@+1 {{expected integer, index, or float element type}}
"test.op"() {a = #Q.dense_array<1> : tensor<1xcomplex<f32>>} : () -> ()

// -----

// expected-error@+1 {{attribute type indicates 3 elements, but array has 4}}
"test.op"() {a = #Q.dense_array<1, 2, 3, 4> : tensor<3xi32>} : () -> ()

// -----

// expected-error@+1 {{attribute type indicates 1 elements, but array has 0}}
"test.op"() {a = #Q.dense_array<> : tensor<i32>} : () -> ()

// -----

// expected-error@+1 {{shaped type must have static shape}}
"test.op"() {a = #Q.dense_array<1> : tensor<?xi32>} : () -> ()

// -----

// expected-error@+1 {{shaped type must have static shape}}
"test.op"() {a = #Q.dense_array<1> : tensor<*xi32>} : () -> ()

// -----

// expected-error@+1 {{zero-width element type unsupported}}
"test.op"() {a = #Q.dense_array<0> : tensor<1xi0>} : () -> ()

// -----

// expected-error@+1 {{zero-width element type unsupported}}
"test.op"() {a = #Q.dense_array<> : tensor<0xi0>} : () -> ()

// -----

// expected-error@+1 {{shaped type 'tensor<4294967296x4294967296xi8>' has more elements than a 64-bit count holds}}
"test.op"() {a = #Q.dense_array<1> : tensor<4294967296x4294967296xi8>} : () -> ()

// -----

// expected-error@+1 {{expected string}}
"test.op"() {a = #Q.aligned_bytes<0x01, align 1>} : () -> ()

// -----

// expected-error@+1 {{invalid hex string for aligned_bytes}}
"test.op"() {a = #Q.aligned_bytes<"0x", align 1>} : () -> ()

// -----

// expected-error@+1 {{invalid hex string for aligned_bytes}}
"test.op"() {a = #Q.aligned_bytes<"0x012", align 1>} : () -> ()

// -----

// expected-error@+1 {{invalid hex string for aligned_bytes}}
"test.op"() {a = #Q.aligned_bytes<"0X01", align 1>} : () -> ()

// -----

// expected-error@+1 {{invalid hex string for aligned_bytes}}
"test.op"() {a = #Q.aligned_bytes<"0102", align 1>} : () -> ()

// -----

// expected-error@+1 {{invalid hex string for aligned_bytes}}
"test.op"() {a = #Q.aligned_bytes<"0x0g", align 1>} : () -> ()

// -----

// Bytes above 0x7F are no hexadecimal digits either.
// expected-error@+1 {{invalid hex string for aligned_bytes}}
"test.op"() {a = #Q.aligned_bytes<"0x\C3\A9", align 1>} : () -> ()

// -----

// expected-error@+1 {{alignment must be a power of two.}}
"test.op"() {a = #Q.aligned_bytes<"0x01", align 0>} : () -> ()

// -----

// expected-error@+1 {{alignment must be a power of two.}}
"test.op"() {a = #Q.aligned_bytes<"0x01", align 3>} : () -> ()

// -----

// expected-error@+1 {{alignment must be a power of two.}}
"test.op"() {a = #Q.aligned_bytes<"", align 6>} : () -> ()

// -----

// expected-error@+1 {{alignment 9223372036854775808 is larger than the supported maximum of 65536}}
"test.op"() {a = #Q.aligned_bytes<"0x01", align 9223372036854775808>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse Q_AlignedBytesAttr parameter 'align' which is to be a `uint64_t`}}
"test.op"() {a = #Q.aligned_bytes<"0x01", align four>} : () -> ()

// -----

// expected-error@+2 {{integer value too large}}
// expected-error@+1 {{failed to parse Q_AlignedBytesAttr parameter 'align' which is to be a `uint64_t`}}
"test.op"() {a = #Q.aligned_bytes<"0x01", align 18446744073709551616>} : () -> ()

// -----

// expected-error@+1 {{expected 'align'}}
"test.op"() {a = #Q.aligned_bytes<"0x01", 4>} : () -> ()
