//===- POPOpsFoldersBridges.cpp - Folds of the bridges and dtype codes ----===//
//
// The casts between SIMD values and builtin values fold constants and
// cancel in opposite pairs; the cast from builtin also runs in the
// parametric interpreter by its own rules. The dtype codes fold to the byte
// of a dtype and back, for the bytes that name one.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/Q/IR/QArrayAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace mlir;

namespace Q::BROX::POP {

//===----------------------------------------------------------------------===//
// Builtin-type bridges
//===----------------------------------------------------------------------===//

OpFoldResult CastToBuiltinOp::fold(FoldAdaptor adaptor) {
  if (auto input = dyn_cast_if_present<TypedAttr>(adaptor.getInput()))
    if (TypedAttr folded = foldCastToBuiltin(input, getType()))
      return folded;
  // A round trip through the SIMD form gives the builtin value back.
  if (auto from = getInput().getDefiningOp<CastFromBuiltinOp>())
    if (from.getInput().getType() == getType())
      return from.getInput();
  return {};
}

OpFoldResult CastFromBuiltinOp::fold(FoldAdaptor adaptor) {
  if (Attribute input = adaptor.getInput()) {
    auto typed = dyn_cast<TypedAttr>(input);
    return typed ? foldCastFromBuiltin(typed, getType()) : TypedAttr();
  }
  if (auto to = getInput().getDefiningOp<CastToBuiltinOp>())
    if (to.getInput().getType() == getType())
      return to.getInput();
  return {};
}

ErrorTreeOrSuccess CastFromBuiltinOp::interpret(ArrayRef<Attribute> operands,
                                                InterpreterState &state) {
  // Every comparison a condition tests comes through here: a constant
  // converts directly, as the folder would convert it, without the generic
  // folding path, and the state remembers what it became. Anything else, a
  // failure included, takes that path.
  if (auto input = dyn_cast_if_present<TypedAttr>(operands.front())) {
    if (Attribute known = state.lookupConversion(input, getType())) {
      state.mapResults(known);
      return SuccessType();
    }
    if (TypedAttr converted = foldCastFromBuiltin(input, getType())) {
      state.rememberConversion(input, getType(), converted);
      state.mapResults(Attribute(converted));
      return SuccessType();
    }
  }
  return state.interpretOpWithFolder(*this, operands);
}

namespace {

/// Whether the parametric interpreter converts `value` itself: a builtin
/// scalar constant or a dense array of them.
bool isBuiltinConstant(Attribute value) {
  return isa<Q::IntArrayElementsAttr, Q::FloatArrayElementsAttr,
             Q::IndexArrayElementsAttr, IntegerAttr, FloatAttr>(value);
}

/// The SIMD constant of `type` that the builtin constant `value` is; an
/// address is read as the index it holds. Null on a kind, width or count
/// that `type` does not take.
TypedAttr convertFromBuiltin(TypedAttr value, SIMDType type) {
  BROXDType dtype = *type.getResolvedDType();
  if (!dtype.isAddress())
    return foldCastFromBuiltin(value, type);
  MLIRContext *context = type.getContext();
  auto asIndex = dyn_cast_if_present<SIMDAttr>(foldCastFromBuiltin(
      value,
      SIMDType::get(context, type.getSize(),
                    DTypeConstantAttr::get(context, BROXDType::getIndex()))));
  if (!asIndex)
    return {};
  SmallVector<DTypeValue> elements;
  for (const DTypeValue &element : asIndex.getValues())
    elements.emplace_back(element.getIndexVal(), dtype);
  return SIMDAttr::get(elements, type);
}

} // namespace

ErrorTreeOrSuccess
CastFromBuiltinOp::parametric_interpret(ArrayRef<Attribute> operands,
                                        ParametricInterpreterState &state) {
  assert(!operands.empty() && "the parametric interpreter passes the operand");
  auto failure = [&] {
    return ErrorTree(getLoc(),
                     Error("failed to interpret pop.cast_from_builtin"));
  };
  auto type = dyn_cast<SIMDType>(state.getReboundType(getType()));
  if (!type)
    return failure();
  // A symbolic value, or one whose dtype is still open, stays as it is:
  // every later reader needs a value.
  if (!isBuiltinConstant(operands.front()) || !type.getResolvedDType()) {
    state.mapResults(operands);
    return SuccessType();
  }
  TypedAttr converted =
      convertFromBuiltin(cast<TypedAttr>(operands.front()), type);
  if (!converted)
    return failure();
  state.mapResults(converted);
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// Dtype codes
//===----------------------------------------------------------------------===//

bool isDTypeCode(uint8_t code) {
  // A code names a dtype exactly when its name reads back as the code.
  std::optional<BROXDType> named =
      BROXDType::getFromString(BROXDType(code).getAsString());
  return named && named->getCode() == code;
}

OpFoldResult DTypeToUI8::fold(FoldAdaptor adaptor) {
  auto dtype = dyn_cast_if_present<DTypeConstantAttr>(adaptor.getDtype());
  if (!dtype)
    return {};
  return IntegerAttr::get(getType(), dtype.getDType().getCode());
}

OpFoldResult DTypeFromUI8::fold(FoldAdaptor adaptor) {
  auto code = dyn_cast_if_present<IntegerAttr>(adaptor.getValue());
  if (!code || code.getValue().getActiveBits() > 8)
    return {};
  auto byte = static_cast<uint8_t>(code.getValue().getZExtValue());
  // A byte that names no dtype would reach later folds as an invalid one.
  if (!isDTypeCode(byte))
    return {};
  return DTypeConstantAttr::get(getContext(), BROXDType(byte));
}

} // namespace Q::BROX::POP
