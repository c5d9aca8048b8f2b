//===- GeneratorGraphs.h - Each generator with its parameter graph -*- C++
//-*-===//
//
// The parameter passes that rewrite one generator body at a time build the
// body's parameter graph first, each worker with its own copy of the
// collector cache.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_TRANSFORMS_GENERATORGRAPHS_H
#define BROX_LIB_TRANSFORMS_GENERATORGRAPHS_H

#include "BROX/Support/ParallelForEach.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/BROX/IR/BROXParameters.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <atomic>

namespace Q::BROX {

/// Calls `fn` with each top-level generator of `module`, the graph of its
/// body and the worker's cache, in parallel; false when a graph could not
/// be built (the graph has said why).
inline bool forEachGeneratorGraph(
    mlir::ModuleOp module, ParameterCollector::Analysis &cache,
    llvm::function_ref<void(GeneratorOp, ParameterUseDefGraph &,
                            ParameterCollector::Analysis &)>
        fn) {
  llvm::SmallVector<GeneratorOp> generators(
      module.getBody()->getOps<GeneratorOp>());
  std::atomic<bool> anyFailed(false);
  Q::parallelForEach(
      module.getContext(), generators,
      [&](GeneratorOp generator, ParameterCollector::Analysis &workerCache) {
        ParameterUseDefGraph graph(&generator.getBodyRegion());
        if (mlir::failed(graph.calculate(workerCache))) {
          anyFailed = true;
          return;
        }
        fn(generator, graph, workerCache);
      },
      cache);
  return !anyFailed;
}

} // namespace Q::BROX

#endif // BROX_LIB_TRANSFORMS_GENERATORGRAPHS_H
