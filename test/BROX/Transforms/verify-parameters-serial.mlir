// RUN: not zarn-opt -allow-unregistered-dialect %s -verify-parameters=simplify=true --mlir-disable-threading 2>&1 | FileCheck %s --implicit-check-not=error:

// On one thread the regions are verified in work-list order and the first
// failing one ends the run: of the two faulty generators only the first is
// reported, and nothing is printed.
// CHECK: error: 'test.use' op invalid use of parameter with no declaration M
// CHECK-NOT: brox.generator

brox.generator @fine() {
  brox.param.declare A = <1>
  "test.use"() {v = #brox.param.decl.ref<"A"> : index} : () -> ()
  brox.return
}

brox.generator @first<N>() {
  "test.use"() {v = #brox.param.decl.ref<"M"> : index} : () -> ()
  brox.return
}

brox.generator @second<N>() {
  "test.use"() {v = #brox.param.decl.ref<"Z"> : index} : () -> ()
  brox.return
}
