//===- BROXAttrsStructValues.cpp - Struct and variant values --------------===//
//
// The invariants of struct and variant constants: a value whose part has
// the wrong type or whose alternative is out of range is refused at every
// construction through `getChecked` (text, bytecode), so no fold ever sees
// one.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectImplementation.h"

using namespace Q::BROX;

// Checks, builds, reads and prints constants of struct and variant types. Two text forms exist:
// the types' `parseValue` and `printValue` use braces and know the type beforehand, while the
// attributes' `parse` and `print` use angle brackets and obtain the type separately. The parsers
// end in `getChecked`, which runs `verify` and reports at the position where the text began.
// `verify` takes the expected part types from the type's own list, so a struct type must be
// resolved and a variant type concrete before a constant of it can be built that way.
mlir::LogicalResult
StructAttr::verify(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                   llvm::ArrayRef<mlir::TypedAttr> values, StructType type) {
  if (!type)
    return emitError() << "struct attribute requires a struct type";
  // A null list means the element types are not settled yet, so there is nothing to check the
  // values against.
  ParamListAttr list = type.getVariadicIfResolved();
  if (!list)
    return emitError() << "cannot verify struct attribute with parametric type";
  size_t count = list.getValues().size();
  // The counts must agree before the loop, because `llvm::enumerate` over several ranges requires
  // equal lengths. Two element types with one value stop here with "requires 2 elements but value
  // has 1".
  if (count != values.size())
    return emitError() << "struct attribute type requires " << count
                       << " elements but value has " << values.size();
  for (auto [position, value, element] :
       llvm::enumerate(values, list.getValues())) {
    mlir::Type expected = ParamType::get(element);
    // Tested before `getType()`, which needs a non-null value. Positions in the messages count
    // from 0.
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
  // This asks for a concrete list where `StructAttr::verify` asks for a resolved one, so the two
  // kinds of constant put different conditions on their type.
  ParamListAttr list = type.getVariadicIfConcrete();
  if (!list)
    return emitError() << "cannot verify variant attribute with non-concrete "
                          "type "
                       << printedText(mlir::Type(type));
  // Must precede the list access below. With three alternatives, index 2 passes and index 3 is
  // refused; the index is unsigned, so there is no lower bound to test.
  if (index >= list.getValues().size())
    return emitError() << "variant index " << index << " is out of bounds";
  // Only the chosen alternative is compared; the payload may well match the type of another one
  // and still be refused.
  mlir::Type expected = ParamType::get(list.getValues()[index]);
  if (value.getType() != expected)
    return emitError() << "variant attribute value type "
                       << printedText(value.getType())
                       << " does not match type at index " << index
                       << " which is " << printedText(expected);
  return mlir::success();
}

// Derives the struct type from the values, so each element matches its field by construction. The
// values must be non-null, since each is asked for its type.
StructAttr StructAttr::get(llvm::ArrayRef<mlir::TypedAttr> values) {
  assert(!values.empty() && "the empty struct value needs a type");
  llvm::SmallVector<mlir::Type> types;
  types.reserve(values.size());
  for (mlir::TypedAttr value : values)
    types.push_back(value.getType());
  // The derived type is not memory-only; a value of a memory-only struct type needs the overload
  // that takes the type.
  return get(values, StructType::get(types, /*isMemoryOnly=*/false));
}

//===----------------------------------------------------------------------===//
// Value text
//===----------------------------------------------------------------------===//

/// Reads one value per element type of `type`, separated by commas; the
/// type's elements must be resolved.
static mlir::ParseResult
parseStructElements(mlir::AsmParser &parser,
                    llvm::SmallVectorImpl<mlir::TypedAttr> &elements,
                    StructType type) {
  // No value here means a parametric struct, which differs from an empty list: a struct without
  // fields reads no elements and succeeds.
  std::optional<llvm::SmallVector<mlir::Type>> types = type.getElementTypes();
  if (!types)
    return parser.emitError(parser.getCurrentLocation(),
                            "cannot parse elements of parametric struct");
  elements.reserve(elements.size() + types->size());
  for (auto [position, elementType] : llvm::enumerate(*types)) {
    mlir::TypedAttr value;
    // The type sets how many values are read. With three fields, `1, 2` fails on the missing
    // second comma; a surplus value is left for the caller, whose closing delimiter then fails.
    if ((position != 0 && parser.parseComma()) ||
        parseParamValue(parser, value, elementType))
      return mlir::failure();
    elements.push_back(value);
  }
  return mlir::success();
}

// The result has three states: no value when there is no opening brace, so the caller may try
// another syntax, failure once a brace was consumed and the rest is broken, and success with
// `result` set.
mlir::OptionalParseResult
StructType::parseValue(mlir::AsmParser &parser, mlir::TypedAttr &result) const {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (failed(parser.parseOptionalLBrace()))
    return std::nullopt;
  llvm::SmallVector<mlir::TypedAttr> elements;
  if (parseStructElements(parser, elements, *this) || parser.parseRBrace())
    return mlir::failure();
  // A value whose text names another type than its field is refused here,
  // so that no fold meets it.
  result = StructAttr::getChecked(
      [&] { return parser.emitError(loc); }, getContext(),
      llvm::ArrayRef<mlir::TypedAttr>(elements), StructType(*this));
  // A null `result` means the checks refused the value and have already reported why.
  return mlir::success(bool(result));
}

// Failure for a value that is not a `StructAttr` comes before anything is written, so the caller
// can still print it in another form.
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

// Reads `{payload, index}`. The payload comes before the index that selects its type, so its own
// text has to supply the type; `verify` compares the two afterwards.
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
  // An absent integer has produced no diagnostic yet, so one is emitted here; a malformed one
  // falls through to the failure below.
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

//===----------------------------------------------------------------------===//
// Attribute text
//===----------------------------------------------------------------------===//

mlir::Attribute StructAttr::parse(mlir::AsmParser &parser, mlir::Type type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  // The struct type has to be known before the elements, because each one is read against its
  // field's type.
  auto structType = parseTrailingType<StructType>(parser, type);
  if (!structType || parser.parseLess())
    return {};
  llvm::SmallVector<mlir::TypedAttr> elements;
  // An immediate `>` skips the element reader. `<>` is then right for a struct without fields, and
  // for one with two fields `verify` reports 2 required elements against 0.
  if (failed(parser.parseOptionalGreater())) {
    if (parseStructElements(parser, elements, structType) ||
        parser.parseGreater())
      return {};
  }
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    llvm::ArrayRef<mlir::TypedAttr>(elements), structType);
}

void StructAttr::print(mlir::AsmPrinter &printer) const {
  printer << "<";
  llvm::interleaveComma(getElements(), printer, [&](mlir::TypedAttr element) {
    printParamValue(printer, element);
  });
  printer << ">";
}

mlir::Attribute VariantAttr::parse(mlir::AsmParser &parser, mlir::Type type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  auto variantType = parseTrailingType<VariantType>(parser, type);
  if (!variantType)
    return {};
  mlir::TypedAttr value;
  if (parser.parseLess() || parseColonTypeParamValue(parser, value) ||
      parser.parseComma())
    return {};
  // Read wide and signed, so that "-1" is refused rather than wrapped.
  llvm::SMLoc indexLoc = parser.getCurrentLocation();
  llvm::APInt index;
  mlir::OptionalParseResult parsedIndex = parser.parseOptionalInteger(index);
  // This failure was already reported by the integer parser, so no second message is added.
  if (parsedIndex.has_value() && failed(*parsedIndex))
    return {};
  // The width limit makes the later cast to `unsigned` lossless: 4294967295 needs 32 bits and
  // passes, 4294967296 needs 33 and is refused. Whether the index fits the alternatives is left to
  // `verify`.
  if (!parsedIndex.has_value() || index.isNegative() ||
      index.getActiveBits() > 32) {
    parser.emitError(indexLoc, "failed to parse BROX_VariantAttr parameter "
                               "'index' which is to be a `unsigned`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    value, unsigned(index.getZExtValue()), variantType);
}

void VariantAttr::print(mlir::AsmPrinter &printer) const {
  printer << "<";
  printColonTypeParamValue(printer, getValue());
  printer << ", " << getIndex() << ">";
}
