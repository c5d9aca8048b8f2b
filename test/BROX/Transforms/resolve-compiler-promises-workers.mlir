// Mutually recursive capturing functions on several workers: the order of
// their capture arguments follows from the module alone, so twenty runs on
// eight workers print what one thread prints.
// RUN: zarn-opt -allow-unregistered-dialect %s --resolve-compiler-promises --korvo-workers=1 > %t.serial
// RUN: bash -c 'for i in $(seq 20); do zarn-opt -allow-unregistered-dialect %s --resolve-compiler-promises --korvo-workers=8 | diff %t.serial - || exit 1; done'
// RUN: FileCheck %s < %t.serial

// Every function of the ring passes every global the ring loads.
// CHECK-LABEL: brox.func @r0(
// CHECK-SAME:    %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index) capturing {
// CHECK-NOT:   pop.compiler.global_load
// CHECK-LABEL: brox.func @main(
// CHECK-NOT:   pop.compiler
// CHECK:       brox.return

brox.func @r0() capturing {
  %v = pop.compiler.global_load "g0" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r1() : () capturing -> ()
  brox.call @r3() : () capturing -> ()
  brox.return
}

brox.func @r1() capturing {
  %v = pop.compiler.global_load "g1" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r2() : () capturing -> ()
  brox.call @r4() : () capturing -> ()
  brox.return
}

brox.func @r2() capturing {
  %v = pop.compiler.global_load "g2" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r3() : () capturing -> ()
  brox.call @r5() : () capturing -> ()
  brox.return
}

brox.func @r3() capturing {
  %v = pop.compiler.global_load "g3" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r4() : () capturing -> ()
  brox.call @r6() : () capturing -> ()
  brox.return
}

brox.func @r4() capturing {
  %v = pop.compiler.global_load "g4" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r5() : () capturing -> ()
  brox.call @r7() : () capturing -> ()
  brox.return
}

brox.func @r5() capturing {
  %v = pop.compiler.global_load "g5" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r6() : () capturing -> ()
  brox.call @r0() : () capturing -> ()
  brox.return
}

brox.func @r6() capturing {
  %v = pop.compiler.global_load "g6" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r7() : () capturing -> ()
  brox.call @r1() : () capturing -> ()
  brox.return
}

brox.func @r7() capturing {
  %v = pop.compiler.global_load "g7" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r0() : () capturing -> ()
  brox.call @r2() : () capturing -> ()
  brox.return
}

brox.func @main() {
  %c = "test.source"() : () -> index
  pop.compiler.global_store "g0", %c : index
  pop.compiler.global_store "g1", %c : index
  pop.compiler.global_store "g2", %c : index
  pop.compiler.global_store "g3", %c : index
  pop.compiler.global_store "g4", %c : index
  pop.compiler.global_store "g5", %c : index
  pop.compiler.global_store "g6", %c : index
  pop.compiler.global_store "g7", %c : index
  brox.call @r0() : () capturing -> ()
  brox.call @r5() : () capturing -> ()
  brox.return
}
