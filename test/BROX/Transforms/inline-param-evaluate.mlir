// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s --inline-param -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s --inline-param | FileCheck %s

// The inlined bodies compute what the calls did: parameter values bound
// to renamed declarations, an early return through the scope's exit, and
// a parameter expression of the caller passed on.

// CHECK-LABEL: brox.generator @main<K>(
// CHECK-NOT:     brox.call
// CHECK:         brox.return

brox.generator @scale<N: index>(%a: index) -> index always_inline {
  %c = brox.param.constant = <N>
  %s = index.mul %a, %c
  brox.return %s : index
}
brox.generator @clamp<N: index>(%a: index) -> index always_inline {
  %n = brox.param.constant = <N>
  %big = index.cmp sgt(%a, %n)
  %b = pop.cast_from_builtin %big : i1 to !brox.scalar<bool>
  hlcf.if %b {
    brox.return %n : index
  } else {
    hlcf.yield
  }
  %r = brox.call @scale<N>(%a) : (index) -> index
  brox.return %r : index
}
// 3 * 4 = 12, not above K + 10 = 15, so it is scaled by 15: 180; then
// 180 is above 15 and is clamped to 15; plus 3.
// expected-remark @+1 {{results: 18 : index}}
brox.generator @main<K: index>(%a: index) -> index attributes {test.evaluate, test.params = [5 : index], test.args = [3 : index]} {
  %x = brox.call @scale<4>(%a) : (index) -> index
  %y = brox.call @clamp<#brox.param.expr<add, #brox.param.decl.ref<"K"> : index, 10 : index> : index>(%x) : (index) -> index
  %z = brox.call @clamp<#brox.param.expr<add, #brox.param.decl.ref<"K"> : index, 10 : index> : index>(%y) : (index) -> index
  %s = index.add %z, %a
  brox.return %s : index
}
