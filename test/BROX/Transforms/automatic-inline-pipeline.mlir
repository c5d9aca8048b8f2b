// RUN: zarn-opt %s -automatic-inline | FileCheck %s --check-prefix=PLAIN
// RUN: zarn-opt %s '-automatic-inline=func-pipeline=canonicalize' | FileCheck %s --check-prefix=PIPELINE

// The per-function pipeline runs on every function once its calls are
// inlined, and a callee's size is taken after its own pipeline: @g has 10
// operations, too many at level 1, until canonicalisation folds the
// additions of 0 away.

// PLAIN-LABEL: brox.func export @f
// PLAIN-NEXT: brox.call @g(%arg0)
// PLAIN-LABEL: brox.func @g

// PIPELINE-LABEL: brox.func export @f
// PIPELINE-NEXT: brox.return %arg0 : index
// PIPELINE-NEXT: }
// PIPELINE-NOT: brox.func
brox.func export @f(%a: index) -> index {
  %0 = brox.call @g(%a) : (index) -> index
  brox.return %0 : index
}
brox.func @g(%a: index) -> index {
  %c = index.constant 0
  %0 = index.add %a, %c
  %1 = index.add %0, %c
  %2 = index.add %1, %c
  %3 = index.add %2, %c
  %4 = index.add %3, %c
  %5 = index.add %4, %c
  %6 = index.add %5, %c
  brox.return %6 : index
}
