//===- PassManagerSetup.cpp - The set-up of every pass manager ------------===//

#include "IR/Support/PassManagerSetup.h"

#include "mlir/Pass/PassManager.h"

void Q::configurePassManager(mlir::PassManager &pm) {
  pm.enableVerifier(false);
}
