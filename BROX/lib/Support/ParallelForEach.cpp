//===- ParallelForEach.cpp - Work lists over a per-worker cache -----------===//

#include "BROX/Support/ParallelForEach.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>

using namespace mlir;

// Runs numbered items either in a plain loop or on the context's thread pool. The worker count is
// one when threading is off or there is at most one item; otherwise it is the pool's concurrency,
// capped by the item count. Workers claim indices from a shared counter, and a failure stops
// further claims.
unsigned Q::detail::getParallelWorkerCount(MLIRContext *context,
                                           size_t numItems) {
  if (!context->isMultithreadingEnabled() || numItems <= 1)
    return 1;
  unsigned concurrency = context->getThreadPool().getMaxConcurrency();
  if (concurrency <= 1)
    return 1;
  return static_cast<unsigned>(std::min<size_t>(concurrency, numItems));
}

LogicalResult Q::detail::runOnWorkers(
    MLIRContext *context, size_t numItems, unsigned numWorkers,
    llvm::function_ref<LogicalResult(size_t, unsigned)> item) {
  if (numWorkers <= 1) {
    for (size_t index = 0; index < numItems; ++index)
      if (failed(item(index, 0)))
        return failure();
    return success();
  }

  // Emits what it collected, ordered by item index, when it goes out of
  // scope after the workers have finished.
  ParallelDiagnosticHandler handler(context);
  std::atomic<size_t> next(0);
  std::atomic<bool> anyFailed(false);
  llvm::ThreadPoolTaskGroup group(context->getThreadPool());
  for (unsigned worker = 0; worker < numWorkers; ++worker) {
    group.async([&, worker] {
      while (!anyFailed.load()) {
        // The atomic increment gives each index to one worker; with 3 items, a worker that draws 3
        // or more leaves.
        size_t index = next++;
        if (index >= numItems)
          break;
        handler.setOrderIDForThread(index);
        // Other workers still finish the item they hold before they see the flag.
        if (failed(item(index, worker)))
          anyFailed.exchange(true);
        handler.eraseOrderIDForThread();
      }
    });
  }
  group.wait();
  return failure(anyFailed.load());
}
