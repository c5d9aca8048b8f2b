// Closures outlined before elaboration compute after promise resolution what
// the interpreter computes from the compiler globals: the captured values
// become arguments, passed on by the capturing closure that calls the inner
// one.
// RUN: zarn-opt %s --pass-pipeline='builtin.module(outline-closures,elaborate-generators)' --korvo-workers=1 | sed 's/@main() -> index {/@main() -> index attributes {test.evaluate} {/' > %t.mlir
// RUN: zarn-opt %t.mlir --brox-test-evaluate -o /dev/null 2>&1 | FileCheck %s
// RUN: zarn-opt %t.mlir --pass-pipeline='builtin.module(resolve-compiler-promises,brox-test-evaluate)' -o /dev/null 2>&1 | FileCheck %s
// RUN: zarn-opt %t.mlir --pass-pipeline='builtin.module(resolve-compiler-promises,brox-test-evaluate{concrete=true})' -o /dev/null 2>&1 | FileCheck %s
// RUN: zarn-opt %t.mlir --resolve-compiler-promises | FileCheck %s --check-prefix=IR

// 4 + 30 in the outer closure, plus 500 in the inner one it calls.
// CHECK: remark: results: 534 : index

// IR-LABEL: brox.func @main_inner(
// IR-SAME:      %[[B:[^:]*]]: index, %[[I500:[^:]*]]: index) capturing -> index
// IR-NEXT:      index.add %[[B]], %[[I500]]
// IR-LABEL: brox.func @main_outer(
// IR-SAME:      %[[A:[^:]*]]: index, %[[O500:[^:]*]]: index, %[[O30:[^:]*]]: index) capturing -> index
// IR-NEXT:      %[[S:.*]] = index.add %[[A]], %[[O30]]
// IR-NEXT:      brox.call @main_inner(%[[S]], %[[O500]])
// IR-LABEL: brox.func export @main(
// IR-NEXT:      %[[C4:.*]] = index.constant 4
// IR-NEXT:      %[[C30:.*]] = index.constant 30
// IR-NEXT:      %[[C500:.*]] = index.constant 500
// IR-NEXT:      brox.call @main_outer(%[[C4]], %[[C500]], %[[C30]])
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator export @main() -> index {
    %c4 = index.constant 4
    %c30 = index.constant 30
    %c500 = index.constant 500
    brox.param.declare.region outer = (%a: index) capturing -> index {
      %s = index.add %a, %c30
      brox.param.declare.region inner = (%b: index) capturing -> index {
        %t = index.add %b, %c500
        brox.return %t : index
      }
      %u = brox.call_param[(index) capturing -> index: inner](%s)
      brox.return %u : index
    }
    %r = brox.call_param[(index) capturing -> index: outer](%c4)
    brox.return %r : index
  }
}
