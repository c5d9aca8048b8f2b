//===- WorkersTestSupport.h - Passes on a CPU device of workers -*- C++ -*-===//
//
// The module passes run on the CPU device of the process context; these
// tests give a context such a device and check that what several workers
// produce is what one thread produces.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_TRANSFORMS_WORKERSTESTSUPPORT_H
#define UNITTESTS_BROX_TRANSFORMS_WORKERSTESTSUPPORT_H

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "Support/Context.h"
#include "Support/GenericUniquePtr.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include "gtest/gtest.h"

#include <string>

namespace Q::BROX::Testing {

/// A process context whose primary slot holds a CPU device of `workers`
/// workers.
inline RCRef<Context> makeProcessWithWorkers(unsigned workers = 8) {
  Korvo::CPUDeviceOptions options;
  options.numThreads = workers;
  options.threadBusyWaitTime = 0;
  options.mainWillDonate = false;
  Korvo::CPUDeviceRef device =
      Korvo::getOrCreateCPUDevice(Korvo::CPUDeviceSource::Test, options, true);
  RCRef<Context> process = RCRef<Context>::create();
  GenericRCRef slot =
      GenericRCRef::take(Korvo::CPUDeviceRef::copy(device.getPointer()));
  process->swapPrimarySlot(slot);
  return process;
}

/// Runs `run` three times, each on a fresh context whose thread pool is the
/// workers of `process`, and expects each time the text `serial` that one
/// thread gave.
inline void
expectWorkersGive(const std::string &serial,
                  const mlir::DialectRegistry &registry,
                  const RCRef<Context> &process,
                  llvm::function_ref<std::string(mlir::MLIRContext &)> run) {
  for (int round = 0; round < 3; ++round) {
    mlir::MLIRContext context(registry, mlir::MLIRContext::Threading::DISABLED);
    registerContext(context, process, /*installThreadPool=*/true);
    loadContext(context);
    ASSERT_TRUE(context.isMultithreadingEnabled());
    EXPECT_EQ(run(context), serial) << "round " << round;
  }
}

} // namespace Q::BROX::Testing

#endif // UNITTESTS_BROX_TRANSFORMS_WORKERSTESTSUPPORT_H
