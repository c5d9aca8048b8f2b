// RUN: zarn-opt %s --inline-param > %t.inlined
// RUN: zarn-opt %s > %t.plain
// RUN: cmp %t.inlined %t.plain
// RUN: zarn-opt %s --inline-param | FileCheck %s

// Nothing to inline: functions, generators without calls and calls of
// functions leave the module as it was.

// CHECK-LABEL: brox.generator @uses_func(
// CHECK-NEXT:    brox.call @f(
brox.func @f(%a: index) -> index always_inline {
  brox.return %a : index
}
brox.generator @leaf<N: index>(%a: index) -> index always_inline {
  %c = brox.param.constant = <N>
  brox.return %c : index
}
brox.generator @uses_func(%a: index) -> index always_inline {
  %r = brox.call @f(%a) : (index) -> index
  brox.return %r : index
}
