//===- MLIRBridgeTestSupport.h - Process contexts with a pool ---*- C++ -*-===//
//
// The bridge tests attach process contexts that own a real worker pool to
// MLIR contexts. The pool, watchdog and time limits are the runtime tests'
// own; what is added here is a process context holding the pool's device
// and a service that records what it sees when it dies.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_KORVO_MLIRBRIDGE_MLIRBRIDGETESTSUPPORT_H
#define UNITTESTS_KORVO_MLIRBRIDGE_MLIRBRIDGETESTSUPPORT_H

#include "Korvo/Runtime/ThreadPoolTestSupport.h"

#include "Korvo/Runtime/CPUDevice.h"
#include "Support/Context.h"
#include "Support/GenericUniquePtr.h"
#include "Support/RCRef.h"

#include <functional>
#include <utility>

namespace Q::Korvo::MLIRBridgeTesting {

/// A process context whose primary slot holds `device`, or an empty one.
inline RCRef<Context> makeProcessContext(CPUDevice *device) {
  RCRef<Context> context = RCRef<Context>::create();
  if (device) {
    GenericRCRef slot = GenericRCRef::take(CPUDeviceRef::copy(device));
    context->swapPrimarySlot(slot);
  }
  return context;
}

/// A service of the process context that runs `onDestroy` when the context
/// releases it.
struct DestructionProbe {
  explicit DestructionProbe(std::function<void()> onDestroy)
      : onDestroy(std::move(onDestroy)) {}
  ~DestructionProbe() { onDestroy(); }

  std::function<void()> onDestroy;
};

} // namespace Q::Korvo::MLIRBridgeTesting

#endif // UNITTESTS_KORVO_MLIRBRIDGE_MLIRBRIDGETESTSUPPORT_H
