//===- CPUDeviceCreation.h - The process's global CPU device ----*- C++ -*-===//
//
// The process has one global CPU device. Every copy of the runtime code in
// the process asks for it here and gets the same device, provided it asks
// for the options it was created with.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_CPUDEVICECREATION_H
#define KORVO_RUNTIME_CPUDEVICECREATION_H

#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CPUDeviceOptions.h"

namespace Q::Korvo {

/// A new reference to the global device, built from `options` when there is
/// none. An existing device must have been created with equal options,
/// unless `allowUsingExistingOptions`; otherwise the process stops. The
/// thread that builds the device becomes one of its threads.
CPUDeviceRef getOrCreateCPUDevice(CPUDeviceSource source,
                                  const CPUDeviceOptions &options,
                                  bool allowUsingExistingOptions);

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_CPUDEVICECREATION_H
