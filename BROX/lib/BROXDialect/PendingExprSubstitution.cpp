//===- PendingExprSubstitution.cpp - Operand substitution, pending -------===//
//
// Definitions still to be written. Their owner deletes this file, and its
// line in CMakeLists.txt, when the real definitions land.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXParamExpr.h"

using namespace mlir;

namespace Q::BROX {

TypedAttr cloneOperandsWithSubstitution(
    TypedAttr value, const llvm::DenseMap<TypedAttr, TypedAttr> &, unsigned) {
  return value;
}

} // namespace Q::BROX
