//===- BROXSimplifyCompare.cpp - Comparison simplification ----------------===//
//
// "eq" is kept with its operands in canonical order, so that a == b and
// b == a are one attribute. "lt" and "le" over integers and bools keep the
// constant on the right and turn "le" against a constant into "lt" against
// the next value; comparisons against the largest value of the dtype are
// settled. Index-like values are left alone: their largest value and their
// successor depend on the target's index width, which is not known yet.
//
//===----------------------------------------------------------------------===//

#include "ParamExprSimplify.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"

using namespace mlir;

namespace Q::BROX {

static SIMDType getBoolType(SIMDType operandType) {
  return SIMDType::get(operandType.getContext(), *operandType.getResolvedSize(),
                       BROXDType(BROXDType::kBool));
}

static TypedAttr getTrue(SIMDType operandType) {
  return getSplatConstant(getBoolType(operandType), 1);
}

/// The negation of a comparison, as "xor" with true, so that constants fold.
static TypedAttr buildNot(TypedAttr value) {
  auto type = llvm::cast<SIMDType>(value.getType());
  return buildParamExpr(POC::xor_, {value, getSplatConstant(type, 1)});
}

/// The fold of two constants by the shared comparison rule, without a
/// target: index-like lanes fold only when the answer is the same at 32 and
/// at 64 bits.
static TypedAttr foldCompareOp(TypedAttr lhs, TypedAttr rhs, POC opcode) {
  SIMDAttr lhsConstant = getConstantOperand(lhs);
  SIMDAttr rhsConstant = getConstantOperand(rhs);
  if (!lhsConstant || !rhsConstant ||
      lhsConstant.getType() != rhsConstant.getType())
    return {};
  // Complex values have no order and no lane comparison.
  std::optional<BROXDType> dtype = lhsConstant.getType().getResolvedDType();
  if (!dtype || !(dtype->isIntLike() || dtype->isFloat()))
    return {};
  // The predicates eq, lt and le are 0, 2 and 4; the opcodes 12, 13, 14.
  auto predicate =
      static_cast<CmpPredicate>(2 * static_cast<uint32_t>(opcode) - 24);
  Attribute constants[] = {lhsConstant, rhsConstant};
  FoldValue result =
      foldSIMDCmp(predicate, FoldValues(constants), TargetInfoAttr());
  return llvm::dyn_cast_if_present<SIMDAttr>(result.getAttr());
}

TypedAttr simplifyEQ(ParamOperandList &operands) {
  // A stable insertion sort: the operands are few, and std::stable_sort's
  // buffer is deprecated in the C++ library we build against.
  for (size_t i = 1; i < operands.size(); ++i)
    for (size_t j = i;
         j > 0 && ParameterAttr::compare(operands[j], operands[j - 1]); --j)
      std::swap(operands[j], operands[j - 1]);
  TypedAttr lhs = getCanonicalAttr(operands[0]);
  TypedAttr rhs = getCanonicalAttr(operands[1]);
  if (llvm::isa<SIMDAttr>(lhs) && llvm::isa<SIMDAttr>(rhs))
    return foldCompareOp(lhs, rhs, POC::eq);
  if (lhs != rhs)
    return {};
  // A float may be NaN, which is not equal to itself.
  auto type = llvm::dyn_cast<SIMDType>(SugarAttr::strip(lhs.getType()));
  if (!type || !type.getResolvedDType() ||
      !type.getResolvedDType()->isIntLike() || !type.getResolvedSize() ||
      containsUnknownValue(lhs) || mayHaveNoValue(lhs))
    return {};
  return getTrue(type);
}

/// The largest value of an integer or bool lane: true for bool.
static bool isLargestLane(const DTypeValue &lane, BROXDType dtype) {
  if (dtype.isBool())
    return lane.getData().isOne();
  return dtype.isUnsigned() ? lane.getData().isMaxValue()
                            : lane.getData().isMaxSignedValue();
}

TypedAttr simplifyRelationalCompare(POC opcode, ParamOperandList &operands) {
  SIMDAttr lhsConstant = getConstantOperand(operands[0]);
  SIMDAttr rhsConstant = getConstantOperand(operands[1]);
  std::optional<BROXDType> dtype = getResolvedSIMDDType(operands[0]);
  auto type = llvm::cast<SIMDType>(SugarAttr::strip(operands[0].getType()));
  if (dtype && (dtype->isInt() || dtype->isBool()) && type.getResolvedSize()) {
    if (rhsConstant && !lhsConstant) {
      ArrayRef<DTypeValue> lanes = rhsConstant.getValues();
      auto isLargest = [&](const DTypeValue &lane) {
        return isLargestLane(lane, *dtype);
      };
      bool allLargest = llvm::all_of(lanes, isLargest);
      if (opcode == POC::le && allLargest && !mayHaveNoValue(operands[0]))
        return getTrue(type);
      if (opcode == POC::le && llvm::none_of(lanes, isLargest)) {
        // No lane is the largest, so adding one neither wraps nor leaves
        // bool's 0 and 1.
        llvm::SmallVector<DTypeValue> next;
        for (const DTypeValue &lane : lanes)
          next.emplace_back(lane.getData() + 1, *dtype);
        return buildParamExpr(
            POC::lt, {operands[0], SIMDAttr::get(next, rhsConstant.getType())});
      }
      if (opcode == POC::lt && allLargest)
        return buildNot(buildParamExpr(POC::eq, {operands[0], operands[1]}));
    } else if (lhsConstant && !rhsConstant) {
      // c <= x is !(x < c), and c < x is !(x <= c).
      return buildNot(buildParamExpr(opcode == POC::le ? POC::lt : POC::le,
                                     {operands[1], operands[0]}));
    }
  }
  return foldCompareOp(operands[0], operands[1], opcode);
}

} // namespace Q::BROX
