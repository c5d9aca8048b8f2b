// RUN: zarn-opt -allow-unregistered-dialect %s -lift-and-fold-apply --mlir-print-debuginfo | FileCheck %s

// An apply lifted out of a constant the folder moved up without a location
// is placed at the line of the first op of the constant's block that holds
// a use, however deep the use is nested in it: the outer conditional here,
// not the later one whose use is nearer, nor the use itself.
// CHECK-LABEL: brox.generator @used_deep<N>(
// CHECK-NEXT:    brox.param.apply *"(lifted)apply_0" = [(index) -> index: f](N) loc(#[[LIFTED:loc[0-9]*]])
// CHECK:         "test.const"() {v = #brox.param.decl.ref<"(lifted)apply_0"> : index}
// CHECK:         #[[LIFTED]] = loc("first")

brox.generator @used_deep<N>(%c: !brox.scalar<bool>) {
  brox.param.declare f: !brox.generator<(index) -> index> = <@h>
  %k = "test.const"() {v = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, #brox.param.decl.ref<"N"> : index> : index} : () -> index loc(unknown)
  "test.other"() : () -> () loc("other")
  hlcf.if %c {
    hlcf.if %c {
      "test.use"(%k) : (index) -> () loc("deep")
      hlcf.yield
    } else {
      hlcf.yield
    } loc("inner")
    hlcf.yield
  } else {
    hlcf.yield
  } loc("first")
  hlcf.if %c {
    "test.use"(%k) : (index) -> () loc("shallow")
    hlcf.yield
  } else {
    hlcf.yield
  } loc("second")
  brox.return
}
brox.func @h(%a: index) -> index {
  brox.return %a : index
}
