//===- BROXFoldSIMDCmp.cpp - Folding of element-wise comparisons ----------===//
//
// The fold rule of element-wise comparisons: `pop.cmp` folds through it, the
// comparison simplifier calls it without a target, and evaluation with a
// target folds what index widths left open. Index-like elements without a
// target fold only when the answer is the same at 32 and at 64 bits.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/FoldUtils.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;

namespace Q::BROX {

namespace {

/// The answer of `pred` given a three-way comparison result.
bool applyOrdering(CmpPredicate pred, int order) {
  switch (pred) {
  case CmpPredicate::eq:
    return order == 0;
  case CmpPredicate::ne:
    return order != 0;
  case CmpPredicate::lt:
    return order < 0;
  case CmpPredicate::gt:
    return order > 0;
  case CmpPredicate::le:
    return order <= 0;
  case CmpPredicate::ge:
    return order >= 0;
  }
  llvm::report_fatal_error("invalid CmpPredicate");
}

/// IEEE comparison: every ordered predicate is false for NaN, and "ne" is
/// true.
bool compareFloats(CmpPredicate pred, const llvm::APFloat &lhs,
                   const llvm::APFloat &rhs) {
  llvm::APFloat::cmpResult result = lhs.compare(rhs);
  if (result == llvm::APFloat::cmpUnordered)
    return pred == CmpPredicate::ne;
  return applyOrdering(pred, result == llvm::APFloat::cmpLessThan ? -1
                             : result == llvm::APFloat::cmpEqual  ? 0
                                                                  : 1);
}

SIMDType getSIMDType(const FoldValue &operand) {
  auto type = dyn_cast<SIMDType>(operand.getType());
  if (!type)
    llvm::report_fatal_error("expected SIMD-typed compare operands");
  return type;
}

/// The constant of `count` copies of `value` in the bool SIMD type of
/// `like`'s element count.
SIMDAttr getBoolSplat(SIMDType like, int64_t count, bool value) {
  SmallVector<DTypeValue> values(count, DTypeValue(value, BROXDType::kBool));
  return SIMDAttr::get(values, SIMDType::get(like.getSize(), BROXDType::kBool));
}

/// Whether both operands are certainly one value. An attribute that holds
/// an unknown placeholder is not: two placeholders may stand for different
/// values even when they are the same attribute.
bool isSameOperand(const FoldValue &lhs, const FoldValue &rhs) {
  if (lhs.getValue() && rhs.getValue())
    return lhs.getValue() == rhs.getValue();
  return lhs.getAttr() && lhs.getAttr() == rhs.getAttr() &&
         !containsUnknownValue(lhs.getAttr());
}

/// Whether every element of `constant` has all bits clear.
bool isZeroConstant(SIMDAttr constant) {
  return constant &&
         llvm::all_of(constant.getValues(),
                      [](const DTypeValue &v) { return v.getData().isZero(); });
}

} // namespace

FoldValue foldSIMDCmp(CmpPredicate pred, FoldValues operands,
                      TargetInfoAttr target) {
  if (operands.size() != 2)
    llvm::report_fatal_error("expected binary compare operands");
  if (static_cast<uint32_t>(pred) > static_cast<uint32_t>(CmpPredicate::ge))
    llvm::report_fatal_error("invalid CmpPredicate");

  std::optional<unsigned> indexWidth = getFoldIndexBitWidth(target);
  FoldValue lhs = operands[0], rhs = operands[1];
  SIMDType lhsType = getSIMDType(lhs);
  SIMDType rhsType = getSIMDType(rhs);
  std::optional<int64_t> count = lhsType.getResolvedSize();
  std::optional<BROXDType> dtype = lhsType.getResolvedDType();
  if (!dtype)
    dtype = rhsType.getResolvedDType();

  // x op x: not for floats, where x may be NaN.
  if (count && dtype && dtype->isIntLike() && isSameOperand(lhs, rhs)) {
    bool reflexive = pred == CmpPredicate::eq || pred == CmpPredicate::le ||
                     pred == CmpPredicate::ge;
    return FoldValue(getBoolSplat(lhsType, *count, reflexive));
  }

  auto lhsConstant = operands.getAttr<SIMDAttr>(0);
  auto rhsConstant = operands.getAttr<SIMDAttr>(1);
  BROXDType constantDType;
  if (lhsConstant)
    constantDType = *cast<SIMDType>(lhsConstant.getType()).getResolvedDType();
  // Complex constants have no order and are left as written.
  if (lhsConstant && rhsConstant &&
      (constantDType.isIntLike() || constantDType.isFloat())) {
    SIMDAttr folded = Detail::foldSIMDOp<IndexFold::SameAtBothWidths>(
        operands.getAttrs(), constantDType, BROXDType::kBool, indexWidth,
        [pred](const llvm::APSInt &l, const llvm::APSInt &r) {
          return applyOrdering(pred, llvm::APSInt::compareValues(l, r));
        },
        [pred](const llvm::APFloat &l, const llvm::APFloat &r) {
          return compareFloats(pred, l, r);
        },
        [pred](bool l, bool r) {
          return applyOrdering(pred, int(l) - int(r));
        });
    if (folded)
      return FoldValue(TypedAttr(folded));
  }

  // x == true and x != false are x.
  if (dtype && dtype->isBool() &&
      (pred == CmpPredicate::eq || pred == CmpPredicate::ne)) {
    SIMDAttr constant = lhsConstant ? lhsConstant : rhsConstant;
    const FoldValue &other = lhsConstant ? rhs : lhs;
    if (constant && other && !constant.getValues().empty()) {
      ArrayRef<DTypeValue> values = constant.getValues();
      const DTypeValue &first = values.front();
      if (llvm::all_of(values, [&](const DTypeValue &v) { return v == first; }))
        if (first.getBoolVal() == (pred == CmpPredicate::eq))
          return other;
    }
  }

  // Nothing unsigned is below zero.
  if (count && dtype && (dtype->isUIndex() || dtype->isUnsignedInt())) {
    if (isZeroConstant(lhsConstant) && !rhsConstant) {
      if (pred == CmpPredicate::le)
        return FoldValue(getBoolSplat(lhsType, *count, true));
      if (pred == CmpPredicate::gt)
        return FoldValue(getBoolSplat(lhsType, *count, false));
    }
    if (isZeroConstant(rhsConstant) && !lhsConstant) {
      if (pred == CmpPredicate::ge)
        return FoldValue(getBoolSplat(lhsType, *count, true));
      if (pred == CmpPredicate::lt)
        return FoldValue(getBoolSplat(lhsType, *count, false));
    }
  }
  return {};
}

} // namespace Q::BROX
