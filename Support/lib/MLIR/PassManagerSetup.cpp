//===- PassManagerSetup.cpp - The set-up of every pass manager ------------===//

#include "Support/MLIR/PassManagerSetup.h"

#include "mlir/Pass/PassManager.h"

void Q::configurePassManager(mlir::PassManager &pm) {
  pm.enableVerifier(false);
}
