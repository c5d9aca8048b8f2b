//===- POPCastFolds.cpp - Folds and hooks of value and bit casts ----------===//
//
// `pop.bitcast` repacks or reinterprets the bits of a SIMD constant in the
// target's byte order, `pop.pointer.bitcast` retypes a pointer and
// `pop.cast` converts element by element. The fold and the interpreter
// hooks share one evaluation, so compile-time code computes what the
// optimiser folds. A cast of a cast becomes one cast only where the
// intermediate type cannot change any value.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPSIMDFolds.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/Utils/POPUtils.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/Support/CheckedArithmetic.h"

using namespace mlir;
using llvm::APFloat;
using llvm::APInt;

namespace Q::BROX::POP {

//===----------------------------------------------------------------------===//
// SIMD construction limits
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess validateSIMDConstruction(SIMDType type, Location loc) {
  auto fail = [&](const char *message) {
    return ErrorTree(loc, Error(message));
  };
  std::optional<int64_t> count = type.getResolvedSize();
  if (!count)
    return fail("simd size must be known");
  std::optional<BROXDType> dtype = type.getResolvedDType();
  if (!dtype)
    return fail("simd DType must be known");
  if (dtype->isInvalid())
    return fail("simd type cannot be DType.invalid");
  if (!llvm::isPowerOf2_64(static_cast<uint64_t>(*count)))
    return fail("simd width must be a power of 2");
  if (*count > kMaxSIMDConstructionSize)
    return fail("simd size must be less than 2^15");
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// Bit casts
//===----------------------------------------------------------------------===//

namespace {

/// The bits of one element in a repacking: a bool is its lowest bit.
APInt getRepackBits(const DTypeValue &element) {
  if (element.getDType().isBool())
    return APInt(1, element.getBoolVal() ? 1 : 0);
  return element.getData();
}

/// The element of `dtype` whose bits are `bits`; none when the width does
/// not fit the dtype.
std::optional<DTypeValue> fromBits(const APInt &bits, BROXDType dtype) {
  if (dtype.isBool())
    return DTypeValue(!bits.isZero(), dtype);
  if (const llvm::fltSemantics *semantics = dtype.getFloatSemantics()) {
    unsigned width = APFloat::semanticsSizeInBits(*semantics);
    return DTypeValue(APFloat(*semantics, bits.zextOrTrunc(width)), dtype);
  }
  if (dtype.isIndexLike())
    return std::nullopt;
  if (bits.getBitWidth() != static_cast<unsigned>(dtype.getWidthInBits()))
    return std::nullopt;
  return DTypeValue(bits, dtype);
}

/// The width of an element in a repacking; -1 for an index-like one, whose
/// width is the target's, so that it never repacks.
int64_t getRepackWidth(BROXDType dtype) {
  if (dtype.isBool())
    return 1;
  if (dtype.isIndexLike())
    return -1;
  return dtype.getWidthInBits();
}

/// A SIMD constant's bits regrouped into `countOut` elements of `dtypeOut`.
TypedAttr reshape(SIMDAttr input, BROXDType dtypeIn, int64_t countIn,
                  BROXDType dtypeOut, int64_t countOut, TargetInfoAttr target) {
  int64_t widthIn = getRepackWidth(dtypeIn);
  int64_t widthOut = getRepackWidth(dtypeOut);
  std::optional<int64_t> bitsIn = llvm::checkedMul(widthIn, countIn);
  std::optional<int64_t> bitsOut = llvm::checkedMul(widthOut, countOut);
  if (widthIn <= 0 || widthOut <= 0 || !bitsIn || !bitsOut ||
      *bitsIn != *bitsOut)
    return {};
  // Only widths of which one divides the other regroup whole elements.
  if (std::max(widthIn, widthOut) % std::min(widthIn, widthOut) != 0)
    return {};
  bool littleEndian = !target || target.getDataLayout().isLittleEndian();
  ArrayRef<DTypeValue> values = input.getValues();
  if (static_cast<int64_t>(values.size()) != countIn)
    return {};

  SmallVector<DTypeValue> elements;
  elements.reserve(countOut);
  auto append = [&](const APInt &bits) {
    std::optional<DTypeValue> element = fromBits(bits, dtypeOut);
    if (!element)
      return false;
    elements.push_back(std::move(*element));
    return true;
  };
  auto wOut = static_cast<unsigned>(widthOut);
  auto wIn = static_cast<unsigned>(widthIn);
  if (widthIn < widthOut) {
    unsigned k = wOut / wIn;
    for (int64_t i = 0; i < countOut; ++i) {
      APInt bits(wOut, 0);
      for (unsigned j = 0; j < k; ++j) {
        APInt piece = getRepackBits(values[i * k + j]).zextOrTrunc(wIn);
        unsigned shift = (littleEndian ? j : k - 1 - j) * wIn;
        bits |= piece.zext(wOut).shl(shift);
      }
      if (!append(bits))
        return {};
    }
  } else {
    unsigned n = wIn / wOut;
    for (const DTypeValue &value : values) {
      APInt bits = getRepackBits(value).zextOrTrunc(wIn);
      for (unsigned j = 0; j < n; ++j) {
        unsigned piece = littleEndian ? j : n - 1 - j;
        if (!append(bits.extractBits(wOut, piece * wOut)))
          return {};
      }
    }
  }
  return SIMDAttr::get(elements,
                       SIMDType::get(input.getContext(), countOut, dtypeOut));
}

/// The bits an element stands for when it is reinterpreted at the same
/// count; an index-like element takes the target's index width.
std::optional<APInt> getElementBits(const DTypeValue &element,
                                    std::optional<unsigned> indexWidth) {
  BROXDType dtype = element.getDType();
  if (!dtype.isIndexLike())
    return element.getData();
  if (!indexWidth)
    return std::nullopt;
  APInt wide(DTypeValue::kIndexWidth,
             static_cast<uint64_t>(element.getIndexVal()));
  return dtype.isIndex() ? wide.sextOrTrunc(*indexWidth)
                         : wide.zextOrTrunc(*indexWidth);
}

/// Element-by-element reinterpretation at one element count.
TypedAttr reinterpret(SIMDAttr input, BROXDType dtypeIn, BROXDType dtypeOut,
                      TargetInfoAttr target) {
  SmallVector<DTypeValue> elements;
  elements.reserve(input.getValues().size());
  if (dtypeOut.isIndexLike()) {
    for (const DTypeValue &element : input.getValues()) {
      uint64_t value;
      if (dtypeIn.isIndexLike()) {
        value = static_cast<uint64_t>(element.getIndexVal());
        // The value must mean the same at either index width.
        if (value >> 32 != 0)
          return {};
      } else {
        const APInt &bits = element.getData();
        if (bits.getActiveBits() > DTypeValue::kIndexWidth)
          return {};
        value = bits.getZExtValue();
      }
      elements.emplace_back(static_cast<int64_t>(value), dtypeOut);
    }
  } else {
    if (!dtypeOut.isInt() && !dtypeOut.isFloat())
      return {};
    std::optional<unsigned> indexWidth;
    if (target)
      indexWidth = target.resolveIndexBitWidth();
    for (const DTypeValue &element : input.getValues()) {
      std::optional<APInt> bits = getElementBits(element, indexWidth);
      if (!bits)
        return {};
      std::optional<DTypeValue> converted;
      if (const llvm::fltSemantics *semantics = dtypeOut.getFloatSemantics()) {
        if (bits->getBitWidth() == APFloat::semanticsSizeInBits(*semantics))
          converted = DTypeValue(APFloat(*semantics, *bits), dtypeOut);
      } else {
        converted = fromBits(*bits, dtypeOut);
      }
      if (!converted)
        return {};
      elements.push_back(std::move(*converted));
    }
  }
  auto count = static_cast<int64_t>(input.getValues().size());
  return SIMDAttr::get(elements,
                       SIMDType::get(input.getContext(), count, dtypeOut));
}

/// The constant a bitcast of `input` from `inputType` to `resultType` gives,
/// or null.
TypedAttr evaluateBitcastOp(SIMDType resultType, SIMDType inputType,
                            TargetInfoAttr target, Attribute input) {
  std::optional<BROXDType> dtypeOut = resultType.getResolvedDType();
  std::optional<BROXDType> dtypeIn = inputType.getResolvedDType();
  std::optional<int64_t> countIn = inputType.getResolvedSize();
  std::optional<int64_t> countOut = resultType.getResolvedSize();
  if (!dtypeOut || !dtypeIn || !countIn || !countOut)
    return {};
  auto constant = dyn_cast_if_present<SIMDAttr>(input);
  bool anyBool = dtypeIn->isBool() || dtypeOut->isBool();
  if (constant && (*countIn != *countOut || anyBool))
    return reshape(constant, *dtypeIn, *countIn, *dtypeOut, *countOut, target);
  if (anyBool || !constant)
    return {};
  return reinterpret(constant, *dtypeIn, *dtypeOut, target);
}

} // namespace

OpFoldResult BitcastOp::fold(FoldAdaptor adaptor) {
  return evaluateBitcastOp(getOutput().getType(), getInput().getType(),
                           lookupTargetInfo(*this), adaptor.getInput());
}

ErrorTreeOrSuccess BitcastOp::interpret(ArrayRef<Attribute> operands,
                                        InterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the operand");
  TypedAttr result =
      evaluateBitcastOp(getOutput().getType(), getInput().getType(),
                        state.getTargetInfo(), operands.front());
  if (!result)
    return ErrorTree(getLoc(), Error("failed to interpret bitcast"));
  state.mapResults(Attribute(result));
  return SuccessType();
}

ErrorTreeOrSuccess
BitcastOp::parametric_interpret(ArrayRef<Attribute> operands,
                                ParametricInterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the operand");
  auto resultType = dyn_cast<SIMDType>(state.getReboundType(getType()));
  auto operand = dyn_cast_if_present<TypedAttr>(operands.front());
  SIMDType inputType =
      operand ? dyn_cast<SIMDType>(operand.getType()) : SIMDType();
  TypedAttr result;
  if (resultType && inputType)
    result = evaluateBitcastOp(resultType, inputType, state.getTargetInfo(),
                               operand);
  if (!result)
    return ErrorTree(getLoc(), Error("failed to interpret bitcast"));
  state.mapResults(Attribute(result));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// Pointer bit casts
//===----------------------------------------------------------------------===//

OpFoldResult PointerBitcastOp::fold(FoldAdaptor adaptor) {
  if (auto pointer = dyn_cast_if_present<PointerAttr>(adaptor.getInput()))
    return PointerAttr::get(pointer.getAddr(), getType());
  // There and back again is no cast at all.
  if (auto inner = getInput().getDefiningOp<PointerBitcastOp>())
    if (inner.getInput().getType() == getType())
      return inner.getInput();
  return {};
}

LogicalResult PointerBitcastOp::canonicalize(PointerBitcastOp op,
                                             PatternRewriter &rewriter) {
  if (auto inner = op.getInput().getDefiningOp<PointerBitcastOp>();
      inner && inner->hasOneUse()) {
    auto merged = PointerBitcastOp::create(rewriter, op.getLoc(), op.getType(),
                                           inner.getInput());
    rewriter.replaceOp(op, merged);
    rewriter.eraseOp(inner);
    return success();
  }
  // A pointer to an array seen as a plain pointer to its element is the
  // address of element 0.
  auto source = dyn_cast<PointerType>(op.getInput().getType());
  auto array = source ? dyn_cast_if_present<ArrayType>(source.getElementType())
                      : ArrayType();
  if (array && op.getType() == PointerType::get(array.getElementType(), 0u,
                                                /*isNonNull=*/false)) {
    auto zero = ParamConstantOp::create(rewriter, op.getLoc(),
                                        rewriter.getIndexAttr(0));
    rewriter.replaceOpWithNewOp<ArrayGEPOp>(op, op.getType(), op.getInput(),
                                            zero);
    return success();
  }
  return rewriter.notifyMatchFailure(op,
                                     "no applicable bitcast canonicalization");
}

ErrorTreeOrSuccess PointerBitcastOp::interpret(ArrayRef<Attribute> operands,
                                               InterpreterState &state) {
  // A pointer keeps its address, as the folder would answer.
  if (std::optional<InterpreterState::PointerValue> pointer =
          state.getPointerValue(operands.front())) {
    state.mapPointerResult(pointer->address, getType());
    return SuccessType();
  }
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
PointerBitcastOp::parametric_interpret(ArrayRef<Attribute> operands,
                                       ParametricInterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the operand");
  Type type = state.getReboundType(getType());
  if (std::optional<InterpreterState::PointerValue> pointer =
          state.getPointerValue(operands.front()))
    state.mapPointerResult(pointer->address, type);
  else
    state.mapResults(state.box(operands.front()));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// Value casts
//===----------------------------------------------------------------------===//

namespace {

/// What `pop.cast` of `value` gives: a converted constant, the operation's
/// input for an identity cast of a non-constant, or nothing.
OpFoldResult castOpfoldHelper(CastOp op, TypedAttr value, SIMDType resultType,
                              SIMDType inputType, SIMDType outputType,
                              std::optional<int64_t> indexWidth) {
  if (isa_and_present<SIMDAttr>(SugarAttr::strip(value)) &&
      resultType.getResolvedDType())
    return foldCast(value, resultType, inputType, outputType, indexWidth);
  if (inputType == outputType)
    return op.getInput();
  return {};
}

std::optional<int64_t> getIndexWidth(TargetInfoAttr target) {
  if (!target)
    return std::nullopt;
  if (std::optional<unsigned> width = target.resolveIndexBitWidth())
    return *width;
  return std::nullopt;
}

/// Binds what the folding core gave; an identity cast passes the operand
/// on. Nothing reports why the result type cannot be built, if it cannot.
ErrorTreeOrSuccess bindCast(CastOp op, OpFoldResult folded, Attribute operand,
                            SIMDType resultType, InterpreterState &state) {
  if (auto constant = dyn_cast_if_present<Attribute>(folded)) {
    state.mapResults(constant);
    return SuccessType();
  }
  if (folded) {
    state.mapResults(operand);
    return SuccessType();
  }
  if (resultType)
    if (ErrorTreeOrSuccess valid =
            validateSIMDConstruction(resultType, op.getLoc());
        !valid)
      return valid;
  return ErrorTree(op.getLoc(), Error("failed to interpret POP::CastOp"));
}

} // namespace

OpFoldResult CastOp::fold(FoldAdaptor adaptor) {
  auto value = dyn_cast_if_present<TypedAttr>(adaptor.getInput());
  return castOpfoldHelper(*this, value, getType(), getInput().getType(),
                          getType(), std::nullopt);
}

ErrorTreeOrSuccess CastOp::interpret(ArrayRef<Attribute> operands,
                                     InterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the operand");
  auto value = dyn_cast_if_present<TypedAttr>(operands.front());
  SIMDType inputType = value ? dyn_cast<SIMDType>(value.getType()) : SIMDType();
  OpFoldResult folded;
  if (inputType)
    folded = castOpfoldHelper(*this, value, getType(), inputType, getType(),
                              getIndexWidth(state.getTargetInfo()));
  return bindCast(*this, folded, operands.front(), getType(), state);
}

ErrorTreeOrSuccess
CastOp::parametric_interpret(ArrayRef<Attribute> operands,
                             ParametricInterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the operand");
  auto value = dyn_cast_if_present<TypedAttr>(operands.front());
  auto resultType = dyn_cast<SIMDType>(state.getReboundType(getType()));
  SIMDType inputType =
      value ? dyn_cast<SIMDType>(state.getReboundType(value.getType()))
            : SIMDType();
  OpFoldResult folded;
  if (resultType && inputType)
    folded = castOpfoldHelper(*this, value, resultType, inputType, resultType,
                              getIndexWidth(state.getTargetInfo()));
  return bindCast(*this, folded, operands.front(), resultType, state);
}

//===----------------------------------------------------------------------===//
// Cast of a cast
//===----------------------------------------------------------------------===//

namespace {

/// The width a cast chain reasons with: bool 8 bits, index and uindex the
/// target's index width, address none.
std::optional<int64_t> getChainWidth(BROXDType dtype,
                                     std::optional<int64_t> indexWidth) {
  if (dtype.isIndex() || dtype.isUIndex())
    return indexWidth;
  if (dtype.isAddress())
    return std::nullopt;
  return dtype.getWidthInBits();
}

bool isChainSigned(BROXDType dtype) {
  return dtype.isSignedInt() || dtype.isIndex();
}

/// Why A to B to C differs from A to C for some integer-like value, or null
/// when it never does.
const char *integerChainChange(BROXDType a, BROXDType b, BROXDType c,
                               int64_t wa, int64_t wb, int64_t wc) {
  constexpr const char *extension = "intermediate extension affects result";
  constexpr const char *truncation = "intermediate truncation affects result";
  // A bool keeps only whether the value was zero.
  if (b.isBool() && !a.isBool())
    return "intermediate bool affects result";
  if (c.isBool())
    return wb >= wa ? nullptr : truncation;
  if (wc < wb && wc <= wa)
    return nullptr;
  if (wa < wc && wc < wb)
    return truncation;
  if (wc > wb && wb < wa)
    return extension;
  if (wc > wb) {
    // B extends A by A's signedness and C extends B by B's: the same only
    // when B's top bit is A's sign, or zero.
    if (wb == wa)
      return isChainSigned(a) == isChainSigned(b) ? nullptr : extension;
    return !isChainSigned(a) || isChainSigned(b) ? nullptr : extension;
  }
  if (wb < wa)
    return extension;
  bool sameSignedness = b.isSignedInt() == c.isSignedInt();
  if (c.isIndexLike() || !b.isInt() || sameSignedness)
    return nullptr;
  return extension;
}

} // namespace

LogicalResult CastOp::canonicalize(CastOp op, PatternRewriter &rewriter) {
  auto inner = op.getInput().getDefiningOp<CastOp>();
  if (!inner)
    return rewriter.notifyMatchFailure(op, "not a cast of a cast");
  if (!inner->hasOneUse())
    return rewriter.notifyMatchFailure(op,
                                       "intermediate cast has multiple uses");
  std::optional<BROXDType> a = inner.getInput().getType().getResolvedDType();
  std::optional<BROXDType> b = inner.getType().getResolvedDType();
  std::optional<BROXDType> c = op.getType().getResolvedDType();
  auto supported = [](std::optional<BROXDType> dtype) {
    return dtype && (dtype->isIntLike() || dtype->isFloat());
  };
  if (!supported(a) || !supported(b) || !supported(c) ||
      !((a->isIntLike() && b->isIntLike() && c->isIntLike()) ||
        (a->isFloat() && b->isFloat() && c->isFloat())))
    return rewriter.notifyMatchFailure(op,
                                       "not all types are known or supported");
  std::optional<int64_t> indexWidth = getIndexWidth(lookupTargetInfo(op));
  std::optional<int64_t> wa = getChainWidth(*a, indexWidth);
  std::optional<int64_t> wb = getChainWidth(*b, indexWidth);
  std::optional<int64_t> wc = getChainWidth(*c, indexWidth);
  if (!wa || !wb || !wc)
    return rewriter.notifyMatchFailure(op, "bitwidths of types are unknown");
  if (a->isFloat()) {
    // Only an exact intermediate leaves every value to the final rounding.
    if (!APFloat::isRepresentableBy(*a->getFloatSemantics(),
                                    *b->getFloatSemantics()))
      return rewriter.notifyMatchFailure(
          op, "intermediate truncation affects result");
  } else if (const char *change =
                 integerChainChange(*a, *b, *c, *wa, *wb, *wc)) {
    return rewriter.notifyMatchFailure(op, change);
  }
  auto merged = CastOp::create(rewriter, op.getLoc(), op.getType(), UnitAttr(),
                               inner.getInput());
  rewriter.replaceOp(op, merged);
  rewriter.eraseOp(inner);
  return success();
}

} // namespace Q::BROX::POP
