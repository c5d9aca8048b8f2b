//===- BROXAttrsValues.cpp - Folding builders of constant values ----------===//
//
// Values built during parameter substitution fold as soon as their operands
// are known, so that a substituted struct extraction becomes the field. An
// extraction whose type contradicts the field it names is refused, so no
// fold yields a value of another type than the extraction had.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

using namespace mlir;

namespace Q::BROX {

/// The position a constant field number names, or none when it is negative
/// or not a constant.
static std::optional<uint64_t> getConstantFieldNo(TypedAttr fieldNo) {
  auto index = dyn_cast_if_present<IntegerAttr>(SugarAttr::strip(fieldNo));
  if (!index)
    return std::nullopt;
  const llvm::APInt &position = index.getValue();
  if (!index.getType().isUnsignedInteger() && position.isNegative())
    return std::numeric_limits<uint64_t>::max();
  if (position.getActiveBits() > 64)
    return std::numeric_limits<uint64_t>::max();
  return position.getZExtValue();
}

/// The type of the field a constant field number names in a resolved
/// struct, or null when either is not known (or the field lies past the
/// end, which stays symbolic and is reported where it is used).
static Type getKnownFieldType(TypedAttr structValue, TypedAttr fieldNo,
                              uint64_t &position) {
  auto structType = dyn_cast<StructType>(structValue.getType());
  std::optional<uint64_t> constant = getConstantFieldNo(fieldNo);
  if (!structType || !constant)
    return {};
  ParamListAttr list = structType.getVariadicIfResolved();
  if (!list || *constant >= list.getValues().size())
    return {};
  position = *constant;
  return ParamType::get(list.getValues()[*constant]);
}

LogicalResult
StructExtractAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          TypedAttr structValue, TypedAttr fieldNo, Type type) {
  if (!structValue || !fieldNo || !type)
    return emitError() << "struct extraction requires a struct value, a field "
                          "number and a type";
  uint64_t position = 0;
  Type fieldType = getKnownFieldType(structValue, fieldNo, position);
  if (fieldType && type != fieldType)
    return emitError() << "struct field " << position << " has type "
                       << printedText(fieldType) << " but the extraction has "
                       << printedText(type);
  return success();
}

TypedAttr StructExtractAttr::get(TypedAttr structValue, TypedAttr fieldNo,
                                 Type type) {
  // An extraction that cannot exist (missing parts, a type that is not the
  // field's) gives null, as every rebuild that fails does.
  if (!structValue || !fieldNo || !type)
    return {};
  MLIRContext *context = type.getContext();
  uint64_t known = 0;
  Type fieldType = getKnownFieldType(structValue, fieldNo, known);
  if (fieldType && type != fieldType)
    return {};
  TypedAttr value = SugarAttr::strip(structValue);
  if (isa<Q::UninitMemAttr>(value))
    return Q::UninitMemAttr::get(context, type);
  auto constant = dyn_cast<StructAttr>(value);
  std::optional<uint64_t> position = getConstantFieldNo(fieldNo);
  if (constant && position && *position < constant.getElements().size())
    return constant.getElements()[*position];
  return get(context, structValue, fieldNo, type);
}

TypedAttr StructExtractAttr::get(TypedAttr structValue, unsigned fieldNo) {
  auto structType = cast<StructType>(structValue.getType());
  std::optional<llvm::SmallVector<Type>> types = structType.getElementTypes();
  if (!types || fieldNo >= types->size())
    llvm::report_fatal_error("field extracted from an unresolved struct or "
                             "past its fields");
  MLIRContext *context = structValue.getContext();
  TypedAttr index = IntegerAttr::get(IndexType::get(context), fieldNo);
  return get(structValue, index, (*types)[fieldNo]);
}

} // namespace Q::BROX
