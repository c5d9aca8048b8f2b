//===- POPSIMDElementFolds.cpp - Folds of SIMD element and bit ops --------===//
//
// The bitwise operations on vectors fold element by element (float elements
// by their bit patterns); extract, insert, shuffle and splat fold constant
// operands and have parametric hooks of their own. A position or mask entry
// that names no element never folds and fails the hook, and a splat or
// shuffle the interpreter could not build does not fold either, so that
// compile-time code gets one answer whether or not the canonicaliser ran.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPSIMDFolds.h"

#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Matchers.h"

using namespace mlir;
using llvm::APInt;

namespace Q::BROX::POP {

// An all-zero constant of the given type, built element by element for index-like dtypes with a
// resolved count and left to getZeroValue otherwise. The result can be null, so callers have to
// test it.
SIMDAttr getZeroSIMD(SIMDType type) {
  std::optional<BROXDType> dtype = type.getResolvedDType();
  std::optional<int64_t> count = type.getResolvedSize();
  if (!dtype || !count || !dtype->isIndexLike())
    return SIMDAttr::getZeroValue(type);
  // The count is checked before it sizes the list, because a negative one converted to an unsigned
  // length would ask for an enormous allocation. A count of 0 passes and gives no elements.
  if (*count < 0 || *count > SIMDType::kMaxCount)
    return {};
  SmallVector<DTypeValue> zeros(*count, DTypeValue(int64_t(0), *dtype));
  return SIMDAttr::get(zeros, type);
}

//===----------------------------------------------------------------------===//
// pop.simd.and, pop.simd.or, pop.simd.xor
//===----------------------------------------------------------------------===//

namespace {

/// `combine` of the payload bits of two constants, element by element:
/// bool payloads are 0 or 1, index-like ones 64 bits wide and floats their
/// IEEE patterns, so one rule on bits serves every dtype that has one.
template <typename Combine>
Attribute foldBitwise(Attribute lhsAttr, Attribute rhsAttr, Combine combine) {
  // An operand that is not a constant vector arrives as null or as another attribute, and both end
  // the fold here.
  auto lhs = dyn_cast_if_present<SIMDAttr>(lhsAttr);
  auto rhs = dyn_cast_if_present<SIMDAttr>(rhsAttr);
  if (!lhs || !rhs)
    return {};
  SIMDType type = lhs.getType();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  if (!dtype || !(dtype->isIntLike() || dtype->isFloat()))
    return {};
  ArrayRef<DTypeValue> left = lhs.getValues(), right = rhs.getValues();
  // zip_equal asserts equal lengths, so a mismatch must be caught first.
  if (left.size() != right.size())
    return {};
  SmallVector<DTypeValue> elements;
  elements.reserve(left.size());
  for (auto [l, r] : llvm::zip_equal(left, right)) {
    // APInt's binary operators assert equal widths. Refusing here keeps the operation in the
    // program instead of stopping the process.
    if (l.getData().getBitWidth() != r.getData().getBitWidth())
      return {};
    // For elements 6 and 3 the three operations store 2 (and), 7 (or) and 5 (xor).
    elements.emplace_back(combine(l.getData(), r.getData()), *dtype);
  }
  return SIMDAttr::get(elements, type);
}

/// The constant an SSA value's defining operation holds, if a SIMD one.
SIMDAttr getDefiningSIMDConstant(Value value) {
  Attribute constant;
  if (!matchPattern(value, m_Constant(&constant)))
    return {};
  return dyn_cast<SIMDAttr>(constant);
}

} // namespace

OpFoldResult SIMDAndOp::fold(FoldAdaptor adaptor) {
  return foldBitwise(adaptor.getLhs(), adaptor.getRhs(),
                     [](const APInt &l, const APInt &r) { return l & r; });
}

OpFoldResult SIMDOrOp::fold(FoldAdaptor adaptor) {
  return foldBitwise(adaptor.getLhs(), adaptor.getRhs(),
                     [](const APInt &l, const APInt &r) { return l | r; });
}

// Tries three things in order: both operands constant, a right operand of zeros, and a pair of
// negations. The last two need only the right operand to be constant, so they also simplify
// vectors known only at run time.
OpFoldResult SIMDXOrOp::fold(FoldAdaptor adaptor) {
  if (Attribute folded =
          foldBitwise(adaptor.getLhs(), adaptor.getRhs(),
                      [](const APInt &l, const APInt &r) { return l ^ r; }))
    return folded;
  SIMDAttr rhs = getDefiningSIMDConstant(getRhs());
  if (!rhs)
    return {};
  // Zero is judged on the payload bits, so a float -0.0 does not count: its sign bit is set, and
  // xor with it flips the sign of the left operand.
  if (llvm::all_of(rhs.getValues(), [](const DTypeValue &element) {
        return element.getData().isZero();
      })) {
    // When the left operand is known as an attribute, that is returned in preference to the SSA
    // value, so that users see a constant.
    if (Attribute lhs = adaptor.getLhs())
      return lhs;
    return getLhs();
  }
  std::optional<BROXDType> dtype = getType().getResolvedDType();
  bool allOnes = llvm::all_of(rhs.getValues(), [&](const DTypeValue &element) {
    // A bool true has the payload 1 and is therefore tested by its value; a test for all bits set
    // would depend on how wide that payload is.
    if (dtype && dtype->isBool())
      return element.getBoolVal();
    return element.getData().isAllOnes();
  });
  // Two negations by the very same constant cancel.
  if (allOnes)
    if (auto inner = getLhs().getDefiningOp<SIMDXOrOp>();
        inner && inner.getRhs() == getRhs())
      return inner.getLhs();
  return {};
}

//===----------------------------------------------------------------------===//
// pop.simd.extractelement
//===----------------------------------------------------------------------===//

namespace {

/// The element `position` names in `count` elements, or none.
std::optional<size_t> getElementPosition(Attribute position, size_t count) {
  // For 4 elements, 3 names the last one, while 4 and -1 name none; negative positions do not
  // count from the end. The bit test comes before getSExtValue, which asserts on values wider than
  // 64 bits.
  auto integer = dyn_cast_if_present<IntegerAttr>(position);
  if (!integer || integer.getValue().getSignificantBits() > 64)
    return std::nullopt;
  int64_t value = integer.getValue().getSExtValue();
  if (value < 0 || static_cast<uint64_t>(value) >= count)
    return std::nullopt;
  return static_cast<size_t>(value);
}

// getElementPosition gives the same empty answer for an unresolved position and one out of range.
// The parametric hooks ask this first, so that they can report the two differently.
bool isIntegerPosition(Attribute position) {
  return isa_and_present<IntegerAttr>(position);
}

// Wraps a message in the error type that the hooks return.
ErrorTreeOrSuccess fail(Location loc, const char *message) {
  return ErrorTree(loc, Error(message));
}

} // namespace

OpFoldResult SIMDExtractElementOp::fold(FoldAdaptor adaptor) {
  // A vector known to have one element has the same form as the scalar result, so it is passed on
  // unchanged, even when it is not a constant. An unresolved size compares unequal to 1 and goes
  // on to the constant case.
  if (getVector().getType().getResolvedSize() == 1) {
    if (Attribute vector = adaptor.getVector())
      return vector;
    return getVector();
  }
  auto vector = dyn_cast_if_present<SIMDAttr>(adaptor.getVector());
  if (!vector)
    return {};
  std::optional<size_t> position =
      getElementPosition(adaptor.getPosition(), vector.getValues().size());
  // The order matters: the position must be known to exist before it indexes the values.
  if (!position ||
      !SIMDAttr::fitsType(vector.getValues()[*position], getType()))
    return {};
  return SIMDAttr::get(vector.getValues()[*position], getType());
}

ErrorTreeOrSuccess SIMDExtractElementOp::interpret(ArrayRef<Attribute> operands,
                                                   InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

// Works on rebound types, so sizes and dtypes given by parameters are known here although the
// plain fold could not see them.
ErrorTreeOrSuccess
SIMDExtractElementOp::parametric_interpret(ArrayRef<Attribute> operands,
                                           ParametricInterpreterState &state) {
  assert(operands.size() == 2 && "the interpreter passes both operands");
  auto operand = dyn_cast_if_present<TypedAttr>(operands[0]);
  // The size is read from the operand's own type after rebinding. An operand without a type leaves
  // this null and falls through to the constant path.
  auto type = operand
                  ? dyn_cast<SIMDType>(state.getReboundType(operand.getType()))
                  : SIMDType();
  if (type && type.getResolvedSize() == 1) {
    state.mapResults(operands[0]);
    return SuccessType();
  }
  auto vector = dyn_cast_if_present<SIMDAttr>(operands[0]);
  auto resultType = dyn_cast<SIMDType>(state.getReboundType(getType()));
  // What is not yet constant is reported before the range is checked, so an out-of-range message
  // always concerns an integer position.
  if (!vector || !isIntegerPosition(operands[1]) || !resultType)
    return fail(getLoc(), "non-constant inputs");
  std::optional<size_t> position =
      getElementPosition(operands[1], vector.getValues().size());
  if (!position)
    return fail(getLoc(), "element position is out of range");
  if (!SIMDAttr::fitsType(vector.getValues()[*position], resultType))
    return fail(getLoc(), "non-constant inputs");
  state.mapResults(
      Attribute(SIMDAttr::get(vector.getValues()[*position], resultType)));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.simd.insertelement
//===----------------------------------------------------------------------===//

namespace {

/// The vector an insertion starts from: a constant, or zeros in place of
/// memory never written.
SIMDAttr getInsertionVector(Attribute vector, SIMDType type) {
  // For a four-element vector never written, inserting 7 at position 2 gives 0, 0, 7, 0. This lets
  // code that fills a fresh vector one element at a time be evaluated at compile time.
  if (auto constant = dyn_cast_if_present<SIMDAttr>(vector))
    return constant;
  // The type can be null when the parametric hook calls this, as it checks its rebound type only
  // afterwards.
  if (isa_and_present<UninitMemAttr>(vector) && type)
    return getZeroSIMD(type);
  return {};
}

} // namespace

OpFoldResult SIMDInsertElementOp::fold(FoldAdaptor adaptor) {
  SIMDAttr vector = getInsertionVector(adaptor.getVector(), getType());
  auto value = dyn_cast_if_present<SIMDAttr>(adaptor.getValue());
  // The inserted scalar is a SIMD constant whose first element is used, so an empty one must be
  // refused before front() is called.
  if (!vector || !value || value.getValues().empty())
    return {};
  std::optional<size_t> position =
      getElementPosition(adaptor.getPosition(), vector.getValues().size());
  if (!position)
    return {};
  // Attributes are immutable, so the elements are copied, one is replaced and a new constant is
  // built.
  SmallVector<DTypeValue> elements(vector.getValues());
  elements[*position] = value.getValues().front();
  if (!SIMDAttr::fitsType(elements, getType()))
    return {};
  return SIMDAttr::get(elements, getType());
}

ErrorTreeOrSuccess SIMDInsertElementOp::interpret(ArrayRef<Attribute> operands,
                                                  InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

// Follows the same steps as the fold but with the rebound result type, and names the cause where
// the fold would just give up. The operands are the vector, the value and the position, in that
// order.
ErrorTreeOrSuccess
SIMDInsertElementOp::parametric_interpret(ArrayRef<Attribute> operands,
                                          ParametricInterpreterState &state) {
  assert(operands.size() == 3 && "the interpreter passes every operand");
  auto type = dyn_cast<SIMDType>(state.getReboundType(getType()));
  SIMDAttr vector = getInsertionVector(operands[0], type);
  auto value = dyn_cast_if_present<SIMDAttr>(operands[1]);
  if (!type || !vector || !value || value.getValues().empty() ||
      !isIntegerPosition(operands[2]))
    return fail(getLoc(), "non-constant inputs");
  std::optional<size_t> position =
      getElementPosition(operands[2], vector.getValues().size());
  if (!position)
    return fail(getLoc(), "element position is out of range");
  // From here on the steps match the fold's, so both ways of evaluating an insertion give the same
  // elements.
  SmallVector<DTypeValue> elements(vector.getValues());
  elements[*position] = value.getValues().front();
  if (!SIMDAttr::fitsType(elements, type))
    return fail(getLoc(), "non-constant inputs");
  state.mapResults(Attribute(SIMDAttr::get(elements, type)));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.simd.shuffle
//===----------------------------------------------------------------------===//

namespace {

// Tells the parametric hook which message to give. The fold treats every value other than None
// alike and leaves the operation in place.
enum class ShuffleFailure { None, NotConstant, UnknownMask, OutOfRange };

/// The elements `mask` picks from `lhs` followed by `rhs`.
ShuffleFailure shuffle(SIMDAttr lhs, SIMDAttr rhs, ArrayAttr mask,
                       SmallVectorImpl<DTypeValue> &elements) {
  // Mask entries count through both inputs as one sequence. With 10, 11, 12, 13 on the left and
  // 20, 21, 22, 23 on the right, the mask 0, 5, 3 picks 10, 21 and 13, since entry 5 is the right
  // input's element 5 - 4 = 1.
  size_t count = lhs.getValues().size() + rhs.getValues().size();
  elements.reserve(mask.getValues().size());
  for (TypedAttr entry : mask.getValues()) {
    // An entry that is still a parameter expression is told apart from a number that names no
    // element. On either failure `elements` may be partly filled, and the callers discard it.
    if (!isa_and_present<IntegerAttr>(entry))
      return ShuffleFailure::UnknownMask;
    std::optional<size_t> m = getElementPosition(entry, count);
    if (!m)
      return ShuffleFailure::OutOfRange;
    size_t left = lhs.getValues().size();
    // The split uses the left input's own length, so the lookup does not rely on both inputs being
    // equally long.
    elements.push_back(*m < left ? lhs.getValues()[*m]
                                 : rhs.getValues()[*m - left]);
  }
  return ShuffleFailure::None;
}

} // namespace

OpFoldResult SIMDShuffleOp::fold(FoldAdaptor adaptor) {
  SIMDType type = getType();
  auto lhs = dyn_cast_if_present<SIMDAttr>(adaptor.getLhs());
  auto rhs = dyn_cast_if_present<SIMDAttr>(adaptor.getRhs());
  // The mask is an attribute of the operation and not an operand, so it is read from the operation
  // instead of the adaptor. It may still be a parameter expression, in which case nothing folds.
  auto mask = dyn_cast_if_present<ArrayAttr>(getMask());
  if (!type.getResolvedSize() || !lhs || !rhs || !mask ||
      !validateSIMDConstruction(type, getLoc()))
    return {};
  SmallVector<DTypeValue> elements;
  // The result has one element for each mask entry, so it is checked against the result type
  // before the constant is built.
  if (shuffle(lhs, rhs, mask, elements) != ShuffleFailure::None ||
      !SIMDAttr::fitsType(elements, type))
    return {};
  return SIMDAttr::get(elements, type);
}

ErrorTreeOrSuccess SIMDShuffleOp::interpret(ArrayRef<Attribute> operands,
                                            InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
SIMDShuffleOp::parametric_interpret(ArrayRef<Attribute> operands,
                                    ParametricInterpreterState &state) {
  assert(operands.size() == 2 && "the interpreter passes both operands");
  auto type = dyn_cast<SIMDType>(state.getReboundType(getType()));
  auto lhs = dyn_cast_if_present<SIMDAttr>(operands[0]);
  auto rhs = dyn_cast_if_present<SIMDAttr>(operands[1]);
  // A mask written in terms of parameters becomes a plain array only after rebinding; if it does
  // not, the inputs count as non-constant.
  auto mask = dyn_cast_if_present<ArrayAttr>(
      state.getReboundAttribute(Attribute(getMask())));
  if (!type || !type.getResolvedSize() || !lhs || !rhs || !mask)
    return fail(getLoc(), "non-constant inputs");
  SmallVector<DTypeValue> elements;
  switch (shuffle(lhs, rhs, mask, elements)) {
  case ShuffleFailure::UnknownMask:
    return fail(getLoc(), "mask is unknown constant");
  case ShuffleFailure::OutOfRange:
    return fail(getLoc(), "shuffle mask entry is out of range");
  default:
    break;
  }
  // The type is validated after the mask has been applied, so when both are bad the mask error is
  // the one reported. The validation's own error is returned unchanged.
  if (ErrorTreeOrSuccess valid = validateSIMDConstruction(type, getLoc());
      !valid)
    return valid;
  if (!SIMDAttr::fitsType(elements, type))
    return fail(getLoc(), "non-constant inputs");
  state.mapResults(Attribute(SIMDAttr::get(elements, type)));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.simd.splat
//===----------------------------------------------------------------------===//

OpFoldResult SIMDSplatOp::fold(FoldAdaptor adaptor) {
  SIMDType type = getType();
  // One-element splats skip the construction check, as they do in the parametric hook. For other
  // sizes a failed check just stops the fold, and its error is dropped.
  if (type.getResolvedSize() != 1 && !validateSIMDConstruction(type, getLoc()))
    return {};
  // Both the SSA scalar and its attribute are handed over; the attribute is null when the scalar
  // is not constant.
  return foldSIMDSplat(getScalar(), adaptor.getScalar(), type);
}

ErrorTreeOrSuccess SIMDSplatOp::interpret(ArrayRef<Attribute> operands,
                                          InterpreterState &state) {
  // Validating before the folder runs makes the interpreter return the specific reason, where a
  // fold that declined would carry none.
  if (ErrorTreeOrSuccess valid = validateSIMDConstruction(getType(), getLoc());
      !valid)
    return valid;
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
SIMDSplatOp::parametric_interpret(ArrayRef<Attribute> operands,
                                  ParametricInterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the operand");
  auto type = dyn_cast<SIMDType>(state.getReboundType(getType()));
  if (!type)
    return fail(getLoc(), "cannot find size or is not a scalar");
  // A splat to one element is the scalar itself, so the operand is passed through even when it is
  // not a SIMD constant.
  if (type.getResolvedSize() == 1) {
    state.mapResults(operands[0]);
    return SuccessType();
  }
  // This comes before the element list is sized, so no list is allocated for a count that
  // validation refuses.
  if (ErrorTreeOrSuccess valid = validateSIMDConstruction(type, getLoc());
      !valid)
    return valid;
  auto scalar = dyn_cast_if_present<SIMDAttr>(operands[0]);
  if (!scalar || scalar.getValues().empty())
    return fail(getLoc(), "cannot find size or is not a scalar");
  // The scalar's first element is repeated: a scalar 5 and a size of 4 give 5, 5, 5, 5.
  SmallVector<DTypeValue> elements(*type.getResolvedSize(),
                                   scalar.getValues().front());
  if (!SIMDAttr::fitsType(elements, type))
    return fail(getLoc(), "cannot find size or is not a scalar");
  state.mapResults(Attribute(SIMDAttr::get(elements, type)));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.simd.reduce_or, pop.simd.reduce_and
//===----------------------------------------------------------------------===//

OpFoldResult SIMDReduceOrOp::fold(FoldAdaptor adaptor) {
  // The type comes from the vector operand, not from the result, because a reduction's result no
  // longer has the vector's element count. The attribute alone would not do, as it is null for a
  // vector that is not constant.
  return foldSIMDReduceOr(getVector(), adaptor.getVector(),
                          getVector().getType());
}

OpFoldResult SIMDReduceAndOp::fold(FoldAdaptor adaptor) {
  // Passes the same three things as the or-reduction, so the two folds should be kept in step when
  // either call changes.
  return foldSIMDReduceAnd(getVector(), adaptor.getVector(),
                           getVector().getType());
}

} // namespace Q::BROX::POP
