//===- BROXTypeSyntax.cpp - Short form of types in brox text --------------===//
//
// The short form tries the keywords that dialects registered with the core
// dialect first and falls back to MLIR's type grammar. A builtin function
// type is written as `function_type<...>`: its bare form starts like a
// signature, which other short-form readers take as a function value's type.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXTypeSyntax.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Q/IR/StreamAsmPrinter.h"
#include "IR/Support/SymbolNames.h"

#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX;

/// The keyword under which a builtin function type is written.
static constexpr llvm::StringLiteral kFunctionTypeKeyword = "function_type";

static BROXDialect *getDialect(mlir::MLIRContext *context) {
  auto *dialect = context->getLoadedDialect<BROXDialect>();
  if (!dialect)
    llvm::report_fatal_error("the brox dialect must be loaded to print or "
                             "read the short form of types");
  return dialect;
}

// A generator with argument metadata keeps MLIR's form, which reads back
// whole; the short form has no place for the metadata.
void Q::BROX::printGenerator(mlir::AsmPrinter &printer,
                             GeneratorType generator) {
  if (generator.getParamListAttrs() || !generator.getBody()) {
    printer.printType(generator);
    return;
  }
  detail::printGeneratorBody(printer, generator);
}

mlir::OptionalParseResult
Q::BROX::parseOptionalBROXGenerator(mlir::AsmParser &parser, mlir::Type &type) {
  llvm::SmallVector<mlir::Type> inputs;
  mlir::Type body;
  mlir::OptionalParseResult result =
      detail::parseGeneratorBody(parser, inputs, body);
  if (!result.has_value() || failed(*result))
    return result;
  type = GeneratorType::get(parser.getContext(), inputs, body, PogListAttr());
  return mlir::success();
}

void Q::BROX::printBROXType(mlir::AsmPrinter &printer, mlir::Type type) {
  if (succeeded(printer.printAlias(type)))
    return;
  BROXDialect *dialect = getDialect(type.getContext());
  if (BROXDialect::TypePrinter registered =
          dialect->lookupTypePrinter(type.getTypeID())) {
    registered(printer, type);
    return;
  }
  if (auto generator = llvm::dyn_cast<GeneratorType>(type)) {
    printGenerator(printer, generator);
    return;
  }
  if (auto function = llvm::dyn_cast<mlir::FunctionType>(type)) {
    printer << kFunctionTypeKeyword << '<';
    printer.printType(function);
    printer << '>';
    return;
  }
  printer.printType(type);
}

void Q::BROX::printBROXType(llvm::raw_ostream &os, mlir::Type type) {
  Q::StreamAsmPrinter printer(os);
  printBROXType(printer, type);
}

mlir::StringAttr Q::BROX::getTypeAsString(mlir::Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printBROXType(os, type);
  return mlir::StringAttr::get(type.getContext(), text);
}

mlir::OptionalParseResult
Q::BROX::parseOptionalBROXType(mlir::AsmParser &parser, mlir::Type &type) {
  BROXDialect *dialect = getDialect(parser.getContext());
  for (llvm::StringRef keyword : dialect->getKeywords()) {
    if (failed(parser.parseOptionalKeyword(keyword)))
      continue;
    type = dialect->lookupKeywordParser(keyword)(parser);
    return mlir::success(static_cast<bool>(type));
  }
  // A symbol reference names a type only through the hook a dialect
  // installed for it.
  if (dialect->symbolRefTypeParser) {
    llvm::SMLoc loc = parser.getCurrentLocation();
    mlir::SymbolRefAttr symbol;
    mlir::OptionalParseResult symbolResult =
        parser.parseOptionalAttribute(symbol);
    if (symbolResult.has_value()) {
      if (failed(*symbolResult) || Q::checkSymbolName(parser, loc, symbol))
        return mlir::failure();
      llvm::FailureOr<mlir::Type> named =
          dialect->symbolRefTypeParser(parser, symbol);
      if (failed(named) || !*named) {
        if (succeeded(named))
          parser.emitError(loc, "symbol reference names no type");
        return mlir::failure();
      }
      type = *named;
      return mlir::success();
    }
  }
  mlir::OptionalParseResult generator =
      parseOptionalBROXGenerator(parser, type);
  if (generator.has_value())
    return *generator;
  if (succeeded(parser.parseOptionalKeyword(kFunctionTypeKeyword))) {
    mlir::FunctionType function;
    if (parser.parseLess() || parser.parseType(function) ||
        parser.parseGreater())
      return mlir::failure();
    type = function;
    return mlir::success();
  }
  return parser.parseOptionalType(type);
}

mlir::ParseResult Q::BROX::parseBROXType(mlir::AsmParser &parser,
                                         mlir::Type &type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  mlir::OptionalParseResult result = parseOptionalBROXType(parser, type);
  if (!result.has_value())
    return parser.emitError(loc, "expected a BROX type");
  return *result;
}

mlir::OptionalParseResult
Q::BROX::parseOptionalColonType(mlir::AsmParser &parser, mlir::Type &type) {
  if (failed(parser.parseOptionalColon()))
    return std::nullopt;
  return parseBROXType(parser, type);
}

mlir::ParseResult Q::BROX::parseColonTypeOrDefault(mlir::AsmParser &parser,
                                                   mlir::Type &type,
                                                   mlir::Type defaultType) {
  mlir::OptionalParseResult result = parseOptionalColonType(parser, type);
  if (result.has_value())
    return *result;
  type = defaultType;
  return mlir::success();
}

mlir::ParseResult Q::BROX::parseColonTypeOrIndex(mlir::AsmParser &parser,
                                                 mlir::Type &type) {
  return parseColonTypeOrDefault(parser, type,
                                 mlir::IndexType::get(parser.getContext()));
}

void Q::BROX::printColonTypeOrDefault(mlir::AsmPrinter &printer,
                                      mlir::Type type, mlir::Type defaultType) {
  if (type == defaultType)
    return;
  printer << ": ";
  printBROXType(printer, type);
}

void Q::BROX::printColonTypeOrIndex(mlir::AsmPrinter &printer,
                                    mlir::Type type) {
  printColonTypeOrDefault(printer, type,
                          mlir::IndexType::get(type.getContext()));
}

// In a parameter position a type that is not concrete yet is written as the
// value it stands for; whatever does not read as a type reads as such a value.
void Q::BROX::printParamType(mlir::AsmPrinter &printer, mlir::Type type) {
  if (auto param = llvm::dyn_cast<ParamType>(type)) {
    printTypeParamValue(printer, param.getParam());
    return;
  }
  printBROXType(printer, type);
}

mlir::ParseResult Q::BROX::parseParamType(mlir::AsmParser &parser,
                                          mlir::Type &type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  mlir::OptionalParseResult result = parseOptionalBROXType(parser, type);
  if (result.has_value())
    return *result;
  // Nothing at all before the delimiter is a missing type, not a bad value;
  // so is a symbol reference that no dialect reads as a type.
  if (const char *next = loc.getPointer();
      next && llvm::StringRef(">,)]}@").contains(*next))
    return parser.emitError(loc, "expected a BROX type");
  mlir::TypedAttr value;
  if (parseTypeParamValue(parser, value))
    return mlir::failure();
  type = ParamType::get(value);
  return mlir::success(static_cast<bool>(type));
}

void Q::BROX::printParamTypes(mlir::AsmPrinter &printer,
                              llvm::ArrayRef<mlir::Type> types) {
  llvm::interleave(
      types, [&](mlir::Type type) { printParamType(printer, type); },
      [&] { printer << ", "; });
}

mlir::ParseResult
Q::BROX::parseParamTypes(mlir::AsmParser &parser,
                         llvm::SmallVectorImpl<mlir::Type> &types) {
  return parser.parseCommaSeparatedList(
      [&] { return parseParamType(parser, types.emplace_back()); });
}

mlir::OptionalParseResult Q::BROX::parseOptionalSignatureValues(
    mlir::AsmParser &parser, SignatureArgumentParser parseArgument,
    mlir::FunctionType &functionType, FnEffects &effects,
    bool optionalResults) {
  if (failed(parser.parseOptionalLParen()))
    return std::nullopt;
  llvm::SmallVector<mlir::Type> arguments;
  if (failed(parser.parseOptionalRParen())) {
    if (parser.parseCommaSeparatedList(
            [&] { return parseArgument(arguments); }) ||
        parser.parseRParen())
      return mlir::failure();
  }
  FnEffects set = FnEffects::none;
  while (true) {
    llvm::SMLoc loc = parser.getCurrentLocation();
    llvm::StringRef keyword;
    if (failed(parser.parseOptionalKeyword(
            &keyword, {"throws", "async", "capturing", "refresult", "cabi",
                       "register_passable"})))
      break;
    // Passability belongs to a type, not to a function's effects.
    if (keyword == "register_passable")
      return parser.emitError(loc, "'register_passable' is not an effect of "
                                   "a signature; remove it");
    set = set | *impl::symbolizeFnEffects(keyword);
    if (failed(parser.parseOptionalVerticalBar()))
      break;
  }
  llvm::SmallVector<mlir::Type> results;
  if (optionalResults ? failed(parser.parseOptionalArrowTypeList(results))
                      : failed(parser.parseArrowTypeList(results)))
    return mlir::failure();
  effects = set;
  functionType =
      mlir::FunctionType::get(parser.getContext(), arguments, results);
  return mlir::success();
}
