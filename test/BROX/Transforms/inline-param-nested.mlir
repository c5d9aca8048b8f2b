// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s --inline-param -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s --inline-param | FileCheck %s

// A call inside a compile-time loop of the caller is inlined into the
// loop's body, where its parameter is declared; the callee's own loop and
// the names it declares, which clash with the caller's, are renamed in
// every nested scope. The sum is the same with the calls and with their
// copies.

// CHECK-LABEL: brox.generator @caller<N>(
// CHECK:         brox.param.for i in N
// CHECK:           brox.param.declare N0 = <i>
// CHECK-NEXT:      brox.param.for i0 in N0
// CHECK:             brox.param.constant = <i0>
// CHECK-NEXT:        brox.param.constant = <N0>
// CHECK-NOT:     brox.call
brox.func @below(%i: index) -> i1 {
  %c3 = index.constant 3
  %r = index.cmp slt(%i, %c3)
  brox.return %r : i1
}
brox.func @next(%p: !brox.pointer<index>, %out: !brox.pointer<index> byref_result) {
  %i = pop.load %p : !brox.pointer<index>
  %c1 = index.constant 1
  %r = index.add %i, %c1
  pop.store %r, %out : !brox.pointer<index>
  brox.return
}
brox.generator @sum<N: index>(%a: index) -> index always_inline {
  %r = brox.param.for i in :index #brox.param.decl.ref<"N"> : index
   has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
   get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc = %a : index) -> index {
    %i = brox.param.constant = <#brox.param.decl.ref<"i"> : index>
    %n = brox.param.constant = <#brox.param.decl.ref<"N"> : index>
    %s = index.add %acc, %i
    %t = index.add %s, %n
    brox.param.for.continue %t : index
  } else {
    brox.unreachable
  }
  brox.return %r : index
}
// expected-remark @+1 {{results: 19 : index}}
brox.generator @caller<N: index>(%a: index) -> index attributes {test.evaluate, test.params = [1 : index], test.args = [10 : index]} {
  %r = brox.param.for i in :index #brox.param.decl.ref<"N"> : index
   has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
   get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc = %a : index) -> index {
    %s = brox.call @sum<#brox.param.decl.ref<"i"> : index>(%acc) : (index) -> index
    brox.param.for.continue %s : index
  } else {
    brox.unreachable
  }
  brox.return %r : index
}
