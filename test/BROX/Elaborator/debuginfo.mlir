// RUN: zarn-opt %s --elaborate-generators=elaborate-debuginfo=true -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefix=KEPT

// With "elaborate-debuginfo" the locations of an instance, its own and its
// body's, down into compile-time branches, hold its parameter values;
// without it they keep the generator's parameter expressions.

// CHECK-LABEL: brox.func @"g,N=1"() -> index {
// CHECK-NEXT:    brox.param.constant = <1> loc(fused<1 : index>["g.zarn":2:3])
// CHECK-NEXT:    brox.param.constant = <2> loc(fused<1 : index>["g.zarn":4:5])
// CHECK:       } loc(fused<1 : index>["g.zarn":1:1])
// CHECK-LABEL: brox.func @"g,N=5"() -> index {
// CHECK-NEXT:    brox.param.constant = <5> loc(fused<5 : index>["g.zarn":2:3])
// CHECK:       } loc(fused<5 : index>["g.zarn":1:1])
// KEPT-LABEL:  brox.func @"g,N=1"() -> index {
// KEPT-NEXT:     brox.param.constant = <1> loc(fused<#brox.param.decl.ref<"N"> : index>["g.zarn":2:3])
// KEPT:        } loc(fused<#brox.param.decl.ref<"N"> : index>["g.zarn":1:1])
brox.generator @g<N: index>() -> index {
  %c = brox.param.constant = <N> loc(fused<#brox.param.decl.ref<"N"> : index>["g.zarn":2:3])
  %r = brox.param.if <#brox.param.expr<lt, #brox.param.decl.ref<"N"> : index, 3 : index> : !brox.scalar<bool>> -> index {
    %a = brox.param.constant = <#brox.param.expr<add, #brox.param.decl.ref<"N"> : index, 1 : index> : index> loc(fused<#brox.param.decl.ref<"N"> : index>["g.zarn":4:5])
    brox.param.yield %a : index
  } else {
    brox.param.yield %c : index
  }
  brox.return %r : index
} loc(fused<#brox.param.decl.ref<"N"> : index>["g.zarn":1:1])
brox.generator export @main() {
  %x = brox.call @g<1>() : () -> index
  %y = brox.call @g<5>() : () -> index
  brox.return
}
