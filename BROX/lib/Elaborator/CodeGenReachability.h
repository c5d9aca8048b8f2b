//===- CodeGenReachability.h - Checks of code that must never compile -----===//
//
// Both elaborators judge the `brox.codegen.reachable` ops left in the
// functions a module uses once it is assembled; this is their one walk.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ELABORATOR_CODEGENREACHABILITY_H
#define BROX_LIB_ELABORATOR_CODEGENREACHABILITY_H

#include "Dialect/BROX/IR/BROXOps.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/STLFunctionalExtras.h"

namespace Q::BROX {

/// Calls `visit`, in module order, for every check whose condition does not
/// hold inside a function of `module` that the module uses (the symbol
/// table answers for its name) and that `select` takes.
void forEachFailedReachabilityCheck(
    mlir::ModuleOp module, const mlir::SymbolTable &symbols,
    llvm::function_ref<bool(FuncOp)> select,
    llvm::function_ref<void(FuncOp, CodeGenReachableOp)> visit);

/// "codegen unreachable: " and the check's message, at the check.
ErrorTree unreachableError(CodeGenReachableOp op);

} // namespace Q::BROX

#endif // BROX_LIB_ELABORATOR_CODEGENREACHABILITY_H
