// With -split-input-file, bytecode input gets the checked pre-read too.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s -o %t.mlirbc
// RUN: /usr/bin/python3 %S/Inputs/patch.py %t.mlirbc de9b5713cf8a4602 -18 10ffffffff %t.bad.mlirbc

// Sound bytecode reads as one chunk.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %t.mlirbc | FileCheck %s --check-prefix=SOUND
// SOUND: "test.holder"() {d = {a = 81985529216486895 : i64

// A dictionary count that MLIR's reader aborted on.
// RUN: not zarn-opt -allow-unregistered-dialect -split-input-file %t.bad.mlirbc 2>&1 | FileCheck %s --check-prefix=DAMAGED
// DAMAGED: bad.mlirbc:0:0: error: malformed bytecode: the attribute and type section counts more entries than it holds

// Damaged bytecode followed by a text chunk: the bytecode chunk ends in the
// marker's line break, which MLIR's reader refuses as a section before it
// reads any count; so does it the next chunk, which it reads as bytecode
// too. Status 1, no crash.
// RUN: cat %t.bad.mlirbc %S/Inputs/text-chunk.mlir > %t.split.mlir
// RUN: not zarn-opt -split-input-file %t.split.mlir 2>&1 | FileCheck %s --check-prefix=SPLIT
// SPLIT: error: invalid section ID: 10
// SPLIT-NOT: LLVM ERROR

"test.holder"() {d = {a = 81985529216486895 : i64, b = [1 : i32, 2 : i32]}} : () -> ()
