//===- SymbolNames.h - Names a symbol reference can print -------*- C++ -*-===//
//
// A symbol reference whose root or nested name is empty prints as text that
// no parser reads back. The front end builds such references on purpose (an
// unnamed root while it completes a name), so building one stays allowed;
// the readers of text and bytecode refuse one instead, with one error at the
// name.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_MLIR_SYMBOLNAMES_H
#define SUPPORT_MLIR_SYMBOLNAMES_H

#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/OpImplementation.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>

namespace Q {

/// Whether the root and every nested name of `symbol` print back.
inline bool hasPrintableNames(mlir::SymbolRefAttr symbol) {
  return !symbol.getRootReference().getValue().empty() &&
         llvm::none_of(symbol.getNestedReferences(),
                       [](mlir::FlatSymbolRefAttr nested) {
                         return nested.getValue().empty();
                       });
}

/// Fails with one error through `emitError` when a name of `symbol` is
/// empty. A null reference passes: whether one is required is the
/// holder's rule.
inline mlir::LogicalResult
checkSymbolName(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                mlir::SymbolRefAttr symbol) {
  if (!symbol || hasPrintableNames(symbol))
    return mlir::success();
  return emitError() << "a symbol name cannot be empty; write at least one "
                        "character between the quotes after '@'";
}

/// Refuses an empty name of `symbol`, written at `loc`.
inline mlir::ParseResult checkSymbolName(mlir::AsmParser &parser,
                                         llvm::SMLoc loc,
                                         mlir::SymbolRefAttr symbol) {
  return checkSymbolName([&] { return parser.emitError(loc); }, symbol);
}

/// Parses a symbol reference (`SymbolT` is `SymbolRefAttr` or
/// `FlatSymbolRefAttr`), refusing an empty name at the name.
template <typename SymbolT>
mlir::ParseResult parseSymbolName(mlir::AsmParser &parser, SymbolT &symbol) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseAttribute(symbol))
    return mlir::failure();
  return checkSymbolName(parser, loc, symbol);
}

/// Reads a symbol reference, refusing an empty name.
/// A symbol that is a parameter of what is being read, an empty name
/// refused at the name; `reportParameter` names the parameter when the
/// symbol does not parse at all.
template <typename SymbolT>
mlir::ParseResult
parseSymbolParameter(mlir::AsmParser &parser, SymbolT &symbol,
                     llvm::function_ref<void()> reportParameter) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseAttribute(symbol)) {
    reportParameter();
    return mlir::failure();
  }
  return checkSymbolName(parser, loc, symbol);
}

/// Symbols separated by commas within `delimiter`, each with an empty name
/// refused at that name; `reportParameter` names the parameter when a
/// symbol does not parse at all.
template <typename SymbolT>
mlir::ParseResult
parseSymbolNameList(mlir::AsmParser &parser,
                    mlir::AsmParser::Delimiter delimiter,
                    llvm::SmallVectorImpl<SymbolT> &symbols,
                    llvm::function_ref<void()> reportParameter) {
  bool emptyName = false;
  if (parser.parseCommaSeparatedList(delimiter, [&]() -> mlir::ParseResult {
        llvm::SMLoc loc = parser.getCurrentLocation();
        if (parser.parseAttribute(symbols.emplace_back()))
          return mlir::failure();
        // An empty name has its own message, not the parameter's.
        emptyName = mlir::failed(checkSymbolName(parser, loc, symbols.back()));
        return mlir::failure(emptyName);
      })) {
    if (!emptyName)
      reportParameter();
    return mlir::failure();
  }
  return mlir::success();
}

template <typename SymbolT>
mlir::LogicalResult readSymbolName(mlir::DialectBytecodeReader &reader,
                                   SymbolT &symbol) {
  if (mlir::failed(reader.readAttribute(symbol)))
    return mlir::failure();
  return checkSymbolName([&] { return reader.emitError(); }, symbol);
}

/// Reads a count, then that many symbol references, refusing an empty
/// name. Nothing is reserved for the count, which comes from the file.
template <typename SymbolT>
mlir::LogicalResult
readSymbolNameList(mlir::DialectBytecodeReader &reader,
                   llvm::SmallVectorImpl<SymbolT> &symbols) {
  return readListOf(reader, symbols, [&](SymbolT &symbol) {
    return readSymbolName(reader, symbol);
  });
}

} // namespace Q

#endif // SUPPORT_MLIR_SYMBOLNAMES_H
