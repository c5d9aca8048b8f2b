//===- POPOpsFoldersDivision.cpp - Folds of division, extrema, shifts -----===//
//
// The folds of division, floor division, remainder, maximum, minimum, the
// shifts and the fused multiply-add; the interpreter hooks of `pop.rem`; and
// the rewrite of an unsigned division by constant powers of two into a
// right shift. A fold declines (rather than stops) on whatever it has no
// rule for, since the interpreters run it on any value they hold.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/Utils/POPUtils.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/IR/Matchers.h"

using namespace mlir;
using llvm::APFloat;
using llvm::APSInt;

namespace Q::BROX::POP {

namespace {

/// The operands as SIMD constants of one resolved dtype, the first no
/// longer than the others; none when they are not.
template <size_t N>
std::optional<BROXDType> getConstantOperands(ArrayRef<Attribute> operands) {
  if (operands.size() != N)
    return std::nullopt;
  auto first = dyn_cast_if_present<SIMDAttr>(operands[0]);
  if (!first)
    return std::nullopt;
  std::optional<BROXDType> dtype = first.getType().getResolvedDType();
  if (!dtype)
    return std::nullopt;
  for (Attribute operand : operands.drop_front()) {
    auto other = dyn_cast_if_present<SIMDAttr>(operand);
    if (!other || other.getType().getResolvedDType() != dtype ||
        other.getValues().size() < first.getValues().size())
      return std::nullopt;
  }
  return dtype;
}

bool isIntegerOrFloat(BROXDType dtype) {
  return dtype.isInt() || dtype.isIndexLike() || dtype.isFloat();
}

} // namespace

//===----------------------------------------------------------------------===//
// Division, floor division and shifts
//===----------------------------------------------------------------------===//

FoldValue DivOp::unifiedFold(FoldValues operands, TargetInfoAttr target) {
  return foldSIMDDiv(operands, target);
}

FoldValue FloorDivOp::unifiedFold(FoldValues operands, TargetInfoAttr target) {
  return foldSIMDFloorDiv(operands, target);
}

FoldValue ShlOp::unifiedFold(FoldValues operands, TargetInfoAttr target) {
  return foldSIMDShl(operands, target);
}

FoldValue ShrOp::unifiedFold(FoldValues operands, TargetInfoAttr target) {
  return foldSIMDShr(operands, target);
}

//===----------------------------------------------------------------------===//
// Remainder
//===----------------------------------------------------------------------===//

/// The remainder of the division toward zero, with the dividend's sign; a
/// zero divisor declines.
static TypedAttr foldRemOp(ArrayRef<Attribute> operands,
                           TargetInfoAttr target) {
  std::optional<BROXDType> dtype = getConstantOperands<2>(operands);
  if (!dtype || !isIntegerOrFloat(*dtype))
    return {};
  return BROX::Detail::foldSIMDOp<IndexFold::IndexResult>(
      operands, *dtype, *dtype, getFoldIndexBitWidth(target),
      [](const APSInt &lhs, const APSInt &rhs) -> std::optional<APSInt> {
        if (rhs.isZero())
          return std::nullopt;
        return lhs % rhs;
      },
      [](APFloat lhs, const APFloat &rhs) -> std::optional<APFloat> {
        if (rhs.isZero())
          return std::nullopt;
        (void)lhs.mod(rhs);
        return lhs;
      });
}

OpFoldResult RemOp::fold(FoldAdaptor adaptor) {
  return foldRemOp(adaptor.getOperands(), lookupTargetInfo(getOperation()));
}

static FoldValue remRule(FoldValues operands, TargetInfoAttr target) {
  return foldRemOp(operands.getAttrs(), target);
}

ErrorTreeOrSuccess RemOp::interpret(ArrayRef<Attribute> operands,
                                    InterpreterState &state) {
  return interpretOpWithFold(getLoc(), "POP::RemOp", operands, state, remRule);
}

ErrorTreeOrSuccess
RemOp::parametric_interpret(ArrayRef<Attribute> operands,
                            ParametricInterpreterState &state) {
  return interpretOpWithFold(getLoc(), "POP::RemOp", operands, state, remRule);
}

//===----------------------------------------------------------------------===//
// Maximum and minimum
//===----------------------------------------------------------------------===//

namespace {

/// maxNum (`isMax`) or minNum: a signaling NaN wins made quiet, a quiet NaN
/// loses, and +0 is above -0.
APFloat extremumOfFloats(const APFloat &lhs, const APFloat &rhs, bool isMax) {
  if (lhs.isSignaling())
    return lhs.makeQuiet();
  if (rhs.isSignaling())
    return rhs.makeQuiet();
  if (rhs.isNaN())
    return lhs;
  if (lhs.isNaN())
    return rhs;
  if (lhs.isZero() && rhs.isZero() && lhs.isNegative() != rhs.isNegative())
    return lhs.isNegative() == isMax ? rhs : lhs;
  if (isMax)
    return lhs < rhs ? rhs : lhs;
  return rhs < lhs ? rhs : lhs;
}

/// Element-wise, then `lhs` itself when both operands are one value. Index
/// elements are compared at the index width of the operation's target when
/// it has one, else at 64 and 32 bits, where the two winners must agree.
OpFoldResult foldExtremum(Operation *op, ArrayRef<Attribute> operands,
                          bool isMax) {
  std::optional<BROXDType> dtype = getConstantOperands<2>(operands);
  if (dtype && (isIntegerOrFloat(*dtype) || dtype->isBool()))
    if (TypedAttr folded = BROX::Detail::foldSIMDOp<IndexFold::IndexResult>(
            operands, *dtype, *dtype,
            getFoldIndexBitWidth(lookupTargetInfo(op)),
            [isMax](const APSInt &lhs, const APSInt &rhs) {
              if (isMax)
                return lhs > rhs ? lhs : rhs;
              return lhs < rhs ? lhs : rhs;
            },
            [isMax](const APFloat &lhs, const APFloat &rhs) {
              return extremumOfFloats(lhs, rhs, isMax);
            },
            [isMax](bool lhs, bool rhs) {
              return isMax ? lhs || rhs : lhs && rhs;
            }))
      return folded;
  if (op->getOperand(0) == op->getOperand(1))
    return op->getOperand(0);
  return {};
}

} // namespace

OpFoldResult MaxOp::fold(FoldAdaptor adaptor) {
  return foldExtremum(*this, adaptor.getOperands(), /*isMax=*/true);
}

OpFoldResult MinOp::fold(FoldAdaptor adaptor) {
  return foldExtremum(*this, adaptor.getOperands(), /*isMax=*/false);
}

//===----------------------------------------------------------------------===//
// Fused multiply-add
//===----------------------------------------------------------------------===//

OpFoldResult FMAOp::fold(FoldAdaptor adaptor) {
  ArrayRef<Attribute> operands = adaptor.getOperands();
  std::optional<BROXDType> dtype = getConstantOperands<3>(operands);
  if (!dtype || !isIntegerOrFloat(*dtype))
    return {};
  return BROX::Detail::foldSIMDOp<IndexFold::IndexResult, 3>(
      operands, *dtype, *dtype, std::nullopt,
      [](const APSInt &a, const APSInt &b, const APSInt &c) {
        return a * b + c;
      },
      [](APFloat a, const APFloat &b, const APFloat &c) {
        (void)a.fusedMultiplyAdd(b, c, APFloat::rmNearestTiesToEven);
        return a;
      });
}

//===----------------------------------------------------------------------===//
// Division by powers of two
//===----------------------------------------------------------------------===//

LogicalResult DivOp::canonicalize(DivOp op, PatternRewriter &rewriter) {
  SIMDType type = op.getResult().getType();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  if (!dtype)
    return rewriter.notifyMatchFailure(op, "result type isn't resolved");
  if (!dtype->isIntLike())
    return rewriter.notifyMatchFailure(op, "result type isn't int-like");
  std::optional<int64_t> size = type.getResolvedSize();
  if (!size)
    return rewriter.notifyMatchFailure(op, "result type size isn't resolved");
  // A signed dividend needs a rounding correction a plain shift lacks.
  if (!dtype->isUIndex() && !dtype->isUnsignedInt())
    return rewriter.notifyMatchFailure(
        op, "lhs values are signed and not known to be safe");
  Attribute constant;
  if (!matchPattern(op.getRhs(), m_Constant(&constant)) ||
      !isa<SIMDAttr>(constant))
    return rewriter.notifyMatchFailure(op, "rhs is not a constant");
  ArrayRef<DTypeValue> divisors = cast<SIMDAttr>(constant).getValues();
  if (divisors.size() != static_cast<uint64_t>(*size))
    return rewriter.notifyMatchFailure(
        op, "rhs element count differs from the result size");
  for (const DTypeValue &divisor : divisors) {
    const llvm::APInt &bits = divisor.getData();
    if (bits.isSignBitSet() || !bits.isPowerOf2())
      return rewriter.notifyMatchFailure(
          op, "rhs values are not positive power of 2");
  }
  int64_t width = dtype->getWidthInBits();
  if (dtype->isUIndex()) {
    TargetInfoAttr target = lookupTargetInfo(op);
    if (!target)
      return rewriter.notifyMatchFailure(op, "target isn't resolved");
    // A target whose index width cannot be told leaves the width at -1.
    width = getFoldIndexBitWidth(target).value_or(-1);
  }
  if (width <= 0)
    return rewriter.notifyMatchFailure(op, "shift width isn't resolved");

  SmallVector<DTypeValue, 2> amounts;
  amounts.reserve(divisors.size());
  for (const DTypeValue &divisor : divisors) {
    uint64_t log2 = divisor.getData().logBase2();
    if (dtype->isIndexLike())
      amounts.emplace_back(static_cast<int64_t>(log2), *dtype);
    else
      amounts.emplace_back(llvm::APInt(static_cast<unsigned>(width), log2),
                           *dtype);
  }
  auto shift = ParamConstantOp::create(rewriter, op.getLoc(), type,
                                       SIMDAttr::get(amounts, type));
  rewriter.replaceOpWithNewOp<ShrOp>(op, type, op.getLhs(), shift);
  return success();
}

} // namespace Q::BROX::POP
