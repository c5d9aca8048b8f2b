//===- LITValueAttrs.cpp - Reference packs and other values --------------===//
//
// Compile-time values that are not origins: reference packs with the text of
// pack values, unpacked arguments, the ellipsis, modules, unresolved alias
// values, symbols and arrays of dense resources.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"
#include "IR/Support/SymbolNames.h"

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/DialectImplementation.h"

using mlir::AsmParser;
using mlir::AsmPrinter;
using mlir::Attribute;
using mlir::failure;
using mlir::InFlightDiagnostic;
using mlir::LogicalResult;
using mlir::OptionalParseResult;
using mlir::ParseResult;
using mlir::SMLoc;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Reference packs
//===----------------------------------------------------------------------===//

/// The reference type element `element` of a pack stands for.
static RefType getElementRefType(RefPackType type, TypedAttr element) {
  // The element is a parameter value, so it is turned into a type before the pack type can build
  // the reference to it.
  return type.getElementRefTypeFor(Q::BROX::ParamType::get(element));
}

// The checks build on one another: the element list must be resolved before it can be counted, and
// the counts must agree before values and elements are paired. A pack type whose variadic is still
// unresolved therefore cannot carry a pack attribute.
LogicalResult
RefPackAttr::verify(llvm::function_ref<InFlightDiagnostic()> emitError,
                    llvm::ArrayRef<TypedAttr> values, RefPackType type) {
  Q::BROX::ParamListAttr list = type.getVariadicIfResolved();
  if (!list)
    return emitError()
           << "pack attribute expected a variadic constant, but got "
           << type.getVariadic();
  llvm::ArrayRef<TypedAttr> elements = list.getValues();
  if (elements.size() != values.size())
    return emitError() << "pack attribute type requires " << elements.size()
                       << " elements, but got " << values.size();
  // `zip_equal` requires both ranges to have the same length, which the size check above
  // guarantees.
  for (auto [index, pair] :
       llvm::enumerate(llvm::zip_equal(values, elements))) {
    auto [value, element] = pair;
    // The null test comes first because `getType()` cannot be called on a null value; the message
    // repeats the test and prints a null type instead.
    if (!value || value.getType() != getElementRefType(type, element))
      return emitError() << "pack attribute element #" << index << " has type "
                         << (value ? value.getType() : Type())
                         << " but expected " << element;
  }
  return success();
}

// An empty pack counts as constant, since `all_of` holds for an empty range.
bool RefPackAttr::isConstant() const {
  return llvm::all_of(getValues(), Q::BROX::ParameterAttr::isSimpleConstant);
}

/// The values of a pack of `type`, as many as it has element types.
static ParseResult parsePackElements(AsmParser &parser, RefPackType type,
                                     llvm::SmallVectorImpl<TypedAttr> &values) {
  // The type, not the text, decides how many values are read and with which types. Without a
  // resolved list neither is known, so parsing stops here.
  Q::BROX::ParamListAttr list = type.getVariadicIfResolved();
  if (!list)
    return parser.emitError(parser.getCurrentLocation(),
                            "lit.ref.pack attribute expected a variadic "
                            "constant, but got ")
           << type.getVariadic();
  for (auto [index, element] : llvm::enumerate(list.getValues())) {
    TypedAttr value;
    // A comma is required before every value but the first: for two element types the loop reads
    // `a`, then `, b`. It never looks past the last expected value, so a surplus one is left for
    // the caller, whose `parseGreater` then fails.
    if ((index && parser.parseComma()) ||
        Q::BROX::parseParamValue(parser, value,
                                 getElementRefType(type, element)))
      return failure();
    values.push_back(value);
  }
  return success();
}

// Values are written without their types, because the parser gets those back from the pack type.
static void printPackValues(AsmPrinter &printer,
                            llvm::ArrayRef<TypedAttr> values) {
  printer << '<';
  llvm::interleaveComma(values, printer, [&](TypedAttr value) {
    Q::BROX::printParamValue(printer, value);
  });
  printer << '>';
}

// Without a leading `<` nothing is consumed and `nullopt` tells the caller that no pack is
// present. Once the `<` has been read, a problem is a hard failure. For a type with no elements,
// `<>` is read as an empty pack.
OptionalParseResult RefPackType::parseValue(AsmParser &parser,
                                            TypedAttr &value) const {
  if (failed(parser.parseOptionalLess()))
    return std::nullopt;
  SMLoc loc = parser.getCurrentLocation();
  llvm::SmallVector<TypedAttr> values;
  if (parsePackElements(parser, *this, values) || parser.parseGreater())
    return failure();
  // `getChecked` runs `verify` and reports at `loc` instead of asserting, returning null when a
  // check fails.
  auto pack = RefPackAttr::getChecked([&] { return parser.emitError(loc); },
                                      values, *this);
  if (!pack)
    return failure();
  value = pack;
  return success();
}

// Failure means the value is not a reference pack; nothing has been printed by then.
LogicalResult RefPackType::printValue(AsmPrinter &printer,
                                      TypedAttr value) const {
  auto pack = llvm::dyn_cast<RefPackAttr>(value);
  if (!pack)
    return failure();
  printPackValues(printer, pack.getValues());
  return success();
}

Attribute RefPackAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (!type) {
    parser.emitError(loc, "expected a trailing type");
    return {};
  }
  auto packType = llvm::dyn_cast<RefPackType>(type);
  if (!packType) {
    parser.emitError(loc, "invalid kind of type specified");
    return {};
  }
  // A `>` straight after `<` leaves `values` empty without consulting the element types.
  // `getChecked` below still compares the counts, so `<>` with a two-element type is rejected
  // there as requiring 2 elements, but got 0.
  llvm::SmallVector<TypedAttr> values;
  if (parser.parseLess() ||
      (failed(parser.parseOptionalGreater()) &&
       (parsePackElements(parser, packType, values) || parser.parseGreater())))
    return {};
  return getChecked([&] { return parser.emitError(loc); }, values, packType);
}

void RefPackAttr::print(AsmPrinter &printer) const {
  printPackValues(printer, getValues());
}

//===----------------------------------------------------------------------===//
// Unpacked arguments and unresolved aliases
//===----------------------------------------------------------------------===//

Attribute UnpackedAttr::parse(AsmParser &parser, Type type) {
  // The text is a value with its type, a comma, and then `kw` or `pos`, as in the form `print`
  // writes.
  TypedAttr value;
  bool kwOnly = false;
  if (parser.parseLess() ||
      Q::BROX::parseRequiredOperand<TypedAttr>(
          parser, "value", value,
          [&] { return Q::BROX::parseColonTypeParamValue(parser, value); }) ||
      parser.parseComma())
    return {};
  // A word other than `kw` is not consumed here, so `parseKeyword` can still match `pos` or report
  // the error. One of the two must be present; there is no silent default.
  if (succeeded(parser.parseOptionalKeyword("kw")))
    kwOnly = true;
  else if (parser.parseKeyword("pos"))
    return {};
  if (parser.parseGreater())
    return {};
  // The attribute needs a type, so `NoneType` is used when the caller supplies none.
  if (!type)
    type = mlir::NoneType::get(parser.getContext());
  return get(parser.getContext(), value, kwOnly, type);
}

void UnpackedAttr::print(AsmPrinter &printer) const {
  printer << '<';
  Q::BROX::printColonTypeParamValue(printer, getValue());
  printer << ", " << (getKwOnly() ? "kw" : "pos") << '>';
}

// Nothing is read from the text: the type is the only content, with `NoneType` filling in for a
// missing one. `print` accordingly writes nothing, and the two must change together.
Attribute UnresolvedAliasValueAttr::parse(AsmParser &parser, Type type) {
  if (!type)
    type = mlir::NoneType::get(parser.getContext());
  return get(parser.getContext(), type);
}

void UnresolvedAliasValueAttr::print(AsmPrinter &printer) const {
  (void)printer;
}

//===----------------------------------------------------------------------===//
// Symbols and resources
//===----------------------------------------------------------------------===//

Attribute SymbolAttr::parse(AsmParser &parser, Type type) {
  (void)type;
  // Symbol references belong to the builtin dialect, which has to be loaded before one can be
  // created. The call has no effect if it already is.
  parser.getContext()->getOrLoadDialect<mlir::BuiltinDialect>();
  SMLoc loc = parser.getCurrentLocation();
  SymbolRefAttr value;
  if (failed(parser.parseAttribute(value))) {
    parser.emitError(loc, "failed to parse LIT_SymbolAttr parameter 'value' "
                          "which is to be a `SymbolRefAttr`");
    return {};
  }
  // A symbol that parses can still be refused for its name. A true result means the check failed,
  // and `loc`, taken before the symbol was read, is passed along for its diagnostic.
  if (Q::checkSymbolName(parser, loc, value))
    return {};
  return get(value);
}

void SymbolAttr::print(AsmPrinter &printer) const {
  printer.printAttribute(getValue());
}

Attribute DenseResourceElementsArrayAttr::parse(AsmParser &parser, Type type) {
  (void)type;
  llvm::SmallVector<mlir::DenseResourceElementsAttr> elements;
  if (parser.parseLSquare())
    return {};
  // The empty array `[]` is handled first because a comma-separated list without delimiters must
  // have at least one element.
  if (failed(parser.parseOptionalRSquare())) {
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          mlir::DenseResourceElementsAttr element;
          if (parser.parseAttribute(element))
            return failure();
          elements.push_back(element);
          return success();
        })) {
      // This adds the parameter's name and expected type to the report, at the point where parsing
      // stopped.
      parser.emitError(parser.getCurrentLocation(),
                       "failed to parse LIT_DenseResourceElementsArrayAttr "
                       "parameter 'value' which is to be a "
                       "`::llvm::ArrayRef<DenseResourceElementsAttr>`");
      return {};
    }
    if (parser.parseRSquare())
      return {};
  }
  return get(parser.getContext(), elements);
}

void DenseResourceElementsArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  // Elements are streamed in full, including their types, since `parse` reads them back without an
  // expected type. An empty array prints as `[]`.
  llvm::interleaveComma(getValue(), printer,
                        [&](Attribute element) { printer << element; });
  printer << ']';
}
