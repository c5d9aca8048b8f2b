//===- PendingExprSimplifyAssoc.cpp - Associative simplifiers, pending ---===//
//
// Definitions still to be written. Their owner deletes this file, and its
// line in CMakeLists.txt, when the real definitions land.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXParamExpr.h"

using namespace mlir;

namespace Q::BROX {

TypedAttr simplifyAnd(ParamOperandList &) { return {}; }
TypedAttr simplifyOr(ParamOperandList &) { return {}; }
TypedAttr simplifyXor(ParamOperandList &) { return {}; }
TypedAttr simplifyAdd(ParamOperandList &) { return {}; }
TypedAttr simplifyGenericMul(ParamOperandList &, POC) { return {}; }
TypedAttr simplifyMax(ParamOperandList &) { return {}; }
TypedAttr simplifyMin(ParamOperandList &) { return {}; }
bool isAllIntLikeZero(SIMDAttr) { return false; }

} // namespace Q::BROX
