//===- BROXUtils.h - Shared syntax of names, declarations, type values -*- C++
//-*-//
//
// Pieces of text that every dialect writes around parameter values:
// parameter names and declarations, the optional parameter specification
// `<inputs -> outputs>`, type values and trait symbols. Every printer here
// writes exactly what its parser partner reads back.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXUTILS_H
#define BROX_BROXDIALECT_BROXUTILS_H

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>
#include <string>
#include <utility>

namespace Q::BROX {

/// `(T1, T2)`, the way messages show a list of types.
std::string typeListText(mlir::TypeRange types);

/// Whether `name` is written bare. A meta name (one that stands where a type
/// may stand) is quoted also when it reads as a dtype, a builtin type keyword
/// or a type keyword of the core dialect, so that it reads back as the name.
bool isBareParamName(mlir::MLIRContext *context, llvm::StringRef name,
                     bool meta);

void printParamName(mlir::AsmPrinter &printer, mlir::StringAttr name,
                    bool meta);
mlir::ParseResult parseParamName(mlir::AsmParser &parser,
                                 mlir::StringAttr &name);
void printParamNames(mlir::AsmPrinter &printer,
                     llvm::ArrayRef<mlir::StringAttr> names, bool meta);
mlir::ParseResult
parseParamNames(mlir::AsmParser &parser,
                llvm::SmallVectorImpl<mlir::StringAttr> &names);

/// `name[: T]`; the type is left out when it is `index`.
void printParamDecl(mlir::AsmPrinter &printer, ParamDeclAttr decl);
mlir::ParseResult parseParamDecl(mlir::AsmParser &parser, ParamDeclAttr &decl);
void printParamDeclAttrs(mlir::AsmPrinter &printer,
                         llvm::ArrayRef<ParamDeclAttr> decls);
mlir::ParseResult
parseParamDeclAttrs(mlir::AsmParser &parser,
                    llvm::SmallVectorImpl<ParamDeclAttr> &decls);

using ParamDeclPrinter =
    llvm::function_ref<void(mlir::AsmPrinter &, ParamDeclAttr)>;
using ParamDeclParser = llvm::function_ref<mlir::ParseResult(
    mlir::AsmParser &, llvm::SmallVectorImpl<ParamDeclAttr> &)>;

/// A declaration list as one item: `()` when empty, else the elements
/// separated by ", ".
void printParamDecls(mlir::AsmPrinter &printer,
                     llvm::ArrayRef<ParamDeclAttr> decls,
                     ParamDeclPrinter element = nullptr);
mlir::ParseResult parseParamDecls(mlir::AsmParser &parser,
                                  ParamDeclArrayAttr &decls,
                                  ParamDeclParser element = nullptr);

/// `<inputs -> outputs>`, nothing when both are empty.
void printOptionalParameterSpec(mlir::AsmPrinter &printer,
                                llvm::ArrayRef<ParamDeclAttr> inputs,
                                llvm::ArrayRef<ParamDeclAttr> outputs,
                                ParamDeclPrinter inputElement = nullptr,
                                ParamDeclPrinter outputElement = nullptr);
mlir::ParseResult parseOptionalParameterSpec(mlir::AsmParser &parser,
                                             ParamDeclArrayAttr &inputs,
                                             ParamDeclArrayAttr &outputs,
                                             ParamDeclParser element = nullptr);

using TypePrinterFn = llvm::function_ref<void(mlir::AsmPrinter &, mlir::Type)>;
using TypeParserFn = llvm::function_ref<mlir::OptionalParseResult(
    mlir::AsmParser &, mlir::Type &)>;

/// The type value, then ", " and the representation when it differs.
void printTypeValueBody(mlir::AsmPrinter &printer, TypeParamAttr value,
                        TypePrinterFn printType);
mlir::OptionalParseResult parseTypeValueBody(mlir::AsmParser &parser,
                                             mlir::TypedAttr &result,
                                             mlir::Type contextual,
                                             TypeParserFn parseType,
                                             bool noSecond);
/// A type value as its type, or `[T, R]` when its representation differs;
/// false (nothing written) for any other value.
bool printSugaredTypeValue(mlir::AsmPrinter &printer, mlir::TypedAttr value,
                           TypePrinterFn printType);
mlir::OptionalParseResult parseSugaredTypeValue(mlir::AsmParser &parser,
                                                mlir::TypedAttr &result,
                                                mlir::Type contextual,
                                                TypeParserFn parseType);

void printTraitSymbol(mlir::AsmPrinter &printer, TraitSymbolAttr symbol);
mlir::ParseResult parseTraitSymbol(mlir::AsmParser &parser,
                                   TraitSymbolAttr &symbol);
void printTraitSymbols(mlir::AsmPrinter &printer,
                       llvm::ArrayRef<TraitSymbolAttr> symbols);
mlir::ParseResult
parseTraitSymbols(mlir::AsmParser &parser,
                  llvm::SmallVectorImpl<TraitSymbolAttr> &symbols);

} // namespace Q::BROX

namespace Q::BROX {

//===----------------------------------------------------------------------===//
// Parameter values
//===----------------------------------------------------------------------===//

/// Writes a parameter value; the third argument (an expected type) is not
/// used, so that the function serves as a custom directive.
void printParamValue(mlir::AsmPrinter &printer, mlir::TypedAttr value,
                     mlir::Type = {});
void printParamValue(mlir::AsmPrinter &printer, mlir::Operation *,
                     mlir::TypedAttr value, mlir::Type = {});
/// Reads a parameter value of the contextual type `type` (never null).
mlir::ParseResult parseParamValue(mlir::AsmParser &parser,
                                  mlir::TypedAttr &result, mlir::Type type,
                                  bool skipTypeHook = false);

/// `:T value`, the prefix left out when T is `index`.
void printColonTypeParamValue(mlir::AsmPrinter &printer, mlir::TypedAttr value);
mlir::ParseResult parseColonTypeParamValue(mlir::AsmParser &parser,
                                           mlir::TypedAttr &result);

mlir::ParseResult parseIndexParamValue(mlir::AsmParser &parser,
                                       mlir::TypedAttr &result);
mlir::ParseResult parseDTypeParamValue(mlir::AsmParser &parser,
                                       mlir::TypedAttr &result);
mlir::ParseResult parseStringParam(mlir::AsmParser &parser,
                                   mlir::TypedAttr &result);

/// A value of the SIMD type of one `bool`.
mlir::ParseResult parseScalarBoolParamValue(mlir::AsmParser &parser,
                                            mlir::TypedAttr &result);
/// Printers of the values the readers above take: each writes the value
/// as `printParamValue` does; the operation is not used.
void printIndexParamValue(mlir::AsmPrinter &printer, mlir::Attribute value);
void printIndexParamValue(mlir::AsmPrinter &printer, mlir::Operation *,
                          mlir::Attribute value);
void printDTypeParamValue(mlir::AsmPrinter &printer, mlir::Attribute value);
void printStringParam(mlir::AsmPrinter &printer, mlir::Operation *,
                      mlir::Attribute value);
void printScalarBoolParamValue(mlir::AsmPrinter &printer,
                               mlir::Attribute value);
void printScalarBoolParamValue(mlir::AsmPrinter &printer, mlir::Operation *,
                               mlir::Attribute value);
/// `:T value`, the prefix left out when T is the type of types.
void printTypeParamValue(mlir::AsmPrinter &printer, mlir::TypedAttr value);
mlir::ParseResult parseTypeParamValue(mlir::AsmParser &parser,
                                      mlir::TypedAttr &result);
void printTypeParamValues(mlir::AsmPrinter &printer,
                          llvm::ArrayRef<mlir::TypedAttr> values);
mlir::ParseResult
parseTypeParamValues(mlir::AsmParser &parser,
                     llvm::SmallVectorImpl<mlir::TypedAttr> &values);

/// A complete typed attribute, with the generated readers' message naming
/// `parameter` of `className` when there is none.
mlir::ParseResult parseTypedOperand(mlir::AsmParser &parser,
                                    llvm::StringRef className,
                                    llvm::StringRef parameter,
                                    mlir::TypedAttr &result);
/// Runs `read`, a reader that may succeed without giving `result`; a missing
/// result gets the generated readers' message naming `parameter`.
template <typename T>
mlir::ParseResult
parseRequiredOperand(mlir::AsmParser &parser, llvm::StringRef parameter,
                     const T &result,
                     llvm::function_ref<mlir::ParseResult()> read) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (mlir::failed(read()))
    return mlir::failure();
  if (!result)
    return parser.emitError(loc, "custom parser failed to parse parameter '")
           << parameter << "'";
  return mlir::success();
}

/// A flag: the keyword alone for true, nothing for false, `keyword<value>`
/// for a parametric value.
void printI1Flag(mlir::AsmPrinter &printer, mlir::TypedAttr value,
                 llvm::StringRef keyword);
mlir::ParseResult parseI1Flag(mlir::AsmParser &parser, mlir::TypedAttr &result,
                              llvm::StringRef keyword);

/// `"name" : T = value`.
void printWitnessEntry(mlir::AsmPrinter &printer, mlir::StringAttr name,
                       mlir::TypedAttr value);
mlir::ParseResult parseWitnessEntry(mlir::AsmParser &parser,
                                    mlir::StringAttr &name,
                                    mlir::TypedAttr &value);

/// A value as its text (any other attribute with its type), for messages
/// and names.
std::string getParamAsString(mlir::Attribute attr);
/// The colon-typed text of a value.
mlir::StringAttr getParamTypeAsString(mlir::TypedAttr value);
/// The two sides of a value that states an identity: `identical(a, b)`, or
/// `eq(a, b)` over integral operands; none for anything else.
std::optional<std::pair<mlir::TypedAttr, mlir::TypedAttr>>
getIdentityProposition(mlir::TypedAttr value);

/// The bytes of `text` as the body of a Zarn string literal, without the
/// quotes: the lexer reads them back as the same bytes.
void printAsZarnStringLiteral(llvm::StringRef text, llvm::raw_ostream &os);

bool isI1OrSIMDOfBool(mlir::Type type);
/// Whether the value is a type (its type is a type of types).
bool isTypeExpr(mlir::TypedAttr value);

/// The named references, the contextual flag and the reach of a type.
void collectParameterReferences(mlir::Type type,
                                llvm::SmallVectorImpl<ParamDeclRefAttr> &uses,
                                bool &contextual, uint64_t &reach);
bool isParameterizedType(mlir::Type type);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXUTILS_H
