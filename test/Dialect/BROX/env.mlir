// The environment of the defines FOO, N=0042 and A=b=c, as a module carries
// it, reads back in every form.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK: module attributes {brox.env = #brox.env<{A = "b=c" : !brox.string, FOO, N = 42 : index}>}
module attributes {brox.env = #brox.env<{N = 42 : index, FOO, A = "b=c" : !brox.string}>} {
  // CHECK: "test.op"() {e = #brox.env<{}>} : () -> ()
  "test.op"() {e = #brox.env<{}>} : () -> ()
}
