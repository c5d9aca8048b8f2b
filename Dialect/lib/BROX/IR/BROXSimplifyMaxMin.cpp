//===- BROXSimplifyMaxMin.cpp - Max and min simplification ---------------===//
//
// "max" and "min" are flattened, deduplicated (both are idempotent), sorted
// and their trailing integer constants folded; the greatest and least
// values of the element type absorb or vanish. "max" also takes a common
// non-negative constant factor out of no-wrap products.
//
//===----------------------------------------------------------------------===//

#include "ParamExprSimplify.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/STLExtras.h"

using namespace mlir;
using llvm::APInt;
using llvm::APSInt;

namespace Q::BROX {

namespace {

// Named functions, not temporaries: the tests are passed by reference.
bool isGreatest(const APSInt &value) {
  return value.isUnsigned() ? value.isMaxValue() : value.isMaxSignedValue();
}
bool isLeast(const APSInt &value) {
  return value.isUnsigned() ? value.isMinValue() : value.isMinSignedValue();
}
// An index-like value is the extreme of its type only when it is at both
// index widths: 2^63 - 1 is -1 where index is 32 bits wide. So no index
// value qualifies, and a uindex or address value only with all bits set or
// clear.
bool isIndexGreatest(const APSInt &value) {
  return isGreatest(value) &&
         isGreatest(APSInt(value.trunc(32), value.isUnsigned()));
}
bool isIndexLeast(const APSInt &value) {
  return isLeast(value) && isLeast(APSInt(value.trunc(32), value.isUnsigned()));
}
std::optional<APInt> intMax(const APSInt &a, const APSInt &b) {
  return a < b ? b : a;
}
std::optional<APInt> intMin(const APSInt &a, const APSInt &b) {
  return b < a ? b : a;
}

bool isNonNegative(const APSInt &value) { return !value.isNegative(); }

/// `c` when every operand is a "mul_no_wrap" product whose last factor
/// (sugar stripped) is the same constant c, with no negative element: then
/// max(a * c, b * c) = max(a, b) * c. A negative element would turn the
/// maximum of the products into the product of the minimum.
SIMDAttr getCommonFactor(ArrayRef<TypedAttr> operands) {
  SIMDAttr common;
  for (TypedAttr operand : operands) {
    ParamOperatorAttr product = dyn_castPE(POC::mul_no_wrap, operand);
    if (!product || product.getOperands().size() < 2)
      return {};
    auto constant =
        dyn_cast<SIMDAttr>(SugarAttr::strip(product.getOperands().back()));
    if (!constant || (common && constant != common))
      return {};
    common = constant;
  }
  std::optional<BROXDType> dtype = common.getType().getResolvedDType();
  if (!dtype || !dtype->isIntLike())
    return {};
  // An index lane must not be negative at either index width: 2^31 is
  // negative where index is 32 bits wide.
  bool index = dtype->isIndex();
  bool nonNegative = llvm::all_of(common.getValues(), [&](const DTypeValue &v) {
    APSInt value = v.getIntVal();
    return isNonNegative(value) &&
           (!index || isNonNegative(APSInt(value.trunc(32), false)));
  });
  return nonNegative ? common : SIMDAttr();
}

TypedAttr simplifyMaxMin(ParamOperandList &operands, bool isMax) {
  if (operands.size() == 1)
    return operands.front();
  POC opcode = isMax ? POC::max : POC::min;
  flattenOperands(opcode, operands);
  deduplicateOperands(operands);
  sortOperands(operands);

  if (auto last = dyn_cast<SIMDAttr>(operands.back())) {
    LaneFolds folds;
    folds.intFn = isMax ? IntLaneFn(intMax) : IntLaneFn(intMin);
    while (operands.size() >= 2) {
      auto previous = dyn_cast<SIMDAttr>(operands[operands.size() - 2]);
      if (!previous)
        break;
      SIMDAttr folded = foldConstantPair(previous, last, folds);
      if (!folded)
        break;
      operands.pop_back();
      operands.back() = folded;
      last = folded;
    }
    std::optional<BROXDType> dtype = last.getType().getResolvedDType();
    if (dtype && dtype->isIntLike()) {
      bool index = dtype->isIndexLike();
      IntTestFn greatest =
          index ? IntTestFn(isIndexGreatest) : IntTestFn(isGreatest);
      IntTestFn least = index ? IntTestFn(isIndexLeast) : IntTestFn(isLeast);
      IntTestFn absorbing = isMax ? greatest : least;
      IntTestFn identity = isMax ? least : greatest;
      if (isSpecialConstant(last, nullptr, absorbing) &&
          llvm::none_of(ArrayRef(operands).drop_back(), mayHaveNoValue))
        return last;
      if (operands.size() == 1)
        return last;
      if (isSpecialConstant(last, nullptr, identity))
        operands.pop_back();
    }
  }
  if (operands.size() == 1)
    return operands.front();
  if (!isMax)
    return {};

  SIMDAttr common = getCommonFactor(operands);
  if (!common)
    return {};
  llvm::SmallVector<TypedAttr> reduced;
  reduced.reserve(operands.size());
  for (TypedAttr operand : operands) {
    ArrayRef<TypedAttr> factors =
        dyn_castPE(POC::mul_no_wrap, operand).getOperands().drop_back();
    reduced.push_back(factors.size() == 1
                          ? factors.front()
                          : buildParamExpr(POC::mul_no_wrap, factors));
  }
  return buildParamExpr(POC::mul_no_wrap,
                        {buildParamExpr(POC::max, reduced), common});
}

} // namespace

TypedAttr simplifyMax(ParamOperandList &operands) {
  return simplifyMaxMin(operands, /*isMax=*/true);
}

TypedAttr simplifyMin(ParamOperandList &operands) {
  return simplifyMaxMin(operands, /*isMax=*/false);
}

} // namespace Q::BROX
