//===- PassManagerSetup.h - The set-up of every pass manager ----*- C++ -*-===//

#ifndef SUPPORT_MLIR_PASSMANAGERSETUP_H
#define SUPPORT_MLIR_PASSMANAGERSETUP_H

namespace mlir {
class PassManager;
} // namespace mlir

namespace Q {

/// The set-up every pass manager of the system gets: no verification after
/// each pass, since callers verify explicitly where needed.
void configurePassManager(mlir::PassManager &pm);

} // namespace Q

#endif // SUPPORT_MLIR_PASSMANAGERSETUP_H
