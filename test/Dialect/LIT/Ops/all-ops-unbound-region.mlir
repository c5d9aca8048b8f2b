// The one lit operation that never verifies, read without the verifier:
// text, the generic form and bytecode give it back alike. Verified, it is
// reported.
// RUN: zarn-opt -mlir-very-unsafe-disable-verifier-on-parsing %s > %t.text
// RUN: zarn-opt -mlir-very-unsafe-disable-verifier-on-parsing %t.text | diff %t.text -
// RUN: zarn-opt -mlir-very-unsafe-disable-verifier-on-parsing -emit-bytecode %s | zarn-opt -mlir-very-unsafe-disable-verifier-on-parsing | diff %t.text -
// RUN: FileCheck %s < %t.text
// RUN: not zarn-opt %s 2>&1 | FileCheck %s --check-prefix=VERIFIED

// CHECK:      "lit.unbound_region"() ({
// CHECK-NEXT:   "lit.break"() : () -> ()
// CHECK-NEXT: }) {note} : () -> ()
// VERIFIED: 'lit.unbound_region' op is never valid. Was it not erased by the parser?
"lit.unbound_region"() ({
  "lit.break"() : () -> ()
}) {note} : () -> ()
