// RUN: not zarn-opt %s -brox-test-evaluate 2>&1 | FileCheck %s --check-prefixes=CHECK,PARAM
// RUN: not zarn-opt %s -brox-test-evaluate=concrete=true 2>&1 | FileCheck %s --check-prefixes=CHECK,CONCRETE

// Reading the alternative that the variant does not hold fails in both
// interpreters: the parametric hook says why, the concrete one runs the
// folder, which refuses.

// CHECK: evaluate-variant-get.mlir:14:1: error: failed to interpret function @wrong_alternative
// CHECK: evaluate-variant-get.mlir:16:8: note: failed to interpret operation brox.variant.get{index: 0 : index}(#brox.variant<:i32 8, 1> : !brox.variant<i32, i32>)
// PARAM: evaluate-variant-get.mlir:16:8: note: input ill formed
// CONCRETE: evaluate-variant-get.mlir:16:8: note: failed to fold operation brox.variant.get{index: 0 : index}(#brox.variant<:i32 8, 1> : !brox.variant<i32, i32>)
// CHECK-NOT: remark

brox.func @wrong_alternative(%a: i32) -> i32 attributes {test.evaluate, test.args = [8 : i32]} {
  %v = brox.variant.create %a, 1 : <i32, i32>
  %g = brox.variant.get %v, 0 : <i32, i32>
  brox.return %g : i32
}
