//===- BROXSimplifyShift.cpp - Shift simplification -----------------------===//
//
// A left shift by a constant becomes a wrapping product with a power of
// two, so that it folds, merges and collects like any other product. A right
// shift is never rewritten into another operator: it only drops a zero
// amount and folds constants.
//
//===----------------------------------------------------------------------===//

#include "ParamExprSimplify.h"

#include "Dialect/BROX/IR/BROXTypes.h"

using namespace mlir;
using llvm::APInt;
using llvm::APSInt;

namespace Q::BROX {

/// 2^amount at `width` bits, 0 when every bit is shifted out. The amount is
/// read unsigned; one that does not fit 64 bits is past any width.
static APInt getShiftMultiplier(const APInt &amount, unsigned width) {
  if (amount.getActiveBits() > 64 || amount.getZExtValue() >= width)
    return APInt::getZero(width);
  return APInt::getOneBitSet(width, amount.getZExtValue());
}

TypedAttr simplifyShl(ParamOperandList &operands) {
  SIMDAttr amount = getConstantOperand(operands[1]);
  if (!amount)
    return {};
  SIMDType type = amount.getType();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  // A product of bools or floats is no shift: those stay as written.
  if (!dtype || !(dtype->isInt() || dtype->isIndexLike()))
    return {};
  unsigned width = getLaneWidth(*dtype);
  assert(width >= 1 && "unresolved dtype");

  llvm::SmallVector<DTypeValue> multiplier;
  bool everyLaneShiftedOut = true;
  for (const DTypeValue &lane : amount.getValues()) {
    APInt power = getShiftMultiplier(lane.getData(), width);
    // The index rule: the low 32 bits of the 64-bit multiplier must be the
    // multiplier of a 32-bit index, or the product would depend on the
    // target.
    if (dtype->isIndexLike() &&
        power.trunc(32) != getShiftMultiplier(lane.getData().trunc(32), 32))
      return {};
    everyLaneShiftedOut &= power.isZero();
    multiplier.emplace_back(std::move(power), *dtype);
  }
  if (everyLaneShiftedOut)
    return mayHaveNoValue(operands[0]) ? TypedAttr()
                                       : getSplatConstant(type, 0);
  return buildParamExpr(POC::mul,
                        {operands[0], SIMDAttr::get(multiplier, type)});
}

/// Shifts right, sign-filling signed lanes; an amount of the width or more
/// does not fold.
static std::optional<APInt> shrLane(const APSInt &value, const APSInt &amount) {
  if (amount.uge(value.getBitWidth()))
    return std::nullopt;
  return value.isUnsigned() ? value.lshr(amount) : value.ashr(amount);
}

TypedAttr simplifyShr(ParamOperandList &operands) {
  if (SIMDAttr amount = getConstantOperand(operands[1]);
      amount && isAllIntLikeZero(amount))
    return operands[0];
  LaneFolds folds;
  folds.intFn = shrLane;
  return foldBinaryOp(operands, folds);
}

} // namespace Q::BROX
