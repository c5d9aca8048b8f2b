//===- POPFoldCast.cpp - Scalar index values and constant casts ----------===//
//
// A cast converts element by element with one rule per pair of element
// classes (integer, float, bool, index-like). Index-like sources whose
// meaning depends on the index width convert at the caller's width, or,
// without one, at 64 and at 32 bits: the element folds only when both
// readings give the same result.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/Utils/POPUtils.h"

#include "POPFoldSupport.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

using namespace mlir;
using llvm::APFloat;
using llvm::APInt;
using llvm::APSInt;

namespace Q::BROX::POP {

ErrorOr<int64_t> getScalarIndexValue(TypedAttr value) {
  if (!value)
    llvm::report_fatal_error("expected a value to read an index from");
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    const APInt &bits = integer.getValue();
    if (integer.getType().isUnsignedInteger()) {
      if (bits.getActiveBits() > 63)
        return Error("expected an integer that fits in 64 bits");
      return static_cast<int64_t>(bits.getZExtValue());
    }
    if (bits.getSignificantBits() > 64)
      return Error("expected an integer that fits in 64 bits");
    return bits.getSExtValue();
  }
  if (auto constant = dyn_cast<SIMDAttr>(value)) {
    if (constant.getValues().size() != 1)
      return Error("expected a scalar SIMD value");
    const DTypeValue &element = constant.getValues().front();
    if (!element.getDType().isIndex())
      return Error("expected an index-typed SIMD value");
    return element.getIndexVal();
  }
  return Error("expected an integer or scalar SIMD");
}

namespace {

/// A dtype whose elements have a conversion rule, as source or destination.
bool hasCastRule(BROXDType dtype) {
  return dtype.isBool() || dtype.isIndexLike() || dtype.isInt() ||
         dtype.isFloat();
}

/// `value` rounded toward zero to an integer of `width` bits; none for NaN,
/// infinities and values out of range.
std::optional<APInt> truncateFloat(const APFloat &value, unsigned width,
                                   bool isUnsigned) {
  APSInt result(width, isUnsigned);
  bool isExact;
  if (value.convertToInteger(result, APFloat::rmTowardZero, &isExact) &
      APFloat::opInvalidOp)
    return std::nullopt;
  return APInt(result);
}

/// The element rules towards `dest`. Integer rules see index-like sources
/// at the width the engine reads them (with their signedness), so one rule
/// serves both; bool sources convert as the unsigned integers 0 and 1.
struct CastRules {
  BROXDType dest;

  /// Bits of an integer or index-like destination element.
  unsigned getIntegerWidth() const {
    return dest.isIndexLike() ? DTypeValue::kIndexWidth
                              : static_cast<unsigned>(dest.getWidthInBits());
  }

  std::optional<DTypeValue> toElement(std::optional<APFloat> value) const {
    if (!value)
      return std::nullopt;
    return DTypeValue(*value, dest);
  }

  std::optional<DTypeValue> operator()(const APSInt &value) const {
    if (dest.isBool())
      return DTypeValue(!value.isZero(), dest);
    if (dest.isFloat())
      return toElement(
          Detail::convertInteger(value, *dest.getFloatSemantics()));
    return DTypeValue(APInt(value.extOrTrunc(getIntegerWidth())), dest);
  }

  std::optional<DTypeValue> operator()(const APFloat &value) const {
    if (dest.isBool())
      return DTypeValue(!value.isZero(), dest);
    if (dest.isFloat())
      return toElement(Detail::convertFloat(value, *dest.getFloatSemantics()));
    // Index-like destinations take the signed 64-bit range, also for
    // uindex and address; a negative result keeps its bits.
    std::optional<APInt> integer = truncateFloat(
        value, getIntegerWidth(), !dest.isIndexLike() && dest.isUnsignedInt());
    if (!integer)
      return std::nullopt;
    return DTypeValue(*integer, dest);
  }

  std::optional<DTypeValue> operator()(bool value) const {
    return (*this)(APSInt(APInt(1, value ? 1 : 0), /*isUnsigned=*/true));
  }
};

} // namespace

OpFoldResult foldCast(TypedAttr value, SIMDType destType, SIMDType srcType,
                      SIMDType outputType,
                      std::optional<int64_t> indexBitWidth) {
  auto constant = dyn_cast_if_present<SIMDAttr>(SugarAttr::strip(value));
  std::optional<BROXDType> dest;
  if (destType)
    dest = destType.getResolvedDType();
  if (!constant || !dest) {
    if (srcType == outputType)
      return value;
    return {};
  }

  BROXDType source = Detail::getElementDType(constant);
  if (source == *dest)
    return Attribute(constant);
  if (!hasCastRule(source) || !hasCastRule(*dest))
    return {};

  Attribute operands[] = {constant};
  // Index-like to index-like keeps the bits: only the dtype changes.
  if (source.isIndexLike() && dest->isIndexLike()) {
    SmallVector<DTypeValue, 8> elements;
    elements.reserve(constant.getValues().size());
    for (const DTypeValue &element : constant.getValues())
      elements.emplace_back(element.getIndexVal(), *dest);
    return Attribute(SIMDAttr::get(
        elements, SIMDType::get(constant.getType().getSize(), *dest)));
  }

  std::optional<unsigned> width;
  if (source.isIndexLike() && indexBitWidth) {
    if (*indexBitWidth < 1 || *indexBitWidth > int64_t(DTypeValue::kIndexWidth))
      return {};
    width = static_cast<unsigned>(*indexBitWidth);
  }
  CastRules rules{*dest};
  return Attribute(BROX::Detail::foldSIMDOp<IndexFold::SameAtBothWidths, 1>(
      operands, source, *dest, width, [&](const APSInt &v) { return rules(v); },
      [&](const APFloat &v) { return rules(v); },
      [&](bool v) { return rules(v); }));
}

} // namespace Q::BROX::POP
