// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.arrays"
// CHECK-SAME: () -> (!Q.array<3xi32>, !Q.array<0xf32>, !Q.array<2x!Q.array<4xui8>>, !Q.array<5xtensor<?xf16>>)
%0:4 = "test.arrays"() : () -> (!Q.array<3xi32>, !Q.array<0xf32>, !Q.array<2x!Q.array<4xui8>>, !Q.array<5xtensor<?xf16>>)

// Any alignment is a valid type; only the attributes storing bytes need a
// power of two.
// CHECK-LABEL: "test.aligned_bytes"
// CHECK-SAME: () -> (!Q.aligned_bytes<16, align 8>, !Q.aligned_bytes<0, align 0>, !Q.aligned_bytes<5, align 3>, !Q.aligned_bytes<9223372036854775807, align 18446744073709551615>)
%1:4 = "test.aligned_bytes"() : () -> (!Q.aligned_bytes<16, align 8>, !Q.aligned_bytes<0, align 0>, !Q.aligned_bytes<5, align 3>, !Q.aligned_bytes<9223372036854775807, align 18446744073709551615>)

// The same mnemonic names an attribute after #Q. and a type after !Q..
// CHECK-LABEL: "test.both"
// CHECK-SAME: {a = #Q.aligned_bytes<"0x01", align 2> : !Q.array<1xui8>, t = !Q.aligned_bytes<1, align 2>}
"test.both"() {a = #Q.aligned_bytes<"0x01", align 2>, t = !Q.aligned_bytes<1, align 2>} : () -> ()
