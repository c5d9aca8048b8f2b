//===- POPAggregateFolds.cpp - Folds of array, union and variant values ---===//
//
// Array values fold when their elements are constants and see through the
// operations that built them; unions wrap and unwrap in place, and a
// pointer to a union or variant is a pointer to its member at the same
// address. The parametric hooks run the same rules on rebound types. Folds
// that would build an array above 65536 elements decline: a constant that
// large belongs in memory, not in an attribute.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;

namespace Q::BROX::POP {

namespace {

/// The most elements a fold builds into one array value.
constexpr int64_t kMaxFoldedArraySize = 65536;

ErrorTreeOrSuccess fail(Location loc, const char *message) {
  // Shared by the parametric hooks of this file, which hand back a located error where the
  // matching fold would return a null result.
  return ErrorTree(loc, Error(message));
}

/// The array value of `values` with `type`, or null when they do not make
/// one (a count or an element type that differs).
ArrayAttr makeArray(ArrayRef<TypedAttr> values, Type type) {
  // A type that is missing or is not an array type gives null, and the values are verified against
  // the type before the attribute is built. Callers can therefore pass a rebound type straight in
  // and test the result once.
  auto arrayType = dyn_cast_if_present<ArrayType>(type);
  if (!arrayType || failed(ArrayAttr::verify({}, values, arrayType)))
    return {};
  return ArrayAttr::get(values, arrayType);
}

/// Every attribute as a typed one; false when one is missing.
bool getTypedValues(ArrayRef<Attribute> attrs,
                    SmallVectorImpl<TypedAttr> &values) {
  // An empty list succeeds and leaves `values` empty. After a failure `values` still holds the
  // attributes that came before the missing one, so callers must not use it then.
  values.reserve(attrs.size());
  for (Attribute attr : attrs) {
    // MLIR passes a null attribute for an operand whose value is not constant, hence the cast that
    // accepts null.
    auto typed = dyn_cast_if_present<TypedAttr>(attr);
    if (!typed)
      return false;
    values.push_back(typed);
  }
  return true;
}

/// The element number an index property names in an array of `size`, or
/// none.
std::optional<size_t> getArrayIndex(Attribute index, int64_t size) {
  auto integer = dyn_cast_if_present<IntegerAttr>(index);
  // getSExtValue asserts on a value that needs more than 64 bits, so such an index is turned away
  // first.
  if (!integer || integer.getValue().getSignificantBits() > 64)
    return std::nullopt;
  int64_t value = integer.getValue().getSExtValue();
  // The index is read as signed. With a size of 4, index 3 gives 3, while 4 and -1 both give none;
  // an 8-bit index holding 255 reads as -1 and gives none too.
  if (value < 0 || value >= size)
    return std::nullopt;
  return static_cast<size_t>(value);
}

/// `array` with element `index` replaced by `value`, as a value of `type`.
ArrayAttr replaceElement(ArrayAttr array, Attribute index, TypedAttr value,
                         Type type) {
  ArrayRef<TypedAttr> values = array.getValues();
  // The limit is tested before the elements are copied, so an oversized array costs nothing but
  // this check.
  if (static_cast<int64_t>(values.size()) > kMaxFoldedArraySize)
    return {};
  std::optional<size_t> position =
      getArrayIndex(index, static_cast<int64_t>(values.size()));
  if (!position)
    return {};
  // Attributes are immutable, so the change is made on a copy. Replacing index 1 of [a, b, c] with
  // x builds [a, x, c], and makeArray still declines if x does not have the element type.
  SmallVector<TypedAttr> elements(values);
  elements[*position] = value;
  return makeArray(elements, type);
}

/// The pattern of `operands` repeated cyclically to the length of `type`.
ArrayAttr foldInterpretArrayRepeatOp(ArrayRef<Attribute> operands, Type type) {
  // Serves both the fold, which passes the declared type, and the parametric hook, which passes
  // the rebound one. A length that is not resolved to a number yet declines rather than guessing.
  auto arrayType = dyn_cast_if_present<ArrayType>(type);
  std::optional<int64_t> size =
      arrayType ? arrayType.getResolvedSize() : std::nullopt;
  if (!size || *size < 0 || *size > kMaxFoldedArraySize)
    return {};
  SmallVector<TypedAttr> pattern;
  // An empty pattern is accepted just for an empty array. With any other length the loop below
  // would take a remainder by zero.
  if (!getTypedValues(operands, pattern) || (pattern.empty() && *size > 0))
    return {};
  SmallVector<TypedAttr> elements;
  elements.reserve(*size);
  // A pattern [a, b] with length 5 gives a, b, a, b, a. A pattern longer than the array is cut
  // short: [a, b, c] with length 2 gives a, b.
  for (int64_t i = 0; i < *size; ++i)
    elements.push_back(pattern[i % pattern.size()]);
  return makeArray(elements, arrayType);
}

} // namespace

//===----------------------------------------------------------------------===//
// pop.array.create
//===----------------------------------------------------------------------===//

OpFoldResult ArrayCreateOp::fold(FoldAdaptor adaptor) {
  SmallVector<TypedAttr> values;
  // One operand that is not constant is enough to decline. ArrayGetOp::fold can still read single
  // elements through the operation in that case.
  if (!getTypedValues(adaptor.getElements(), values))
    return {};
  return makeArray(values, getType());
}

ErrorTreeOrSuccess ArrayCreateOp::interpret(ArrayRef<Attribute> operands,
                                            InterpreterState &state) {
  // Goes through the folder, so concrete interpretation and folding share one rule and a change to
  // fold changes both.
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
ArrayCreateOp::parametric_interpret(ArrayRef<Attribute> operands,
                                    ParametricInterpreterState &state) {
  SmallVector<TypedAttr> values;
  ArrayAttr array;
  // The values are checked against the rebound type, because the declared type may still depend on
  // parameters that have a value in this state.
  if (getTypedValues(operands, values))
    array = makeArray(values, state.getReboundType(getType()));
  // Two cases end here under one message: an operand that is not constant, and constants that do
  // not fit the rebound type.
  if (!array)
    return fail(getLoc(), "non-constant inputs");
  state.mapResults(Attribute(array));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.array.repeat
//===----------------------------------------------------------------------===//

OpFoldResult ArrayRepeatOp::fold(FoldAdaptor adaptor) {
  // Declines through a null array when the length is unresolved, out of range or above the limit,
  // or when an element is not constant.
  return foldInterpretArrayRepeatOp(adaptor.getElements(), getType());
}

ErrorTreeOrSuccess ArrayRepeatOp::interpret(ArrayRef<Attribute> operands,
                                            InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
ArrayRepeatOp::parametric_interpret(ArrayRef<Attribute> operands,
                                    ParametricInterpreterState &state) {
  // The length is taken from the rebound type, so a repeat whose declared length is a parameter
  // can be evaluated here even though fold declines on it.
  ArrayAttr array =
      foldInterpretArrayRepeatOp(operands, state.getReboundType(getType()));
  if (!array)
    return fail(getLoc(), "cannot interpret pop.array.repeat");
  state.mapResults(Attribute(array));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.array.get
//===----------------------------------------------------------------------===//

OpFoldResult ArrayGetOp::fold(FoldAdaptor adaptor) {
  // A placeholder array has placeholder elements, wherever one looks.
  if (auto constant = getArray().getDefiningOp<ParamConstantOp>()) {
    // This test comes before the size and index are looked at, so a placeholder folds even when
    // the array length is unresolved or the index is not a constant. The result takes the element
    // type of this operation, not the array type of the placeholder.
    Attribute value = constant.getValue();
    if (isa<UninitMemAttr>(value))
      return UninitMemAttr::get(getType());
    if (isa<UnknownAttr>(value))
      return UnknownAttr::get(getType());
  }
  auto arrayType = cast<ArrayType>(getArray().getType());
  std::optional<int64_t> size = arrayType.getResolvedSize();
  if (!size)
    return {};
  // The index is a property of the operation, not an operand, so it is read from the operation
  // itself and not from the adaptor.
  std::optional<size_t> index = getArrayIndex(getIndex(), *size);
  if (!index)
    return {};
  if (auto array = dyn_cast_if_present<ArrayAttr>(adaptor.getArray())) {
    // The index was checked against the length in the type; this second check is against the
    // values actually held, which are what gets read.
    if (*index < array.getValues().size())
      return array.getValues()[*index];
    return {};
  }
  // Here the result is an operand of the creating operation, not an attribute, so the element is
  // found even when it and its neighbours are not constant.
  if (auto create = getArray().getDefiningOp<ArrayCreateOp>()) {
    if (*index < create.getElements().size())
      return create.getElements()[*index];
    return {};
  }
  // Mirrors the cyclic rule of the repeat fold without building the array, so no size limit
  // applies. Index 5 over a pattern of 3 elements yields operand 5 % 3 = 2. The test for an empty
  // pattern keeps the remainder from dividing by zero.
  if (auto repeat = getArray().getDefiningOp<ArrayRepeatOp>())
    if (!repeat.getElements().empty())
      return repeat.getElements()[*index % repeat.getElements().size()];
  return {};
}

ErrorTreeOrSuccess ArrayGetOp::interpret(ArrayRef<Attribute> operands,
                                         InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
ArrayGetOp::parametric_interpret(ArrayRef<Attribute> operands,
                                 ParametricInterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the array");
  // The index may be a parameter expression, so it is rebound before it is tested for being an
  // integer.
  Attribute index = state.getReboundAttribute(Attribute(getIndex()));
  auto operand = dyn_cast_if_present<TypedAttr>(operands.front());
  // The length comes from the type of the value that was passed in, not from the type the
  // operation declares for its array.
  auto arrayType =
      operand ? dyn_cast<ArrayType>(operand.getType()) : ArrayType();
  std::optional<int64_t> size =
      arrayType ? arrayType.getResolvedSize() : std::nullopt;
  // A size is present just when the operand is a typed value with an array type, so past this
  // check `operand` is not null and the plain dyn_cast below is valid.
  if (!isa_and_present<IntegerAttr>(index) || !size)
    return fail(getLoc(), "non-constant inputs");
  std::optional<size_t> position = getArrayIndex(index, *size);
  // A known index outside a known length gets its own message, apart from the inputs that are not
  // constant.
  if (!position)
    return fail(getLoc(), "out-of-bound array get");
  auto array = dyn_cast<ArrayAttr>(operand);
  // An array value in some other form, such as a placeholder, stops here: this hook reads elements
  // from an ArrayAttr and does not repeat the placeholder rule of the fold.
  if (!array || *position >= array.getValues().size())
    return fail(getLoc(), "non-constant inputs");
  state.mapResults(Attribute(array.getValues()[*position]));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.array.replace
//===----------------------------------------------------------------------===//

OpFoldResult ArrayReplaceOp::fold(FoldAdaptor adaptor) {
  auto value = dyn_cast_if_present<TypedAttr>(adaptor.getValue());
  auto array = dyn_cast_if_present<ArrayAttr>(adaptor.getArray());
  // Both the new value and the whole array must be constant. When one of them is not, canonicalize
  // may still remove the replace.
  if (!value || !array)
    return {};
  return replaceElement(array, getIndex(), value, getType());
}

// Rewrites a replace of a known array into a single ArrayCreateOp whose operand at the index is
// the new value. Unlike the fold, this works when the elements or the new value are not constant.
LogicalResult ArrayReplaceOp::canonicalize(ArrayReplaceOp op,
                                           PatternRewriter &rewriter) {
  auto index = dyn_cast_if_present<IntegerAttr>(op.getIndex());
  if (!index)
    return rewriter.notifyMatchFailure(op, "dynamic index not supported");
  SmallVector<Value> values;
  std::optional<size_t> position;
  if (auto create = op.getArray().getDefiningOp<ArrayCreateOp>()) {
    // A bad index is reported before anything is created, since an MLIR pattern must leave the IR
    // unchanged when it reports failure.
    position = getArrayIndex(index, create.getElements().size());
    if (!position)
      return rewriter.notifyMatchFailure(op, "index is out of range");
    values.assign(create.getElements().begin(), create.getElements().end());
  } else if (auto constant = op.getArray().getDefiningOp<ParamConstantOp>();
             constant && isa<ArrayAttr>(constant.getValue())) {
    ArrayRef<TypedAttr> elements =
        cast<ArrayAttr>(constant.getValue()).getValues();
    // Expanding a constant creates one operation for each kept element, so the limit is applied
    // before the first of them exists.
    if (static_cast<int64_t>(elements.size()) > kMaxFoldedArraySize)
      return rewriter.notifyMatchFailure(op, "array is too large to expand");
    position = getArrayIndex(index, elements.size());
    if (!position)
      return rewriter.notifyMatchFailure(op, "index is out of range");
    // The slot that is about to be replaced gets a null Value, which avoids a constant that
    // nothing would use. It must be filled before the list is handed to the new operation.
    for (auto [i, element] : llvm::enumerate(elements))
      values.push_back(i == *position
                           ? Value()
                           : Value(ParamConstantOp::create(
                                 rewriter, constant.getLoc(), element)));
  } else {
    return rewriter.notifyMatchFailure(
        op, "array must be a constant or an ArrayCreateOp");
  }
  // Both branches that reach this point have set `position`, and this write fills the empty slot
  // left by the constant branch. Replacing index 1 of create(a, b, c) with x leaves create(a, x,
  // c).
  values[*position] = op.getValue();
  // The list has at least one value here, because no index is in range for an empty array.
  rewriter.replaceOpWithNewOp<ArrayCreateOp>(op, ValueRange(values));
  return success();
}

ErrorTreeOrSuccess ArrayReplaceOp::interpret(ArrayRef<Attribute> operands,
                                             InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
ArrayReplaceOp::parametric_interpret(ArrayRef<Attribute> operands,
                                     ParametricInterpreterState &state) {
  assert(operands.size() == 2 && "the interpreter passes both operands");
  // The operand order matters: the new value comes first and the array second.
  auto value = dyn_cast_if_present<TypedAttr>(operands[0]);
  auto array = dyn_cast_if_present<ArrayAttr>(operands[1]);
  Attribute index = state.getReboundAttribute(Attribute(getIndex()));
  if (!value || !array || !isa_and_present<IntegerAttr>(index))
    return fail(getLoc(), "non-constant inputs");
  // replaceElement answers null for a bad index as well as for its other refusals, so the index is
  // tested here to give an out-of-bound access its own error.
  if (!getArrayIndex(index, static_cast<int64_t>(array.getValues().size())))
    return fail(getLoc(), "out-of-bound array replace");
  ArrayAttr replaced =
      replaceElement(array, index, value, state.getReboundType(getType()));
  // With the index known to be good, a null result means that the array is above the folding limit
  // or that the value does not fit the rebound type.
  if (!replaced)
    return fail(getLoc(), "non-constant inputs");
  state.mapResults(Attribute(replaced));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.union.wrap, pop.union.unwrap
//===----------------------------------------------------------------------===//

namespace {

UnionAttr makeUnion(TypedAttr value, Type type) {
  // Accepts a null value or type and gives null for it, so callers can pass the result of a cast
  // unchecked. Verification likewise turns a value the union type does not accept into null.
  auto unionType = dyn_cast_if_present<UnionType>(type);
  if (!value || !unionType || failed(UnionAttr::verify({}, value, unionType)))
    return {};
  return UnionAttr::get(value, unionType);
}

} // namespace

OpFoldResult UnionWrapOp::fold(FoldAdaptor adaptor) {
  // A constant input settles the matter: if makeUnion refuses it, the null result means no fold
  // and the unwrap rule below is not tried.
  if (auto value = dyn_cast_if_present<TypedAttr>(adaptor.getInput()))
    return makeUnion(value, getType());
  // Wrapping what was just unwrapped gives back the first union, but only if both union types are
  // the same. Two different unions can share a member type, and then the wrap really changes the
  // type.
  if (auto unwrap = getInput().getDefiningOp<UnionUnwrapOp>())
    if (unwrap.getValue().getType() == getType())
      return unwrap.getValue();
  return {};
}

ErrorTreeOrSuccess UnionWrapOp::interpret(ArrayRef<Attribute> operands,
                                          InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
UnionWrapOp::parametric_interpret(ArrayRef<Attribute> operands,
                                  ParametricInterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the member");
  UnionAttr wrapped =
      makeUnion(dyn_cast_if_present<TypedAttr>(operands.front()), getType());
  if (!wrapped)
    return fail(getLoc(), "non-const input");
  state.mapResults(Attribute(wrapped));
  return SuccessType();
}

OpFoldResult UnionUnwrapOp::fold(FoldAdaptor adaptor) {
  if (auto value = dyn_cast_if_present<UnionAttr>(adaptor.getValue())) {
    // The member held by the union must have the type being asked for. A union that holds an
    // integer does not fold when it is unwrapped as a float, since that would hand back a value of
    // the wrong type.
    if (value.getValue().getType() == getType())
      return value.getValue();
    return {};
  }
  // Unwrapping a fresh wrap yields the wrapped input, constant or not, under the same condition on
  // the types.
  if (auto wrap = getValue().getDefiningOp<UnionWrapOp>())
    if (wrap.getInput().getType() == getType())
      return wrap.getInput();
  return {};
}

ErrorTreeOrSuccess UnionUnwrapOp::interpret(ArrayRef<Attribute> operands,
                                            InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
UnionUnwrapOp::parametric_interpret(ArrayRef<Attribute> operands,
                                    ParametricInterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the union");
  auto value = dyn_cast_if_present<UnionAttr>(operands.front());
  // The member type is compared with the rebound result type, as the declared one may still name
  // parameters. A mismatch is an error here, where the fold would quietly decline.
  if (!value || value.getValue().getType() != state.getReboundType(getType()))
    return fail(getLoc(), "non-const input");
  state.mapResults(Attribute(value.getValue()));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// pop.union.bitcast, pop.variant.bitcast
//===----------------------------------------------------------------------===//

namespace {

/// A member or alternative starts at the aggregate's own address.
Attribute retypePointer(Attribute pointer, Type type) {
  // The address is carried over unchanged and just the pointer type is new: a pointer to address
  // 64 stays at 64. A pointer that is not a constant gives null.
  if (auto constant = dyn_cast_if_present<PointerAttr>(pointer))
    return PointerAttr::get(constant.getAddr(), type);
  return {};
}

// Common body of the parametric hooks of both bitcasts. It works on the plain Operation and takes
// the target type from its first result, so it needs nothing specific to either one.
ErrorTreeOrSuccess interpretRetype(Operation *op, ArrayRef<Attribute> operands,
                                   ParametricInterpreterState &state) {
  assert(!operands.empty() && "the interpreter passes the pointer");
  Attribute retyped = retypePointer(
      operands.front(), state.getReboundType(op->getResult(0).getType()));
  if (!retyped)
    return fail(op->getLoc(), "non-const input");
  state.mapResults(retyped);
  return SuccessType();
}

} // namespace

OpFoldResult UnionBitcastOp::fold(FoldAdaptor adaptor) {
  // A null result from retypePointer leaves the cast in place until its pointer is constant.
  return retypePointer(adaptor.getValue(), getType());
}

ErrorTreeOrSuccess UnionBitcastOp::interpret(ArrayRef<Attribute> operands,
                                             InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
UnionBitcastOp::parametric_interpret(ArrayRef<Attribute> operands,
                                     ParametricInterpreterState &state) {
  return interpretRetype(*this, operands, state);
}

OpFoldResult VariantBitcastOp::fold(FoldAdaptor adaptor) {
  // Uses the same rule as the union cast; the operand has a different accessor, but the address is
  // treated alike.
  return retypePointer(adaptor.getVariant(), getType());
}

ErrorTreeOrSuccess VariantBitcastOp::interpret(ArrayRef<Attribute> operands,
                                               InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
VariantBitcastOp::parametric_interpret(ArrayRef<Attribute> operands,
                                       ParametricInterpreterState &state) {
  // The operation converts to its Operation pointer here, which lets the helper rebind the result
  // type for this cast too.
  return interpretRetype(*this, operands, state);
}

} // namespace Q::BROX::POP
