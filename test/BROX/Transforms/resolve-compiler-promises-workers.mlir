// Rings of mutually recursive capturing functions on several workers: the
// order of their capture arguments follows from the module alone, so twenty
// runs on eight workers print what one thread prints.
// RUN: zarn-opt -allow-unregistered-dialect %s --resolve-compiler-promises --korvo-workers=1 > %t.serial
// RUN: bash -c 'for i in $(seq 20); do zarn-opt -allow-unregistered-dialect %s --resolve-compiler-promises --korvo-workers=8 | diff %t.serial - || exit 1; done'
// RUN: FileCheck %s < %t.serial

// Every function of a ring passes every global the ring loads, and the
// callers store them all.
// CHECK-LABEL: brox.func @r0_0(
// CHECK-SAME:    %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index, %{{[^:]*}}: index) capturing {
// CHECK-NOT:   pop.compiler
// CHECK-LABEL: brox.func @main5(
// CHECK-NOT:   pop.compiler
// CHECK:       brox.return

brox.func @r0_0() capturing {
  %v = pop.compiler.global_load "g0_0" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r0_1() : () capturing -> ()
  brox.call @r0_3() : () capturing -> ()
  brox.return
}

brox.func @r0_1() capturing {
  %v = pop.compiler.global_load "g0_1" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r0_2() : () capturing -> ()
  brox.call @r0_4() : () capturing -> ()
  brox.return
}

brox.func @r0_2() capturing {
  %v = pop.compiler.global_load "g0_2" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r0_3() : () capturing -> ()
  brox.call @r0_5() : () capturing -> ()
  brox.return
}

brox.func @r0_3() capturing {
  %v = pop.compiler.global_load "g0_3" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r0_4() : () capturing -> ()
  brox.call @r0_6() : () capturing -> ()
  brox.return
}

brox.func @r0_4() capturing {
  %v = pop.compiler.global_load "g0_4" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r0_5() : () capturing -> ()
  brox.call @r0_7() : () capturing -> ()
  brox.return
}

brox.func @r0_5() capturing {
  %v = pop.compiler.global_load "g0_5" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r0_6() : () capturing -> ()
  brox.call @r0_0() : () capturing -> ()
  brox.return
}

brox.func @r0_6() capturing {
  %v = pop.compiler.global_load "g0_6" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r0_7() : () capturing -> ()
  brox.call @r0_1() : () capturing -> ()
  brox.return
}

brox.func @r0_7() capturing {
  %v = pop.compiler.global_load "g0_7" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r0_0() : () capturing -> ()
  brox.call @r0_2() : () capturing -> ()
  brox.return
}

brox.func @main0() {
  %c = "test.source"() : () -> index
  pop.compiler.global_store "g0_0", %c : index
  pop.compiler.global_store "g0_1", %c : index
  pop.compiler.global_store "g0_2", %c : index
  pop.compiler.global_store "g0_3", %c : index
  pop.compiler.global_store "g0_4", %c : index
  pop.compiler.global_store "g0_5", %c : index
  pop.compiler.global_store "g0_6", %c : index
  pop.compiler.global_store "g0_7", %c : index
  brox.call @r0_0() : () capturing -> ()
  brox.return
}

brox.func @r1_0() capturing {
  %v = pop.compiler.global_load "g1_0" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r1_1() : () capturing -> ()
  brox.call @r1_3() : () capturing -> ()
  brox.return
}

brox.func @r1_1() capturing {
  %v = pop.compiler.global_load "g1_1" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r1_2() : () capturing -> ()
  brox.call @r1_4() : () capturing -> ()
  brox.return
}

brox.func @r1_2() capturing {
  %v = pop.compiler.global_load "g1_2" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r1_3() : () capturing -> ()
  brox.call @r1_5() : () capturing -> ()
  brox.return
}

brox.func @r1_3() capturing {
  %v = pop.compiler.global_load "g1_3" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r1_4() : () capturing -> ()
  brox.call @r1_6() : () capturing -> ()
  brox.return
}

brox.func @r1_4() capturing {
  %v = pop.compiler.global_load "g1_4" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r1_5() : () capturing -> ()
  brox.call @r1_7() : () capturing -> ()
  brox.return
}

brox.func @r1_5() capturing {
  %v = pop.compiler.global_load "g1_5" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r1_6() : () capturing -> ()
  brox.call @r1_0() : () capturing -> ()
  brox.return
}

brox.func @r1_6() capturing {
  %v = pop.compiler.global_load "g1_6" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r1_7() : () capturing -> ()
  brox.call @r1_1() : () capturing -> ()
  brox.return
}

brox.func @r1_7() capturing {
  %v = pop.compiler.global_load "g1_7" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r1_0() : () capturing -> ()
  brox.call @r1_2() : () capturing -> ()
  brox.return
}

brox.func @main1() {
  %c = "test.source"() : () -> index
  pop.compiler.global_store "g1_0", %c : index
  pop.compiler.global_store "g1_1", %c : index
  pop.compiler.global_store "g1_2", %c : index
  pop.compiler.global_store "g1_3", %c : index
  pop.compiler.global_store "g1_4", %c : index
  pop.compiler.global_store "g1_5", %c : index
  pop.compiler.global_store "g1_6", %c : index
  pop.compiler.global_store "g1_7", %c : index
  brox.call @r1_1() : () capturing -> ()
  brox.return
}

brox.func @r2_0() capturing {
  %v = pop.compiler.global_load "g2_0" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r2_1() : () capturing -> ()
  brox.call @r2_3() : () capturing -> ()
  brox.return
}

brox.func @r2_1() capturing {
  %v = pop.compiler.global_load "g2_1" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r2_2() : () capturing -> ()
  brox.call @r2_4() : () capturing -> ()
  brox.return
}

brox.func @r2_2() capturing {
  %v = pop.compiler.global_load "g2_2" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r2_3() : () capturing -> ()
  brox.call @r2_5() : () capturing -> ()
  brox.return
}

brox.func @r2_3() capturing {
  %v = pop.compiler.global_load "g2_3" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r2_4() : () capturing -> ()
  brox.call @r2_6() : () capturing -> ()
  brox.return
}

brox.func @r2_4() capturing {
  %v = pop.compiler.global_load "g2_4" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r2_5() : () capturing -> ()
  brox.call @r2_7() : () capturing -> ()
  brox.return
}

brox.func @r2_5() capturing {
  %v = pop.compiler.global_load "g2_5" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r2_6() : () capturing -> ()
  brox.call @r2_0() : () capturing -> ()
  brox.return
}

brox.func @r2_6() capturing {
  %v = pop.compiler.global_load "g2_6" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r2_7() : () capturing -> ()
  brox.call @r2_1() : () capturing -> ()
  brox.return
}

brox.func @r2_7() capturing {
  %v = pop.compiler.global_load "g2_7" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r2_0() : () capturing -> ()
  brox.call @r2_2() : () capturing -> ()
  brox.return
}

brox.func @main2() {
  %c = "test.source"() : () -> index
  pop.compiler.global_store "g2_0", %c : index
  pop.compiler.global_store "g2_1", %c : index
  pop.compiler.global_store "g2_2", %c : index
  pop.compiler.global_store "g2_3", %c : index
  pop.compiler.global_store "g2_4", %c : index
  pop.compiler.global_store "g2_5", %c : index
  pop.compiler.global_store "g2_6", %c : index
  pop.compiler.global_store "g2_7", %c : index
  brox.call @r2_2() : () capturing -> ()
  brox.return
}

brox.func @r3_0() capturing {
  %v = pop.compiler.global_load "g3_0" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r3_1() : () capturing -> ()
  brox.call @r3_3() : () capturing -> ()
  brox.return
}

brox.func @r3_1() capturing {
  %v = pop.compiler.global_load "g3_1" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r3_2() : () capturing -> ()
  brox.call @r3_4() : () capturing -> ()
  brox.return
}

brox.func @r3_2() capturing {
  %v = pop.compiler.global_load "g3_2" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r3_3() : () capturing -> ()
  brox.call @r3_5() : () capturing -> ()
  brox.return
}

brox.func @r3_3() capturing {
  %v = pop.compiler.global_load "g3_3" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r3_4() : () capturing -> ()
  brox.call @r3_6() : () capturing -> ()
  brox.return
}

brox.func @r3_4() capturing {
  %v = pop.compiler.global_load "g3_4" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r3_5() : () capturing -> ()
  brox.call @r3_7() : () capturing -> ()
  brox.return
}

brox.func @r3_5() capturing {
  %v = pop.compiler.global_load "g3_5" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r3_6() : () capturing -> ()
  brox.call @r3_0() : () capturing -> ()
  brox.return
}

brox.func @r3_6() capturing {
  %v = pop.compiler.global_load "g3_6" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r3_7() : () capturing -> ()
  brox.call @r3_1() : () capturing -> ()
  brox.return
}

brox.func @r3_7() capturing {
  %v = pop.compiler.global_load "g3_7" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r3_0() : () capturing -> ()
  brox.call @r3_2() : () capturing -> ()
  brox.return
}

brox.func @main3() {
  %c = "test.source"() : () -> index
  pop.compiler.global_store "g3_0", %c : index
  pop.compiler.global_store "g3_1", %c : index
  pop.compiler.global_store "g3_2", %c : index
  pop.compiler.global_store "g3_3", %c : index
  pop.compiler.global_store "g3_4", %c : index
  pop.compiler.global_store "g3_5", %c : index
  pop.compiler.global_store "g3_6", %c : index
  pop.compiler.global_store "g3_7", %c : index
  brox.call @r3_3() : () capturing -> ()
  brox.return
}

brox.func @r4_0() capturing {
  %v = pop.compiler.global_load "g4_0" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r4_1() : () capturing -> ()
  brox.call @r4_3() : () capturing -> ()
  brox.return
}

brox.func @r4_1() capturing {
  %v = pop.compiler.global_load "g4_1" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r4_2() : () capturing -> ()
  brox.call @r4_4() : () capturing -> ()
  brox.return
}

brox.func @r4_2() capturing {
  %v = pop.compiler.global_load "g4_2" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r4_3() : () capturing -> ()
  brox.call @r4_5() : () capturing -> ()
  brox.return
}

brox.func @r4_3() capturing {
  %v = pop.compiler.global_load "g4_3" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r4_4() : () capturing -> ()
  brox.call @r4_6() : () capturing -> ()
  brox.return
}

brox.func @r4_4() capturing {
  %v = pop.compiler.global_load "g4_4" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r4_5() : () capturing -> ()
  brox.call @r4_7() : () capturing -> ()
  brox.return
}

brox.func @r4_5() capturing {
  %v = pop.compiler.global_load "g4_5" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r4_6() : () capturing -> ()
  brox.call @r4_0() : () capturing -> ()
  brox.return
}

brox.func @r4_6() capturing {
  %v = pop.compiler.global_load "g4_6" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r4_7() : () capturing -> ()
  brox.call @r4_1() : () capturing -> ()
  brox.return
}

brox.func @r4_7() capturing {
  %v = pop.compiler.global_load "g4_7" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r4_0() : () capturing -> ()
  brox.call @r4_2() : () capturing -> ()
  brox.return
}

brox.func @main4() {
  %c = "test.source"() : () -> index
  pop.compiler.global_store "g4_0", %c : index
  pop.compiler.global_store "g4_1", %c : index
  pop.compiler.global_store "g4_2", %c : index
  pop.compiler.global_store "g4_3", %c : index
  pop.compiler.global_store "g4_4", %c : index
  pop.compiler.global_store "g4_5", %c : index
  pop.compiler.global_store "g4_6", %c : index
  pop.compiler.global_store "g4_7", %c : index
  brox.call @r4_4() : () capturing -> ()
  brox.return
}

brox.func @r5_0() capturing {
  %v = pop.compiler.global_load "g5_0" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r5_1() : () capturing -> ()
  brox.call @r5_3() : () capturing -> ()
  brox.return
}

brox.func @r5_1() capturing {
  %v = pop.compiler.global_load "g5_1" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r5_2() : () capturing -> ()
  brox.call @r5_4() : () capturing -> ()
  brox.return
}

brox.func @r5_2() capturing {
  %v = pop.compiler.global_load "g5_2" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r5_3() : () capturing -> ()
  brox.call @r5_5() : () capturing -> ()
  brox.return
}

brox.func @r5_3() capturing {
  %v = pop.compiler.global_load "g5_3" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r5_4() : () capturing -> ()
  brox.call @r5_6() : () capturing -> ()
  brox.return
}

brox.func @r5_4() capturing {
  %v = pop.compiler.global_load "g5_4" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r5_5() : () capturing -> ()
  brox.call @r5_7() : () capturing -> ()
  brox.return
}

brox.func @r5_5() capturing {
  %v = pop.compiler.global_load "g5_5" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r5_6() : () capturing -> ()
  brox.call @r5_0() : () capturing -> ()
  brox.return
}

brox.func @r5_6() capturing {
  %v = pop.compiler.global_load "g5_6" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r5_7() : () capturing -> ()
  brox.call @r5_1() : () capturing -> ()
  brox.return
}

brox.func @r5_7() capturing {
  %v = pop.compiler.global_load "g5_7" : index
  "test.use"(%v) : (index) -> ()
  brox.call @r5_0() : () capturing -> ()
  brox.call @r5_2() : () capturing -> ()
  brox.return
}

brox.func @main5() {
  %c = "test.source"() : () -> index
  pop.compiler.global_store "g5_0", %c : index
  pop.compiler.global_store "g5_1", %c : index
  pop.compiler.global_store "g5_2", %c : index
  pop.compiler.global_store "g5_3", %c : index
  pop.compiler.global_store "g5_4", %c : index
  pop.compiler.global_store "g5_5", %c : index
  pop.compiler.global_store "g5_6", %c : index
  pop.compiler.global_store "g5_7", %c : index
  brox.call @r5_5() : () capturing -> ()
  brox.return
}
