//===- PendingExprSimplifyDiv.cpp - Shift, division, comparison, pending -===//
//
// Definitions still to be written. Their owner deletes this file, and its
// line in CMakeLists.txt, when the real definitions land.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXParamExpr.h"

using namespace mlir;

namespace Q::BROX {

TypedAttr simplifyShl(ParamOperandList &) { return {}; }
TypedAttr simplifyShr(ParamOperandList &) { return {}; }
TypedAttr simplifyDiv(ParamOperandList &) { return {}; }
TypedAttr simplifyCeilDiv(ParamOperandList &) { return {}; }
TypedAttr simplifyFloorDiv(ParamOperandList &) { return {}; }
TypedAttr simplifyMod(ParamOperandList &) { return {}; }
TypedAttr simplifyEQ(ParamOperandList &) { return {}; }
TypedAttr simplifyRelationalCompare(POC, ParamOperandList &) { return {}; }

} // namespace Q::BROX
