// Damaged bytecode that MLIR's reader would take on trust is refused by the
// checked pre-read with a message and exit status 1, never a crash.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %kelvo_src/test/Dialect/Interp/Inputs/damage.py truncate zarn-opt %t.mlirbc | FileCheck %s --check-prefix=CUT
// CUT: truncations, 0 not failing cleanly

// Offsets are from the end of the marker, in the attribute and type section.
// The integer attribute's entry is its code (0x11), its type (0x03), then a
// nine-byte varint whose last eight bytes are the marker. The inner
// dictionary's entry starts 19 bytes before the marker's end: its code 0x03,
// its count 0x05, two pairs of references. After the marker come a string
// (0x05 0x0f) and the array: its code 0x01, its count 0x05 at 3. The types
// close the section, i64 last: its code 0x01, its width and signedness in
// two bytes (0x02 0x04), the second at 21.

// A count whose varint runs to the end of the dictionary's entry: MLIR's
// builtin reader reserved room for it and aborted.
// RUN: /usr/bin/python3 %kelvo_src/test/Dialect/Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 -18 10ffffffff | FileCheck %s --check-prefix=DICT
// DICT: status 1
// DICT-NEXT: error: malformed bytecode: the attribute and type section counts more entries than it holds
// DICT-NOT: {{.}}

// A count that reaches into the next entries ran MLIR out of memory.
// RUN: /usr/bin/python3 %kelvo_src/test/Dialect/Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 -18 10 | FileCheck %s --check-prefix=DICT-NEXT-ENTRIES
// DICT-NEXT-ENTRIES: status 1
// DICT-NEXT-ENTRIES-NEXT: error: malformed bytecode: the attribute and type section counts more entries than it holds

// The array's count runs past the end of its entry.
// RUN: /usr/bin/python3 %kelvo_src/test/Dialect/Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 3 10 | FileCheck %s --check-prefix=ARRAY
// ARRAY: status 1
// ARRAY-NEXT: error: malformed bytecode: the attribute and type section ends before its last entry

// The last type, i64, made 256 bits wide: MLIR then read the integer's
// marker bytes as its number of words and aborted reserving them.
// RUN: /usr/bin/python3 %kelvo_src/test/Dialect/Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 21 10 | FileCheck %s --check-prefix=WIDE
// WIDE: status 1
// WIDE-NEXT: error: malformed bytecode: the attribute and type section counts more entries than it holds

// The integer attribute's code made that of a float: MLIR's reader refuses a
// float of an integer type without a word.
// RUN: /usr/bin/python3 %kelvo_src/test/Dialect/Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 -11 13 | FileCheck %s --check-prefix=FLOAT
// FLOAT: status 1
// FLOAT-NEXT: error: bytecode file is damaged: an entry could not be read

// The first group of the attribute and type offset table claims more entries
// than the table has: MLIR's reader reported it, then freed memory twice.
// RUN: /usr/bin/python3 %kelvo_src/test/Dialect/Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 -50 ff | FileCheck %s --check-prefix=OFFSETS
// OFFSETS: status 1
// OFFSETS-NEXT: error: malformed bytecode: the attribute and type offset section counts more entries than it holds
// OFFSETS-NOT: {{.}}

// The sound file still reads.
// RUN: /usr/bin/python3 %kelvo_src/test/Dialect/Interp/Inputs/damage.py patch zarn-opt %t.mlirbc de9b5713cf8a4602 -11 11 | FileCheck %s --check-prefix=SAME
// SAME: status 0

"test.holder"() {d = {a = 81985529216486895 : i64, b = [1 : i32, 2 : i32]}} : () -> ()
