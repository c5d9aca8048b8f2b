// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics

// Compile-time loops: the has-next generator is asked before each
// iteration, the next-iterator generator reads the iterator through a
// pointer, and the loop values carry from one iteration to the next.

brox.func @below3(%i: index) -> i1 {
  %c3 = index.constant 3
  %r = index.cmp slt(%i, %c3)
  brox.return %r : i1
}
brox.func @next(%p: !brox.pointer<index>) -> index {
  %s = brox.struct.create(%p) : !brox.struct<(!brox.pointer<index>)>
  %l = brox.struct.load_indirect %s : <(!brox.pointer<index>)>
  %i = brox.struct.extract %l[0] : <(index)>
  %c1 = index.constant 1
  %r = index.add %i, %c1
  brox.return %r : index
}
// Three iterations, each adding the bound iterator to the count of 10:
// 10 + 0 + 1 + 2.
// expected-remark @+1 {{results: 13 : index}}
brox.generator @three() -> index attributes {test.evaluate} {
  %z = index.constant 10
  %r = brox.param.for i in :index 0
   has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below3> : !brox.generator<(index) -> i1>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> (%acc = %z : index) -> index {
    %i = brox.param.constant = <#brox.param.decl.ref<"i"> : index>
    %n = index.add %acc, %i
    brox.param.for.continue %n : index
  } else {
    brox.param.yield %z : index
  }
  brox.return %r : index
}
