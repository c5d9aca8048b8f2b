//===- PendingExprConstruction.cpp - Construction step, pending ----------===//
//
// Definitions still to be written. Their owner deletes this file, and its
// line in CMakeLists.txt, when the real definitions land.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXParamExpr.h"

using namespace mlir;

namespace Q::BROX {

TypedAttr getParamOperator(MLIRContext *context, POC opcode,
                           ArrayRef<TypedAttr> operands, Type type) {
  return ParamOperatorAttr::get(context, opcode, operands, type);
}

bool isMigratedPOC(POC) { return false; }

ParamOperatorAttr dyn_castPE(POC opcode, Attribute value) {
  auto expr = dyn_cast<ParamOperatorAttr>(value);
  return expr && expr.getOpcode() == opcode ? expr : ParamOperatorAttr();
}

Q::ErrorOr<Type> inferParamOperatorResultType(POC,
                                              ArrayRef<TypedAttr> operands) {
  return operands.front().getType();
}

LogicalResult verifyApplyLike(ArrayRef<TypedAttr>, bool, EmitErrorFn) {
  return success();
}

} // namespace Q::BROX
