//===- PassDevice.cpp - Where a module pass runs its tasks ----------------===//

#include "PassDevice.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "Korvo/Runtime/CPUDevice.h"

using namespace Q;
using namespace Q::BROX;

// Loads the process context first and looks up its CPU device only if that succeeded and
// multithreading is on; a single-threaded caller still receives `process`, with `device` null.
PassDevice BROX::getPassDevice(mlir::MLIRContext &context) {
  PassDevice result;
  result.process = loadContext(context);
  if (result.process && context.isMultithreadingEnabled())
    result.device = result.process->get<Korvo::CPUDevice>();
  return result;
}
