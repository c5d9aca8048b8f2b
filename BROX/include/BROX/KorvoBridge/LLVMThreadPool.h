//===- LLVMThreadPool.h - LLVM's thread-pool interface on Korvo -*- C++ -*-===//
//
// Runs the tasks that LLVM and MLIR hand to a thread pool as work items of a
// CPU device. Waiting goes through the work queue's `await`, so a worker
// that waits for a task group keeps running queued work (the group's tasks
// among it) instead of blocking: nested parallel loops cannot starve the
// pool.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_MLIRBRIDGE_LLVMTHREADPOOL_H
#define KORVO_MLIRBRIDGE_LLVMTHREADPOOL_H

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/Chain.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/ThreadPool.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>

namespace Q::Korvo {

class LLVMThreadPool final : public llvm::ThreadPoolInterface {
public:
  /// Counts the unfinished tasks of a group (or of the whole pool) and
  /// signals the waiter through a chain once they are done.
  struct TurnStile {
    explicit TurnStile(CPUDevice &device);

    /// Drops one share; the share that reaches zero makes `chain` available
    /// and returns true.
    bool release();

    /// Drops the waiter's share and returns once every task counted here has
    /// finished. One waiter at a time.
    void wait();

    /// `wait`, then rearms the turnstile with a new pending chain on
    /// `device`.
    void waitAndReset(CPUDevice &device);

    /// 1 (the waiter's share) plus the tasks submitted and not finished.
    std::atomic<int32_t> count{1};
    AsyncValueRef<Chain> chain;
  };

  explicit LLVMThreadPool(CPUDevice &device);

  /// Waits for every task of the pool.
  ~LLVMThreadPool() override;

  void wait() override;
  void wait(llvm::ThreadPoolTaskGroup &group) override;
  unsigned getMaxConcurrency() const override;

private:
  void asyncEnqueue(llvm::unique_function<void()> task,
                    llvm::ThreadPoolTaskGroup *group) override;
  /// The turnstile of `group`, made when its first task comes.
  TurnStile *getGroupTurnStile(llvm::ThreadPoolTaskGroup &group);

  CPUDevice &device;
  /// One per group with unwaited tasks; tasks without a group count only in
  /// `allTasks`.
  llvm::DenseMap<llvm::ThreadPoolTaskGroup *, std::unique_ptr<TurnStile>>
      groupTurnStiles;
  std::shared_mutex turnStilesMutex;
  TurnStile allTasks;
};

} // namespace Q::Korvo

#endif // KORVO_MLIRBRIDGE_LLVMTHREADPOOL_H
