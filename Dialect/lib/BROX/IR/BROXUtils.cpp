//===- BROXUtils.cpp - Shared syntax of names, declarations, type values --===//
//
// Names are bare when MLIR lexes them as one identifier and, for meta names,
// when nothing else could claim that identifier as a type; otherwise `*` and
// a string. Declarations default to `index`, which is then not written.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/IR/BROXDType.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "IR/Support/SymbolNames.h"

#include "Support/ML/DType.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"

using namespace mlir;

// Prints and parses the syntax shared by parameter names, declarations, type values and trait
// symbols. The code is layered: a declaration builds on a name, a declaration list on
// declarations, and the angle-bracketed spec on two such lists. A printer and the parser of the
// same construct must change together, because the text one writes is what the other has to read
// back. Nothing is stored between calls, though the choice between a bare and a quoted name can
// depend on whether the dialect is loaded in the context.
std::string Q::BROX::typeListText(TypeRange types) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << '(';
  llvm::interleaveComma(types, os);
  os << ')';
  return text;
}

namespace Q::BROX {

namespace {

// Matches whole names, case-sensitively. Integer types have no fixed set of widths, so
// isIntegerTypeKeyword covers them by pattern instead.
bool isBuiltinTypeKeyword(StringRef name) {
  return llvm::StringSwitch<bool>(name)
      .Cases({"f4e2m1fn", "f6e2m3fn", "f6e3m2fn", "f8e8m0fnu", "f8e5m2",
              "f8e4m3fn", "f8e3m4", "f8e5m2fnuz", "f8e4m3fnuz"},
             true)
      .Cases({"bf16", "f16", "f32", "f64", "f80", "f128", "index", "none"},
             true)
      .Default(false);
}

/// `i` followed by decimal digits, after one optional leading `u` or `s`.
bool isIntegerTypeKeyword(StringRef name) {
  // At most one sign letter is dropped: `ui8` becomes `i8` and then `8`, which passes, while
  // `index` becomes `ndex` and fails the digit test.
  if (name.starts_with("u") || name.starts_with("s"))
    name = name.drop_front();
  // The emptiness check matters because all_of is true for an empty range; without it a plain `i`,
  // `si` or `ui` would count as an integer type.
  if (!name.consume_front("i") || name.empty())
    return false;
  return llvm::all_of(name, llvm::isDigit);
}

} // namespace

// Decides between the two spellings printParamName can write. With `meta` set, the name must also
// not read as a type or dialect keyword, so `f32` is bare in a declaration but becomes `*"f32"` as
// a meta name.
bool isBareParamName(MLIRContext *context, StringRef name, bool meta) {
  if (name.empty() || !(llvm::isAlpha(name[0]) || name[0] == '_'))
    return false;
  // The first character is held to a stricter rule than the rest: `a$1` is bare, while `1a`, `$a`
  // and `a-b` need quoting.
  if (!llvm::all_of(name.drop_front(), [](char c) {
        return llvm::isAlnum(c) || c == '_' || c == '$' || c == '.';
      }))
    return false;
  if (!meta)
    return true;
  // The dialect's own dtypes (`address`, `uindex`) read as dtypes too.
  if (BROXDType::getFromString(name) || isBuiltinTypeKeyword(name) ||
      isIntegerTypeKeyword(name))
    return false;
  // When the dialect is not loaded there is no keyword table to ask, and a name that passed the
  // earlier tests stays bare.
  auto *dialect = context->getLoadedDialect<BROXDialect>();
  return !dialect || !dialect->lookupKeywordParser(name);
}

void printParamName(AsmPrinter &printer, StringAttr name, bool meta) {
  if (isBareParamName(name.getContext(), name.getValue(), meta)) {
    printer << name.getValue();
    return;
  }
  // Quoting lets any string be a name, including the empty one, which prints as `*""`.
  printer << '*';
  printer.printString(name.getValue());
}

// Takes no `meta` flag because the star alone selects the form; `N` and `*"N"` produce the same
// attribute. As elsewhere here, a ParseResult used as a condition is true on failure.
ParseResult parseParamName(AsmParser &parser, StringAttr &name) {
  if (succeeded(parser.parseOptionalStar())) {
    std::string text;
    if (parser.parseString(&text))
      return failure();
    name = StringAttr::get(parser.getContext(), text);
    return success();
  }
  StringRef keyword;
  if (parser.parseKeyword(&keyword))
    return failure();
  name = StringAttr::get(parser.getContext(), keyword);
  return success();
}

void printParamNames(AsmPrinter &printer, ArrayRef<StringAttr> names,
                     bool meta) {
  llvm::interleave(
      names, printer,
      [&](StringAttr name) { printParamName(printer, name, meta); }, ", ");
}

// Needs at least one name, since an undelimited list runs the callback before looking for a comma.
// Callers must deal with an empty list themselves. Names read before a failure remain in `names`.
ParseResult parseParamNames(AsmParser &parser,
                            SmallVectorImpl<StringAttr> &names) {
  return parser.parseCommaSeparatedList([&]() -> ParseResult {
    StringAttr name;
    if (parseParamName(parser, name))
      return failure();
    names.push_back(name);
    return success();
  });
}

//===----------------------------------------------------------------------===//
// Declarations
//===----------------------------------------------------------------------===//

void printParamDecl(AsmPrinter &printer, ParamDeclAttr decl) {
  // The parser reads a name first in this position and does not try a type, so a name that looks
  // like a type can stay bare.
  printParamName(printer, decl.getName(), /*meta=*/false);
  if (!isa<IndexType>(decl.getType())) {
    printer << ": ";
    printBROXType(printer, decl.getType());
  }
}

ParseResult parseParamDecl(AsmParser &parser, ParamDeclAttr &decl) {
  StringAttr name;
  Type type;
  // The default given here must be the same type that printParamDecl leaves out, or a declaration
  // without a type would change type on a round trip.
  if (parseParamName(parser, name) ||
      parseColonTypeOrDefault(parser, type,
                              IndexType::get(parser.getContext())))
    return failure();
  decl = ParamDeclAttr::get(name, type);
  return success();
}

void printParamDeclAttrs(AsmPrinter &printer, ArrayRef<ParamDeclAttr> decls) {
  llvm::interleave(
      decls, printer,
      [&](ParamDeclAttr decl) { printParamDecl(printer, decl); }, ", ");
}

ParseResult parseParamDeclAttrs(AsmParser &parser,
                                SmallVectorImpl<ParamDeclAttr> &decls) {
  return parser.parseCommaSeparatedList([&]() -> ParseResult {
    ParamDeclAttr decl;
    if (parseParamDecl(parser, decl))
      return failure();
    decls.push_back(decl);
    return success();
  });
}

void printParamDecls(AsmPrinter &printer, ArrayRef<ParamDeclAttr> decls,
                     ParamDeclPrinter element) {
  // An empty list is written as `()` so that the position is still visible to the parser, as in
  // `<() -> M>`.
  if (decls.empty()) {
    printer << "()";
    return;
  }
  llvm::interleave(
      decls, printer,
      [&](ParamDeclAttr decl) {
        // A supplied `element` replaces the default form of a declaration entirely; the separators
        // are still written here.
        if (element)
          element(printer, decl);
        else
          printParamDecl(printer, decl);
      },
      ", ");
}

ParseResult parseParamDecls(AsmParser &parser, ParamDeclArrayAttr &decls,
                            ParamDeclParser element) {
  SmallVector<ParamDeclAttr> list;
  // An opening parenthesis can only mean the empty list, so `(N)` is rejected. `decls` is assigned
  // only after the whole list has parsed.
  if (succeeded(parser.parseOptionalLParen())) {
    if (parser.parseRParen())
      return failure();
  } else if (parser.parseCommaSeparatedList([&]() -> ParseResult {
               // A custom element parser receives the list and must append its own declarations;
               // nothing is pushed on its behalf.
               if (element)
                 return element(parser, list);
               ParamDeclAttr decl;
               if (parseParamDecl(parser, decl))
                 return failure();
               list.push_back(decl);
               return success();
             })) {
    return failure();
  }
  decls = ParamDeclArrayAttr::get(parser.getContext(), list);
  return success();
}

void printOptionalParameterSpec(AsmPrinter &printer,
                                ArrayRef<ParamDeclAttr> inputs,
                                ArrayRef<ParamDeclAttr> outputs,
                                ParamDeclPrinter inputElement,
                                ParamDeclPrinter outputElement) {
  // With no parameters at all, nothing is printed, not even the angle brackets. Input `N` alone
  // gives `<N>`, and output `M` alone gives `<() -> M>`.
  if (inputs.empty() && outputs.empty())
    return;
  printer << '<';
  printParamDecls(printer, inputs, inputElement);
  if (!outputs.empty()) {
    printer << " -> ";
    printParamDecls(printer, outputs, outputElement);
  }
  printer << '>';
}

ParseResult parseOptionalParameterSpec(AsmParser &parser,
                                       ParamDeclArrayAttr &inputs,
                                       ParamDeclArrayAttr &outputs,
                                       ParamDeclParser element) {
  MLIRContext *context = parser.getContext();
  // Both results start as empty arrays, not null, so every successful return leaves them usable,
  // including those that skip the outputs.
  inputs = outputs = ParamDeclArrayAttr::get(context, {});
  // The `>` is tried only once `<` has been consumed. A missing spec and `<>` therefore both
  // succeed with empty lists.
  if (failed(parser.parseOptionalLess()) ||
      succeeded(parser.parseOptionalGreater()))
    return success();
  if (parseParamDecls(parser, inputs, element))
    return failure();
  if (succeeded(parser.parseOptionalArrow()) &&
      parseParamDecls(parser, outputs, element))
    return failure();
  return parser.parseGreater();
}

//===----------------------------------------------------------------------===//
// Type values
//===----------------------------------------------------------------------===//

void printTypeValueBody(AsmPrinter &printer, TypeParamAttr value,
                        TypePrinterFn printType) {
  printType(printer, value.getTypeValue());
  // The second type is written only when it differs from the first; the parser restores an omitted
  // one by copying the first.
  if (!value.hasIdenticalRepresentation()) {
    printer << ", ";
    printType(printer, value.getMlirType());
  }
}

OptionalParseResult parseTypeValueBody(AsmParser &parser, TypedAttr &result,
                                       Type contextual, TypeParserFn parseType,
                                       bool noSecond) {
  Type typeValue;
  OptionalParseResult first = parseType(parser, typeValue);
  if (!first.has_value() || failed(*first))
    return first;
  Type representation = typeValue;
  if (!noSecond && succeeded(parser.parseOptionalComma())) {
    OptionalParseResult second = parseType(parser, representation);
    // The comma is already consumed, so a missing type can no longer be reported as "not present"
    // and becomes an error.
    if (!second.has_value())
      return parser.emitError(parser.getCurrentLocation(), "expected a type");
    if (failed(*second))
      return failure();
  }
  result = TypeParamAttr::get(typeValue, representation, contextual);
  return success(static_cast<bool>(result));
}

// Returns false without printing when the value is null or not a type value, which leaves the
// printing to the caller.
bool printSugaredTypeValue(AsmPrinter &printer, TypedAttr value,
                           TypePrinterFn printType) {
  auto typeValue = dyn_cast_if_present<TypeParamAttr>(value);
  if (!typeValue)
    return false;
  // An alias stands for the whole attribute, so it is tried before any bracket or type is written.
  if (succeeded(printer.printAlias(value)))
    return true;
  if (typeValue.hasIdenticalRepresentation()) {
    printTypeValueBody(printer, typeValue, printType);
    return true;
  }
  // The brackets keep the inner comma from being taken as a list separator: without them `A, B`
  // would read as the single type `A`, followed by another list element.
  printer << '[';
  printTypeValueBody(printer, typeValue, printType);
  printer << ']';
  return true;
}

OptionalParseResult parseSugaredTypeValue(AsmParser &parser, TypedAttr &result,
                                          Type contextual,
                                          TypeParserFn parseType) {
  bool bracketed = succeeded(parser.parseOptionalLSquare());
  // A second type is allowed only inside brackets. `[A]` is accepted as well and yields the same
  // value as `A`.
  OptionalParseResult body =
      parseTypeValueBody(parser, result, contextual, parseType, !bracketed);
  if (!body.has_value()) {
    // After `[` has been consumed the parser cannot hand the input back as untouched, so an absent
    // type is an error here but is passed on as "no value" in the unbracketed case.
    if (bracketed)
      return parser.emitError(parser.getCurrentLocation(), "expected a type");
    return body;
  }
  if (failed(*body))
    return failure();
  if (bracketed && parser.parseRSquare())
    return failure();
  return success();
}

//===----------------------------------------------------------------------===//
// Trait symbols
//===----------------------------------------------------------------------===//

void printTraitSymbol(AsmPrinter &printer, TraitSymbolAttr symbol) {
  printer.printAttribute(symbol.getSymbol());
}

ParseResult parseTraitSymbol(AsmParser &parser, TraitSymbolAttr &symbol) {
  SymbolRefAttr ref;
  if (Q::parseSymbolName(parser, ref))
    return failure();
  symbol = TraitSymbolAttr::get(parser.getContext(), ref);
  return success();
}

// The brackets are written even for an empty list, giving `[]`, which the square delimiter in
// parseTraitSymbols accepts.
void printTraitSymbols(AsmPrinter &printer, ArrayRef<TraitSymbolAttr> symbols) {
  printer << '[';
  llvm::interleave(
      symbols, printer,
      [&](TraitSymbolAttr symbol) { printTraitSymbol(printer, symbol); }, ", ");
  printer << ']';
}

ParseResult parseTraitSymbols(AsmParser &parser,
                              SmallVectorImpl<TraitSymbolAttr> &symbols) {
  return parser.parseCommaSeparatedList(AsmParser::Delimiter::Square,
                                        [&]() -> ParseResult {
                                          TraitSymbolAttr symbol;
                                          if (parseTraitSymbol(parser, symbol))
                                            return failure();
                                          symbols.push_back(symbol);
                                          return success();
                                        });
}

} // namespace Q::BROX
