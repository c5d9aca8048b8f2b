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
