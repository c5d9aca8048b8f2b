//===- PassDevice.h - Where a module pass runs its tasks --------*- C++ -*-===//

#ifndef BROX_LIB_TRANSFORMS_PASSDEVICE_H
#define BROX_LIB_TRANSFORMS_PASSDEVICE_H

#include "Support/Context.h"
#include "Support/RCRef.h"

#include "mlir/IR/MLIRContext.h"

namespace Q::Korvo {
class CPUDevice;
} // namespace Q::Korvo

namespace Q::BROX {

/// The CPU device of the process context attached to an MLIR context, with
/// the reference that keeps it alive while a pass runs.
struct PassDevice {
  RCRef<Context> process;
  /// Null when there is no device or the MLIR context is single-threaded:
  /// its uniquer then takes no locks, so the pass's tasks run on its own
  /// thread.
  Korvo::CPUDevice *device = nullptr;
};

/// The `Q` dialect must be loaded already (a dependent dialect of the pass).
PassDevice getPassDevice(mlir::MLIRContext &context);

} // namespace Q::BROX

#endif // BROX_LIB_TRANSFORMS_PASSDEVICE_H
