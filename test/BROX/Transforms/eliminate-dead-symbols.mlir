// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -eliminate-dead-symbols | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -eliminate-dead-symbols > %t.once
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %t.once -eliminate-dead-symbols > %t.twice
// RUN: diff %t.once %t.twice

// The exported @main reaches @a, which reaches @b, and @deep through an
// attribute nested in an array; @outer is the root of a nested reference
// and @held is referenced from an op that is no symbol. @unused and the
// pair that only reference each other are erased; a second run erases
// nothing.

// CHECK-LABEL: module
// CHECK-DAG: brox.func export @main()
// CHECK-DAG: brox.func @a()
// CHECK-DAG: brox.func @b()
// CHECK-DAG: brox.func @deep()
// CHECK-DAG: brox.func @outer()
// CHECK-DAG: brox.func @held()
// CHECK-DAG: "test.holder"() {ref = @held}
// CHECK-NOT: @unused()
// CHECK-NOT: @dead_caller()
// CHECK-NOT: @dead_callee()


module {
  brox.func export @main() {
    brox.call @a() : () -> ()
    "test.use"() {nested = [[@deep]], inner = @outer::@inner} : () -> ()
    brox.return
  }
  brox.func @a() {
    brox.call @b() : () -> ()
    brox.return
  }
  brox.func @b() {
    brox.return
  }
  brox.func @deep() {
    brox.return
  }
  brox.func @outer() {
    brox.return
  }
  "test.holder"() {ref = @held} : () -> ()
  brox.func @held() {
    brox.return
  }
  brox.func @unused() {
    brox.return
  }
  brox.func @dead_caller() {
    brox.call @dead_callee() : () -> ()
    brox.return
  }
  brox.func @dead_callee() {
    brox.call @dead_caller() : () -> ()
    brox.return
  }
}

// -----

// Without an exported declaration every top-level symbol goes.

// CHECK-LABEL: module
// CHECK-NOT: brox.func

module {
  brox.func @f() {
    brox.call @g() : () -> ()
    brox.return
  }
  brox.func @g() {
    brox.return
  }
}
