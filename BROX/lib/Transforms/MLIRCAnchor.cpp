//===- MLIRCAnchor.cpp - Keeps the MLIR C API in the executable -----------===//
//
// The address list comes from the installed headers through
// scripts/gen-mlirc-anchor.py, which the build runs: it is never written by
// hand, so it cannot fall behind the headers.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/MLIRCAnchor.h"

#include "mlir-c/AffineExpr.h"
#include "mlir-c/AffineMap.h"
#include "mlir-c/BuiltinAttributes.h"
#include "mlir-c/BuiltinTypes.h"
#include "mlir-c/Diagnostics.h"
#include "mlir-c/IR.h"
#include "mlir-c/IntegerSet.h"
#include "mlir-c/Pass.h"
#include "mlir-c/Rewrite.h"
#include "mlir-c/Support.h"

#include "llvm/Support/raw_ostream.h"

void Q::BROX::forceLinkMLIRC() {
  // The null stream discards the text; each address stays a reference the
  // linker must resolve.
#include "MLIRCAnchor.inc"
}
