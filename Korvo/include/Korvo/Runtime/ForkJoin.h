//===- ForkJoin.h - Wait for a tree of tasks --------------------*- C++ -*-===//
//
// A fork-join counts the tasks forked through it, also those forked by its
// own tasks, and `join` returns once all have finished. Without a device the
// tasks run on the forking thread: work that must stay on one thread (IR of
// an MLIR context whose uniquer takes no locks) uses the same schedule.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_FORKJOIN_H
#define KORVO_RUNTIME_FORKJOIN_H

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace Q::Korvo {

class CPUDevice;

class ForkJoin {
public:
  /// Runs tasks on `device`'s workers, or on the forking thread when
  /// `device` is null.
  explicit ForkJoin(CPUDevice *device);
  ForkJoin(const ForkJoin &) = delete;
  ForkJoin &operator=(const ForkJoin &) = delete;
  /// A fork-join with a device must have been joined.
  ~ForkJoin();

  CPUDevice *getDevice() const { return device; }

  /// Runs `fn` as a task; may be called from tasks of this fork-join and
  /// from the thread that will join, until `join` returns.
  template <typename Fn> void fork(Fn &&fn) {
    if (!device) {
      runInline(std::forward<Fn>(fn));
      return;
    }
    pending.fetch_add(1, std::memory_order_relaxed);
    addTask(WorkItem([this, fn = std::forward<Fn>(fn)]() mutable {
      // What the task holds goes before the count does: the joining thread
      // may leave as soon as the count reaches zero.
      {
        auto task = std::move(fn);
        task();
      }
      finishOne();
    }));
  }

  /// Returns once every forked task has finished, running queued work while
  /// it waits. Called once.
  void join();

private:
  template <typename Fn> void runInline(Fn &&fn) {
    // Tasks forked by an inline task wait in `deferred` and run from the
    // outermost fork, so a long chain of forks does not grow the stack.
    if (runningInline) {
      deferred.emplace_back(std::forward<Fn>(fn));
      return;
    }
    runningInline = true;
    fn();
    for (size_t i = 0; i < deferred.size(); ++i) {
      TaskFunction next = std::move(deferred[i]);
      next();
    }
    deferred.clear();
    runningInline = false;
  }

  void addTask(WorkItem &&item);
  void finishOne();

  CPUDevice *device;
  AsyncValueRef<Chain> done;
  std::atomic<uint64_t> pending{1};
  bool joined = false;
  bool runningInline = false;
  llvm::SmallVector<TaskFunction, 0> deferred;
};

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_FORKJOIN_H
