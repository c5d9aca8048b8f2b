//===- PassManagerConfig.cpp - How pass managers are set up ---------------===//

#include "BROX/ToolCommon/PassManagerConfig.h"

#include "IR/Support/PassManagerSetup.h"

#include "mlir/Pass/PassManager.h"

using namespace Q;

ErrorOrSuccess BROX::PassManagerConfigOptions::configurePassManager(
    mlir::PassManager &pm) const {
  Q::configurePassManager(pm);
  if (applyCommandLineOptions && failed(mlir::applyPassManagerCLOptions(pm)))
    return Error("applyPassManagerCLOptions failed during configuring");
  if (timingScope)
    pm.enableTiming(*timingScope);
  else if (enableTiming)
    pm.enableTiming();
  if (!reproducerPath.empty())
    pm.enableCrashReproducerGeneration(reproducerPath + ".repro.mlir",
                                       localReproducer);
  if (printIRBefore || printIRAfter || printIRAfterChange) {
    bool before = printIRBefore, after = printIRAfter || printIRAfterChange;
    pm.enableIRPrinting(
        [before](mlir::Pass *, mlir::Operation *) { return before; },
        [after](mlir::Pass *, mlir::Operation *) { return after; },
        printIRModuleScope, printIRAfterChange);
  }
  return SuccessType();
}
