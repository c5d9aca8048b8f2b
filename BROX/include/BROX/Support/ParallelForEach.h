//===- ParallelForEach.h - Work lists over a per-worker cache ---*- C++ -*-===//
//
// Runs a function over the items of a work list on the MLIR context's
// thread pool, each worker with its own copy of a cache (an analysis) so
// that no cache is shared under a lock. Worker 0 uses the caller's cache;
// the others use copies made before they start. Diagnostics come out in
// work-list order whether or not the items ran in parallel.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SUPPORT_PARALLELFOREACH_H
#define BROX_SUPPORT_PARALLELFOREACH_H

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/LogicalResult.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

namespace Q {

namespace detail {

/// How many workers a work list of `numItems` gets: 1 when the items must
/// run in order on the calling thread (threading off in the context, at most
/// one item, or a pool of one thread), else min(pool concurrency, items).
unsigned getParallelWorkerCount(mlir::MLIRContext *context, size_t numItems);

/// Runs `item(index, worker)` for every index below `numItems` on
/// `numWorkers` workers. With one worker the items run in order on the
/// calling thread and the first failure stops the run; otherwise workers
/// take indices from a shared counter, stop taking them once one item has
/// failed, and their diagnostics are emitted in index order when all have
/// finished.
mlir::LogicalResult
runOnWorkers(mlir::MLIRContext *context, size_t numItems, unsigned numWorkers,
             llvm::function_ref<mlir::LogicalResult(size_t, unsigned)> item);

} // namespace detail

/// Runs `fn(item, cache)` over `range` and answers failure when any item
/// failed. Once all workers have finished, `merge(analysis, copies)` (when
/// it is not null) receives the caller's cache and the workers' copies,
/// which are then freed. The range must be random-access.
template <typename RangeT, typename FnT, typename AnalysisT,
          typename MergeFnT = std::nullptr_t>
mlir::LogicalResult
failableParallelForEach(mlir::MLIRContext *context, RangeT &&range, FnT &&fn,
                        AnalysisT &analysis, MergeFnT &&merge = nullptr) {
  auto begin = llvm::adl_begin(range);
  size_t numItems =
      static_cast<size_t>(std::distance(begin, llvm::adl_end(range)));
  if (numItems == 0)
    return mlir::success();
  unsigned numWorkers = detail::getParallelWorkerCount(context, numItems);
  // Made before any worker starts, so that no copy sees a cache that another
  // worker is filling, and never reallocated while they run.
  std::vector<AnalysisT> copies;
  copies.reserve(numWorkers - 1);
  for (unsigned i = 1; i < numWorkers; ++i)
    copies.push_back(analysis);
  mlir::LogicalResult result = detail::runOnWorkers(
      context, numItems, numWorkers, [&](size_t index, unsigned worker) {
        AnalysisT &cache = worker == 0 ? analysis : copies[worker - 1];
        return fn(*std::next(begin, index), cache);
      });
  if constexpr (!std::is_same_v<std::decay_t<MergeFnT>, std::nullptr_t>)
    merge(analysis, llvm::MutableArrayRef<AnalysisT>(copies));
  return result;
}

/// The same with `fn(item, cache)` that cannot fail; the workers' copies of
/// the cache are dropped.
template <typename RangeT, typename FnT, typename AnalysisT>
void parallelForEach(mlir::MLIRContext *context, RangeT &&range, FnT &&fn,
                     AnalysisT &analysis) {
  (void)failableParallelForEach(
      context, std::forward<RangeT>(range),
      [&](auto &&item, AnalysisT &cache) {
        fn(std::forward<decltype(item)>(item), cache);
        return mlir::success();
      },
      analysis);
}

} // namespace Q

#endif // BROX_SUPPORT_PARALLELFOREACH_H
