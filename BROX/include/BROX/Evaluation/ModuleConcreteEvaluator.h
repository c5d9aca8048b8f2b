//===- ModuleConcreteEvaluator.h - Concrete code of a module ----*- C++ -*-===//
//
// Functions that hold no parameter any more run as bytecode, which is much
// faster than walking them. The callees of such a run are the module's own
// functions.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_EVALUATION_MODULECONCRETEEVALUATOR_H
#define BROX_EVALUATION_MODULECONCRETEEVALUATOR_H

#include "Dialect/Interp/IR/BytecodeInterpreter.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"

#include <cstdint>

namespace Q::BROX {

/// Runs concrete functions of `module` through the bytecode interpreter and
/// finds their callees in the module, each callee once for the evaluator's
/// life. Neither the module, the symbol tables nor the cache is owned; all
/// must outlive the evaluator, and the callees found must stay in place.
class ModuleConcreteEvaluator : public BytecodeInterpreter {
public:
  ModuleConcreteEvaluator(mlir::ModuleOp module,
                          mlir::SymbolTableCollection &symbolTables,
                          TargetInfoAttr target, InterpreterCache &cache,
                          uint32_t maxDepth = kDefaultMaxDepth);

  ErrorOr<mlir::Region &>
  lookupFunctionBody(mlir::SymbolRefAttr symbol) override;

  mlir::ModuleOp getModule() const { return module; }

private:
  mlir::ModuleOp module;
  mlir::SymbolTableCollection &symbolTables;
  /// Calls name their callee on every execution; the symbol table's lookup
  /// by name costs more than the rest of a call.
  llvm::DenseMap<mlir::SymbolRefAttr, mlir::Region *> callees;
};

} // namespace Q::BROX

#endif // BROX_EVALUATION_MODULECONCRETEEVALUATOR_H
