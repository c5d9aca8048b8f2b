//===- BROXSignatureSyntax.h - Signatures and their checks ------*- C++ -*-===//
//
// The text of function signatures and of the attributes that declarations
// carry, shared by the function, generator, call and closure operations of
// every dialect; and the checks that compare a use of a declaration, or a
// call, with the declared signature. Every printer writes exactly what its
// parser partner reads back.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXSIGNATURESYNTAX_H
#define BROX_BROXDIALECT_BROXSIGNATURESYNTAX_H

#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <string>

namespace Q::BROX {

//===----------------------------------------------------------------------===//
// Signature text
//===----------------------------------------------------------------------===//

/// The convention after an argument's type: none for read, else the
/// keyword; "expected a valid input convention" for another keyword.
mlir::ParseResult parseArgConvention(mlir::AsmParser &parser,
                                     ArgConvention &convention);
/// Nothing for read, else " " and the keyword.
void printArgConvention(mlir::AsmPrinter &printer, ArgConvention convention);

/// Prints argument `index` of a signature.
using SignatureArgumentPrinter = llvm::function_ref<void(unsigned index)>;

/// `(` arguments `)`, effects and `->` results; "expected '(' to begin
/// signature" when no `(` follows.
mlir::ParseResult parseSignatureValues(mlir::AsmParser &parser,
                                       SignatureArgumentParser parseArgument,
                                       mlir::FunctionType &functionType,
                                       FnEffects &effects,
                                       bool optionalResults);
/// Prints one argument per convention, the effects when there are any, and
/// the results (nothing for none when `optionalResults` is set).
void printSignatureValues(mlir::AsmPrinter &printer,
                          SignatureArgumentPrinter printArgument,
                          mlir::FunctionType functionType,
                          llvm::ArrayRef<ArgConvention> conventions,
                          FnEffects effects, bool optionalResults);
/// The signature of a value of a function-type generator: the types of
/// `functionType` with the conventions and effects of the generator's body.
void printSignatureValues(mlir::AsmPrinter &printer,
                          mlir::FunctionType functionType,
                          FuncTypeGeneratorType generator);

/// The signature of a declaration: `(` arguments `)`, effects and optional
/// results, each argument either named (`%x: T`, appended to `arguments`
/// for the entry block) or a bare type, with its convention. Either every
/// argument is named or none is ("either every argument of a <what> has a
/// name or none has").
mlir::ParseResult parseDeclSignature(
    mlir::OpAsmParser &parser, llvm::StringRef what,
    llvm::SmallVectorImpl<mlir::OpAsmParser::Argument> &arguments,
    llvm::SmallVectorImpl<ArgConvention> &conventions,
    mlir::FunctionType &functionType, FnEffects &effects);
/// Prints it back: the arguments with their names when `body` has an entry
/// block, else their types.
void printDeclSignature(mlir::OpAsmPrinter &printer,
                        mlir::FunctionType functionType,
                        llvm::ArrayRef<ArgConvention> conventions,
                        FnEffects effects, mlir::Region *body);

/// A function type as its bare signature: through its extra metadata when
/// it has some, else the argument types with their conventions, the effects
/// and the results.
void printFuncType(mlir::AsmPrinter &printer, FuncType type);
/// A bare signature read as a function type; no value unless `(` follows.
mlir::OptionalParseResult parseOptionalNewBROXSignature(mlir::AsmParser &parser,
                                                        mlir::Type &type);

/// A required function type: a bare signature or a type in MLIR's grammar.
mlir::ParseResult parseFuncType(mlir::AsmParser &parser, FuncType &type);
/// A required generator type: the generator form or a type in MLIR's
/// grammar.
mlir::ParseResult parseGenerator(mlir::AsmParser &parser, GeneratorType &type);
/// A required function-type generator and the signature of its body.
mlir::ParseResult parseBROXFuncTypeGenerator(mlir::AsmParser &parser,
                                             FuncTypeGeneratorType &type,
                                             mlir::FunctionType &values);

namespace detail {
/// The generator text without metadata: `<`inputs`>` and the body, or the
/// bare signature of a function-type body without inputs.
void printGeneratorBody(mlir::AsmPrinter &printer, GeneratorType generator);
/// Reads what `printGeneratorBody` writes for a generator with a body; no
/// value unless `<` or `(` follows.
mlir::OptionalParseResult
parseGeneratorBody(mlir::AsmParser &parser,
                   llvm::SmallVectorImpl<mlir::Type> &inputs, mlir::Type &body);
} // namespace detail

//===----------------------------------------------------------------------===//
// Declaration attributes
//===----------------------------------------------------------------------===//

/// `decorators <...>` of colon-typed values; always a list, empty without
/// the keyword.
mlir::ParseResult parseOptionalDecorators(mlir::AsmParser &parser,
                                          DecoratorsAttr &decorators);
/// On a new line: `  decorators <` and the values, each on a line of its
/// own when there are several.
void printOptionalDecorators(mlir::OpAsmPrinter &printer,
                             DecoratorsAttr decorators);

/// `export` or nothing.
mlir::ParseResult parseSymbolExport(mlir::AsmParser &parser,
                                    ExportKindAttr &kind);
void printSymbolExport(mlir::AsmPrinter &printer, ExportKindAttr kind);

/// `<` values `>` (nothing for none), each with `:` and its type before it
/// unless the type is `index`.
mlir::ParseResult
parseParameterValues(mlir::AsmParser &parser,
                     llvm::SmallVectorImpl<mlir::TypedAttr> &values);
mlir::ParseResult parseParameterValues(mlir::AsmParser &parser,
                                       ParameterExprArrayAttr &values);
void printParameterValues(mlir::AsmPrinter &printer,
                          llvm::ArrayRef<mlir::TypedAttr> values);
void printParameterValues(mlir::AsmPrinter &printer,
                          ParameterExprArrayAttr values);

/// `<@symbol<values>>`, the body of the attributes that name a symbol with
/// parameter values; a missing symbol is reported as `className`'s
/// 'symbol' parameter.
mlir::ParseResult
parseSymbolWithValues(mlir::AsmParser &parser, llvm::StringRef className,
                      mlir::SymbolRefAttr &symbol,
                      llvm::SmallVectorImpl<mlir::TypedAttr> &values);
void printSymbolWithValues(mlir::AsmPrinter &printer,
                           mlir::SymbolRefAttr symbol,
                           llvm::ArrayRef<mlir::TypedAttr> values);

/// The header of a declaration: the parameter specification, then the
/// signature with named arguments (block arguments, or bare types) and
/// optional results. The generator's inputs are the declared parameters.
mlir::ParseResult parseFunctionFuncTypeGenerator(
    mlir::OpAsmParser &parser, ParamDeclArrayAttr &inputs,
    ParamDeclArrayAttr &outputs, FuncTypeGeneratorType &type,
    llvm::SmallVectorImpl<mlir::OpAsmParser::Argument> &arguments,
    ParamDeclParser element = nullptr);
/// Prints the header; the arguments print with their names when `body` has
/// an entry block.
void printFunctionFuncTypeGenerator(mlir::OpAsmPrinter &printer,
                                    llvm::ArrayRef<ParamDeclAttr> inputs,
                                    llvm::ArrayRef<ParamDeclAttr> outputs,
                                    FuncTypeGeneratorType type,
                                    mlir::Region *body,
                                    ParamDeclPrinter inputElement = nullptr,
                                    ParamDeclPrinter outputElement = nullptr);

using ParamTypeElementParser =
    llvm::function_ref<mlir::ParseResult(mlir::AsmParser &, mlir::Type &)>;
using ParamTypeElementPrinter =
    llvm::function_ref<void(mlir::AsmPrinter &, mlir::Type)>;

/// `<` types `>`; nothing (or `<>`) is an empty list.
mlir::ParseResult
parseOptionalParamSignature(mlir::AsmParser &parser,
                            llvm::SmallVectorImpl<mlir::Type> &types,
                            ParamTypeElementParser element = nullptr);
void printOptionalParamSignature(mlir::AsmPrinter &printer,
                                 llvm::ArrayRef<mlir::Type> types,
                                 ParamTypeElementPrinter element = nullptr);

/// `memoryOnly`, `memoryOnly(value)` or nothing (false).
mlir::ParseResult parseIsMemoryOnly(mlir::AsmParser &parser,
                                    mlir::TypedAttr &value);
void printIsMemoryOnly(mlir::AsmPrinter &printer, mlir::TypedAttr value);

/// `name: type value` fields separated by commas (at least one).
mlir::ParseResult
parseStructDefFields(mlir::AsmParser &parser,
                     llvm::SmallVectorImpl<StructDefFieldAttr> &fields);
void printStructDefFields(mlir::AsmPrinter &printer,
                          llvm::ArrayRef<StructDefFieldAttr> fields);

/// One of the inline keywords, or nothing: an i32 value 0 to 4.
mlir::ParseResult parseOptionalInline(mlir::AsmParser &parser,
                                      mlir::IntegerAttr &level);
void printOptionalInline(mlir::AsmPrinter &printer, mlir::IntegerAttr level);

/// `[T: value]`, the value of a parameter or function-type generator type.
mlir::ParseResult parseParametricCallee(mlir::AsmParser &parser,
                                        mlir::TypedAttr &callee);
void printParametricCallee(mlir::AsmPrinter &printer, mlir::TypedAttr callee);

/// `=` and an emission keyword (an index value 0 to 5), or a parametric
/// index value.
mlir::ParseResult parseEmissionKind(mlir::AsmParser &parser,
                                    mlir::TypedAttr &kind);
void printEmissionKind(mlir::AsmPrinter &printer, mlir::TypedAttr kind);

/// An optional `(` block arguments `)` and a region that takes them.
mlir::ParseResult parseRegionWithArgs(mlir::OpAsmParser &parser,
                                      mlir::Region &region);
void printRegionWithArgs(mlir::OpAsmPrinter &printer, mlir::Operation *op,
                         mlir::Region &region);

//===----------------------------------------------------------------------===//
// Checks of uses and calls against declarations
//===----------------------------------------------------------------------===//

/// The input parameter types, then the bodies, of a use's generator against
/// the declared one.
mlir::LogicalResult verifyDeclSignaturesMatch(llvm::StringRef useName,
                                              FuncTypeGeneratorType useType,
                                              mlir::Location useLoc,
                                              llvm::StringRef declName,
                                              FuncTypeGeneratorType declType,
                                              mlir::Location declLoc);
/// Argument and result types, conventions, effects and metadata.
mlir::LogicalResult
verifyFuncTypesMatch(llvm::StringRef useName, FuncType useType,
                     mlir::Location useLoc, llvm::StringRef declName,
                     FuncType declType, mlir::Location declLoc);
/// The types of parameter values against the declared parameters.
mlir::LogicalResult
verifyParamDeclsMatch(llvm::StringRef itemWord, llvm::StringRef useName,
                      llvm::ArrayRef<mlir::TypedAttr> values,
                      mlir::Location useLoc, llvm::StringRef declName,
                      llvm::ArrayRef<ParamDeclAttr> decls,
                      mlir::Location declLoc);

/// The operands of a call against the callee's arguments; the trailing
/// asynchronous return slots may be left out when `skipAsyncSlots` is set.
mlir::LogicalResult verifyCallOperands(mlir::Operation *op,
                                       mlir::ValueRange operands,
                                       FuncType callee, bool skipAsyncSlots);
mlir::LogicalResult verifyCallResults(mlir::Operation *op,
                                      mlir::ValueRange results,
                                      FuncType callee);

/// Whether a decorator is the function named by the "::"-qualified `name`
/// (at least two components, each matched whole).
bool hasDecorator(llvm::ArrayRef<mlir::TypedAttr> decorators,
                  llvm::StringRef name);

/// How much of the parameter values an instantiation message shows.
enum class ErrorVerboseLevel { NoParams = 0, SimpleParams = 1, AllParams = 2 };

/// `("N": 4, "T": ...)`: the values of simple kinds with their names, for
/// the messages of failed instantiations.
std::string printSimpleParamAttrValues(llvm::ArrayRef<ParamDeclAttr> decls,
                                       llvm::ArrayRef<mlir::TypedAttr> values,
                                       ErrorVerboseLevel level);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXSIGNATURESYNTAX_H
