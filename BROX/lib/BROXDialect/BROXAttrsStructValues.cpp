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

#include "BROX/BROXDialect/BROXAttrs.h"
#include "BROX/BROXDialect/BROXUtils.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectImplementation.h"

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

//===----------------------------------------------------------------------===//
// Value text
//===----------------------------------------------------------------------===//

mlir::OptionalParseResult
StructType::parseValue(mlir::AsmParser &parser, mlir::TypedAttr &result) const {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (failed(parser.parseOptionalLBrace()))
    return std::nullopt;
  ParamListAttr list = getVariadicIfResolved();
  if (!list)
    return parser.emitError(parser.getCurrentLocation(),
                            "cannot parse elements of parametric struct");
  llvm::SmallVector<mlir::TypedAttr> elements;
  elements.reserve(list.getValues().size());
  for (auto [position, element] : llvm::enumerate(list.getValues())) {
    mlir::TypedAttr value;
    if ((position != 0 && parser.parseComma()) ||
        parseParamValue(parser, value, ParamType::get(element)))
      return mlir::failure();
    elements.push_back(value);
  }
  if (parser.parseRBrace())
    return mlir::failure();
  // A value whose text names another type than its field is refused here,
  // so that no fold meets it.
  result = StructAttr::getChecked(
      [&] { return parser.emitError(loc); }, getContext(),
      llvm::ArrayRef<mlir::TypedAttr>(elements), StructType(*this));
  return mlir::success(bool(result));
}

mlir::LogicalResult StructType::printValue(mlir::AsmPrinter &printer,
                                           mlir::TypedAttr value) const {
  auto constant = llvm::dyn_cast<StructAttr>(value);
  if (!constant)
    return mlir::failure();
  printer << "{ ";
  llvm::interleaveComma(
      constant.getElements(), printer,
      [&](mlir::TypedAttr element) { printParamValue(printer, element); });
  printer << " }";
  return mlir::success();
}

mlir::OptionalParseResult
VariantType::parseValue(mlir::AsmParser &parser,
                        mlir::TypedAttr &result) const {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (failed(parser.parseOptionalLBrace()))
    return std::nullopt;
  mlir::TypedAttr payload;
  if (parseColonTypeParamValue(parser, payload) || parser.parseComma())
    return mlir::failure();
  uint32_t index = 0;
  llvm::SMLoc indexLoc = parser.getCurrentLocation();
  mlir::OptionalParseResult parsedIndex = parser.parseOptionalInteger(index);
  if (!parsedIndex.has_value())
    return parser.emitError(indexLoc, "expected integer value");
  if (failed(*parsedIndex) || parser.parseRBrace())
    return mlir::failure();
  // An index beyond the alternatives, a payload of another type or a
  // variant that is not concrete is an error here, not an abort later.
  result = VariantAttr::getChecked([&] { return parser.emitError(loc); },
                                   getContext(), payload, unsigned(index),
                                   VariantType(*this));
  return mlir::success(bool(result));
}

mlir::LogicalResult VariantType::printValue(mlir::AsmPrinter &printer,
                                            mlir::TypedAttr value) const {
  auto constant = llvm::dyn_cast<VariantAttr>(value);
  if (!constant)
    return mlir::failure();
  printer << "{";
  printColonTypeParamValue(printer, constant.getValue());
  printer << ", " << constant.getIndex() << "}";
  return mlir::success();
}
