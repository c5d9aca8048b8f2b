// Damaged bytecode of interp attributes fails with a message, never a crash.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s --check-prefix=CUT
// CUT: truncations, 0 not failing cleanly

// The handle's bytes 5A A5 3C C3 are preceded by its alignment (the varint
// of 64 is 0x81) and its byte count (4 is 0x09); 0x61 is the varint of 48.
// RUN: /usr/bin/python3 %S/Inputs/damage.py patch zarn-opt %t.mlirbc 5aa53cc3 0 00 | FileCheck %s --check-prefix=SAME
// SAME: status 0
// RUN: /usr/bin/python3 %S/Inputs/damage.py patch zarn-opt %t.mlirbc 81095aa53cc3 -6 61 | FileCheck %s --check-prefix=ALIGN
// ALIGN: status 1
// ALIGN: memory handle alignment 48 is not a power of two up to 4096

"test.holder"() {
  memref = #interp.memref<{[(#interp.memory_handle<64, "0x5AA53CC3">, stack, [(0, 0, 4)], [])], [#interp.uninitmem : i8], self = 0}, 0, 2> : i64
} : () -> ()
