//===- PassManagerSetup.cpp - The set-up of every pass manager ------------===//

#include "IR/Support/PassManagerSetup.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/BuiltinOps.h"

#include "mlir/Pass/PassManager.h"

void Q::configurePassManager(mlir::PassManager &pm) {
  pm.enableVerifier(false);
}

void Q::renewSymbolTables(mlir::SymbolTableAnalysis &analysis,
                          mlir::ModuleOp module) {
  for (mlir::Operation &op : module.getBody()->getOperations())
    if (op.hasTrait<mlir::OpTrait::SymbolTable>())
      analysis.getSymbolTables().invalidateSymbolTable(&op);
  analysis.getTopLevelSymbolTable() = mlir::SymbolTable(module);
}
