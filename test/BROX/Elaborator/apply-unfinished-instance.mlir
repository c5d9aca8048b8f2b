// RUN: not zarn-opt %s --elaborate-generators --korvo-workers=1 -split-input-file 2>&1 | FileCheck %s --check-prefix=WAIT
// RUN: not zarn-opt %s --elaborate-generators --korvo-workers=8 -split-input-file 2>&1 | FileCheck %s --check-prefix=WAIT
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=1 -split-input-file 2>&1 | FileCheck %s --check-prefix=WAIT
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=8 -split-input-file 2>&1 | FileCheck %s --check-prefix=WAIT
// RUN: not zarn-opt %s --elaborate-generators --korvo-workers=8 -split-input-file 2>&1 | FileCheck %s --check-prefix=SELF
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=8 -split-input-file 2>&1 | FileCheck %s --check-prefix=PSELF
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=1 -split-input-file 2>&1 | FileCheck %s --check-prefix=CYCLE
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=8 -split-input-file 2>&1 | FileCheck %s --check-prefix=CYCLE8
// RUN: not zarn-opt %s --elaborate-generators --korvo-workers=1 -split-input-file 2>&1 | FileCheck %s --check-prefix=LATE
// RUN: not zarn-opt %s --elaborate-generators --korvo-workers=8 -split-input-file 2>&1 | FileCheck %s --check-prefix=LATE
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=1 -split-input-file 2>&1 | FileCheck %s --check-prefix=LATE
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=8 -split-input-file 2>&1 | FileCheck %s --check-prefix=LATE
// RUN: not zarn-opt %s --elaborate-generators --korvo-workers=8 -split-input-file 2>&1 >/dev/null | FileCheck %s --check-prefix=NEVER
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=8 -split-input-file 2>&1 >/dev/null | FileCheck %s --check-prefix=NEVER

// A compile-time call of an instance named by its symbol interprets the
// instance's final body: the caller waits while the instance is still being
// elaborated (here, behind a long compile-time computation), and never reads
// the parameter expressions of a body half done.

// WAIT-LABEL: brox.func @"use,M=1"() -> index {
// WAIT-NEXT:    %index3 = brox.param.constant = <3>
// WAIT-NEXT:    brox.return %index3 : index
brox.generator @spin<N: index>() -> index {
  %r = brox.param.if <#brox.param.expr<eq, #brox.param.decl.ref<"N"> : index, 0 : index> : !brox.scalar<bool>> -> index {
    %z = brox.param.constant = <0>
    brox.param.yield %z : index
  } else {
    brox.param.apply R = [() -> index: @spin<#brox.param.expr<add, #brox.param.decl.ref<"N"> : index, -1 : index> : index>]()
    %c = brox.param.constant = <R>
    brox.param.yield %c : index
  }
  brox.return %r : index
}
brox.generator @val<N: index>() -> index {
  brox.param.apply S = [() -> index: @spin<400>]()
  %c = brox.param.constant = <N>
  brox.return %c : index
}
brox.generator @use<M: index>() -> index {
  brox.param.apply R = [() -> index: @"val,N=3"]()
  %c = brox.param.constant = <R>
  brox.return %c : index
}
brox.generator export @main() {
  %y = brox.call @val<3>() : () -> index
  %x = brox.call @use<1>() : () -> index
  brox.return
}

// -----

// An instance that needs its own final body at compile time.
// SELF:      :[[# @LINE + 8]]:3: error: function recursively calls itself in the parameter domain
// SELF:      :[[# @LINE + 7]]:3: note: function instantiation in parameter domain that recursively requires itself
// PSELF:      :[[# @LINE + 6]]:3: error: function recursively calls itself in the parameter domain
// PSELF-NEXT: brox.param.apply R = [() -> index: @"me,N=1"]()
// PSELF-NEXT: ^
// PSELF-NEXT: :[[# @LINE + 2]]:1: note: function instantiation failed 1
// PSELF-NEXT: brox.generator @me
brox.generator @me<N: index>() -> index {
  brox.param.apply R = [() -> index: @"me,N=1"]()
  %c = brox.param.constant = <R>
  brox.return %c : index
}
brox.generator export @main() {
  %x = brox.call @me<1>() : () -> index
  brox.return
}

// -----

// An apply that names an instance nothing has asked for yet waits until a
// node asks for it: here `d<1>` asks for `b<1>` only once `spin<50>` is
// finished, long after `a<1>` looked.
// LATE-LABEL: brox.func @"a,N=1"() -> index {
// LATE-NEXT:    %index7 = brox.param.constant = <7>
// LATE-NEXT:    brox.return %index7 : index
brox.generator @spin<N: index>() -> index {
  %r = brox.param.if <#brox.param.expr<eq, #brox.param.decl.ref<"N"> : index, 0 : index> : !brox.scalar<bool>> -> index {
    %z = brox.param.constant = <0>
    brox.param.yield %z : index
  } else {
    brox.param.apply R = [() -> index: @spin<#brox.param.expr<add, #brox.param.decl.ref<"N"> : index, -1 : index> : index>]()
    %c = brox.param.constant = <R>
    brox.param.yield %c : index
  }
  brox.return %r : index
}
brox.generator @a<N: index>() -> index {
  brox.param.apply R = [() -> index: @"b,N=1"]()
  %c = brox.param.constant = <R>
  brox.return %c : index
}
brox.generator @b<N: index>() -> index {
  %c = brox.param.constant = <7>
  brox.return %c : index
}
brox.generator @d<N: index>() {
  brox.param.apply S = [() -> index: @"spin,N=50"]()
  %y = brox.call @b<1>() : () -> index
  brox.return
}
brox.generator export @main() {
  %x = brox.call @a<1>() : () -> index
  %s = brox.call @spin<50>() : () -> index
  brox.call @d<1>() : () -> ()
  brox.return
}

// -----

// A name that nothing ever asks for stays unknown once the work is over.
// NEVER: :[[# @LINE + 2]]:3: error: unknown function symbol 'b,N=2'
brox.generator @c<N: index>() -> index {
  brox.param.apply R = [() -> index: @"b,N=2"]()
  %c = brox.param.constant = <R>
  brox.return %c : index
}
brox.generator export @main() {
  %x = brox.call @c<1>() : () -> index
  brox.return
}

// -----

// Under several workers either instance may first be asked for by the
// other's apply rather than by 'main', so the errors' places vary there.
// CYCLE8:     error: instance could not be elaborated: a compile-time value never became available
// CYCLE8:     :[[# @LINE + 11]]:1: note: function instantiation failed 1
// CYCLE8:     error: instance could not be elaborated: a compile-time value never became available
// CYCLE8:     :[[# @LINE + 14]]:1: note: function instantiation failed 1
// CYCLE8-NOT: error:
// Two instances that each wait for the other's final body: neither is ever
// resumed, and both fail once the work is over.
// CYCLE:      :[[# @LINE + 16]]:8: error: instance could not be elaborated: a compile-time value never became available
// CYCLE:      :[[# @LINE + 4]]:1: note: function instantiation failed 1
// CYCLE:      :[[# @LINE + 15]]:8: error: instance could not be elaborated: a compile-time value never became available
// CYCLE:      :[[# @LINE + 7]]:1: note: function instantiation failed 1
// CYCLE-NOT:  error:
brox.generator @a<N: index>() -> index {
  brox.param.apply R = [() -> index: @"b,N=1"]()
  %c = brox.param.constant = <R>
  brox.return %c : index
}
brox.generator @b<N: index>() -> index {
  brox.param.apply R = [() -> index: @"a,N=1"]()
  %c = brox.param.constant = <R>
  brox.return %c : index
}
brox.generator export @main() {
  %x = brox.call @a<1>() : () -> index
  %y = brox.call @b<1>() : () -> index
  brox.return
}

