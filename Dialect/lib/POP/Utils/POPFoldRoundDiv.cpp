//===- POPFoldRoundDiv.cpp - Rounding and division of constants -----------===//

#include "Dialect/POP/Utils/POPUtils.h"

#include "POPFoldSupport.h"

using namespace mlir;
using llvm::APFloat;
using llvm::APSInt;

namespace Q::BROX::POP {

namespace {

/// The divisor read with the dividend's signedness: the dividend's dtype
/// says how to divide, and an index dividend may meet a uindex divisor.
APSInt asDivisorOf(const APSInt &lhs, const APSInt &rhs) {
  return APSInt(static_cast<const llvm::APInt &>(rhs), lhs.isUnsigned());
}

/// The quotient toward zero at the operands' width; none for a zero divisor.
/// The minimum value divided by -1 wraps to itself.
std::optional<APSInt> divideIntegers(const APSInt &lhs, const APSInt &rhs) {
  if (rhs.isZero())
    return std::nullopt;
  return lhs / asDivisorOf(lhs, rhs);
}

/// Whether the divisor's dtype pairs with the dividend's: index-like with
/// index-like (read at one width), any other dtype only with itself.
bool isDivisionPair(BROXDType lhs, BROXDType rhs) {
  if (lhs.isIndexLike())
    return rhs.isIndexLike();
  return lhs == rhs;
}

template <typename IntRule, typename FloatRule, typename BoolRule>
FoldValue foldDivision(FoldValues operands, TargetInfoAttr target,
                       IntRule intRule, FloatRule floatRule,
                       BoolRule boolRule) {
  std::optional<unsigned> width = getFoldIndexBitWidth(target);
  auto lhs = operands.getAttr<SIMDAttr>(0);
  if (!lhs)
    return {};
  auto rhs = operands.getAttr<SIMDAttr>(1);
  if (!rhs)
    return {};
  BROXDType dtype = Detail::getElementDType(lhs);
  if (!isDivisionPair(dtype, Detail::getElementDType(rhs)) ||
      Detail::getElementCount(rhs) < Detail::getElementCount(lhs))
    return {};
  if (dtype.isBool() && std::is_same_v<BoolRule, BROX::Detail::NoFoldRule>)
    return {};
  if (!dtype.isBool() && !dtype.isIndexLike() && !dtype.isInt() &&
      !dtype.isFloat())
    return {};
  return FoldValue(TypedAttr(BROX::Detail::foldSIMDOp<IndexFold::IndexResult>(
      operands.getAttrs(), dtype, dtype, width, intRule, floatRule, boolRule)));
}

} // namespace

OpFoldResult foldSIMDRound(Attribute operand, TargetInfoAttr) {
  if (!operand)
    return {};
  auto constant = dyn_cast<SIMDAttr>(SugarAttr::strip(operand));
  if (!constant)
    return {};
  BROXDType dtype = Detail::getElementDType(constant);
  if (dtype.isInvalid())
    return {};
  if (!dtype.isFloat()) {
    // Integral already; complex and other float-range codes have no
    // rounding rule.
    if (dtype.isIntLike())
      return operand;
    return {};
  }
  SmallVector<DTypeValue, 8> elements;
  elements.reserve(constant.getValues().size());
  for (const DTypeValue &element : constant.getValues()) {
    std::optional<APFloat> rounded = roundFloatToIntegral(
        element.getFloatVal(), APFloat::rmNearestTiesToEven);
    if (!rounded)
      return {};
    elements.emplace_back(*rounded, dtype);
  }
  return Attribute(SIMDAttr::get(
      elements, SIMDType::get(constant.getType().getSize(), dtype)));
}

FoldValue foldSIMDDiv(FoldValues operands, TargetInfoAttr target) {
  if (operands.size() != 2)
    llvm::report_fatal_error("expected binary div operands");
  return foldDivision(
      operands, target, divideIntegers,
      [](const APFloat &lhs, const APFloat &rhs) {
        return Detail::divideFloats(lhs, rhs);
      },
      [](bool lhs, bool rhs) -> std::optional<bool> {
        if (!rhs)
          return std::nullopt;
        return lhs;
      });
}

FoldValue foldSIMDFloorDiv(FoldValues operands, TargetInfoAttr target) {
  if (operands.size() != 2)
    llvm::report_fatal_error("expected binary floordiv operands");
  return foldDivision(
      operands, target,
      [](const APSInt &lhs, const APSInt &rhs) -> std::optional<APSInt> {
        std::optional<APSInt> quotient = divideIntegers(lhs, rhs);
        if (!quotient || lhs.isUnsigned())
          return quotient;
        APSInt divisor = asDivisorOf(lhs, rhs);
        if (*quotient * divisor != lhs &&
            lhs.isNegative() != divisor.isNegative())
          --*quotient;
        return quotient;
      },
      [](const APFloat &lhs, const APFloat &rhs) -> std::optional<APFloat> {
        std::optional<APFloat> quotient = Detail::divideFloats(lhs, rhs);
        if (!quotient)
          return std::nullopt;
        return roundFloatToIntegral(*quotient, APFloat::rmTowardNegative);
      },
      BROX::Detail::NoFoldRule());
}

} // namespace Q::BROX::POP
