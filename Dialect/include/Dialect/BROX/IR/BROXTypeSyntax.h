//===- BROXTypeSyntax.h - Short form of types in brox text ------*- C++ -*-===//
//
// Types inside parameter values, signatures and declarations are written in
// a short form: the pretty keywords registered with the core dialect, then
// MLIR's own type grammar. Every printer here writes what its parser reads.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXTYPESYNTAX_H
#define BROX_BROXDIALECT_BROXTYPESYNTAX_H

#include "Dialect/BROX/IR/BROXEnums.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/OpImplementation.h"

namespace Q::BROX {

class GeneratorType;

/// Writes `type` in the short form.
void printBROXType(mlir::AsmPrinter &printer, mlir::Type type);
void printBROXType(llvm::raw_ostream &os, mlir::Type type);
/// The short form of `type` as a string of its context.
mlir::StringAttr getTypeAsString(mlir::Type type);

/// Reads a type in the short form; no value when none starts here.
mlir::OptionalParseResult parseOptionalBROXType(mlir::AsmParser &parser,
                                                mlir::Type &type);
/// Reads a type in the short form; "expected a BROX type" when none starts.
mlir::ParseResult parseBROXType(mlir::AsmParser &parser, mlir::Type &type);

/// `:` and a type; no value without the colon.
mlir::OptionalParseResult parseOptionalColonType(mlir::AsmParser &parser,
                                                 mlir::Type &type);
/// An optional `:` and a type; `defaultType` without the colon.
mlir::ParseResult parseColonTypeOrDefault(mlir::AsmParser &parser,
                                          mlir::Type &type,
                                          mlir::Type defaultType);
mlir::ParseResult parseColonTypeOrIndex(mlir::AsmParser &parser,
                                        mlir::Type &type);
/// Nothing when `type` is `defaultType`, else `: ` and the type.
void printColonTypeOrDefault(mlir::AsmPrinter &printer, mlir::Type type,
                             mlir::Type defaultType);
void printColonTypeOrIndex(mlir::AsmPrinter &printer, mlir::Type type);

/// A generator type as `<`inputs`>` and its body.
void printGenerator(mlir::AsmPrinter &printer, GeneratorType generator);
mlir::OptionalParseResult parseOptionalBROXGenerator(mlir::AsmParser &parser,
                                                     mlir::Type &type);

/// A type in a parameter position, and comma-separated lists of them.
void printParamType(mlir::AsmPrinter &printer, mlir::Type type);
mlir::ParseResult parseParamType(mlir::AsmParser &parser, mlir::Type &type);
void printParamTypes(mlir::AsmPrinter &printer, llvm::ArrayRef<mlir::Type>);
mlir::ParseResult parseParamTypes(mlir::AsmParser &parser,
                                  llvm::SmallVectorImpl<mlir::Type> &types);

/// Reads one argument of a signature and appends its type.
using SignatureArgumentParser =
    llvm::function_ref<mlir::ParseResult(llvm::SmallVectorImpl<mlir::Type> &)>;

/// The body of a signature: `(` arguments `)`, effect keywords joined by
/// `|`, and `->` results (which may be left out when `optionalResults` is
/// set). No value unless `(` follows.
mlir::OptionalParseResult parseOptionalSignatureValues(
    mlir::AsmParser &parser, SignatureArgumentParser parseArgument,
    mlir::FunctionType &functionType, FnEffects &effects, bool optionalResults);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXTYPESYNTAX_H
