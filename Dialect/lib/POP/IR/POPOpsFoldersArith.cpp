//===- POPOpsFoldersArith.cpp - Folds of unary and additive operations ----===//
//
// The folds of the unary operations and of addition, subtraction and
// multiplication, and the interpreter hooks of `pop.round`. The element
// rules of negation, rounding in one direction and subtraction are the
// ones the SIMD expression attributes fold with (POPSIMDFolds.cpp).
// Index-like elements are folded without a target: computed at 64 and at 32
// bits, which for these rules always agree.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPSIMDFolds.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/Utils/POPUtils.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/IR/Matchers.h"

using namespace mlir;
using llvm::APFloat;
using llvm::APSInt;

namespace Q::BROX::POP {

//===----------------------------------------------------------------------===//
// Unary operations
//===----------------------------------------------------------------------===//

OpFoldResult NegOp::fold(FoldAdaptor adaptor) {
  return foldSIMDNegConstant(
      dyn_cast_if_present<TypedAttr>(adaptor.getOperand()));
}

OpFoldResult FloorOp::fold(FoldAdaptor adaptor) {
  return foldSIMDRoundConstant(
      dyn_cast_if_present<TypedAttr>(adaptor.getOperand()),
      llvm::RoundingMode::TowardNegative);
}

OpFoldResult CeilOp::fold(FoldAdaptor adaptor) {
  return foldSIMDRoundConstant(
      dyn_cast_if_present<TypedAttr>(adaptor.getOperand()),
      llvm::RoundingMode::TowardPositive);
}

OpFoldResult TruncOp::fold(FoldAdaptor adaptor) {
  return foldSIMDRoundConstant(
      dyn_cast_if_present<TypedAttr>(adaptor.getOperand()),
      llvm::RoundingMode::TowardZero);
}

FoldValue AbsOp::unifiedFold(FoldValues operands, TargetInfoAttr target) {
  return foldSIMDAbs(operands, target);
}

/// The rounding of `operand` when it is a typed attribute.
static TypedAttr roundToTypedAttr(Attribute operand, TargetInfoAttr target) {
  return dyn_cast_if_present<TypedAttr>(
      dyn_cast_if_present<Attribute>(foldSIMDRound(operand, target)));
}

OpFoldResult RoundOp::fold(FoldAdaptor adaptor) {
  return roundToTypedAttr(adaptor.getOperand(),
                          lookupTargetInfo(getOperation()));
}

/// The hooks' rule: the rounding of operand 0 with the run's target.
static FoldValue roundRule(FoldValues operands, TargetInfoAttr target) {
  return roundToTypedAttr(operands.getAttr<Attribute>(0), target);
}

ErrorTreeOrSuccess RoundOp::interpret(ArrayRef<Attribute> operands,
                                      InterpreterState &state) {
  return interpretOpWithFold(getLoc(), "POP::RoundOp", operands, state,
                             roundRule);
}

ErrorTreeOrSuccess
RoundOp::parametric_interpret(ArrayRef<Attribute> operands,
                              ParametricInterpreterState &state) {
  return interpretOpWithFold(getLoc(), "POP::RoundOp", operands, state,
                             roundRule);
}

//===----------------------------------------------------------------------===//
// Addition, subtraction and multiplication
//===----------------------------------------------------------------------===//

namespace {

/// The element-wise fold of two SIMD constants by `intRule` and
/// `floatRule`; null unless both are SIMD constants of a resolved integer,
/// index-like or float dtype.
template <typename IntRule, typename FloatRule>
TypedAttr foldBinaryConstants(Attribute lhs, Attribute rhs, IntRule intRule,
                              FloatRule floatRule) {
  auto left = dyn_cast_if_present<SIMDAttr>(lhs);
  auto right = dyn_cast_if_present<SIMDAttr>(rhs);
  if (!left || !right)
    return {};
  std::optional<BROXDType> dtype = left.getType().getResolvedDType();
  if (!dtype || right.getType().getResolvedDType() != dtype ||
      right.getValues().size() < left.getValues().size())
    return {};
  if (!dtype->isInt() && !dtype->isIndexLike() && !dtype->isFloat())
    return {};
  Attribute operands[] = {left, right};
  return BROX::Detail::foldSIMDOp<IndexFold::IndexResult>(
      operands, *dtype, *dtype, std::nullopt, intRule, floatRule);
}

/// The value of every element of the constant that defines `value`, when it
/// is a SIMD constant of integer-like dtype whose elements are all equal.
std::optional<APSInt> getIntVal(Value value) {
  Attribute constant;
  if (!matchPattern(value, m_Constant(&constant)))
    return std::nullopt;
  auto simd = dyn_cast<SIMDAttr>(constant);
  // A constant without elements has no value to read.
  if (!simd || simd.getValues().empty())
    return std::nullopt;
  std::optional<BROXDType> dtype = simd.getType().getResolvedDType();
  if (!dtype || !dtype->isIntLike())
    return std::nullopt;
  ArrayRef<DTypeValue> elements = simd.getValues();
  for (const DTypeValue &element : elements.drop_front())
    if (element.getData() != elements.front().getData())
      return std::nullopt;
  return elements.front().getIntVal();
}

bool hasSplat(Value value, uint64_t expected) {
  std::optional<APSInt> splat = getIntVal(value);
  return splat && *splat == APSInt(llvm::APInt(splat->getBitWidth(), expected),
                                   splat->isUnsigned());
}

/// Identity rules hold for integer-like results only: a float zero or one
/// is no identity once NaN, -0 and infinities count.
bool hasIntegerLikeResult(Operation *op) {
  std::optional<BROXDType> dtype =
      cast<SIMDType>(op->getResult(0).getType()).getResolvedDType();
  return dtype && dtype->isIntLike();
}

} // namespace

OpFoldResult AddOp::fold(FoldAdaptor adaptor) {
  if (TypedAttr folded = foldBinaryConstants(
          adaptor.getLhs(), adaptor.getRhs(),
          [](const APSInt &a, const APSInt &b) { return a + b; },
          [](APFloat a, const APFloat &b) {
            (void)a.add(b, APFloat::rmNearestTiesToEven);
            return a;
          }))
    return folded;
  if (!hasIntegerLikeResult(*this))
    return {};
  if (hasSplat(getLhs(), 0))
    return getRhs();
  if (hasSplat(getRhs(), 0))
    return getLhs();
  return {};
}

OpFoldResult SubOp::fold(FoldAdaptor adaptor) {
  if (TypedAttr folded = foldSIMDSubConstants(
          dyn_cast_if_present<TypedAttr>(adaptor.getLhs()),
          dyn_cast_if_present<TypedAttr>(adaptor.getRhs())))
    return folded;
  if (hasIntegerLikeResult(*this) && hasSplat(getRhs(), 0))
    return getLhs();
  return {};
}

/// x * 0 is the zero operand, x * 1 is x.
static Value foldMulIdentity(Value candidate, Value other) {
  if (hasSplat(candidate, 0))
    return candidate;
  if (hasSplat(candidate, 1))
    return other;
  return {};
}

OpFoldResult MulOp::fold(FoldAdaptor adaptor) {
  if (TypedAttr folded = foldBinaryConstants(
          adaptor.getLhs(), adaptor.getRhs(),
          [](const APSInt &a, const APSInt &b) { return a * b; },
          [](APFloat a, const APFloat &b) {
            (void)a.multiply(b, APFloat::rmNearestTiesToEven);
            return a;
          }))
    return folded;
  if (!hasIntegerLikeResult(*this))
    return {};
  if (Value folded = foldMulIdentity(getLhs(), getRhs()))
    return folded;
  return foldMulIdentity(getRhs(), getLhs());
}

} // namespace Q::BROX::POP
