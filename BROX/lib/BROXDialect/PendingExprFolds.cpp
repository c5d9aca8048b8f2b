//===- PendingExprFolds.cpp - Folding rules of parameter expressions, pending //
//
// Definitions still to be written. Their owner deletes this file, and its
// line in CMakeLists.txt, when the real definitions land.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXParamExpr.h"

using namespace mlir;

namespace Q::BROX {

TypedAttr foldValueParamOperator(MLIRContext *, POC, ParamOperandList &,
                                 Type &) {
  return {};
}

TypedAttr foldTargetParamOperator(MLIRContext *, POC, ParamOperandList &,
                                  Type &) {
  return {};
}

} // namespace Q::BROX
