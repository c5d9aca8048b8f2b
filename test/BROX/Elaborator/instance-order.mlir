// RUN: zarn-opt %s --elaborate-generators --korvo-workers=1 | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators --korvo-workers=8 | FileCheck %s

// The instances of a generator are ordered by their printed values joined
// by ", ", as text: instances sharing a first value are ordered by the rest
// ("10 : index" before "2 : index"), and a shorter value before a longer
// one it begins ("1 : index, ..." before "10 : index, ...").

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  // CHECK:      brox.func @"pair,A=1,B=99"(
  // CHECK:      brox.func @"pair,A=10,B=1"(
  // CHECK:      brox.func @"pair,A=7,B=10"(
  // CHECK:      brox.func @"pair,A=7,B=2"(
  // CHECK:      brox.func export @main()
  brox.generator @pair<A: index, B: index>(%a: index) -> index {
    %c = brox.param.constant = <A>
    %d = brox.param.constant = <B>
    %s = index.add %a, %c
    %t = index.add %s, %d
    brox.return %t : index
  }
  brox.generator export @main() -> index {
    %a = index.constant 3
    %r = brox.call @pair<7, 2>(%a) : (index) -> index
    %s = brox.call @pair<10, 1>(%r) : (index) -> index
    %t = brox.call @pair<7, 10>(%s) : (index) -> index
    %u = brox.call @pair<1, 99>(%t) : (index) -> index
    brox.return %u : index
  }
}
