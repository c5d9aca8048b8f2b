//===- SymbolNames.h - Names a symbol reference can print -------*- C++ -*-===//
//
// The check that the types and attributes holding a symbol reference give
// their verifiers: a reference with an empty name prints as text that no
// parser reads back, so one built from text or bytecode is refused.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_MLIR_SYMBOLNAMES_H
#define SUPPORT_MLIR_SYMBOLNAMES_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

namespace Q {

/// Fails with one error through `emitError` when the root or a nested name
/// of `symbol` is empty; `kind` names what holds it ('lit.struct', ...). A
/// null reference passes: whether one is required is the holder's rule.
inline mlir::LogicalResult
verifySymbolName(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                 mlir::SymbolRefAttr symbol, llvm::StringRef kind) {
  if (!symbol)
    return mlir::success();
  if (!symbol.getRootReference().getValue().empty() &&
      llvm::none_of(symbol.getNestedReferences(),
                    [](mlir::FlatSymbolRefAttr nested) {
                      return nested.getValue().empty();
                    }))
    return mlir::success();
  return emitError() << "'" << kind
                     << "' names a symbol with an empty name; write at "
                        "least one character after '@'";
}

} // namespace Q

#endif // SUPPORT_MLIR_SYMBOLNAMES_H
