//===- BROXSimplifyDiv.cpp - Division and remainder simplification -------===//
//
// The simplifiers of the truncating, ceiling and floor divisions and of the
// remainders, the cancellation of factors shared by a dividend and its
// divisor, and the lane-wise fold of two constants that the shifts share.
//
// Every rewrite here keeps two properties of the expression it replaces:
// its value wherever it is defined, and its undefinedness wherever a divisor
// may be zero. So a division never disappears unless its divisor is a
// constant without zero lanes, a symbolic factor is never cancelled out of a
// divisor completely, and a wrapping sum is never split into quotients.
//
//===----------------------------------------------------------------------===//

#include "ParamExprSimplify.h"

#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/MapVector.h"

using namespace mlir;
using llvm::APFloat;
using llvm::APInt;
using llvm::APSInt;

namespace Q::BROX {

//===----------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------===//

SIMDAttr getConstantOperand(TypedAttr value) {
  return llvm::dyn_cast<SIMDAttr>(SugarAttr::strip(value));
}

unsigned getLaneWidth(BROXDType dtype) {
  if (dtype.isIndexLike())
    return DTypeValue::kIndexWidth;
  return static_cast<unsigned>(dtype.getWidthInBits());
}

SIMDAttr getSplatConstant(SIMDType type, const APInt &lane) {
  BROXDType dtype = *type.getResolvedDType();
  assert((!dtype.isBool() || lane.ule(1)) && "a bool lane is 0 or 1");
  llvm::SmallVector<DTypeValue> values(*type.getResolvedSize(),
                                       DTypeValue(lane, dtype));
  return SIMDAttr::get(values, type);
}

SIMDAttr getSplatConstant(SIMDType type, uint64_t lane) {
  return getSplatConstant(type,
                          APInt(getLaneWidth(*type.getResolvedDType()), lane));
}

bool isKnownNonZero(TypedAttr value) {
  SIMDAttr constant = getConstantOperand(value);
  if (!constant)
    return false;
  std::optional<BROXDType> dtype = constant.getType().getResolvedDType();
  return dtype && dtype->isIntLike() &&
         llvm::none_of(constant.getValues(), [&](const DTypeValue &lane) {
           // An index lane must be non-zero at either index width.
           return dtype->isIndexLike() ? lane.getData().trunc(32).isZero()
                                       : lane.getData().isZero();
         });
}

TypedAttr foldBinaryOp(ParamOperandList &operands, const LaneFolds &folds) {
  assert(operands.size() == 2 && "a binary fold takes two operands");
  SIMDAttr lhs = getConstantOperand(operands[0]);
  SIMDAttr rhs = getConstantOperand(operands[1]);
  if (!lhs || !rhs)
    return {};
  // Operands are not verified before simplification: constants of another
  // type are left to the verifier.
  std::optional<BROXDType> dtype = lhs.getType().getResolvedDType();
  if (!dtype || rhs.getType() != lhs.getType())
    return {};
  // A lane kind without a rule (float remainders, shifts of bools, complex
  // values) stays unfolded.
  bool hasRule = dtype->isBool()      ? bool(folds.boolFn)
                 : dtype->isIntLike() ? bool(folds.intFn)
                 : dtype->isFloat()   ? bool(folds.floatFn)
                                      : false;
  if (!hasRule)
    return {};
  return Detail::foldSIMDOp<IndexFold::IndexResult>(
      {lhs, rhs}, *dtype, *dtype, /*indexBitWidth=*/std::nullopt, folds.intFn,
      folds.floatFn, folds.boolFn);
}

//===----------------------------------------------------------------------===//
// Lane functions
//===----------------------------------------------------------------------===//

/// Truncating division; the most negative value divided by -1 wraps to
/// itself.
static std::optional<APInt> divLane(const APSInt &a, const APSInt &b) {
  if (b.isZero())
    return std::nullopt;
  if (a.isUnsigned())
    return a.udiv(b);
  bool overflow = false;
  APInt quotient = a.sdiv_ov(b, overflow);
  return overflow ? APInt(a) : quotient;
}

/// The quotient rounded up: the truncated quotient, plus one when there is
/// a remainder and the exact quotient is positive. Never overflows, unlike
/// (a + b - 1) / b.
static std::optional<APInt> ceilDivLane(const APSInt &a, const APSInt &b) {
  std::optional<APInt> quotient = divLane(a, b);
  if (!quotient)
    return std::nullopt;
  if (a.isUnsigned())
    return a.urem(b).isZero() ? *quotient : *quotient + 1;
  if (a.srem(b).isZero() || a.isNegative() != b.isNegative())
    return quotient;
  return *quotient + 1;
}

/// The quotient rounded down.
static std::optional<APInt> floorDivLane(const APSInt &a, const APSInt &b) {
  std::optional<APInt> quotient = divLane(a, b);
  if (!quotient || a.isUnsigned())
    return quotient;
  if (a.srem(b).isZero() || a.isNegative() == b.isNegative())
    return quotient;
  return *quotient - 1;
}

/// The remainder of the truncating division: signed remainders take the
/// sign of the dividend.
static std::optional<APInt> remLane(const APSInt &a, const APSInt &b) {
  if (b.isZero())
    return std::nullopt;
  return a.isUnsigned() ? a.urem(b) : a.srem(b);
}

/// The float quotient, rounded to an integral value by `toIntegral` when
/// given.
static APFloat
floatQuotient(const APFloat &lhs, const APFloat &b,
              std::optional<APFloat::roundingMode> toIntegral = std::nullopt) {
  APFloat a = lhs;
  a.divide(b, APFloat::rmNearestTiesToEven);
  if (toIntegral)
    a.roundToIntegral(*toIntegral);
  return a;
}

static std::optional<APFloat> floatDivLane(const APFloat &a, const APFloat &b) {
  return floatQuotient(a, b);
}

static std::optional<APFloat> floatCeilDivLane(const APFloat &a,
                                               const APFloat &b) {
  return floatQuotient(a, b, APFloat::rmTowardPositive);
}

static std::optional<APFloat> floatFloorDivLane(const APFloat &a,
                                                const APFloat &b) {
  return floatQuotient(a, b, APFloat::rmTowardNegative);
}

/// Division of truth values: by true the dividend, by false undefined. The
/// ceiling and the floor of a quotient by one are the dividend too.
static std::optional<bool> boolDivLane(bool a, bool b) {
  if (!b)
    return std::nullopt;
  return a;
}

static std::optional<bool> boolRemLane(bool, bool b) {
  if (!b)
    return std::nullopt;
  return false;
}

//===----------------------------------------------------------------------===//
// Cancellation of shared factors
//===----------------------------------------------------------------------===//

namespace {

/// One division operand read as constant * factor1^count1 * ..., where the
/// product is exact: only products that cannot wrap are decomposed, so the
/// factors can be cancelled as in rational arithmetic.
class DivOperandInfo {
public:
  explicit DivOperandInfo(TypedAttr operand);

  bool isUnusable() const { return unusable; }
  SIMDAttr getConstant() const { return constant; }
  /// Rebuilds the product from the constant and the remaining factors.
  TypedAttr getExpression() const;

  /// Cancels common factors and the common divisor of the constants.
  static void simplifyInPlace(DivOperandInfo &dividend,
                              DivOperandInfo &divisor);

private:
  void updateConstant(SIMDAttr factor);

  SIMDType type;
  llvm::SmallMapVector<TypedAttr, uint64_t, 4> factors;
  SIMDAttr constant;
  bool unusable = false;
};

} // namespace

DivOperandInfo::DivOperandInfo(TypedAttr operand)
    : type(llvm::cast<SIMDType>(operand.getType())),
      constant(getSplatConstant(type, 1)) {
  TypedAttr stripped = SugarAttr::strip(operand);
  if (auto value = llvm::dyn_cast<SIMDAttr>(stripped)) {
    updateConstant(value);
    return;
  }
  if (ParamOperatorAttr product = dyn_castPE(POC::mul_no_wrap, stripped)) {
    for (TypedAttr factor : product.getOperands()) {
      if (SIMDAttr value = getConstantOperand(factor))
        updateConstant(value);
      else
        ++factors[factor];
    }
    return;
  }
  if (llvm::isa<ParamDeclRefAttr>(stripped)) {
    ++factors[stripped];
    return;
  }
  if (auto cast = llvm::dyn_cast<CastFromBuiltinAttr>(stripped);
      cast && llvm::isa<ParamDeclRefAttr>(SugarAttr::strip(cast.getArg()))) {
    ++factors[stripped];
    return;
  }
  unusable = true;
}

void DivOperandInfo::updateConstant(SIMDAttr factor) {
  if (isAllIntLikeZero(factor)) {
    constant = getSplatConstant(type, 0);
    unusable = false;
    return;
  }
  BROXDType dtype = *type.getResolvedDType();
  bool isSigned = !dtype.isUnsigned();
  llvm::SmallVector<DTypeValue> lanes;
  for (auto [lhs, rhs] :
       llvm::zip_equal(constant.getValues(), factor.getValues())) {
    bool overflow = false;
    APInt product = isSigned ? lhs.getData().smul_ov(rhs.getData(), overflow)
                             : lhs.getData().umul_ov(rhs.getData(), overflow);
    // An index constant must mean the same at either index width.
    if (dtype.isIndexLike() && !overflow)
      overflow = product != product.trunc(32).sext(64);
    unusable |= overflow;
    lanes.emplace_back(std::move(product), dtype);
  }
  constant = SIMDAttr::get(lanes, type);
}

TypedAttr DivOperandInfo::getExpression() const {
  llvm::SmallVector<TypedAttr, 4> operands;
  for (auto [factor, count] : factors)
    operands.append(count, factor);
  // A factor alone is its own product; a unit constant adds nothing.
  if (operands.empty())
    return constant;
  if (operands.size() == 1 && isAllIntLikeOne(constant))
    return operands.front();
  operands.insert(operands.begin(), constant);
  return buildParamExpr(POC::mul_no_wrap, operands);
}

/// Divides lanes a and b by their greatest common divisor; both negative
/// lanes become positive. Nothing when the gcd is zero or a quotient does
/// not fit the lane.
static std::optional<std::pair<APInt, APInt>>
reduceLanes(const APInt &a, const APInt &b, bool isSigned) {
  unsigned width = a.getBitWidth();
  if (!isSigned) {
    APInt gcd = llvm::APIntOps::GreatestCommonDivisor(a, b);
    if (gcd.isZero())
      return std::nullopt;
    return std::make_pair(a.udiv(gcd), b.udiv(gcd));
  }
  // One bit wider, so that the magnitude of the most negative value and the
  // quotients by a negative gcd are exact.
  APInt wideA = a.sext(width + 1), wideB = b.sext(width + 1);
  APInt gcd = llvm::APIntOps::GreatestCommonDivisor(wideA.abs(), wideB.abs());
  if (gcd.isZero())
    return std::nullopt;
  if (a.isNegative() && b.isNegative())
    gcd.negate();
  APInt newA = wideA.sdiv(gcd), newB = wideB.sdiv(gcd);
  if (!newA.isSignedIntN(width) || !newB.isSignedIntN(width))
    return std::nullopt;
  return std::make_pair(newA.trunc(width), newB.trunc(width));
}

void DivOperandInfo::simplifyInPlace(DivOperandInfo &dividend,
                                     DivOperandInfo &divisor) {
  // A factor may be zero, so one copy of it stays in the divisor: the
  // divisor is then zero exactly when it was before, and since the products
  // are exact, the quotient is unchanged wherever it is defined.
  for (auto &[factor, count] : dividend.factors) {
    auto it = divisor.factors.find(factor);
    if (it == divisor.factors.end() || it->second == 0)
      continue;
    uint64_t common = std::min(count, it->second - 1);
    count -= common;
    it->second -= common;
  }
  // A zero constant makes the factors irrelevant, unless dropping them
  // would drop a division by zero.
  for (DivOperandInfo *info : {&dividend, &divisor})
    if (isAllIntLikeZero(info->constant) &&
        llvm::none_of(info->factors, [](const auto &entry) {
          return mayHaveNoValue(entry.first);
        }))
      info->factors.clear();
  if (isAllIntLikeZero(dividend.constant) || isAllIntLikeZero(divisor.constant))
    return;

  BROXDType dtype = *dividend.type.getResolvedDType();
  bool isSigned = !dtype.isUnsigned();
  llvm::SmallVector<DTypeValue> dividendLanes, divisorLanes;
  for (auto [a, b] : llvm::zip_equal(dividend.constant.getValues(),
                                     divisor.constant.getValues())) {
    std::optional<std::pair<APInt, APInt>> reduced =
        reduceLanes(a.getData(), b.getData(), isSigned);
    if (!reduced) {
      // A lane where both are zero (or a quotient that does not fit) keeps
      // its values.
      dividendLanes.push_back(a);
      divisorLanes.push_back(b);
      continue;
    }
    dividendLanes.emplace_back(std::move(reduced->first), dtype);
    divisorLanes.emplace_back(std::move(reduced->second), dtype);
  }
  dividend.constant = SIMDAttr::get(dividendLanes, dividend.type);
  divisor.constant = SIMDAttr::get(divisorLanes, divisor.type);
}

void simplifyDivOperands(ParamOperandList &operands) {
  std::optional<BROXDType> dtype = getResolvedSIMDDType(operands[0]);
  if (!dtype || !(dtype->isInt() || dtype->isIndex() || dtype->isUIndex()))
    return;
  // A sum is not split into quotients of its addends: the sum wraps, so its
  // quotient is not the sum of theirs.
  DivOperandInfo dividend(operands[0]);
  DivOperandInfo divisor(operands[1]);
  if (dividend.isUnusable() || divisor.isUnusable())
    return;
  DivOperandInfo::simplifyInPlace(dividend, divisor);
  operands[0] = dividend.getExpression();
  operands[1] = divisor.getExpression();
}

//===----------------------------------------------------------------------===//
// Simplifiers
//===----------------------------------------------------------------------===//

/// The steps shared by the divisions: cancellation, a divisor of one, and
/// the fold of two constants. A constant zero divisor keeps the expression.
static TypedAttr simplifyDivision(ParamOperandList &operands,
                                  const LaneFolds &folds) {
  simplifyDivOperands(operands);
  if (SIMDAttr divisor = getConstantOperand(operands[1])) {
    if (isAllIntLikeOne(divisor))
      return operands[0];
    if (isAllIntLikeZero(divisor))
      return {};
  }
  return foldBinaryOp(operands, folds);
}

TypedAttr simplifyDiv(ParamOperandList &operands) {
  return simplifyDivision(operands, {boolDivLane, divLane, floatDivLane});
}

TypedAttr simplifyCeilDiv(ParamOperandList &operands) {
  return simplifyDivision(operands,
                          {boolDivLane, ceilDivLane, floatCeilDivLane});
}

TypedAttr simplifyFloorDiv(ParamOperandList &operands) {
  return simplifyDivision(operands,
                          {boolDivLane, floorDivLane, floatFloorDivLane});
}

TypedAttr simplifyMod(ParamOperandList &operands) {
  auto type = llvm::dyn_cast<SIMDType>(operands[1].getType());
  std::optional<BROXDType> dtype =
      type ? type.getResolvedDType() : std::nullopt;
  if (dtype && dtype->isIntLike() && type.getResolvedSize()) {
    // x rem x and (x * y) rem x are zero only where x is not: a remainder
    // by zero stays undefined. The product must be exact for the second.
    if (operands[0] == operands[1] && isKnownNonZero(operands[1]))
      return getSplatConstant(type, 0);
    if (ParamOperatorAttr product = dyn_castPE(POC::mul_no_wrap, operands[0])) {
      if (llvm::is_contained(product.getOperands(), operands[1]) &&
          isKnownNonZero(operands[1]) && !mayHaveNoValue(product))
        return getSplatConstant(type, 0);
    }
  }
  if (SIMDAttr divisor = getConstantOperand(operands[1])) {
    if (isAllIntLikeOne(divisor))
      return mayHaveNoValue(operands[0])
                 ? TypedAttr()
                 : getSplatConstant(divisor.getType(), 0);
    if (isAllIntLikeZero(divisor))
      return {};
  }
  return foldBinaryOp(operands, {boolRemLane, remLane});
}

} // namespace Q::BROX
