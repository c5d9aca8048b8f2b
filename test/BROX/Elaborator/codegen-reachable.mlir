// RUN: not zarn-opt %s --elaborate-generators --korvo-workers=1 -split-input-file 2>&1 | FileCheck %s
// RUN: not zarn-opt %s --elaborate-generators --korvo-workers=1 -split-input-file 2>&1 | FileCheck %s --check-prefix=PASS
// The parametric road judges an instance's checks as it processes the
// instance, so a failed one is that instance's error, once; the checks
// that hold are gone. Functions concrete from the start are judged as here.
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=1 -split-input-file 2>&1 | FileCheck %s --check-prefix=PARAMETRIC
// RUN: not zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=8 -split-input-file 2>&1 | FileCheck %s --check-prefix=PARAMETRIC

// A false condition in a function that was concrete from the start: one
// error at the op. The same op in a function nothing uses is not reported.

// CHECK:      :[[# @LINE + 2]]:3: error: codegen unreachable: never in plain
brox.func export @plain() {
  brox.codegen.reachable <0>, "never in plain"
  brox.return
}
// CHECK-NOT:  never in unused
brox.func @unused() {
  brox.codegen.reachable <0>, "never in unused"
  brox.return
}
// PARAMETRIC:     :[[# @LINE - 8]]:3: error: codegen unreachable: never in plain
// PARAMETRIC-NOT: never in unused

// -----

// An instance asked for from two call sites of its root: one error per
// site; the instance whose condition holds is not reported. A compile-time
// boolean condition is judged by its value.

// CHECK:      :[[# @LINE + 14]]:3: error: codegen unreachable: B must hold
// CHECK:      :[[# @LINE + 20]]:1: note: call expansion failed
// CHECK-NEXT: brox.generator export @main
// CHECK:      :[[# @LINE + 19]]:3: note: call expansion failed
// CHECK-NEXT: brox.call @f<:i1 0>
// CHECK:      :[[# @LINE + 9]]:3: error: codegen unreachable: B must hold
// CHECK:      :[[# @LINE + 17]]:3: note: call expansion failed
// CHECK-NEXT: brox.call @f<:i1 0>
// CHECK:      :[[# @LINE + 10]]:3: error: codegen unreachable: S must hold
// CHECK:      :[[# @LINE + 12]]:1: note: call expansion failed
// CHECK:      :[[# @LINE + 16]]:3: note: call expansion failed
// CHECK-NEXT: brox.call @s<:!brox.scalar<bool> #brox<simd false>>
// CHECK-NOT:  error
brox.generator @f<B: i1>() {
  brox.codegen.reachable <#brox.param.decl.ref<"B"> : i1>, "B must hold"
  brox.return
}
brox.generator @s<B: !brox.scalar<bool>>() {
  brox.codegen.reachable <#brox.param.decl.ref<"B"> : i1>, "S must hold"
  brox.return
}
brox.generator export @main() {
  brox.call @f<:i1 0>() : () -> ()
  brox.call @f<:i1 0>() : () -> ()
  brox.call @f<:i1 1>() : () -> ()
  brox.call @s<:!brox.scalar<bool> #brox<simd true>>() : () -> ()
  brox.call @s<:!brox.scalar<bool> #brox<simd false>>() : () -> ()
  brox.return
}
// PARAMETRIC:      :[[# @LINE - 15]]:3: error: codegen unreachable: B must hold
// PARAMETRIC:      :[[# @LINE - 17]]:1: note: function instantiation failed 1
// PARAMETRIC-NEXT: brox.generator @f
// PARAMETRIC-NOT:  error
// PARAMETRIC:      :[[# @LINE - 15]]:3: error: codegen unreachable: S must hold
// PARAMETRIC:      :[[# @LINE - 17]]:1: note: function instantiation failed 1
// PARAMETRIC-NEXT: brox.generator @s
// PARAMETRIC-NOT:  error

// -----

// A diamond: the instance is reached through two instances that one root
// asked for; the second arrival at the root is a second error, with the
// root's call to it as a note.

// CHECK:      :[[# @LINE + 10]]:3: error: codegen unreachable: false at the bottom
// CHECK:      :[[# @LINE + 20]]:1: note: call expansion failed
// CHECK:      :[[# @LINE + 20]]:3: note: call expansion failed
// CHECK:      :[[# @LINE + 11]]:3: note: call expansion failed with parameter value(s): ("N": 1)
// CHECK:      :[[# @LINE + 6]]:3: error: codegen unreachable: false at the bottom
// CHECK:      :[[# @LINE + 18]]:3: note: call expansion failed
// CHECK-NEXT: brox.call @right
// CHECK:      :[[# @LINE + 11]]:3: note: call expansion failed with parameter value(s): ("N": 1)
// CHECK-NOT:  error
brox.generator @bottom<N: index>() {
  brox.codegen.reachable <0>, "false at the bottom"
  brox.return
}
brox.generator @left<N: index>() {
  brox.call @bottom<N>() : () -> ()
  brox.return
}
brox.generator @right<N: index>() {
  brox.call @bottom<N>() : () -> ()
  brox.return
}
brox.generator export @main() {
  brox.call @left<1>() : () -> ()
  brox.call @right<1>() : () -> ()
  brox.return
}
// PARAMETRIC:      :[[# @LINE - 16]]:3: error: codegen unreachable: false at the bottom
// PARAMETRIC:      :[[# @LINE - 18]]:1: note: function instantiation failed 1
// PARAMETRIC-NEXT: brox.generator @bottom
// PARAMETRIC-NOT:  error

// -----

// Conditions that hold: a non-zero integer and a define that exists; the
// module elaborates and keeps them for their canonicalisation.

// PASS-LABEL: brox.func export @main()
// PASS-NEXT:    brox.codegen.reachable <1>, "always"
// PASS-NEXT:    brox.codegen.reachable <1>, "FOO is defined"
// PARAMETRIC-LABEL: brox.func export @main()
// PARAMETRIC-NEXT:    brox.return
module attributes {brox.env = #brox.env<{FOO}>} {
  brox.generator export @main() {
    brox.codegen.reachable <1>, "always"
    brox.codegen.reachable <#brox.param.expr<get_env, "FOO" : !brox.string> : i1>, "FOO is defined"
    brox.return
  }
}
