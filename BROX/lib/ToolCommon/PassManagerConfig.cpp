//===- PassManagerConfig.cpp - How pass managers are set up ---------------===//

#include "BROX/ToolCommon/PassManagerConfig.h"

#include "IR/Support/PassManagerSetup.h"

#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"

#include <cassert>

using namespace Q;

// Applies one record of options to a pass manager: common setup, MLIR's command-line options, then
// timing, crash reproducers and IR printing. Only the command-line step returns an error, which
// leaves the later steps undone.
ErrorOrSuccess BROX::PassManagerConfigOptions::configurePassManager(
    mlir::PassManager &pm) const {
  Q::configurePassManager(pm);
  if (applyCLOptions && failed(mlir::applyPassManagerCLOptions(pm)))
    return Error("applyPassManagerCLOptions failed during configuring");
  // A given scope wins over `enableTiming`; it is held by reference, so it must outlive the runs.
  if (timingScope)
    pm.enableTiming(*timingScope);
  else if (enableTiming)
    pm.enableTiming();
  if (enableCrashReproducer)
    pm.enableCrashReproducerGeneration(reproducerPathPrefix + ".repro.mlir",
                                       localReproducer);
  if (enableIRPrinting) {
    // Unlike the filters, the stream is borrowed and must outlive the runs.
    assert(irPrintingStream && "IR printing needs a stream");
    // The filters are copies: the pass manager may outlive this record.
    pm.enableIRPrinting(
        [name = printBeforePassName](mlir::Pass *pass, mlir::Operation *) {
          // Matches the pass's name exactly, such as `Canonicalizer`, not its pipeline argument
          // `canonicalize`.
          return pass->getName() == name;
        },
        [all = printAfterAllPasses](mlir::Pass *, mlir::Operation *) {
          return all;
        },
        printModuleScope, printAfterOnlyOnChange, printAfterOnlyOnFailure,
        *irPrintingStream, opPrintingFlags);
  }
  return SuccessType();
}
