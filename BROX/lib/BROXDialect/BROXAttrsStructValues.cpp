//===- BROXAttrsStructValues.cpp - Struct and variant values --------------===//
//
// The invariants of struct and variant constants: a value whose part has
// the wrong type or whose alternative is out of range is refused at every
// construction through `getChecked` (text, bytecode), so no fold ever sees
// one.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "BROX/BROXDialect/BROXAttrs.h"
#include "BROX/BROXDialect/BROXTypes.h"

#include "mlir/IR/Diagnostics.h"

using namespace Q::BROX;

mlir::LogicalResult
StructAttr::verify(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                   llvm::ArrayRef<mlir::TypedAttr> values, StructType type) {
  if (!type)
    return emitError() << "struct attribute requires a struct type";
  ParamListAttr list = type.getVariadicIfResolved();
  if (!list)
    return emitError() << "cannot verify struct attribute with parametric type";
  size_t count = list.getValues().size();
  if (count != values.size())
    return emitError() << "struct attribute type requires " << count
                       << " elements but value has " << values.size();
  for (auto [position, value, element] :
       llvm::enumerate(values, list.getValues())) {
    mlir::Type expected = ParamType::get(element);
    if (!value)
      return emitError() << "struct element #" << position << " is missing";
    if (value.getType() != expected)
      return emitError() << "struct element #" << position << " has type "
                         << printedText(value.getType()) << " but expected "
                         << printedText(expected);
  }
  return mlir::success();
}

mlir::LogicalResult
VariantAttr::verify(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                    mlir::TypedAttr value, unsigned index, VariantType type) {
  if (!type || !value)
    return emitError() << "variant attribute requires a value and a type";
  ParamListAttr list = type.getVariadicIfConcrete();
  if (!list)
    return emitError() << "cannot verify variant attribute with non-concrete "
                          "type "
                       << printedText(mlir::Type(type));
  if (index >= list.getValues().size())
    return emitError() << "variant index " << index << " is out of bounds";
  mlir::Type expected = ParamType::get(list.getValues()[index]);
  if (value.getType() != expected)
    return emitError() << "variant attribute value type "
                       << printedText(value.getType())
                       << " does not match type at index " << index
                       << " which is " << printedText(expected);
  return mlir::success();
}
