//===- POPFoldReduce.cpp - Or- and and-reductions of constants ------------===//

#include "Dialect/POP/Utils/POPUtils.h"

#include "POPFoldSupport.h"

using namespace mlir;
using llvm::APInt;

namespace Q::BROX::POP {

namespace {

bool isReducible(BROXDType dtype) {
  return dtype.isBool() || dtype.isIndexLike() || dtype.isInt();
}

/// Reduces every element with `combine`, or with `combineBools` for bool.
/// Bool elements combine their truth values, the others their bits at the
/// element width (index-like ones at 64 bits).
template <typename IntOp, typename BoolOp>
OpFoldResult foldReduction(Value vector, Attribute constantAttr,
                           SIMDType vectorType, IntOp combine,
                           BoolOp combineBools) {
  if (!vectorType)
    return {};
  // A single lane is its own reduction. This test comes before the dtype checks, so it also covers
  // floats and dtypes that are still parameters; without a constant the operand itself is the
  // result.
  if (vectorType.getResolvedSize() == 1) {
    if (constantAttr)
      return constantAttr;
    return vector;
  }
  std::optional<BROXDType> typeDType = vectorType.getResolvedDType();
  if (!typeDType || !isReducible(*typeDType))
    return {};
  auto constant = dyn_cast_if_present<SIMDAttr>(constantAttr);
  if (!constant)
    return {};
  BROXDType dtype = Detail::getElementDType(constant);
  ArrayRef<DTypeValue> elements = constant.getValues();
  // The result is built with the constant's own dtype, so that one is tested as well. An empty
  // constant has no first element to start from.
  if (!isReducible(dtype) || elements.empty())
    return {};

  DTypeValue result = elements.front();
  if (dtype.isBool()) {
    bool value = elements.front().getBoolVal();
    for (const DTypeValue &element : elements.drop_front())
      value = combineBools(value, element.getBoolVal());
    result = DTypeValue(value, dtype);
  } else {
    // Lanes 1, 2 and 4 give 7 under or; 6 and 3 give 2 under and. Both work bit by bit, so the low
    // 32 bits of an index result are the same at either index width and no target is needed.
    APInt value = elements.front().getData();
    for (const DTypeValue &element : elements.drop_front())
      combine(value, element.getData());
    result = DTypeValue(value, dtype);
  }
  return Attribute(
      SIMDAttr::get(result, SIMDType::get(constant.getContext(), 1, dtype)));
}

} // namespace

OpFoldResult foldSIMDReduceOr(Value vector, Attribute constant,
                              SIMDType vectorType) {
  return foldReduction(
      vector, constant, vectorType,
      [](APInt &lhs, const APInt &rhs) { lhs |= rhs; },
      [](bool lhs, bool rhs) { return lhs || rhs; });
}

// For integers a bit stays set only where every lane has it set.
OpFoldResult foldSIMDReduceAnd(Value vector, Attribute constant,
                               SIMDType vectorType) {
  return foldReduction(
      vector, constant, vectorType,
      [](APInt &lhs, const APInt &rhs) { lhs &= rhs; },
      [](bool lhs, bool rhs) { return lhs && rhs; });
}

} // namespace Q::BROX::POP
