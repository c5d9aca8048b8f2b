//===- POPFoldShiftAbs.cpp - Shifts and absolute values of constants ------===//

#include "Dialect/POP/Utils/POPUtils.h"

#include "POPFoldSupport.h"

using namespace mlir;
using llvm::APFloat;
using llvm::APSInt;

namespace Q::BROX::POP {

namespace {

/// The amount of a shift of `value`, read unsigned, when it is below the
/// value's width.
std::optional<unsigned> getShiftAmount(const APSInt &value,
                                       const APSInt &amount) {
  if (amount.getActiveBits() > 64 ||
      amount.getZExtValue() >= value.getBitWidth())
    return std::nullopt;
  return static_cast<unsigned>(amount.getZExtValue());
}

/// Whether the amount's dtype can be read where the value's rule reads it:
/// index-like values take index-like amounts, integers integer ones.
bool isShiftPair(BROXDType value, BROXDType amount) {
  if (value.isIndexLike())
    return amount.isIndexLike();
  return value.isInt() && amount.isInt();
}

/// A shift fold whose element rule is `shift(value, bits)`, for amounts
/// below the element width.
template <typename ShiftFn>
FoldValue foldShift(FoldValues operands, TargetInfoAttr target, ShiftFn shift) {
  if (operands.size() != 2)
    llvm::report_fatal_error("expected binary shift operands");
  std::optional<unsigned> width = getFoldIndexBitWidth(target);
  auto value = operands.getAttr<SIMDAttr>(0);
  if (!value)
    return {};
  auto amount = operands.getAttr<SIMDAttr>(1);
  if (!amount)
    return {};
  BROXDType dtype = Detail::getElementDType(value);
  if (!isShiftPair(dtype, Detail::getElementDType(amount)) ||
      Detail::getElementCount(amount) < Detail::getElementCount(value))
    return {};
  auto rule = [&](const APSInt &element,
                  const APSInt &by) -> std::optional<APSInt> {
    std::optional<unsigned> bits = getShiftAmount(element, by);
    if (!bits)
      return std::nullopt;
    return shift(element, *bits);
  };
  return FoldValue(TypedAttr(BROX::Detail::foldSIMDOp<IndexFold::IndexResult>(
      operands.getAttrs(), dtype, dtype, width, rule)));
}

} // namespace

FoldValue foldSIMDShl(FoldValues operands, TargetInfoAttr target) {
  return foldShift(operands, target, [](const APSInt &value, unsigned bits) {
    return value << bits;
  });
}

FoldValue foldSIMDShr(FoldValues operands, TargetInfoAttr target) {
  // APSInt shifts right arithmetically exactly when it is signed.
  return foldShift(operands, target, [](const APSInt &value, unsigned bits) {
    return value >> bits;
  });
}

FoldValue foldSIMDAbs(FoldValues operands, TargetInfoAttr target) {
  if (operands.size() != 1)
    llvm::report_fatal_error("expected unary abs operand");
  auto constant = operands.getAttr<SIMDAttr>(0);
  if (!constant)
    return {};
  BROXDType dtype = Detail::getElementDType(constant);
  if (dtype.isBool() || dtype.isUnsigned())
    return operands[0];
  if (!dtype.isInt() && !dtype.isIndexLike() && !dtype.isFloat())
    return {};
  return FoldValue(
      TypedAttr(BROX::Detail::foldSIMDOp<IndexFold::IndexResult, 1>(
          operands.getAttrs(), dtype, dtype, getFoldIndexBitWidth(target),
          [](const APSInt &value) {
            return value.isNegative() ? -value : value;
          },
          [](APFloat value) {
            value.clearSign();
            return value;
          })));
}

} // namespace Q::BROX::POP
