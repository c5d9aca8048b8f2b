//===- BROXAttrsMetadata.cpp - Function metadata and target values --------===//
//
// The metadata every function type carries (argument conventions, effect
// flags and further metadata of another dialect) and the target as a
// compile-time value. Conventions and effects are stored as numbers, so the
// verifier checks their ranges: a bytecode reader hands them over as read.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "IR/Support/SymbolNames.h"

#include "mlir/IR/DialectImplementation.h"

using namespace mlir;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Function metadata
//===----------------------------------------------------------------------===//

LogicalResult
FnMetadataAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                       ArrayRef<ArgConvention> argConventions,
                       FnEffects fnEffects, FnMetadataAttrInterface) {
  // The enum can hold any number of its underlying type, so each one is turned back into an
  // integer and looked up. Arguments count from zero in the message: a 10 in the second place
  // reads "invalid argument convention 10 for argument #1". An empty list passes, so a function
  // without arguments is valid.
  for (auto [index, convention] : llvm::enumerate(argConventions)) {
    auto value = static_cast<uint32_t>(convention);
    if (!symbolizeArgConvention(value))
      return emitError() << "invalid argument convention " << value
                         << " for argument #" << index
                         << "; conventions are numbered 0 to 9";
  }
  // All effects share one number, so throws together with async is stored as 3. The lookup gives
  // nothing for a number with a bit that belongs to no effect, such as 8, and the message then
  // shows the whole number rather than the offending bit.
  if (!symbolizeFnEffectsBits(static_cast<uint16_t>(fnEffects)))
    return emitError() << "invalid function effect bits "
                       << static_cast<uint16_t>(fnEffects)
                       << "; the effects are throws (1), async (2), "
                          "capturing (4), refresult (32) and cabi (512)";
  // The metadata parameter has no name because nothing about it is checked. Null is a legal value
  // and means that there is no further metadata; parse produces it and print tests for it.
  return success();
}

// Attributes are immutable, so the receiver keeps its effects and the caller must use the result.
// Plain `get` takes no error callback, so the bits passed in have to satisfy `verify` already.
FnMetadataAttr FnMetadataAttr::getWithFnEffects(FnEffects effects) const {
  return get(getContext(), getArgConventions(), effects, getMetadata());
}

// Passing null drops the metadata: the result then prints without its third part. Conventions and
// effects are carried over unchanged.
FnMetadataAttr
FnMetadataAttr::getWithMetadata(FnMetadataAttrInterface metadata) const {
  return get(getContext(), getArgConventions(), getFnEffects(), metadata);
}

// Answered without looking at the metadata, so the result does not depend on what another dialect
// has put there.
bool FnMetadataAttr::isConstant() const { return true; }

// `<[read, owned], "throws", #metadata>`.
Attribute FnMetadataAttr::parse(AsmParser &parser, Type) {
  // Taken before the '<' so that a complaint of the verifier points at the start of the metadata
  // and not behind it.
  llvm::SMLoc loc = parser.getCurrentLocation();
  SmallVector<ArgConvention> conventions;
  // The square delimiter also accepts `[]`, the form of a function without arguments. The brackets
  // themselves may not be left out.
  if (parser.parseLess() ||
      parser.parseCommaSeparatedList(AsmParser::Delimiter::Square, [&] {
        FailureOr<ArgConvention> convention =
            FieldParser<ArgConvention>::parse(parser);
        if (failed(convention))
          return failure();
        conventions.push_back(*convention);
        return success();
      }))
    return {};
  // Comma and effects string are mandatory, even after an empty convention list; just the metadata
  // is optional.
  if (parser.parseComma())
    return {};
  std::string text;
  if (parser.parseString(&text))
    return {};
  // The string is already consumed here, so the error below is placed at the token after it and
  // repeats the text to make clear what was wrong.
  std::optional<FnEffects> effects = impl::symbolizeFnEffects(text);
  if (!effects) {
    parser.emitError(parser.getCurrentLocation(), "invalid function effects: ")
        << text;
    return {};
  }
  FnMetadataAttrInterface metadata;
  // Without a second comma `metadata` stays null, which the verifier accepts.
  if (succeeded(parser.parseOptionalComma())) {
    llvm::SMLoc metadataLoc = parser.getCurrentLocation();
    Attribute attr;
    if (parser.parseAttribute(attr))
      return {};
    // Any attribute can be written in this place, so the interface is tested after reading. The
    // location was saved beforehand to let the error point at the attribute itself.
    metadata = dyn_cast<FnMetadataAttrInterface>(attr);
    if (!metadata) {
      parser.emitError(metadataLoc, "invalid kind of attribute specified");
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  // The checked builder sends a failed `verify` through the parser as a diagnostic and returns
  // null, where plain `get` could not report it.
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    ArrayRef<ArgConvention>(conventions), *effects, metadata);
}

// Has to stay in step with parse: the brackets and the quoted effects appear even when there is
// nothing to list, because parse insists on both.
void FnMetadataAttr::print(AsmPrinter &printer) const {
  printer << "<[";
  llvm::interleaveComma(getArgConventions(), printer,
                        [&](ArgConvention convention) {
                          printer << stringifyArgConvention(convention);
                        });
  printer << "], \"" << impl::stringifyFnEffects(getFnEffects()) << '"';
  // The comma belongs to the metadata. Printed without it, the comma would make parse expect an
  // attribute and fail on '>'.
  if (getMetadata()) {
    printer << ", ";
    printer.printAttribute(getMetadata());
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Target values
//===----------------------------------------------------------------------===//

// The target's own text between angle brackets; the trailing type says that
// a target is meant.
Attribute TargetParamAttr::parse(AsmParser &parser, Type type) {
  // Tested before any text is read. A missing type fails like a wrong one, so the text alone is
  // never enough to give a target value.
  if (!isa_and_nonnull<TargetType>(type)) {
    parser.emitError(parser.getCurrentLocation(),
                     "target parameter expected a target type");
    return {};
  }
  // The target is read without its own `#` prefix, matching the stripped form that print writes;
  // the fallback also takes the complete attribute.
  Q::TargetInfoAttr target;
  if (parser.parseLess() ||
      parser.parseCustomAttributeWithFallback<Q::TargetInfoAttr>(target) ||
      parser.parseGreater())
    return {};
  // The type has served as a check and is not stored through this call.
  return get(parser.getContext(), target);
}

void TargetParamAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printStrippedAttrOrType(getTarget());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Declaration metadata
//===----------------------------------------------------------------------===//

/// The message after any failure to read a parameter of a generated kind.
static void reportParameter(AsmParser &parser, StringRef attrName,
                            StringRef parameter, StringRef cppType) {
  // Reports and nothing more: the caller still has to return null. It usually follows a more
  // precise error, so the user sees first what was wrong and then which parameter it spoiled. The
  // position is where the parser stopped.
  parser.emitError(parser.getCurrentLocation())
      << "failed to parse " << attrName << " parameter '" << parameter
      << "' which is to be a `" << cppType << "`";
}

/// An enumeration keyword, bare or quoted; a word that names no value is
/// reported with the enumeration's keywords in value order.
template <typename EnumT>
static FailureOr<EnumT>
parseEnumKeyword(AsmParser &parser, StringRef enumName, StringRef keywords,
                 std::optional<EnumT> (*symbolize)(StringRef)) {
  // Saved before the word is consumed, so that an unknown keyword is underlined itself and not the
  // token after it.
  llvm::SMLoc loc = parser.getCurrentLocation();
  std::string word;
  if (parser.parseKeywordOrString(&word))
    return failure();
  // `symbolize` alone decides which words are accepted; `keywords` is used in the message and
  // nowhere else. Whoever adds an enumeration value must extend the list at the call as well, or
  // the message will be incomplete.
  std::optional<EnumT> value = symbolize(word);
  if (!value)
    return parser.emitError(loc)
           << "expected " << enumName << " to be one of: " << keywords;
  return *value;
}

Attribute DecoratorsAttr::parse(AsmParser &parser, Type) {
  FailureOr<SmallVector<TypedAttr>> values =
      parseElementList<TypedAttr>(parser);
  if (failed(values)) {
    reportParameter(parser, "BROX_DecoratorsAttr", "value",
                    "::llvm::ArrayRef<TypedAttr>");
    return {};
  }
  return get(parser.getContext(), *values);
}

void DecoratorsAttr::print(AsmPrinter &printer) const {
  printElementList(printer, getValue());
}

// The symbol list reader gets the message as a callback, since it decides itself when to report;
// the other parsers of this section call `reportParameter` after the failure.
Attribute LinkDependencyArrayAttr::parse(AsmParser &parser, Type) {
  SmallVector<FlatSymbolRefAttr> values;
  if (Q::parseSymbolNameList(parser, AsmParser::Delimiter::Square, values, [&] {
        reportParameter(parser, "BROX_LinkDependencyArrayAttr", "value",
                        "::llvm::ArrayRef<FlatSymbolRefAttr>");
      }))
    return {};
  return get(parser.getContext(), values);
}

void LinkDependencyArrayAttr::print(AsmPrinter &printer) const {
  printElementList(printer, getValue());
}

Attribute ExportKindAttr::parse(AsmParser &parser, Type) {
  if (parser.parseLess())
    return {};
  FailureOr<ExportKind> kind = parseEnumKeyword<ExportKind>(
      parser, "::Q::BROX::ExportKind", "not_exported, exported",
      symbolizeExportKind);
  // An unknown word leads to two diagnostics: the list of keywords from `parseEnumKeyword`, then
  // the name of the parameter.
  if (failed(kind)) {
    reportParameter(parser, "BROX_ExportKindAttr", "value",
                    "::Q::BROX::ExportKind");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), *kind);
}

void ExportKindAttr::print(AsmPrinter &printer) const {
  printer << '<' << stringifyExportKind(getValue()) << '>';
}

// Unlike the other two enumerations here, this one is written without angle brackets, as in `
// musttail`. Adding them on one side only would break reading back.
Attribute TailKindAttr::parse(AsmParser &parser, Type) {
  FailureOr<TailKind> kind = parseEnumKeyword<TailKind>(
      parser, "::Q::BROX::TailKind", "none, musttail, notail, tail",
      symbolizeTailKind);
  if (failed(kind)) {
    reportParameter(parser, "BROX_TailKindAttr", "value",
                    "::Q::BROX::TailKind");
    return {};
  }
  return get(parser.getContext(), *kind);
}

void TailKindAttr::print(AsmPrinter &printer) const {
  // The leading space keeps the keyword apart from what is printed before it, as no '<' separates
  // the two.
  printer << ' ' << stringifyTailKind(getValue());
}

Attribute ClosureMethodAttr::parse(AsmParser &parser, Type) {
  if (parser.parseLess())
    return {};
  FailureOr<ClosureMethod> method = parseEnumKeyword<ClosureMethod>(
      parser, "Q::BROX::ClosureMethod", "call, del, move, copy, none",
      symbolizeClosureMethod);
  if (failed(method)) {
    reportParameter(parser, "BROX_ClosureMethodAttr", "value",
                    "Q::BROX::ClosureMethod");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), *method);
}

void ClosureMethodAttr::print(AsmPrinter &printer) const {
  printer << '<' << stringifyClosureMethod(getValue()) << '>';
}

// `<@parent, "name", #method[, <values>]>`.
Attribute ClosureSymbolAttr::parse(AsmParser &parser, Type type) {
  // The generator type is not part of the text between the brackets, so it is settled first and
  // handed to `get` at the end.
  auto generator = parseTrailingType<FuncTypeGeneratorType>(parser, type);
  if (!generator)
    return {};
  SymbolRefAttr parent;
  StringAttr name;
  if (parser.parseLess() || Q::parseSymbolName(parser, parent) ||
      parser.parseComma() || parser.parseAttribute(name) || parser.parseComma())
    return {};
  ClosureMethodAttr method;
  // The method is read as a complete attribute, not as a bare keyword, which is why print uses
  // `printAttribute` for it.
  if (parser.parseAttribute(method))
    return {};
  SmallVector<TypedAttr> values;
  // Fails only if a comma was read and the values after it were not. Without a comma the first
  // operand is false, `values` stays empty and reading goes on at '>'.
  if (succeeded(parser.parseOptionalComma()) &&
      parseParameterValues(parser, values))
    return {};
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), parent, name, method, values, generator);
}

void ClosureSymbolAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getParentSymbol());
  printer << ", ";
  printer.printAttribute(getNestedFuncName());
  printer << ", ";
  printer.printAttribute(getMethod());
  // An empty list is left out together with its comma. Parse turns the absent list into an empty
  // one again, so the attribute survives the round trip.
  if (!getParamValues().empty()) {
    printer << ", ";
    printParameterValues(printer, getParamValues());
  }
  printer << '>';
}

// `<@symbol<values>>`.
Attribute FuncSymbolAttr::parse(AsmParser &parser, Type type) {
  auto function = parseTrailingType<FuncType>(parser, type);
  SymbolRefAttr symbol;
  SmallVector<TypedAttr> values;
  // The type is tested first: without a function type the symbol is not read at all.
  if (!function ||
      parseSymbolWithValues(parser, "BROX_FuncSymbolAttr", symbol, values))
    return {};
  return get(parser.getContext(), symbol, values, function);
}

void FuncSymbolAttr::print(AsmPrinter &printer) const {
  printSymbolWithValues(printer, getSymbol(), getParamValues());
}
