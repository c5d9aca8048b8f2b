// RUN: zarn-opt %s --elaborate-generators --korvo-workers=1 | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators --korvo-workers=1 | zarn-opt -canonicalize | FileCheck %s --check-prefix=CANON
// RUN: zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=1 | FileCheck %s --check-prefix=CANON

// A compile-time boolean condition that holds passes the check and leaves
// an op that verifies, which its canonicalisation then erases; the
// parametric road erases it at once.

// CHECK-LABEL: brox.func @"s,B=true"()
// CHECK-NEXT:    brox.codegen.reachable <:scalar<bool> true>, "S must hold"
// CHECK-NEXT:    brox.return
// CANON-LABEL: brox.func @"s,B=true"()
// CANON-NEXT:    brox.return
brox.generator @s<B: !brox.scalar<bool>>() {
  brox.codegen.reachable <:!brox.scalar<bool> B>, "S must hold"
  brox.return
}
// The same condition written as an `i1` reference to the boolean.
// CHECK-LABEL: brox.func @"t,B=true"()
// CHECK-NEXT:    brox.codegen.reachable <:scalar<bool> true>, "T must hold"
// CHECK-NEXT:    brox.return
// CANON-LABEL: brox.func @"t,B=true"()
// CANON-NEXT:    brox.return
brox.generator @t<B: !brox.scalar<bool>>() {
  brox.codegen.reachable <B>, "T must hold"
  brox.return
}
brox.generator export @main() {
  brox.call @s<:!brox.scalar<bool> #brox<simd true>>() : () -> ()
  brox.call @t<:!brox.scalar<bool> #brox<simd true>>() : () -> ()
  brox.return
}
