//===- PassManagerSetup.h - The set-up of every pass manager ----*- C++ -*-===//

#ifndef SUPPORT_MLIR_PASSMANAGERSETUP_H
#define SUPPORT_MLIR_PASSMANAGERSETUP_H

namespace mlir {
class ModuleOp;
class PassManager;
class SymbolTableAnalysis;
} // namespace mlir

namespace Q {

/// The set-up every pass manager of the system gets: no verification after
/// each pass, since callers verify explicitly where needed.
void configurePassManager(mlir::PassManager &pm);

/// Builds the symbol tables of `analysis` again over `module`, whose symbols
/// a pass replaced wholesale. The pass manager never invalidates a cached
/// symbol-table analysis: passes keep it current, and the top-level table
/// keeps its identity, so references to it stay valid.
void renewSymbolTables(mlir::SymbolTableAnalysis &analysis,
                       mlir::ModuleOp module);

} // namespace Q

#endif // SUPPORT_MLIR_PASSMANAGERSETUP_H
