//===- StringData.cpp - String expressions as compile-time data -----------===//

#include "BROX/ZarnParser/IREmitter.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// The body follows: for now no string becomes data.
mlir::TypedAttr IREmitter::emitStringExprAsDataToStr(CValue, const ExprNode *,
                                                     llvm::SMLoc, ExprContext) {
  return {};
}
