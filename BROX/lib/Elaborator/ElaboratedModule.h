//===- ElaboratedModule.h - The module once elaboration is over -*- C++ -*-===//
//
// Whichever elaborator ran, its outcome goes into the module the same way:
// the instances it made, the functions made at compile time and the
// offload kernels it compiled take the place of the generators.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ELABORATOR_ELABORATEDMODULE_H
#define BROX_LIB_ELABORATOR_ELABORATEDMODULE_H

#include "BROX/Elaborator/OffloadInfo.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "IR/Diagnostics/DiagnosticHandler.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <string>
#include <vector>

namespace Q::BROX {

/// Shows what `captured` collected, in arrival order, on this thread.
void reemitCaptured(DiagnosticHandler &captured, mlir::MLIRContext *context);

/// An instance the rebuilt module receives, with what orders it.
struct ElaboratedInstance {
  mlir::Operation *generator;
  /// Ordered by their printed text, joined by ", ".
  ParameterExprArrayAttr values;
  llvm::StringRef name;
  mlir::Operation *op;
};

/// The instances of `graph`'s nodes, in the nodes' order; the instance of a
/// node with an error is erased.
template <typename GraphT>
std::vector<ElaboratedInstance> takeElaboratedInstances(GraphT &graph);

/// Rebuilds `module`'s body: its other ops in their order, then each
/// generator's `instances` sorted by their printed values and names (those
/// of generators outside the body last, by name), then `deferredFunctions`
/// by name. The generators are erased. Then the functions get their
/// linkage names (sanitised when `sanitizeNames`) and the compiled offload
/// kernels take the place of their requests. Sets `hadError` when one of
/// these steps reported an error. Returns the old body with the
/// generators: symbol tables may name them until they are renewed.
[[nodiscard]] mlir::OwningOpRef<mlir::ModuleOp> rebuildElaboratedModule(
    mlir::ModuleOp module, std::vector<ElaboratedInstance> instances,
    llvm::SmallVectorImpl<FuncOp> &deferredFunctions, bool sanitizeNames,
    OffloadCompilationResults &offloadResults, ErrorLimit &limit,
    bool includePrelude, bool &hadError);

template <typename GraphT>
std::vector<ElaboratedInstance> takeElaboratedInstances(GraphT &graph) {
  std::vector<ElaboratedInstance> instances;
  for (auto &entry : graph.nodes) {
    auto &node = *entry.second;
    mlir::Operation *instance = node.implNode.op.getOperation();
    if (!instance)
      continue;
    if (node.implNode.error) {
      instance->erase();
      node.implNode.op = nullptr;
      continue;
    }
    instances.push_back({node.generator.getOperation(), node.paramValues,
                         node.getMangledName().getValue(), instance});
  }
  return instances;
}

} // namespace Q::BROX

#endif // BROX_LIB_ELABORATOR_ELABORATEDMODULE_H
