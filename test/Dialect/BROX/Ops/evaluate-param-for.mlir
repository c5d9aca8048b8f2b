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
// Has-next is false at once: the body never runs and the results are the
// loop's operands.
// expected-remark @+1 {{results: 7 : index}}
brox.generator @never() -> index attributes {test.evaluate} {
  %z = index.constant 7
  %r = brox.param.for i in :index 5
   has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below3> : !brox.generator<(index) -> i1>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> (%acc = %z : index) -> index {
    brox.param.for.continue %acc : index
  } else {
    brox.param.yield %z : index
  }
  brox.return %r : index
}

// -----

// The iterator goes true, then false: the first iteration continues from
// inside a compile-time if, the second breaks from it. Each call runs its
// loop afresh, so both calls count two iterations.

brox.func @always(%b: !brox.scalar<bool>) -> !brox.scalar<bool> {
  %t = brox.param.constant: !brox.scalar<bool> = <#brox<simd true>>
  brox.return %t : !brox.scalar<bool>
}
brox.func @to_false(%p: !brox.pointer<!brox.scalar<bool>>) -> !brox.scalar<bool> {
  %f = brox.param.constant: !brox.scalar<bool> = <#brox<simd false>>
  brox.return %f : !brox.scalar<bool>
}
brox.func @breaks(%start: index) -> index {
  %r = brox.param.for b : !brox.scalar<bool> in :!brox.scalar<bool> #brox<simd true>
   has_next :!brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>> #brox.symbol.constant<@always> : !brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>> #brox.symbol.constant<@to_false> : !brox.generator<(!brox.scalar<bool>) -> !brox.scalar<bool>> (%acc = %start : index) -> index {
    %c1 = index.constant 1
    %n = index.add %acc, %c1
    brox.param.if <#brox.param.decl.ref<"b"> : !brox.scalar<bool>> {
      brox.param.for.continue %n : index
    } else {
      brox.param.for.break %n : index
    }
    brox.param.for.goto.else
  } else {
    brox.param.yield %start : index
  }
  brox.return %r : index
}
// expected-remark @+1 {{results: 2 : index, 102 : index}}
brox.func @breaks_twice() -> (index, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c100 = index.constant 100
  %a = brox.call @breaks(%c0) : (index) -> index
  %b = brox.call @breaks(%c100) : (index) -> index
  brox.return %a, %b : index, index
}

// -----

// A has-next generator that does not answer with a bool stops the run.

brox.func @not_bool(%i: index) -> index {
  brox.return %i : index
}
brox.func @next(%p: !brox.pointer<index>) -> index {
  %c1 = index.constant 1
  brox.return %c1 : index
}
// expected-error @+1 {{failed to interpret function @not_bool_loop}}
brox.generator @not_bool_loop() -> index attributes {test.evaluate} {
  %z = index.constant 0
  // expected-note @+2 {{failed to interpret operation brox.param.for}}
  // expected-note @+1 {{the has-next generator of brox.param.for did not produce a bool; it must return a builtin or scalar bool}}
  %r = brox.param.for i in :index 0
   has_next :!brox.generator<(index) -> index> #brox.symbol.constant<@not_bool> : !brox.generator<(index) -> index>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> (%acc = %z : index) -> index {
    brox.param.for.continue %acc : index
  } else {
    brox.param.yield %z : index
  }
  brox.return %r : index
}

// -----

// A next-iterator generator that is not in the module stops the run.

brox.func @below3(%i: index) -> i1 {
  %c3 = index.constant 3
  %r = index.cmp slt(%i, %c3)
  brox.return %r : i1
}
// expected-error @+1 {{failed to interpret function @missing_next}}
brox.generator @missing_next() -> index attributes {test.evaluate} {
  %z = index.constant 0
  // expected-note @+2 {{failed to interpret operation brox.param.for}}
  // expected-note @+1 {{no function body for 'gone'}}
  %r = brox.param.for i in :index 0
   has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below3> : !brox.generator<(index) -> i1>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@gone> : !brox.generator<(index) -> index> (%acc = %z : index) -> index {
    brox.param.for.continue %acc : index
  } else {
    brox.param.yield %z : index
  }
  brox.return %r : index
}

// -----

// A next-iterator generator that takes a result slot must take it as a
// pointer.

brox.func @below3(%i: index) -> i1 {
  %c3 = index.constant 3
  %r = index.cmp slt(%i, %c3)
  brox.return %r : i1
}
// expected-note @+1 {{result argument is not a pointer}}
brox.func @slot_not_pointer(%p: !brox.pointer<index>, %slot: index) {
  brox.return
}
// expected-error @+1 {{failed to interpret function @bad_slot}}
brox.generator @bad_slot() -> index attributes {test.evaluate} {
  %z = index.constant 0
  // expected-note @+1 {{failed to interpret operation brox.param.for}}
  %r = brox.param.for i in :index 0
   has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below3> : !brox.generator<(index) -> i1>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@slot_not_pointer> : !brox.generator<(index) -> index> (%acc = %z : index) -> index {
    brox.param.for.continue %acc : index
  } else {
    brox.param.yield %z : index
  }
  brox.return %r : index
}
