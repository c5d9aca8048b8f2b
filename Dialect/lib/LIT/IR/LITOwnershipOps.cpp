//===- LITOwnershipOps.cpp - Ownership markers and versions of lit --------===//
//
// The result type of the language-version queries: one lane of the index
// dtype, whatever the operation is given. The ownership markers have only
// generated parts.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

using namespace mlir;
using namespace Q::BROX::LIT;
using Q::BROX::BROXDType;
using Q::BROX::SIMDType;

static LogicalResult inferScalarIndex(MLIRContext *context,
                                      SmallVectorImpl<Type> &types) {
  types.push_back(SIMDType::get(context, 1, BROXDType::getIndex()));
  return success();
}

LogicalResult ZarnVersionMajorOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  return inferScalarIndex(context, inferredReturnTypes);
}

LogicalResult ZarnVersionMinorOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  return inferScalarIndex(context, inferredReturnTypes);
}

LogicalResult ZarnVersionPatchOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  return inferScalarIndex(context, inferredReturnTypes);
}
