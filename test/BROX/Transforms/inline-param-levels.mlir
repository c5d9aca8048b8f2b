// RUN: zarn-opt %s --inline-param | FileCheck %s --check-prefix=ALL
// RUN: zarn-opt %s '--inline-param=nodebug-only=true optimization-level=0' | FileCheck %s --check-prefix=NONE
// RUN: zarn-opt %s '--inline-param=nodebug-only=true optimization-level=1' | FileCheck %s --check-prefix=NONE
// RUN: zarn-opt %s '--inline-param=nodebug-only=true optimization-level=2' | FileCheck %s --check-prefix=ALL
// RUN: zarn-opt %s '--inline-param=nodebug-only=true optimization-level=3' | FileCheck %s --check-prefix=ALL
// RUN: zarn-opt %s '--inline-param=nodebug-only=true optimization-level=4' | FileCheck %s --check-prefix=NONE

// With nodebug-only, an `always_inline` generator is inlined only below the
// small-callee threshold of the optimisation level: 2 at level 1, 5 at 2,
// 35 at 3, and 0 at any other level. @two measures 2 (itself and its
// return); without nodebug-only the limit is 5000. The other levels that
// ask for inlining do not depend on nodebug-only.

// ALL-LABEL: brox.generator @caller(
// ALL-NEXT:    brox.return %arg0
// NONE-LABEL: brox.generator @caller(
// NONE-NEXT:    %[[R:.*]] = brox.call @two(%arg0)
// NONE-NEXT:    brox.return %[[R]]
brox.generator @two(%a: index) -> index always_inline {
  brox.return %a : index
}
brox.generator @caller(%a: index) -> index {
  %r = brox.call @two(%a) : (index) -> index
  brox.return %r : index
}

// ALL-LABEL: brox.generator @other_levels(
// ALL-NEXT:    brox.return %arg0
// NONE-LABEL: brox.generator @other_levels(
// NONE-NEXT:    brox.return %arg0
brox.generator @no_debug(%a: index) -> index always_inline_no_debug {
  brox.return %a : index
}
brox.generator @builtin(%a: index) -> index always_inline_builtin {
  brox.return %a : index
}
brox.generator @other_levels(%a: index) -> index {
  %r = brox.call @no_debug(%a) : (index) -> index
  %s = brox.call @builtin(%r) : (index) -> index
  brox.return %s : index
}
