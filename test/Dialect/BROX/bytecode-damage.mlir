// Damaged bytecode of core attributes and types fails with a message, never
// a crash.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/../Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s --check-prefix=CUT
// CUT: truncations, 0 not failing cleanly

// The SIMD constant's entry is its code (0x8D, the varint of 70), the count
// (0x03), the dtype si64 (0x36 0x02, the varint of 141), the payload width
// (0x81, the varint of 64) and the payload, a nine-byte varint whose last
// eight bytes are the marker.
// RUN: /usr/bin/python3 %S/../Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 -14 8d | FileCheck %s --check-prefix=SAME
// SAME: status 0
// RUN: /usr/bin/python3 %S/../Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 -14 a7 | FileCheck %s --check-prefix=CODE
// CODE: status 1
// CODE: unknown attribute code: 83
// RUN: /usr/bin/python3 %S/../Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 -12 2203 | FileCheck %s --check-prefix=DTYPE
// DTYPE: status 1
// DTYPE: unknown dtype code 200 in bytecode; the file is damaged or from a newer compiler
// RUN: /usr/bin/python3 %S/../Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 -10 41 | FileCheck %s --check-prefix=WIDTH
// WIDTH: status 1
// WIDTH: payload width 32 of a 'si64' element is not 64; the bytecode is damaged

"test.holder"() {a = #brox.simd<81985529216486895> : !brox.simd<1, si64>, b = !brox.pointer<i8, nonnull>, c = #brox.param.expr<mul, #brox.param.decl.ref<"N"> : index, #brox.param.decl.ref<"M"> : index> : index} : () -> ()
