//===- BROXSimplifyAddMul.cpp - Sums and products in normal form ---------===//
//
// Sums collect like terms (x * 3 + x becomes x * 4) and products distribute
// over sums, so that integer expressions end up as sums of products, each
// with at most one constant factor, its last operand.
//
// Merged and distributed products are built with "mul": that a product
// written "mul_no_wrap" does not wrap says nothing about a product with
// another coefficient or of a part of the sum, so the no-wrap promise is
// kept only where the input wrote it.
//
//===----------------------------------------------------------------------===//

#include "ParamExprSimplify.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

using namespace mlir;
using llvm::APFloat;
using llvm::APInt;
using llvm::APSInt;

namespace Q::BROX {

namespace {

// Named functions, not temporaries: the rule sets hold references to them.
bool isOne(const APSInt &value) { return value.isOne(); }
// x + (+0.0) is +0.0 for x = -0.0: only -0.0 leaves every value unchanged.
bool isNegZero(const APFloat &value) { return value.isNegZero(); }
bool isExactlyOne(const APFloat &value) {
  return value.bitwiseIsEqual(APFloat::getOne(value.getSemantics()));
}

std::optional<APInt> intAdd(const APSInt &a, const APSInt &b) { return a + b; }
std::optional<APInt> intMul(const APSInt &a, const APSInt &b) { return a * b; }
std::optional<APFloat> floatAdd(const APFloat &a, const APFloat &b) {
  APFloat result = a;
  result.add(b, APFloat::rmNearestTiesToEven);
  return result;
}
std::optional<APFloat> floatMul(const APFloat &a, const APFloat &b) {
  APFloat result = a;
  result.multiply(b, APFloat::rmNearestTiesToEven);
  return result;
}

AssocRules getAddRules() {
  return {.folds = {.boolFn = boolXor, .intFn = intAdd, .floatFn = floatAdd},
          .boolIdentity = isFalse,
          .floatIdentity = isNegZero,
          .intIdentity = isZero};
}

// A float zero absorbs nothing: inf * 0.0 and NaN * 0.0 are NaN, and the
// sign of the zero depends on the other factor.
AssocRules getMulRules() {
  return {.folds = {.boolFn = boolAnd, .intFn = intMul, .floatFn = floatMul},
          .boolIdentity = isTrue,
          .floatIdentity = isExactlyOne,
          .intIdentity = isOne,
          .boolAbsorbing = isFalse,
          .intAbsorbing = isZero};
}

/// The addends of one term, in operand order. Most terms have one.
using TermAddends = llvm::SmallVector<DecomposedAddend, 1>;

/// The product of `term` and the sum of the coefficients of `addends`, a
/// plain addend counting as one.
TypedAttr mergeAddends(ArrayRef<DecomposedAddend> addends, SIMDType type,
                       BROXDType dtype, int64_t count) {
  llvm::SmallVector<APInt, 2> sums;
  uint64_t plain = 0;
  for (const DecomposedAddend &addend : addends) {
    if (!addend.coefficient) {
      ++plain;
      continue;
    }
    ArrayRef<DTypeValue> values = addend.coefficient.getValues();
    if (sums.empty()) {
      for (const DTypeValue &value : values)
        sums.push_back(value.getData());
      continue;
    }
    for (auto [sum, value] : llvm::zip_equal(sums, values))
      sum += value.getData();
  }
  if (plain != 0) {
    unsigned width = dtype.isIndexLike() ? DTypeValue::kIndexWidth
                                         : unsigned(dtype.getWidthInBits());
    // The count wraps like the sum it stands for.
    APInt plainValue = APInt(64, plain).zextOrTrunc(width);
    if (sums.empty())
      sums.assign(count, plainValue);
    else
      for (APInt &sum : sums)
        sum += plainValue;
  }
  llvm::SmallVector<DTypeValue, 2> values;
  values.reserve(sums.size());
  for (APInt &sum : sums)
    values.emplace_back(std::move(sum), dtype);
  SIMDAttr coefficient = SIMDAttr::get(values, type);
  return buildParamExpr(POC::mul, {addends.front().term, coefficient});
}

} // namespace

TypedAttr simplifyAdd(ParamOperandList &operands) {
  if (TypedAttr result = simplifyAssocOp(POC::add, operands,
                                         /*deduplicate=*/false, getAddRules()))
    return result;
  // Sums of bool, address and float values are not collected.
  auto type = dyn_cast<SIMDType>(operands.front().getType());
  if (!type)
    return {};
  std::optional<BROXDType> dtype = type.getResolvedDType();
  std::optional<int64_t> count = type.getResolvedSize();
  if (!dtype || !count ||
      !(dtype->isIndex() || dtype->isUIndex() || dtype->isInt()))
    return {};

  llvm::SmallVector<TermAddends, 4> terms;
  llvm::SmallDenseMap<Attribute, unsigned, 4> termIndex;
  bool repeated = false;
  for (TypedAttr operand : operands) {
    DecomposedAddend addend = decomposeAddend(operand);
    // Unverified operands of another type are left for the verifier.
    if (addend.coefficient &&
        (addend.coefficient.getType() != type ||
         int64_t(addend.coefficient.getValues().size()) != *count))
      return {};
    auto [it, inserted] = termIndex.try_emplace(addend.term, terms.size());
    if (inserted)
      terms.emplace_back();
    else
      repeated = true;
    terms[it->second].push_back(addend);
  }
  if (!repeated)
    return {};

  llvm::SmallVector<TypedAttr> rebuilt;
  rebuilt.reserve(terms.size());
  for (const TermAddends &addends : terms)
    rebuilt.push_back(addends.size() == 1
                          ? addends.front().operand
                          : mergeAddends(addends, type, *dtype, *count));
  if (rebuilt.size() == 1)
    return rebuilt.front();
  return buildParamExpr(POC::add, rebuilt);
}

TypedAttr simplifyGenericMul(ParamOperandList &operands, POC opcode) {
  if (TypedAttr result = simplifyAssocOp(opcode, operands,
                                         /*deduplicate=*/false, getMulRules()))
    return result;
  // Float products are not distributed: a * (b + c) rounds differently
  // from a * b + a * c.
  std::optional<BROXDType> dtype = getResolvedSIMDDType(operands.front());
  if (!dtype)
    return {};
  DTypeCategory category = getDTypeCategory(*dtype);
  if (category == DTypeCategory::Float || category == DTypeCategory::Other)
    return {};

  auto *sumIt = llvm::find_if(operands, [](TypedAttr operand) {
    return static_cast<bool>(dyn_castPE(POC::add, operand));
  });
  if (sumIt == operands.end())
    return {};
  ParamOperatorAttr sum = dyn_castPE(POC::add, *sumIt);
  operands.erase(sumIt);

  llvm::SmallVector<TypedAttr> products;
  products.reserve(sum.getOperands().size());
  for (TypedAttr addend : sum.getOperands()) {
    operands.push_back(addend);
    products.push_back(buildParamExpr(POC::mul, operands));
    operands.pop_back();
  }
  return buildParamExpr(POC::add, products);
}

} // namespace Q::BROX
