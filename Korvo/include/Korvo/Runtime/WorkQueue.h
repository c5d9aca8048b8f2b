//===- WorkQueue.h - Tasks and the queue that runs them ---------*- C++ -*-===//
//
// Every CPU device owns one work queue, which decides where and when the
// device's tasks run. Asynchronous values, the LLVM thread-pool adapter and
// compiled programs see only this interface.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_WORKQUEUE_H
#define KORVO_RUNTIME_WORKQUEUE_H

#include "Korvo/Runtime/SanitizerHandOff.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace Q::Korvo {

class AnyAsyncValueRef;

/// A move-only task; empty when default-constructed or moved from.
using TaskFunction = llvm::unique_function<void()>;

/// A `taskId` that names no preferred worker.
inline constexpr int kDefaultTaskId = -1;

/// A queue or device bound to no NUMA node.
inline constexpr int kAnyNumaNode = -1;

/// One task of a work queue. Valid while it holds a task; running it calls
/// the task once, after which the item is destroyed.
class WorkItem {
public:
  WorkItem() = default;

  template <typename Fn>
    requires(!std::is_same_v<std::remove_cvref_t<Fn>, WorkItem> &&
             std::is_constructible_v<TaskFunction, Fn &&>)
  WorkItem(Fn &&fn)
      : task(std::forward<Fn>(fn)), handOff(Detail::beginTaskHandOff()) {}

  WorkItem(WorkItem &&other) noexcept
      : task(std::move(other.task)),
        uniqueTaskId(std::exchange(other.uniqueTaskId, 0)),
        handOff(std::exchange(other.handOff, nullptr)) {}

  WorkItem &operator=(WorkItem &&other) noexcept {
    if (this != &other) {
      task = std::move(other.task);
      uniqueTaskId = std::exchange(other.uniqueTaskId, 0);
      Detail::endTaskHandOff(std::exchange(handOff, other.handOff));
      other.handOff = nullptr;
    }
    return *this;
  }

  WorkItem(const WorkItem &) = delete;
  WorkItem &operator=(const WorkItem &) = delete;

  ~WorkItem() { Detail::endTaskHandOff(handOff); }

  explicit operator bool() const { return static_cast<bool>(task); }

  /// Runs the task; the item must be valid.
  void operator()() {
    Detail::endTaskHandOff(std::exchange(handOff, nullptr));
    task();
  }

  /// Carried along with the task; no queue reads it.
  uint64_t getUniqueTaskId() const { return uniqueTaskId; }

private:
  TaskFunction task;
  uint64_t uniqueTaskId = 0;
  /// The sanitizer's mark of the hand-off; null without the sanitizer.
  void *handOff = nullptr;
};

namespace Detail {
/// The calling thread's global worker id: all-ones until a worker of a
/// NUMA-partition queue stores its id when it starts. Never reset.
extern constinit thread_local size_t globalWorkerIDInTLS;

/// The local task list of the worker the calling thread runs as, with the
/// table slot (index and generation) of the device whose queue it belongs
/// to; no list on a thread that runs no worker loop. A value made ready on
/// a worker of its own device hands its waiters over here without looking
/// the device up: that hand-off happens for every continuation.
struct LocalTaskSink {
  llvm::SmallVectorImpl<WorkItem> *tasks = nullptr;
  uint8_t deviceIndex = 255;
  uint8_t deviceGeneration = 0;
};
extern constinit thread_local LocalTaskSink localTaskSinkInTLS;

/// Blocks the calling thread, running no tasks, until every value is
/// available or in error: how a thread that is not a worker awaits.
void blockUntilReady(llvm::ArrayRef<AnyAsyncValueRef> values);

/// Orders what follows after the publication of every value, all ready:
/// the end of a wait, as a thread sanitizer sees it too.
void acquireReadyValues(llvm::ArrayRef<AnyAsyncValueRef> values);
} // namespace Detail

/// The calling thread's global worker id, all-ones on a thread that never ran
/// as a worker of a NUMA-partition queue.
inline size_t getCurrentGlobalWorkerID() { return Detail::globalWorkerIDInTLS; }

/// Where and when the tasks of one CPU device run. Implementations accept
/// `addTask` and `addLocalTask` from any thread at any time.
class WorkQueue {
public:
  WorkQueue();
  WorkQueue(const WorkQueue &) = delete;
  WorkQueue &operator=(const WorkQueue &) = delete;

  virtual ~WorkQueue();

  /// Queues a valid item; an empty one is a broken invariant. `taskId` is
  /// `kDefaultTaskId` or the worker of this queue that the task prefers.
  virtual void addTask(WorkItem &&workItem, int taskId) = 0;

  /// Queues a task made by the calling thread, keeping it on the calling
  /// worker when the calling thread is a worker of this queue.
  virtual void addLocalTask(WorkItem &&workItem) = 0;

  /// Returns once every value is available or in error; none may be null.
  /// The caller keeps its references.
  virtual void await(llvm::ArrayRef<AnyAsyncValueRef> values) = 0;

  /// Runs what the calling worker has queued for itself (the tasks its
  /// values made ready, its newest forks) until every value is ready, and
  /// says whether they are; it never waits for another thread, and on a
  /// thread that is no worker only looks.
  virtual bool awaitWithOwnWork(llvm::ArrayRef<AnyAsyncValueRef> values);

  /// Number of threads that run this queue's tasks.
  virtual size_t getParallelismLevel() const = 0;

  /// The CPU each worker is pinned to, in worker order (all-ones for an
  /// unpinned worker); may be empty.
  virtual llvm::ArrayRef<size_t> getCpuIds() const;

  /// The NUMA node the queue is bound to, or `kAnyNumaNode`.
  virtual int getNumaNode() const;

  /// Whether a task that prefers worker `taskId` may run directly on the
  /// calling thread instead of being queued.
  virtual bool shouldRunInlineForTask(int taskId) const;

  /// Finishes the queue's work and stops its threads. Called once, by the
  /// owning device, before it destroys the queue. It returns only once no
  /// hand-off is in flight.
  virtual void shutdown() = 0;

  /// Returns once no task runs or waits in the queue and no hand-off is in
  /// flight, so that code the tasks ran may be unloaded; the queue goes on
  /// taking tasks. A queue whose tasks run only on the threads that call
  /// into it waits for its hand-offs alone.
  virtual void waitUntilIdle();

  /// The hand-offs in flight of one thread that hands tasks to this queue
  /// from outside its workers (see `HandOffScope`). Only that thread writes
  /// it, on a line of its own: an adder writes nothing per task that the
  /// workers or other adders read.
  struct alignas(64) HandOffCount {
    std::atomic<uint32_t> inFlight{0};
  };

  /// The calling thread's count for this queue, made on its first hand-off.
  HandOffCount &getHandOffCount();

  /// Whether any thread holds a hand-off to this queue.
  bool hasHandOffsInFlight() const;

  virtual void vtableAnchor();

private:
  /// Tells this queue from every other one made in the process, so that a
  /// thread's cached count is never taken for a later queue's.
  const uint64_t uniqueId;
  mutable std::mutex handOffMutex;
  /// One count per thread that ever handed off, by its thread id.
  llvm::SmallVector<std::pair<std::thread::id, std::unique_ptr<HandOffCount>>,
                    4>
      handOffCounts;
};

/// Marks the calling thread as handing tasks to `queue` (none when null)
/// from outside its workers, from before whatever lets another thread see
/// that work is done (a value becoming ready) until its last touch of the
/// queue: `shutdown` waits for it, so the queue outlives the hand-off.
class HandOffScope {
public:
  explicit HandOffScope(WorkQueue *queue)
      : count(queue ? &queue->getHandOffCount() : nullptr) {
    // Only this thread writes its count. What publishes the hand-off (a
    // queued task, a value made ready) is a release after this store, so
    // whoever sees the work also sees the count.
    if (count)
      count->inFlight.store(count->inFlight.load(std::memory_order_relaxed) + 1,
                            std::memory_order_relaxed);
  }
  HandOffScope(const HandOffScope &) = delete;
  HandOffScope &operator=(const HandOffScope &) = delete;
  ~HandOffScope() {
    if (count)
      count->inFlight.store(count->inFlight.load(std::memory_order_relaxed) - 1,
                            std::memory_order_release);
  }

private:
  WorkQueue::HandOffCount *count;
};

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_WORKQUEUE_H
