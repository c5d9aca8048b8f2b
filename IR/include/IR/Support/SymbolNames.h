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
  uint64_t count;
  if (mlir::failed(reader.readVarInt(count)))
    return mlir::failure();
  for (uint64_t i = 0; i < count; ++i) {
    SymbolT symbol;
    if (mlir::failed(readSymbolName(reader, symbol)))
      return mlir::failure();
    symbols.push_back(symbol);
  }
  return mlir::success();
}

} // namespace Q

#endif // SUPPORT_MLIR_SYMBOLNAMES_H
