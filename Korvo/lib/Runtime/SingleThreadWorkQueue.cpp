//===- SingleThreadWorkQueue.cpp - Tasks run by the waiting thread --------===//

#include "Korvo/Runtime/SingleThreadWorkQueue.h"

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Support/LockedQueue.h"
#include "Support/AlignedAtomic.h"
#include "Support/Threading/SpinWait.h"

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <mutex>

using namespace Q;
using namespace Q::Korvo;

namespace {

class alignas(kCacheLineSize) SingleThreadWorkQueue final : public WorkQueue {
public:
  explicit SingleThreadWorkQueue(CompactCPUDevicePtr cpuDevicePtr)
      : cpuDevicePtr(cpuDevicePtr) {
    CompactCPUDevicePtr::setCurrentCPUDevice(cpuDevicePtr);
  }

  ~SingleThreadWorkQueue() override {
    CompactCPUDevicePtr::releaseCurrentCPUDevice(cpuDevicePtr);
  }

  void addTask(WorkItem &&workItem, int taskId) override {
    assert(workItem && "workItem");
    // The adder wakes waiters after the task is queued; the queue must not
    // shut down before it has.
    HandOffScope handOff(this);
    workItems.enqueue(std::move(workItem));
    wakeWaiters();
  }

  void addLocalTask(WorkItem &&workItem) override {
    addTask(std::move(workItem), kDefaultTaskId);
  }

  void await(llvm::ArrayRef<AnyAsyncValueRef> values) override;

  size_t getParallelismLevel() const override { return 1; }

  void shutdown() override {
    // A hand-off in flight may still queue a task.
    SpinWaiter<true> spin;
    while (true) {
      while (WorkItem item = workItems.dequeue())
        item();
      if (!hasHandOffsInFlight() && workItems.empty())
        return;
      spin.wait();
    }
  }

private:
  /// Wakes threads blocked in `await`; called after a task was queued or an
  /// awaited value became ready.
  void wakeWaiters() {
    // Pairs with the fence in `await`: either the waiter sees the change
    // that the caller made, or the caller sees the waiter.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (numWaiters.load(std::memory_order_relaxed) == 0)
      return;
    // Taking the mutex orders this notification after the waiter's last
    // look, which it makes under the mutex.
    {
      std::lock_guard<std::mutex> lock(waitMutex);
    }
    wakeUp.notify_all();
  }

  ConcurrentQueue<WorkItem> workItems;
  std::atomic<unsigned> numWaiters{0};
  std::mutex waitMutex;
  std::condition_variable wakeUp;
  const CompactCPUDevicePtr cpuDevicePtr;
};

} // namespace

void SingleThreadWorkQueue::await(llvm::ArrayRef<AnyAsyncValueRef> values) {
  std::atomic<uint64_t> numRemaining(values.size());
  for (const AnyAsyncValueRef &value : values) {
    assert(value && "cannot await a null value");
    value.andThenSync([this, &numRemaining] {
      if (numRemaining.fetch_sub(1) == 1)
        wakeWaiters();
    });
  }

  // Waiting blocks rather than polls: a value may legitimately take any time
  // to become ready, for example when another thread computes it.
  while (numRemaining.load() != 0) {
    if (WorkItem item = workItems.dequeue()) {
      item();
      continue;
    }
    std::unique_lock<std::mutex> lock(waitMutex);
    numWaiters.fetch_add(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    wakeUp.wait(lock,
                [&] { return numRemaining.load() == 0 || !workItems.empty(); });
    numWaiters.fetch_sub(1);
  }
}

std::unique_ptr<WorkQueue>
Korvo::createSingleThreadWorkQueue(CompactCPUDevicePtr cpuDevicePtr) {
  return std::make_unique<SingleThreadWorkQueue>(cpuDevicePtr);
}
