//===- BROXSignatureSyntax.cpp - Signatures, declarations and checks ------===//
//
// The text of signatures and declaration attributes, and the checks of uses
// and calls against declarations. Each check stops at the first mismatch
// and reports one error, with a note at the declaration when it lies
// elsewhere.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXQueries.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/IR/DTypeValue.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Signatures
//===----------------------------------------------------------------------===//

ParseResult Q::BROX::parseArgConvention(AsmParser &parser,
                                        ArgConvention &convention) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword))) {
    convention = ArgConvention::read;
    return success();
  }
  std::optional<ArgConvention> parsed = symbolizeArgConvention(keyword);
  if (!parsed)
    return parser.emitError(loc, "expected a valid input convention");
  convention = *parsed;
  return success();
}

void Q::BROX::printArgConvention(AsmPrinter &printer,
                                 ArgConvention convention) {
  if (convention != ArgConvention::read)
    printer << ' ' << stringifyArgConvention(convention);
}

ParseResult Q::BROX::parseSignatureValues(AsmParser &parser,
                                          SignatureArgumentParser parseArgument,
                                          FunctionType &functionType,
                                          FnEffects &effects,
                                          bool optionalResults) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  OptionalParseResult result = parseOptionalSignatureValues(
      parser, parseArgument, functionType, effects, optionalResults);
  if (!result.has_value())
    return parser.emitError(loc, "expected '(' to begin signature");
  return *result;
}

void Q::BROX::printSignatureValues(AsmPrinter &printer,
                                   SignatureArgumentPrinter printArgument,
                                   FunctionType functionType,
                                   ArrayRef<ArgConvention> conventions,
                                   FnEffects effects, bool optionalResults) {
  printer << '(';
  for (unsigned i = 0, e = conventions.size(); i != e; ++i) {
    if (i != 0)
      printer << ", ";
    printArgument(i);
  }
  printer << ')';
  if (effects != FnEffects::none)
    printer << ' ' << impl::stringifyFnEffects(effects);
  ArrayRef<Type> results = functionType.getResults();
  if (optionalResults && results.empty())
    return;
  printer << " -> ";
  // A function type as the only result reads as a second arrow without
  // the parentheses.
  if (results.size() == 1 && !isa<FunctionType>(results.front())) {
    printer.printType(results.front());
    return;
  }
  printer << '(';
  llvm::interleaveComma(results, printer,
                        [&](Type type) { printer.printType(type); });
  printer << ')';
}

void Q::BROX::printSignatureValues(AsmPrinter &printer,
                                   FunctionType functionType,
                                   FuncTypeGeneratorType generator) {
  if (generator.getParamListAttrs()) {
    // The argument metadata has no signature form of its own yet; the
    // generator in full keeps it.
    printer.printType(generator);
    return;
  }
  FuncType body = generator.getBody();
  printSignatureValues(
      printer,
      [&](unsigned i) {
        printer.printType(functionType.getInput(i));
        printArgConvention(printer, body.getArgConvention(i));
      },
      functionType, body.getArgConventions(), body.getFnEffects(),
      /*optionalResults=*/false);
}

void Q::BROX::printFuncType(AsmPrinter &printer, FuncType type) {
  if (FnMetadataAttrInterface metadata = type.getMetadata()) {
    metadata.printFuncType(printer, type);
    return;
  }
  printSignatureValues(
      printer,
      [&](unsigned i) {
        printer.printType(type.getArguments()[i]);
        printArgConvention(printer, type.getArgConvention(i));
      },
      type.getValues(), type.getArgConventions(), type.getFnEffects(),
      /*optionalResults=*/false);
  // The argument list has no signature form of its own yet; written after
  // the signature, it is not lost.
  PogListAttr args = type.getArgListAttrs();
  if (args != PogListAttr::get(type.getContext())) {
    printer << " args ";
    printer.printAttribute(args);
  }
}

OptionalParseResult Q::BROX::parseOptionalNewBROXSignature(AsmParser &parser,
                                                           Type &type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  SmallVector<ArgConvention> conventions;
  FunctionType values;
  FnEffects effects = FnEffects::none;
  OptionalParseResult signature = parseOptionalSignatureValues(
      parser,
      [&](SmallVectorImpl<Type> &types) -> ParseResult {
        Type argType;
        if (parser.parseType(argType) ||
            parseArgConvention(parser, conventions.emplace_back()))
          return failure();
        types.push_back(argType);
        return success();
      },
      values, effects, /*optionalResults=*/false);
  if (!signature.has_value() || failed(*signature))
    return signature;
  PogListAttr args;
  if (succeeded(parser.parseOptionalKeyword("args")) &&
      parser.parseAttribute<PogListAttr>(args))
    return failure();
  type = FuncType::getChecked([&] { return parser.emitError(loc); }, values,
                              conventions, effects, Attribute(), args);
  return success(static_cast<bool>(type));
}

ParseResult Q::BROX::parseFuncType(AsmParser &parser, FuncType &type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  Type parsed;
  OptionalParseResult signature = parseOptionalNewBROXSignature(parser, parsed);
  if (!signature.has_value())
    signature = parser.parseOptionalType(parsed);
  if (!signature.has_value())
    return parser.emitError(loc, "expected '<' or '(' to begin a signature");
  if (failed(*signature))
    return failure();
  type = dyn_cast<FuncType>(parsed);
  if (!type)
    return parser.emitError(loc, "expected a signature type");
  return success();
}

ParseResult Q::BROX::parseGenerator(AsmParser &parser, GeneratorType &type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  SmallVector<Type> inputs;
  Type body;
  OptionalParseResult generator =
      detail::parseGeneratorBody(parser, inputs, body);
  if (generator.has_value()) {
    if (failed(*generator))
      return failure();
    type = GeneratorType::get(parser.getContext(), inputs, body, PogListAttr());
    return success();
  }
  Type parsed;
  OptionalParseResult other = parser.parseOptionalType(parsed);
  if (!other.has_value())
    return parser.emitError(loc, "expected '<' to begin a generator");
  if (failed(*other))
    return failure();
  type = dyn_cast<GeneratorType>(parsed);
  if (!type)
    return parser.emitError(loc, "expected a generator type");
  return success();
}

ParseResult Q::BROX::parseBROXFuncTypeGenerator(AsmParser &parser,
                                                FuncTypeGeneratorType &type,
                                                FunctionType &values) {
  GeneratorType generator;
  if (parseGenerator(parser, generator) ||
      !isa<FuncTypeGeneratorType>(generator))
    return failure();
  type = cast<FuncTypeGeneratorType>(generator);
  values = type.getBody().getValues();
  return success();
}

//===----------------------------------------------------------------------===//
// Declaration attributes
//===----------------------------------------------------------------------===//

ParseResult Q::BROX::parseOptionalDecorators(AsmParser &parser,
                                             DecoratorsAttr &decorators) {
  SmallVector<TypedAttr> values;
  if (succeeded(parser.parseOptionalKeyword("decorators")) &&
      parser.parseCommaSeparatedList(AsmParser::Delimiter::LessGreater, [&] {
        return parseColonTypeParamValue(parser, values.emplace_back());
      }))
    return failure();
  decorators = DecoratorsAttr::get(parser.getContext(), values);
  return success();
}

void Q::BROX::printOptionalDecorators(OpAsmPrinter &printer,
                                      DecoratorsAttr decorators) {
  ArrayRef<TypedAttr> values =
      decorators ? decorators.getValue() : ArrayRef<TypedAttr>();
  if (values.empty())
    return;
  printer.printNewline();
  printer << "  decorators <";
  if (values.size() == 1) {
    printColonTypeParamValue(printer, values.front());
  } else {
    for (auto [i, value] : llvm::enumerate(values)) {
      if (i != 0)
        printer << ", ";
      printer.printNewline();
      printer << "    ";
      printColonTypeParamValue(printer, value);
    }
  }
  printer << '>';
}

ParseResult Q::BROX::parseSymbolExport(AsmParser &parser,
                                       ExportKindAttr &kind) {
  kind = ExportKindAttr::get(parser.getContext(),
                             succeeded(parser.parseOptionalKeyword("export"))
                                 ? ExportKind::exported
                                 : ExportKind::not_exported);
  return success();
}

void Q::BROX::printSymbolExport(AsmPrinter &printer, ExportKindAttr kind) {
  if (kind && kind.getValue() == ExportKind::exported)
    printer << " export";
}

ParseResult Q::BROX::parseParameterValues(AsmParser &parser,
                                          SmallVectorImpl<TypedAttr> &values) {
  if (failed(parser.parseOptionalLess()))
    return success();
  if (succeeded(parser.parseOptionalGreater()))
    return success();
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        Type type;
        if (parseColonTypeOrIndex(parser, type))
          return failure();
        return parseParamValue(parser, values.emplace_back(), type);
      }))
    return failure();
  return parser.parseGreater();
}

ParseResult Q::BROX::parseParameterValues(AsmParser &parser,
                                          ParameterExprArrayAttr &values) {
  SmallVector<TypedAttr> list;
  if (parseParameterValues(parser, list))
    return failure();
  values = ParameterExprArrayAttr::get(parser.getContext(), list);
  return success();
}

void Q::BROX::printParameterValues(AsmPrinter &printer,
                                   ArrayRef<TypedAttr> values) {
  if (values.empty())
    return;
  printer << '<';
  llvm::interleaveComma(values, printer, [&](TypedAttr value) {
    if (!value.getType().isIndex()) {
      printer << ':';
      printBROXType(printer, value.getType());
      printer << ' ';
    }
    printParamValue(printer, value);
  });
  printer << '>';
}

void Q::BROX::printParameterValues(AsmPrinter &printer,
                                   ParameterExprArrayAttr values) {
  printParameterValues(printer,
                       values ? values.getValue() : ArrayRef<TypedAttr>());
}

//===----------------------------------------------------------------------===//
// Checks of uses against declarations
//===----------------------------------------------------------------------===//

static StringRef pluralEnding(size_t count) { return count == 1 ? "" : "s"; }

/// The text of a type or attribute; a diagnostic would quote a type.
template <typename T> static std::string text(T value) {
  std::string result;
  llvm::raw_string_ostream os(result);
  os << value;
  return result;
}

/// Attaches the note at the declaration when it is somewhere else.
static void noteDeclaration(InFlightDiagnostic &diag, Location useLoc,
                            Location declLoc, StringRef declName,
                            bool withAt = true) {
  if (declLoc == useLoc)
    return;
  Diagnostic &note = diag.attachNote(declLoc);
  if (withAt)
    note << "@";
  note << declName << " declared here";
}

static LogicalResult
verifyMatchingLists(ArrayRef<Type> useList, ArrayRef<Type> declList,
                    StringRef useName, Location useLoc, StringRef declName,
                    Location declLoc, StringRef itemWord, StringRef attrWord) {
  if (useList.size() != declList.size()) {
    InFlightDiagnostic diag = emitError(useLoc)
                              << useName << " has " << useList.size() << " "
                              << itemWord << pluralEnding(useList.size())
                              << " but @" << declName << " expects "
                              << declList.size();
    noteDeclaration(diag, useLoc, declLoc, declName);
    return failure();
  }
  for (auto [i, pair] : llvm::enumerate(llvm::zip(useList, declList))) {
    auto [useType, declType] = pair;
    if (useType == declType || isEqualCanon(useType, declType))
      continue;
    InFlightDiagnostic diag = emitError(useLoc)
                              << useName << " " << itemWord << " #" << i
                              << " has " << attrWord << " " << text(useType)
                              << " but @" << declName << " expected "
                              << attrWord << " " << text(declType);
    noteDeclaration(diag, useLoc, declLoc, declName);
    return failure();
  }
  return success();
}

LogicalResult Q::BROX::verifyDeclSignaturesMatch(
    StringRef useName, FuncTypeGeneratorType useType, Location useLoc,
    StringRef declName, FuncTypeGeneratorType declType, Location declLoc) {
  if (failed(verifyMatchingLists(useType.getInputParamTypes(),
                                 declType.getInputParamTypes(), useName, useLoc,
                                 declName, declLoc, "input parameter", "type")))
    return failure();
  return verifyFuncTypesMatch(useName, useType.getBody(), useLoc, declName,
                              declType.getBody(), declLoc);
}

/// Whether two extra metadata attributes say the same.
static bool isSameMetadata(FnMetadataAttrInterface use,
                           FnMetadataAttrInterface decl) {
  if (use == decl)
    return true;
  if (!use || !decl)
    return false;
  auto useCanon = dyn_cast_if_present<FnMetadataAttrInterface>(
      getCanonicalAttr(Attribute(use)));
  auto declCanon = dyn_cast_if_present<FnMetadataAttrInterface>(
      getCanonicalAttr(Attribute(decl)));
  if (!useCanon || !declCanon)
    return false;
  return useCanon == declCanon || useCanon.equals(declCanon);
}

LogicalResult Q::BROX::verifyFuncTypesMatch(StringRef useName, FuncType useType,
                                            Location useLoc, StringRef declName,
                                            FuncType declType,
                                            Location declLoc) {
  if (failed(verifyMatchingLists(useType.getArguments(),
                                 declType.getArguments(), useName, useLoc,
                                 declName, declLoc, "argument", "type")) ||
      failed(verifyMatchingLists(useType.getResults(), declType.getResults(),
                                 useName, useLoc, declName, declLoc, "result",
                                 "type")))
    return failure();
  ArrayRef<ArgConvention> useConventions = useType.getArgConventions();
  ArrayRef<ArgConvention> declConventions = declType.getArgConventions();
  if (useConventions.size() != declConventions.size()) {
    InFlightDiagnostic diag =
        emitError(useLoc) << useName << " has " << useConventions.size()
                          << " argument" << pluralEnding(useConventions.size())
                          << " but @" << declName << " expects "
                          << declConventions.size();
    noteDeclaration(diag, useLoc, declLoc, declName);
    return failure();
  }
  for (auto [i, pair] :
       llvm::enumerate(llvm::zip(useConventions, declConventions))) {
    auto [use, decl] = pair;
    if (use == decl)
      continue;
    InFlightDiagnostic diag =
        emitError(useLoc) << useName << " argument #" << i << " has convention "
                          << stringifyArgConvention(use) << " but @" << declName
                          << " expected convention "
                          << stringifyArgConvention(decl);
    noteDeclaration(diag, useLoc, declLoc, declName);
    return failure();
  }
  if (useType.getFnEffects() != declType.getFnEffects()) {
    InFlightDiagnostic diag =
        emitError(useLoc) << useName << " function effects are "
                          << impl::stringifyFnEffects(useType.getFnEffects())
                          << " but @" << declName << " expected "
                          << impl::stringifyFnEffects(declType.getFnEffects());
    noteDeclaration(diag, useLoc, declLoc, declName, /*withAt=*/false);
    return failure();
  }
  FnMetadataAttrInterface useMetadata = useType.getMetadata();
  FnMetadataAttrInterface declMetadata = declType.getMetadata();
  if (!isSameMetadata(useMetadata, declMetadata)) {
    // Metadata on one side only is a mismatch like any other.
    auto print = [](InFlightDiagnostic &diag, FnMetadataAttrInterface md) {
      if (md)
        diag << Attribute(md);
      else
        diag << "none";
    };
    InFlightDiagnostic diag = emitError(useLoc) << useName << " metadata is ";
    print(diag, useMetadata);
    diag << " but @" << declName << " expected ";
    print(diag, declMetadata);
    noteDeclaration(diag, useLoc, declLoc, declName, /*withAt=*/false);
    return failure();
  }
  return success();
}

LogicalResult Q::BROX::verifyParamDeclsMatch(
    StringRef itemWord, StringRef useName, ArrayRef<TypedAttr> values,
    Location useLoc, StringRef declName, ArrayRef<ParamDeclAttr> decls,
    Location declLoc) {
  if (values.size() != decls.size()) {
    InFlightDiagnostic diag =
        emitError(useLoc) << useName << " has " << values.size() << " "
                          << itemWord << pluralEnding(values.size()) << " but @"
                          << declName << " expects " << decls.size();
    noteDeclaration(diag, useLoc, declLoc, declName);
    return failure();
  }
  for (auto [i, pair] : llvm::enumerate(llvm::zip(values, decls))) {
    auto [value, decl] = pair;
    Type valueType = value.getType(), declType = decl.getType();
    if (valueType == declType || isEqualCanon(valueType, declType))
      continue;
    InFlightDiagnostic diag =
        emitError(useLoc) << useName << " " << itemWord << " #" << i
                          << " has type " << text(valueType) << " but @"
                          << declName << " expected type " << text(declType);
    noteDeclaration(diag, useLoc, declLoc, declName);
    return failure();
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Checks of calls
//===----------------------------------------------------------------------===//

LogicalResult Q::BROX::verifyCallOperands(Operation *op, ValueRange operands,
                                          FuncType callee,
                                          bool skipAsyncSlots) {
  ArrayRef<Type> arguments = callee.getArguments();
  size_t slots = skipAsyncSlots ? callee.getNumAsyncReturnSlots() : 0;
  if (operands.size() + slots != arguments.size())
    return op->emitOpError("callee expected ")
           << arguments.size() << " arguments but operation only has "
           << operands.size();
  for (auto [i, operand] : llvm::enumerate(operands)) {
    if (operand.getType() == arguments[i])
      continue;
    return op->emitOpError("callee argument #")
           << i << " expected type " << text(arguments[i])
           << " but operation argument has type " << text(operand.getType());
  }
  return success();
}

LogicalResult Q::BROX::verifyCallResults(Operation *op, ValueRange results,
                                         FuncType callee) {
  ArrayRef<Type> expected = callee.getResults();
  if (results.size() != expected.size())
    return op->emitOpError("callee expected ")
           << expected.size() << " results but operation only has "
           << results.size();
  for (auto [i, result] : llvm::enumerate(results)) {
    if (result.getType() == expected[i])
      continue;
    return op->emitOpError("callee result #")
           << i << " expected type " << text(expected[i])
           << " but operation result has type " << text(result.getType());
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Decorators and instantiation messages
//===----------------------------------------------------------------------===//

bool Q::BROX::hasDecorator(ArrayRef<TypedAttr> decorators, StringRef name) {
  SmallVector<StringRef> components;
  name.split(components, "::", /*MaxSplit=*/-1, /*KeepEmpty=*/true);
  if (components.size() < 2)
    return false;
  for (TypedAttr decorator : decorators) {
    Attribute value = decorator;
    if (auto expr = dyn_cast_if_present<ParamOperatorAttr>(decorator))
      value = expr.getOperands().empty() ? Attribute()
                                         : Attribute(expr.getOperands()[0]);
    auto function = dyn_cast_if_present<SymbolConstantAttr>(value);
    if (!function)
      continue;
    SymbolRefAttr symbol = function.getSymbol();
    ArrayRef<FlatSymbolRefAttr> nested = symbol.getNestedReferences();
    if (symbol.getRootReference().getValue() != components.front() ||
        nested.size() != components.size() - 1)
      continue;
    bool matches = true;
    for (size_t j = 0; matches && j + 1 < nested.size(); ++j)
      matches = nested[j].getValue() == components[j + 1];
    // Names match whole: `doc_hidden_x` is another decorator than
    // `doc_hidden`.
    if (matches && nested.back().getValue() == components.back())
      return true;
  }
  return false;
}

std::string Q::BROX::printSimpleParamAttrValues(ArrayRef<ParamDeclAttr> decls,
                                                ArrayRef<TypedAttr> values,
                                                ErrorVerboseLevel level) {
  if (decls.empty() || values.empty() || level == ErrorVerboseLevel::NoParams)
    return {};
  SmallVector<std::string> parts;
  for (auto [decl, value] : llvm::zip(decls, values)) {
    std::string part;
    llvm::raw_string_ostream os(part);
    auto named = [&]() -> llvm::raw_ostream & {
      return os << Attribute(decl.getName()) << ": ";
    };
    if (auto text = dyn_cast<StringAttr>(value)) {
      named() << text.getValue();
    } else if (auto flag = dyn_cast<BoolAttr>(value)) {
      named() << (flag.getValue() ? "true" : "false");
    } else if (auto integer = dyn_cast<IntegerAttr>(value)) {
      integer.getValue().print(named(), /*isSigned=*/true);
    } else if (auto real = dyn_cast<FloatAttr>(value)) {
      SmallString<32> digits;
      real.getValue().toString(digits);
      named() << digits;
    } else if (auto simd = dyn_cast<SIMDAttr>(value);
               simd && simd.getType().getResolvedDType()) {
      printDTypeValues(named(), simd.getValues(),
                       *simd.getType().getResolvedDType());
    } else if (level == ErrorVerboseLevel::AllParams) {
      named() << Attribute(value);
    } else {
      os << "...";
    }
    parts.push_back(std::move(part));
  }
  if (parts.empty())
    return {};
  return "(" + llvm::join(parts, ", ") + ")";
}

//===----------------------------------------------------------------------===//
// Declaration headers and the attributes of declarations
//===----------------------------------------------------------------------===//

ParseResult
Q::BROX::parseDeclSignature(OpAsmParser &parser, StringRef what,
                            SmallVectorImpl<OpAsmParser::Argument> &arguments,
                            SmallVectorImpl<ArgConvention> &conventions,
                            FunctionType &functionType, FnEffects &effects) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  bool named = false, bare = false;
  auto parseArgument = [&](SmallVectorImpl<Type> &types) -> ParseResult {
    OpAsmParser::Argument argument;
    OptionalParseResult hasName =
        parser.parseOptionalArgument(argument, /*allowType=*/true,
                                     /*allowAttrs=*/false);
    if (hasName.has_value()) {
      if (failed(*hasName))
        return failure();
      named = true;
      arguments.push_back(argument);
      types.push_back(argument.type);
    } else {
      bare = true;
      if (parser.parseType(types.emplace_back()))
        return failure();
    }
    return parseArgConvention(parser, conventions.emplace_back());
  };
  if (parseSignatureValues(parser, parseArgument, functionType, effects,
                           /*optionalResults=*/true))
    return failure();
  // An entry block takes every argument or none.
  if (named && bare)
    return parser.emitError(loc, "either every argument of a ")
           << what << " has a name or none has; name them all";
  return success();
}

void Q::BROX::printDeclSignature(OpAsmPrinter &printer,
                                 FunctionType functionType,
                                 ArrayRef<ArgConvention> conventions,
                                 FnEffects effects, Region *body) {
  Block *entry = body && !body->empty() ? &body->front() : nullptr;
  printSignatureValues(
      printer,
      [&](unsigned i) {
        if (entry && i < entry->getNumArguments())
          printer.printRegionArgument(entry->getArgument(i));
        else
          printer.printType(functionType.getInput(i));
        printArgConvention(printer, conventions[i]);
      },
      functionType, conventions, effects, /*optionalResults=*/true);
}

ParseResult Q::BROX::parseFunctionFuncTypeGenerator(
    OpAsmParser &parser, ParamDeclArrayAttr &inputs,
    ParamDeclArrayAttr &outputs, FuncTypeGeneratorType &type,
    SmallVectorImpl<OpAsmParser::Argument> &arguments,
    ParamDeclParser element) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parseOptionalParameterSpec(parser, inputs, outputs, element))
    return failure();
  SmallVector<ArgConvention> conventions;
  FunctionType values;
  FnEffects effects = FnEffects::none;
  if (parseDeclSignature(parser, "declaration", arguments, conventions, values,
                         effects))
    return failure();
  type = FuncTypeGeneratorType::remapToFuncTypeGenerator(
      inputs.getValue(), values, conventions, effects, Attribute(), Attribute(),
      [&] { return parser.emitError(loc); });
  return success(static_cast<bool>(type));
}

void Q::BROX::printFunctionFuncTypeGenerator(
    OpAsmPrinter &printer, ArrayRef<ParamDeclAttr> inputs,
    ArrayRef<ParamDeclAttr> outputs, FuncTypeGeneratorType type, Region *body,
    ParamDeclPrinter inputElement, ParamDeclPrinter outputElement) {
  printOptionalParameterSpec(printer, inputs, outputs, inputElement,
                             outputElement);
  FuncType function = type.getBody();
  printDeclSignature(printer, function.getValues(),
                     function.getArgConventions(), function.getFnEffects(),
                     body);
}

ParseResult
Q::BROX::parseOptionalParamSignature(AsmParser &parser,
                                     SmallVectorImpl<Type> &types,
                                     ParamTypeElementParser element) {
  if (failed(parser.parseOptionalLess()) ||
      succeeded(parser.parseOptionalGreater()))
    return success();
  if (parser.parseCommaSeparatedList([&] {
        Type &type = types.emplace_back();
        return element ? element(parser, type) : parseBROXType(parser, type);
      }))
    return failure();
  return parser.parseGreater();
}

void Q::BROX::printOptionalParamSignature(AsmPrinter &printer,
                                          ArrayRef<Type> types,
                                          ParamTypeElementPrinter element) {
  if (types.empty())
    return;
  printer << '<';
  llvm::interleaveComma(types, printer, [&](Type type) {
    if (element)
      element(printer, type);
    else
      printBROXType(printer, type);
  });
  printer << '>';
}

ParseResult Q::BROX::parseIsMemoryOnly(AsmParser &parser, TypedAttr &value) {
  Builder builder(parser.getContext());
  if (failed(parser.parseOptionalKeyword("memoryOnly"))) {
    value = builder.getBoolAttr(false);
    return success();
  }
  if (failed(parser.parseOptionalLParen())) {
    value = builder.getBoolAttr(true);
    return success();
  }
  if (parseParamValue(parser, value, builder.getI1Type()))
    return failure();
  return parser.parseRParen();
}

void Q::BROX::printIsMemoryOnly(AsmPrinter &printer, TypedAttr value) {
  if (auto flag = dyn_cast_if_present<BoolAttr>(value)) {
    if (flag.getValue())
      printer << " memoryOnly";
    return;
  }
  if (!value)
    return;
  printer << " memoryOnly(";
  printParamValue(printer, value);
  printer << ')';
}

ParseResult
Q::BROX::parseStructDefFields(AsmParser &parser,
                              SmallVectorImpl<StructDefFieldAttr> &fields) {
  return parser.parseCommaSeparatedList([&]() -> ParseResult {
    StringAttr name;
    TypedAttr typeValue;
    if (parseParamName(parser, name) || parser.parseColon() ||
        parseTypeParamValue(parser, typeValue))
      return failure();
    fields.push_back(
        StructDefFieldAttr::get(parser.getContext(), name, typeValue));
    return success();
  });
}

void Q::BROX::printStructDefFields(AsmPrinter &printer,
                                   ArrayRef<StructDefFieldAttr> fields) {
  llvm::interleaveComma(fields, printer, [&](StructDefFieldAttr field) {
    printParamName(printer, field.getName(), /*meta=*/false);
    printer << ": ";
    printTypeParamValue(printer, field.getTypeValue());
  });
}

static constexpr StringLiteral kInlineKeywords[] = {
    "always_inline", "always_inline_no_debug", "always_inline_builtin",
    "no_inline"};

ParseResult Q::BROX::parseOptionalInline(AsmParser &parser,
                                         IntegerAttr &level) {
  int32_t value = 0;
  for (auto [i, keyword] : llvm::enumerate(kInlineKeywords)) {
    if (succeeded(parser.parseOptionalKeyword(keyword))) {
      value = static_cast<int32_t>(i) + 1;
      break;
    }
  }
  level = Builder(parser.getContext()).getI32IntegerAttr(value);
  return success();
}

void Q::BROX::printOptionalInline(AsmPrinter &printer, IntegerAttr level) {
  int64_t value = level ? level.getInt() : 0;
  if (value >= 1 && value <= 4)
    printer << ' ' << kInlineKeywords[value - 1];
}

ParseResult Q::BROX::parseParametricCallee(AsmParser &parser,
                                           TypedAttr &callee) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  Type type;
  if (parser.parseLSquare() || parseBROXType(parser, type) ||
      parser.parseColon() || parseParamValue(parser, callee, type) ||
      parser.parseRSquare())
    return failure();
  if (!isa<ParamType, FuncTypeGeneratorType>(callee.getType()))
    return parser.emitError(loc, "callee parameter type must be a func type "
                                 "generator type. Got ")
           << text(callee.getType());
  return success();
}

void Q::BROX::printParametricCallee(AsmPrinter &printer, TypedAttr callee) {
  // Only an op that fails verification lacks its callee; it prints anyway.
  if (!callee) {
    printer << "[<<missing callee>>]";
    return;
  }
  // A signature whose short form ends in an attribute (an argument list or
  // metadata) would swallow the colon after it as that attribute's type, so
  // its type is written in full there.
  auto generator = dyn_cast<GeneratorType>(callee.getType());
  bool endsInAttribute = generator && generator.getParamListAttrs();
  if (auto body = generator ? dyn_cast_if_present<FuncType>(generator.getBody())
                            : FuncType())
    endsInAttribute |=
        !body.getArgListAttrs().getPogs().empty() || body.getMetadata();
  printer << '[';
  if (endsInAttribute)
    printer.printType(callee.getType());
  else
    printBROXType(printer, callee.getType());
  printer << ": ";
  printParamValue(printer, callee);
  printer << ']';
}

ParseResult Q::BROX::parseEmissionKind(AsmParser &parser, TypedAttr &kind) {
  if (failed(parser.parseOptionalEqual()))
    return parseIndexParamValue(parser, kind);
  llvm::SMLoc loc = parser.getCurrentLocation();
  // The keywords with a hyphen read as words joined by minus signs.
  StringRef word;
  if (parser.parseKeyword(&word))
    return failure();
  std::string keyword = word.str();
  while (succeeded(parser.parseOptionalMinus())) {
    if (parser.parseKeyword(&word))
      return failure();
    keyword += "-" + word.str();
  }
  std::optional<EmitAs> emitAs = symbolizeEmitAs(keyword);
  if (!emitAs)
    return parser.emitError(loc, "the immediate emission kind must be either "
                                 "'=asm', '=llvm', '=llvm-opt', '=object', "
                                 "'=llvm-bitcode', or '=llvm-opt-bitcode'");
  kind =
      Builder(parser.getContext()).getIndexAttr(static_cast<int64_t>(*emitAs));
  return success();
}

void Q::BROX::printEmissionKind(AsmPrinter &printer, TypedAttr kind) {
  // Only a value that is a kind has a keyword; any other integer (a wrapped
  // or out-of-range one) is written as the value it is.
  if (auto emitAs = dyn_cast_if_present<EmitAsAttr>(kind)) {
    printer << '=' << stringifyEmitAs(emitAs.getValue());
    return;
  }
  printParamValue(printer, kind);
}

ParseResult Q::BROX::parseRegionWithArgs(OpAsmParser &parser, Region &region) {
  SmallVector<OpAsmParser::Argument> arguments;
  if (parser.parseArgumentList(arguments, OpAsmParser::Delimiter::OptionalParen,
                               /*allowType=*/true, /*allowAttrs=*/false))
    return failure();
  return parser.parseRegion(region, arguments,
                            /*enableNameShadowing=*/false);
}

void Q::BROX::printRegionWithArgs(OpAsmPrinter &printer, Operation *,
                                  Region &region) {
  if (!region.empty() && region.front().getNumArguments() != 0) {
    printer << '(';
    llvm::interleaveComma(
        region.front().getArguments(), printer,
        [&](BlockArgument argument) { printer.printRegionArgument(argument); });
    printer << ") ";
  }
  printer.printRegion(region, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true,
                      /*printEmptyBlock=*/false);
}
