// RUN: zarn-opt %s --inline-param -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefix=UPDATE
// RUN: zarn-opt %s '--inline-param=update-debug-info=false' -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefix=KEEP

// With update-debug-info, the parameter references in the locations of the
// copied ops are renamed with the parameters; without it they are left.

// UPDATE-LABEL: brox.generator @g<N>(
// UPDATE-NEXT:    brox.param.declare N0 = <N>
// UPDATE-NEXT:    brox.param.constant = <N0> loc(fused<#brox.param.decl.ref<"N0"> : index>["f.zn":2:2])
// KEEP-LABEL: brox.generator @g<N>(
// KEEP-NEXT:    brox.param.declare N0 = <N>
// KEEP-NEXT:    brox.param.constant = <N0> loc(fused<#brox.param.decl.ref<"N"> : index>["f.zn":2:2])

brox.generator @f<N: index>(%a: index) -> index always_inline {
  %c = brox.param.constant = <N> loc(fused<#brox.param.decl.ref<"N"> : index>["f.zn":2:2])
  %s = index.add %a, %c
  brox.return %s : index
}
brox.generator @g<N: index>(%a: index) -> index {
  %r = brox.call @f<N>(%a) : (index) -> index
  brox.return %r : index
}
