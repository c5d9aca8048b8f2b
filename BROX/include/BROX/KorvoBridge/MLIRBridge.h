//===- MLIRBridge.h - The process context inside MLIR contexts --*- C++ -*-===//
//
// An MLIR context reaches the process context through its `Q` dialect: the
// extension registered here stores a reference to the process context in
// the dialect when the dialect is loaded, and gives the MLIR context the
// process's LLVM thread-pool adapter, so that MLIR's parallel work runs on
// the Korvo workers. MLIR contexts are created with MLIR's own threading
// disabled for that reason.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_MLIRBRIDGE_MLIRBRIDGE_H
#define KORVO_MLIRBRIDGE_MLIRBRIDGE_H

#include "Support/Context.h"
#include "Support/RCRef.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Support/TypeID.h"

#include <memory>

namespace Q {

/// Applied to the `Q` dialect of every MLIR context whose registry holds it.
class QContextExtension final : public mlir::DialectExtensionBase {
public:
  QContextExtension(RCRef<Context> context, bool installThreadPool);
  QContextExtension(const QContextExtension &other);

  /// Stores the process context in the `Q` dialect (first in `dialects`)
  /// and, when asked to and the MLIR context is still single-threaded,
  /// installs the process context's thread-pool adapter, creating it the
  /// first time a CPU device is there to run it.
  void apply(mlir::MLIRContext *mlirContext,
             llvm::MutableArrayRef<mlir::Dialect *> dialects) const override;

  std::unique_ptr<mlir::DialectExtensionBase> clone() const override;

private:
  RCRef<Context> context;
  bool installThreadPool;
};

/// Adds the extension to `registry`, which keeps the first one it was given.
void registerContext(mlir::DialectRegistry &registry,
                     const RCRef<Context> &context, bool installThreadPool);

/// Adds the extension to `mlirContext`: applied at once when `Q` is loaded
/// already, otherwise when it is loaded.
void registerContext(mlir::MLIRContext &mlirContext,
                     const RCRef<Context> &context, bool installThreadPool);

/// Loads `Q` if needed and returns a new reference to the process context
/// stored in it, or null when none was registered.
RCRef<Context> loadContext(mlir::MLIRContext &mlirContext);

} // namespace Q

MLIR_DECLARE_EXPLICIT_TYPE_ID(Q::QContextExtension)

#endif // KORVO_MLIRBRIDGE_MLIRBRIDGE_H
