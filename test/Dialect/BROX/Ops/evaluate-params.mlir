// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics

// Parameter operations in generators: a compile-time if takes the branch
// its bound condition names and sees the generator's bindings; declared
// parameters are read back; assertions hold or stop the run.

// expected-remark @+1 {{results: 5 : index, 4 : index}}
brox.generator @pick<flag: !brox.scalar<bool>>(%a: index) -> (index, index) attributes {test.evaluate, test.params = [#brox<simd true> : !brox.scalar<bool>], test.args = [5 : index]} {
  %r = brox.param.if <#brox.param.decl.ref<"flag"> : !brox.scalar<bool>> -> index {
    brox.param.yield %a : index
  } else {
    %c = index.constant 0
    brox.param.yield %c : index
  }
  brox.param.declare N = <4>
  %n = brox.param.constant = <#brox.param.decl.ref<"N"> : index>
  brox.return %r, %n : index, index
}
// expected-remark @+1 {{results: 0 : index}}
brox.generator @pick_else<flag: !brox.scalar<bool>>(%a: index) -> index attributes {test.evaluate, test.params = [#brox<simd false> : !brox.scalar<bool>], test.args = [5 : index]} {
  %r = brox.param.if <#brox.param.decl.ref<"flag"> : !brox.scalar<bool>> -> index {
    brox.param.yield %a : index
  } else {
    %c = index.constant 0
    brox.param.yield %c : index
  }
  brox.return %r : index
}
// expected-remark @+1 {{results: 5 : index}}
brox.generator @holds(%a: index) -> index attributes {test.evaluate, test.args = [5 : index]} {
  brox.param.assert <true>, "always"
  brox.return %a : index
}
// A branch reads the generator's own parameter.
// expected-remark @+1 {{results: 7 : index}}
brox.generator @branch_reads<flag: !brox.scalar<bool>, N: index>() -> index attributes {test.evaluate, test.params = [#brox<simd true> : !brox.scalar<bool>, 7 : index]} {
  %r = brox.param.if <#brox.param.decl.ref<"flag"> : !brox.scalar<bool>> -> index {
    %n = brox.param.constant = <#brox.param.decl.ref<"N"> : index>
    brox.param.yield %n : index
  } else {
    %c = index.constant 0
    brox.param.yield %c : index
  }
  brox.return %r : index
}

// -----

// A failed assertion stops the run with its message.

// expected-error @+1 {{failed to interpret function @fails}}
brox.generator @fails(%a: index) -> index attributes {test.evaluate, test.args = [5 : index]} {
  // expected-note @+2 {{failed to interpret operation brox.param.assert{cond: #brox<simd false> : !brox.scalar<bool>, message: "never" : !brox.string}()}}
  // expected-note @+1 {{constraint failed: never}}
  brox.param.assert <false>, "never"
  brox.return %a : index
}

// -----

// Applications run the callee at compile time and bind its result: a
// function, and a generator with its parameter value bound.

brox.func @inc(%i: index) -> index {
  %c1 = index.constant 1
  %r = index.add %i, %c1
  brox.return %r : index
}
brox.generator @plus<K: index>(%i: index) -> index {
  %k = brox.param.constant = <#brox.param.decl.ref<"K"> : index>
  %r = index.add %i, %k
  brox.return %r : index
}
// expected-remark @+1 {{results: 42 : index}}
brox.func @applies() -> index attributes {test.evaluate} {
  brox.param.apply R = [(index) -> index: @inc](41)
  %r = brox.param.constant = <#brox.param.decl.ref<"R"> : index>
  brox.return %r : index
}
// Two applications, the second of a generator fed the first's result.
// expected-remark @+1 {{results: 42 : index, 45 : index}}
brox.generator @applies_twice() -> (index, index) attributes {test.evaluate} {
  brox.param.apply R = [(index) -> index: @inc](41)
  %r = brox.param.constant = <#brox.param.decl.ref<"R"> : index>
  brox.param.apply S = [(index) -> index: @plus<3>](#brox.param.decl.ref<"R"> : index)
  %s = brox.param.constant = <#brox.param.decl.ref<"S"> : index>
  brox.return %r, %s : index, index
}

// -----

// A callee that is not in the module stops the run.

// expected-error @+1 {{failed to interpret function @applies_missing}}
brox.func @applies_missing() -> index attributes {test.evaluate} {
  // expected-note @+2 {{failed to interpret operation brox.param.apply}}
  // expected-note @+1 {{no function body for 'gone'}}
  brox.param.apply R = [(index) -> index: @gone](41)
  %r = brox.param.constant = <#brox.param.decl.ref<"R"> : index>
  brox.return %r : index
}

// -----

// A parameter no one binds cannot be a result of the run.

// expected-error @+1 {{result 0 still names the unbound parameter 'Q'; declare or bind it before the run ends}}
brox.func @unbound() -> index attributes {test.evaluate} {
  %r = brox.param.constant = <#brox.param.decl.ref<"Q"> : index>
  brox.return %r : index
}

// -----

// Nor can it be the result of an application.

brox.func @leaks(%i: index) -> index {
  %r = brox.param.constant = <#brox.param.decl.ref<"Q"> : index>
  brox.return %r : index
}
// expected-error @+1 {{failed to interpret function @applies_leak}}
brox.func @applies_leak() -> index attributes {test.evaluate} {
  // expected-note @+2 {{failed to interpret operation brox.param.apply}}
  // expected-note @+1 {{the result of 'leaks' still names the unbound parameter 'Q'; declare or bind it before the call returns}}
  brox.param.apply R = [(index) -> index: @leaks](41)
  %r = brox.param.constant = <#brox.param.decl.ref<"R"> : index>
  brox.return %r : index
}

// -----

// Applications nest no deeper than the evaluator's depth limit, however
// many evaluators they run in.

// expected-note @+4 {{error recurses 100 times:}}
// expected-note @+3 {{failed to interpret function @rec}}
// expected-note @+2 {{remaining errors after:}}
// expected-note @+1 {{interpreter is 101 levels deep - infinite recursion?}}
brox.func @rec(%i: index) -> index {
  // expected-note @+1 {{failed to interpret operation brox.param.apply}}
  brox.param.apply R = [(index) -> index: @rec](41)
  %r = brox.param.constant = <#brox.param.decl.ref<"R"> : index>
  brox.return %r : index
}
// expected-error @+1 {{failed to interpret function @deep}}
brox.func @deep() -> index attributes {test.evaluate} {
  // expected-note @+1 {{failed to interpret operation brox.param.apply}}
  brox.param.apply R = [(index) -> index: @rec](41)
  %r = brox.param.constant = <#brox.param.decl.ref<"R"> : index>
  brox.return %r : index
}
