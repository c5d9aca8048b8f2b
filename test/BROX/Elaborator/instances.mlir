// RUN: zarn-opt %s --elaborate-generators --korvo-workers=1 | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators --korvo-workers=1 > %t.one
// RUN: zarn-opt %s --elaborate-generators --korvo-workers=8 > %t.eight
// RUN: cmp %t.one %t.eight
// RUN: zarn-opt %s --elaborate-generators --korvo-workers=8 -emit-bytecode | zarn-opt | FileCheck %s

// The exported root calls a generator with two parameter values and a
// self-recursive generator. Every instance becomes a concrete function named
// after its values; the module holds the other ops in their order, then the
// instances of each generator in module order, sorted by printed values,
// whatever the number of workers.

// CHECK-LABEL: module attributes
// CHECK-SAME:    brox.env = #brox.env<{}>
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  // CHECK-NEXT: brox.func @helper(%{{.*}}: index) -> index
  brox.func @helper(%a: index) -> index {
    brox.return %a : index
  }
  // CHECK:      brox.func @"pick,N=2"(%[[A:.*]]: index) -> index {
  // CHECK-NEXT:   %[[C:.*]] = brox.param.constant = <2>
  // CHECK-NEXT:   %[[S:.*]] = index.add %[[A]], %[[C]]
  // CHECK-NEXT:   brox.return %[[S]] : index
  // CHECK:      brox.func @"pick,N=4"(
  // CHECK:        brox.param.constant = <4>
  brox.generator @pick<N: index>(%a: index) -> index {
    %c = brox.param.constant = <N>
    %s = index.add %a, %c
    brox.return %s : index
  }
  // A generator nobody uses gets no instance.
  // CHECK-NOT:  unused
  brox.generator @unused<N: index>() {
    brox.return
  }
  // CHECK:      brox.func @"loop,N=1"(%[[X:.*]]: index) -> index {
  // CHECK-NEXT:   %[[R:.*]] = brox.call @"loop,N=1"(%[[X]]) : (index) -> index
  brox.generator @loop<N: index>(%a: index) -> index {
    %r = brox.call @loop<N>(%a) : (index) -> index
    brox.return %r : index
  }
  // Two instances that call each other at run time complete together.
  // CHECK:      brox.func @"ping,N=1"(
  // CHECK-NEXT:   brox.call @"pong,N=1"
  // CHECK:      brox.func @"pong,N=1"(
  // CHECK-NEXT:   brox.call @"ping,N=1"
  brox.generator @ping<N: index>(%a: index) -> index {
    %r = brox.call @pong<N>(%a) : (index) -> index
    brox.return %r : index
  }
  brox.generator @pong<N: index>(%a: index) -> index {
    %r = brox.call @ping<N>(%a) : (index) -> index
    brox.return %r : index
  }
  // CHECK:      brox.func export @main() -> index {
  // CHECK:        brox.call @"pick,N=4"
  // CHECK:        brox.call @"pick,N=2"
  // CHECK:        brox.call @"loop,N=1"
  // CHECK:        brox.call @"ping,N=1"
  // CHECK:        brox.call @helper
  brox.generator export @main() -> index {
    %a = index.constant 3
    %r = brox.call @pick<4>(%a) : (index) -> index
    %s = brox.call @pick<2>(%r) : (index) -> index
    %t = brox.call @loop<1>(%s) : (index) -> index
    %p = brox.call @ping<1>(%t) : (index) -> index
    %u = brox.call @helper(%p) : (index) -> index
    brox.return %u : index
  }
  // A non-exported generator without inputs is no root while an exported
  // one exists.
  // CHECK-NOT:  @other
  brox.generator @other() {
    brox.return
  }
  // CHECK-NOT:  brox.generator
}
