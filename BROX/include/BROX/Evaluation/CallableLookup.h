//===- CallableLookup.h - Callees of compile-time calls ---------*- C++ -*-===//
//
// Compile-time calls name their callee by symbol. Both evaluators of a module
// resolve it the same way, so that a call that one of them refuses the other
// refuses with the same message.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_EVALUATION_CALLABLELOOKUP_H
#define BROX_EVALUATION_CALLABLELOOKUP_H

#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"

#include <utility>

namespace Q::BROX {

/// The body of the `brox.func` or `brox.generator` that `symbol` names in
/// `module`, with the generator that owns it (null for a function, which is
/// already an instance). An error when the symbol names nothing, something
/// else, or a declaration without a body.
ErrorOr<std::pair<mlir::Region *, mlir::Operation *>>
findCallable(mlir::ModuleOp module, mlir::SymbolTableCollection &symbolTables,
             mlir::SymbolRefAttr symbol);

} // namespace Q::BROX

#endif // BROX_EVALUATION_CALLABLELOOKUP_H
