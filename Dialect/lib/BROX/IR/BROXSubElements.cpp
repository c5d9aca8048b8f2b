//===- BROXSubElements.cpp - Rebuilds after sub-element replacement -------===//
//
// Every brox attribute walks and replaces its sub-elements in the order of
// its parameters, as the generated callbacks do; that order is part of the
// canonical order of parameter values. The builders here are the rebuilds
// that do more than unique the new parameters: MLIR's replacer prefers a
// builder over exactly the key's parameters, so a substitution that makes
// an operand literal folds the attribute at once.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace mlir;

namespace Q::BROX {

namespace {

/// The literal list that `value` is once its sugar is removed, if any.
ParamListAttr asLiteralList(TypedAttr value) {
  return dyn_cast_if_present<ParamListAttr>(SugarAttr::strip(value));
}

/// The casts of a value to `type`: a value of that type already is its own
/// cast, a list casts element by element, and a cast of a cast is one cast
/// of the innermost value.
template <typename CastT> TypedAttr getCastAttr(Type type, TypedAttr input) {
  constexpr bool isUpcast = std::is_same_v<CastT, UpcastAttr>;
  if (input.getType() == type)
    return input;
  TypedAttr stripped = SugarAttr::strip(input);
  if constexpr (isUpcast) {
    if (auto typeParam = dyn_cast<TypeParamAttr>(stripped))
      return TypeParamAttr::get(typeParam.getTypeValue(),
                                typeParam.getMlirType(), type);
  }
  if (auto list = dyn_cast<ParamListAttr>(stripped)) {
    if (auto listType = dyn_cast<ParamListType>(type)) {
      SmallVector<TypedAttr> elements;
      elements.reserve(list.getValues().size());
      for (TypedAttr element : list.getValues()) {
        TypedAttr cast = getCastAttr<CastT>(listType.getElementType(), element);
        if (!cast)
          return {};
        elements.push_back(cast);
      }
      return ParamListAttr::get(type.getContext(), elements, listType);
    }
  }
  if (auto upcast = dyn_cast<UpcastAttr>(stripped))
    return getCastAttr<CastT>(type, upcast.getInputTypeValue());
  if constexpr (!isUpcast) {
    if (auto downcast = dyn_cast<DowncastAttr>(stripped))
      return getCastAttr<CastT>(type, downcast.getInputTypeValue());
  }
  // A cast between a list and a non-list fails the casts' verifier; a
  // rebuild that fails verification gives no attribute.
  if (isa<ParamListType>(input.getType()) != isa<ParamListType>(type))
    return {};
  return CastT::get(type.getContext(), type, input);
}

/// Whether replaced parts still fit together; a rebuild from parts that do
/// not gives no attribute and reports nothing.
template <typename AttrT, typename... Parts>
bool fitQuietly(MLIRContext *context, Parts... parts) {
  return succeeded(checkQuietly(context, [&](auto emitError) {
    return AttrT::verify(emitError, parts...);
  }));
}

} // namespace

TypedAttr ParamListTabulateAttr::get(ParamListType type, TypedAttr count,
                                     TypedAttr generator) {
  MLIRContext *context = type.getContext();
  if (auto constant = dyn_cast_if_present<IntegerAttr>(SugarAttr::strip(count)))
    if (constant.getValue().isZero())
      return ParamListAttr::get(context, {}, type);
  if (!fitQuietly<ParamListTabulateAttr>(context, type, count, generator))
    return {};
  return get(context, type, count, generator);
}

TypedAttr ParamListSizeAttr::get(TypedAttr paramList) {
  TypedAttr list = paramList;
  if (auto upcast = dyn_cast<UpcastAttr>(list))
    list = upcast.getInputTypeValue();
  MLIRContext *context = list.getContext();
  if (ParamListAttr literal = asLiteralList(list))
    return IntegerAttr::get(IndexType::get(context),
                            literal.getValues().size());
  if (!fitQuietly<ParamListSizeAttr>(context, list))
    return {};
  return get(context, list);
}

TypedAttr ParamListGetAttr::get(TypedAttr paramList, TypedAttr index) {
  MLIRContext *context = paramList.getContext();
  if (ParamListAttr literal = asLiteralList(paramList)) {
    if (auto constant =
            dyn_cast_if_present<IntegerAttr>(SugarAttr::strip(index))) {
      // A negative index reads as a huge unsigned one, and one wider than 64
      // bits has no 64-bit reading: neither is ever in range.
      std::optional<int64_t> value = constant.getValue().trySExtValue();
      uint64_t position = value ? static_cast<uint64_t>(*value) : UINT64_MAX;
      if (position < literal.getValues().size())
        return literal.getValues()[position];
    }
  }
  // Only a list has elements: a rebuild over anything else fails.
  auto listType = dyn_cast<ParamListType>(paramList.getType());
  if (!listType)
    return {};
  Type elementType = listType.getElementType();
  if (auto upcast = dyn_cast<UpcastAttr>(SugarAttr::strip(paramList))) {
    TypedAttr input = upcast.getInputTypeValue();
    if (isa<ParamListType>(input.getType()))
      return getCastAttr<UpcastAttr>(elementType, get(input, index));
  }
  if (!fitQuietly<ParamListGetAttr>(context, elementType, paramList, index))
    return {};
  return get(context, elementType, paramList, index);
}

TypedAttr ParamListGetAttr::get(Type, TypedAttr paramList, TypedAttr index) {
  // The stored type follows from the list; a replacement for it is ignored.
  return get(paramList, index);
}

TypedAttr ParamListConcatAttr::get(ParamListType type, TypedAttr paramLists) {
  MLIRContext *context = type.getContext();
  if (!fitQuietly<ParamListConcatAttr>(context, type, paramLists))
    return {};
  ParamListAttr outer = asLiteralList(paramLists);
  if (!outer)
    return get(context, type, paramLists);
  SmallVector<TypedAttr> elements;
  for (TypedAttr inner : outer.getValues()) {
    ParamListAttr literal = asLiteralList(inner);
    if (!literal)
      return get(context, type, paramLists);
    llvm::append_range(elements, literal.getValues());
  }
  return ParamListAttr::get(context, elements, type);
}

TypedAttr TypeParamAttr::get(Type typeValue, Type mlirType, Type type) {
  MLIRContext *context = type.getContext();
  // A type value that only wraps a parameter value is that value; where the
  // types agree only canonically, the value is rebound to the asked type.
  if (mlirType == typeValue || isEqualCanon(mlirType, typeValue)) {
    TypedAttr wrapped;
    if (auto param = dyn_cast<ParamType>(mlirType))
      wrapped = param.getParam();
    else if (auto value = dyn_cast<TypeValueType>(mlirType))
      wrapped = value.getTypeValue();
    if (wrapped &&
        (wrapped.getType() == type || isEqualCanon(wrapped.getType(), type)))
      return getRebind(wrapped, type);
  }
  if (auto value = dyn_cast<TypeValueType>(typeValue)) {
    TypedAttr wrapped = value.getTypeValue();
    if (auto inner =
            dyn_cast_if_present<TypeParamAttr>(SugarAttr::strip(wrapped)))
      typeValue = inner.getTypeValue();
    if (auto param = dyn_cast<ParamType>(mlirType);
        param && param.getParam() == wrapped && wrapped.getType() == type)
      return wrapped;
  }
  return get(context, typeValue, mlirType, type);
}

TypedAttr UpcastAttr::get(Type type, TypedAttr inputTypeValue) {
  return getCastAttr<UpcastAttr>(type, inputTypeValue);
}

TypedAttr DowncastAttr::get(Type type, TypedAttr inputTypeValue) {
  return getCastAttr<DowncastAttr>(type, inputTypeValue);
}

TypedAttr GetWitnessAttr::get(TypedAttr typeValue, TraitSymbolAttr traitSymbol,
                              StringAttr witnessName, Type type) {
  if (auto upcast = dyn_cast<UpcastAttr>(typeValue))
    typeValue = upcast.getInputTypeValue();
  if (auto downcast = dyn_cast<DowncastAttr>(typeValue))
    typeValue = downcast.getInputTypeValue();
  return get(type.getContext(), typeValue, traitSymbol, witnessName, type);
}

} // namespace Q::BROX
