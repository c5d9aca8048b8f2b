//===- SlicingUtils.h - Standalone modules and used symbols -----*- C++ -*-===//
//
// A module that holds chosen exported symbols and everything they reference
// by symbol, transitively, compiles on its own: offloaded kernels, assembly
// for the elaborator, the function of a failed interactive cell. The same
// reachability over a whole module tells which symbols are used at all.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMUTILS_SLICINGUTILS_H
#define BROX_TRANSFORMUTILS_SLICINGUTILS_H

#include "Dialect/BROX/IR/BROXEnums.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"

#include <cstdint>

namespace Q {

/// The symbols to put into a standalone module, in the order they are
/// processed, each with the export kind it gets there.
using ExportMap = llvm::MapVector<mlir::StringAttr, BROX::ExportKind>;

/// A new module with the attributes of the module of `symbols`, holding the
/// exports and, before the first export that needs them, every symbol they
/// reference, transitively. An export that was exported in the source stays
/// exported; with `demoteDependencies`, symbols that are in the new module
/// only as dependencies are not exported. `mapping` receives the cloning of
/// the exports. Every name of `exports` must name an exportable op.
mlir::OwningOpRef<mlir::ModuleOp>
produceStandaloneModule(const mlir::SymbolTable &symbols,
                        const ExportMap &exports, mlir::IRMapping &mapping,
                        bool demoteDependencies);
mlir::OwningOpRef<mlir::ModuleOp>
produceStandaloneModule(const mlir::SymbolTable &symbols,
                        const ExportMap &exports, bool demoteDependencies);

namespace BROX {

/// The names of the symbols of `module` that its exported declarations, its
/// own attributes and its ops that are no symbols reach by symbol
/// reference, the exports included. A nested reference uses its root.
/// `symbols` is the module's symbol table.
llvm::DenseSet<mlir::StringAttr>
getUsedSymbols(const mlir::SymbolTable &symbols, mlir::ModuleOp module);

/// The size of `op` for inlining thresholds: it and every op nested in it,
/// debug-info ops left out; 0 for null.
uint64_t getNumOperations(mlir::Operation *op);

} // namespace BROX
} // namespace Q

#endif // BROX_TRANSFORMUTILS_SLICINGUTILS_H
