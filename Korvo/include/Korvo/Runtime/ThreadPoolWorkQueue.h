//===- ThreadPoolWorkQueue.h - The runtime's pool of workers ----*- C++ -*-===//
//
// The work queue of every multi-threaded CPU device: a fixed set of workers
// that take tasks from, in order, a private list of tasks they made
// themselves, a private ring buffer of tasks other threads aimed at them, and
// the untargeted tasks: those a worker forked itself, then those that it and
// then other workers took from the shared queue together with an earlier
// one, then those of one lock-free queue shared by all, then those other
// workers forked. An idle worker spins, then announces itself in a bit vector
// of suspended workers and sleeps on its semaphore; whoever queues a task
// wakes one. A worker that awaits a value keeps running tasks until it is
// ready, so nested waits never block a worker. A waiting worker short of
// stack nests only what its wait depends on, unless every worker is short:
// then it runs shared work on a spare stack of its own.
//
// Optionally the creating thread donates itself as worker 0: it runs tasks
// only while it waits or shuts the queue down, and tasks it queues outside
// those times go to the other workers.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_THREADPOOLWORKQUEUE_H
#define KORVO_RUNTIME_THREADPOOLWORKQUEUE_H

#include "Korvo/Runtime/CompactCPUDevicePtr.h"
#include "Korvo/Runtime/WorkQueue.h"
#include "Korvo/Support/ConcurrentQueue.h"
#include "Korvo/Support/LockFreeRingBuffer.h"
#include "Korvo/Support/Semaphore.h"
#include "Korvo/Support/WorkStealingDeque.h"
#include "Support/AlignedAtomic.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>

namespace Q::Korvo {

/// A pool of workers, one per CPU id that `getThreadAffinityCpuIds` gives
/// for `numThreads`, `maxThreads` (0 or above 1024: 1024) and
/// `withAffinity`. With `mainWillDonate` and more than one worker, the
/// calling thread is worker 0. Makes `cpuDevicePtr` the calling thread's
/// device.
std::unique_ptr<WorkQueue> createThreadPoolWorkQueue(
    CompactCPUDevicePtr cpuDevicePtr, size_t numThreads, size_t maxThreads,
    bool mainWillDonate, bool withAffinity,
    std::chrono::microseconds threadBusyWaitTime, std::string_view poolName);

/// The pool of one NUMA node: a pinned worker per CPU of `numaNode`, with
/// global worker ids from `globalWorkerIdOffset` on. Never donates the
/// calling thread and leaves its device alone.
std::unique_ptr<WorkQueue> createPartitionedThreadPoolWorkQueue(
    CompactCPUDevicePtr cpuDevicePtr, int numaNode,
    std::chrono::microseconds threadBusyWaitTime, std::string_view poolName,
    size_t globalWorkerIdOffset);

/// The stack size of worker threads: "runtime.worker_stack_size_mb" MiB, or
/// 8 MiB. Read once per process.
uint32_t getWorkerStackSizeBytes();

namespace Detail {

inline constexpr size_t kMaxWorkers = 1024;
/// The shared queue starts with this many slots per worker and grows when
/// more are queued at once: every slot it starts with is written when the
/// pool is made, while most programs queue a few shared tasks at a time
/// and their workers keep their own forks.
inline constexpr size_t kTaskListSlotsPerThread = 32;
inline constexpr size_t kAffinityTaskListSize = 2048;
/// Forks a worker keeps before further ones go to the shared queue.
inline constexpr size_t kForkedTasksPerWorker = 1024;
inline constexpr size_t kSuspendedThreadsBitVectorWidth = 64;
inline constexpr uint32_t kDefaultWorkerStackSizeBytes = 8 * 1024 * 1024;
/// The most shared tasks an idle worker takes from the shared queue at once;
/// a thief of the tasks a worker kept takes at most half as many.
inline constexpr size_t kMaxSharedTaskBatch = 64;
/// The most spare stacks one worker nests tasks on at once.
inline constexpr size_t kMaxSpareStacksPerWorker = 16;

/// The stack size that a "runtime.worker_stack_size_mb" value asks for: the
/// default when there is none, an error when the value is not a positive
/// whole number of MiB whose byte count fits 32 bits.
ErrorOr<uint32_t>
parseWorkerStackSizeBytes(std::optional<llvm::StringRef> value);

/// log2 of the number of workers that share one bit of the suspended-worker
/// vector, so that up to 1024 workers fit 64 bits.
size_t getMulticastFactor(size_t numWorkers);

class ThreadPoolWorkQueue;

/// Tasks under a lock, oldest first, with shares for thieves: the shared
/// tasks a worker took together with the one it runs.
class ForkedTaskQueue {
public:
  ForkedTaskQueue() = default;
  ForkedTaskQueue(const ForkedTaskQueue &) = delete;
  ForkedTaskQueue &operator=(const ForkedTaskQueue &) = delete;
  ~ForkedTaskQueue();

  void push(WorkItem &&workItem);
  /// Pushes `items` in order, under one hold of the lock.
  void pushAll(llvm::MutableArrayRef<WorkItem> items);
  WorkItem takeNewest();
  WorkItem takeOldest();
  /// As `takeOldest`, but gives up when another thread holds the queue.
  WorkItem tryTakeOldest();
  /// As `tryTakeOldest`, but moves up to half of the queue, at most
  /// `out.size()`, oldest first, into `out`; returns how many.
  size_t tryTakeOldestShare(llvm::MutableArrayRef<WorkItem> out);
  bool empty() const { return size.load(std::memory_order_relaxed) == 0; }

private:
  /// Held only for a push or a pop; a spin lock, because a thread that
  /// blocked in the kernel on a thief's brief hold cost more than the hold.
  class Lock;
  std::atomic<bool> locked{false};
  std::deque<WorkItem> items;
  /// Mirrors `items.size()`, so that others look without the lock.
  std::atomic<size_t> size{0};
};

/// What all workers of one queue share; the first cache line is read-mostly,
/// the lines that follow change whenever workers go to sleep.
struct alignas(kCacheLineSize) SharedThreadState {
  SharedThreadState(CompactCPUDevicePtr cpuDevicePtr, bool mainWillDonate,
                    int32_t numaNode, size_t multicastFactor,
                    bool asymmetricBarrier)
      : cpuDevicePtr(cpuDevicePtr), mainWillDonate(mainWillDonate),
        numaNode(numaNode), multicastFactor(multicastFactor),
        asymmetricBarrier(asymmetricBarrier) {}

  const CompactCPUDevicePtr cpuDevicePtr;
  const bool mainWillDonate;
  const int32_t numaNode;
  /// Set once the queue is quiescent during shutdown: workers then leave.
  std::atomic<bool> doneFlag{false};
  /// Set when shutdown starts: idle workers then count themselves in
  /// `idleWorkers` and skip the busy wait.
  std::atomic<bool> draining{false};
  const size_t multicastFactor;
  /// Adders skip the fence of the wake-up handshake and workers going to
  /// sleep make up for it with a heavier barrier.
  const bool asymmetricBarrier;
  /// Bit b: worker group b has announced that it is going to sleep.
  AlignedAtomic<uint64_t> suspendedThreads{0};
  /// While draining: the number of workers asleep in their thread loop (low
  /// 32 bits) and the number of times one woke up (high 32 bits).
  AlignedAtomic<uint64_t> idleWorkers{0};
  /// Threaded workers inside a wait that began below their stack margin.
  AlignedAtomic<size_t> workersShortOfStack{0};
};

/// A stack mapped for one worker's nested task, with a guard page below it.
struct SpareStack {
  void *mapping = nullptr;
  size_t mappingSize = 0;
};

/// One worker: its private task lists, its semaphore and its thread.
class alignas(kCacheLineSize) WorkQueueThread {
public:
  WorkQueueThread(ThreadPoolWorkQueue &queue, size_t localWorkerID,
                  size_t cpuID, std::chrono::microseconds busyWaitTime,
                  size_t globalWorkerId);
  ~WorkQueueThread();

  WorkQueueThread(const WorkQueueThread &) = delete;
  WorkQueueThread &operator=(const WorkQueueThread &) = delete;

  /// Starts the thread, or adopts the calling thread as donated worker 0.
  void start();
  void join();

  /// Queues a task aimed at this worker.
  void addAffinityTask(WorkItem &&workItem);

  /// Posts `sema` unless a post is already pending: posts that arrive while
  /// the worker runs would otherwise pile up, and each would cost the worker
  /// a futile round through its sleep path once it is idle.
  void wake() {
    if (!wakePending.exchange(true))
      sema.post();
  }

  /// Runs the worker loop on the owning thread: pinned for the duration when
  /// it is the donated worker. `awaiting`: the loop runs inside `await`.
  template <typename EarlyStop, typename LateStop>
  void runItemsOnOwningThread(EarlyStop earlyStop, LateStop lateStop,
                              bool waitForTasks, bool awaiting = false);

  /// Runs this worker's local tasks and its newest forks, on its own thread,
  /// until every value is ready (true) or none of that work is left (false).
  bool runOwnWorkUntilReady(llvm::ArrayRef<AnyAsyncValueRef> values);

  /// Whether the calling thread, this worker's, has stack left to nest a
  /// task that its wait does not depend on.
  static bool hasStackForNestedWork();

  bool isDonated() const;

  ThreadPoolWorkQueue &queue;
  /// Only the worker's own thread touches the local list.
  size_t nextLocalTaskListIndex = 0;
  llvm::SmallVector<WorkItem, 6> localTaskList;
  LockFreeRingBuffer<WorkItem> affinityTaskList;
  /// The untargeted tasks this worker forked. Anyone takes the oldest; only
  /// the owner, while it awaits, takes the newest, which are what its wait
  /// depends on.
  WorkStealingDeque<WorkItem> forkedTasks;
  /// Shared tasks that this worker took from the shared queue together with
  /// the one it runs; it and everyone else take them oldest first.
  ForkedTaskQueue takenSharedTasks;
  std::mutex localSpillQueueMutex;
  llvm::SmallVector<WorkItem, 1> localSpillQueue;
  const size_t localWorkerID;
  const size_t cpuID;
  const std::chrono::microseconds busyWaitTime;
  Semaphore sema;
  /// Set by the post that `wake` made and cleared by the worker once it has
  /// woken, before it looks for work again.
  std::atomic<bool> wakePending{false};
  /// Written once by the worker's thread, read by any thread that asks
  /// whether it is this worker.
  std::atomic<uint64_t> threadID{0};
  /// The worker's own thread; none for the donated worker.
  std::optional<pthread_t> thread;
  const size_t globalWorkerId;
  /// Donated worker only: nesting depth of the loop, so that tasks it queues
  /// while it does not run tasks go to the other workers.
  unsigned donatedLoopDepth = 0;
  /// Own thread only: waits below the stack margin that are in progress,
  /// and the spare stacks, the first `spareStacksInUse` of them running.
  unsigned shortOfStackWaits = 0;
  size_t spareStacksInUse = 0;
  llvm::SmallVector<SpareStack, 0> spareStacks;

private:
  friend class ThreadPoolWorkQueue;

  void runOnThread();
  static void *threadEntry(void *worker);
  SharedThreadState &getSharedState() const;

  template <typename EarlyStop, typename LateStop>
  void runItemsImpl(EarlyStop earlyStop, LateStop lateStop, bool waitForTasks,
                    bool inThreadLoop, bool awaiting);

  void runLocalTasks();
  /// One targeted task, else one untargeted task (own forked, shared tasks
  /// taken together by itself and then by others, shared, then forked by
  /// others); empty when there is none.
  /// `batch`: a share of a long shared queue may come along.
  /// `spinning`: the worker busy-waits and leaves the shared queue to the
  /// one spinning worker that looks at it.
  WorkItem takeOneQueuedTask(bool batch, bool spinning = false);
  bool hasSpilledTasks();
  uint64_t getSuspendedBit() const;
  void markSuspended();
  /// Clears this worker's announcement; true when an adder had already
  /// taken it and posted this worker.
  bool withdrawSuspended();
  /// Hands tasks the donated worker left in its local list to the others.
  void releaseLocalTasks();
  /// Counts this worker among those short of stack from the first of its
  /// waits below the margin to the end of the last.
  void beginShortOfStackWait();
  void endShortOfStackWait();
  /// Whether this worker, waiting below its margin, may run shared work on a
  /// spare stack: every threaded worker is short, and a stack is left.
  bool mayRescue() const;
  /// Runs `item`, and the local and forked tasks it leaves, on a spare stack
  /// of this worker's, with the whole stack size to nest on.
  void runOnSpareStack(WorkItem &item);
};

class alignas(kCacheLineSize) ThreadPoolWorkQueue final : public WorkQueue {
public:
  /// `globalWorkerIdOffset` is all-ones exactly when `numaNode` is -1.
  ThreadPoolWorkQueue(CompactCPUDevicePtr cpuDevicePtr,
                      llvm::ArrayRef<size_t> cpuIds, bool mainWillDonate,
                      std::chrono::microseconds threadBusyWaitTime,
                      std::string_view poolName, int32_t numaNode,
                      size_t globalWorkerIdOffset);
  ~ThreadPoolWorkQueue() override;

  void addTask(WorkItem &&workItem, int taskId) override;
  void addLocalTask(WorkItem &&workItem) override;
  void await(llvm::ArrayRef<AnyAsyncValueRef> values) override;
  size_t getParallelismLevel() const override { return numWorkers; }
  llvm::ArrayRef<size_t> getCpuIds() const override { return partitionCpuIds; }
  int getNumaNode() const override { return sharedState.numaNode; }
  bool shouldRunInlineForTask(int taskId) const override;
  void shutdown() override;
  void waitUntilIdle() override;
  bool awaitWithOwnWork(llvm::ArrayRef<AnyAsyncValueRef> values) override;

  /// The fallback of a shared enqueue that fails: kept under a mutex until a
  /// worker moves it to the shared queue.
  void addOverflowTask(WorkItem &&workItem);

  size_t getMulticastFactor() const { return sharedState.multicastFactor; }
  uint64_t getSuspendedThreads() const {
    return sharedState.suspendedThreads.load();
  }
  /// The worker the calling thread runs as, or null for a foreign thread.
  WorkQueueThread *getOwningWorkQueueThread() const;

private:
  friend class WorkQueueThread;

  void addSharedTask(WorkItem &&workItem);
  /// Queues an untargeted task that `worker` forked.
  void addForkedTask(WorkQueueThread &worker, WorkItem &&workItem);
  /// One shared task; with `batch`, also a share of a long shared queue,
  /// which goes to `taker`'s taken tasks.
  /// `spinning` (with `batch`): nothing when another spinning worker looks.
  WorkItem takeSharedTask(WorkQueueThread &taker, bool batch, bool spinning);
  /// The batched take, by the one worker that holds `sharedQueueTaker`.
  WorkItem takeSharedTaskBatch(WorkQueueThread &taker);
  /// The oldest shared task that another worker than `thief` took together
  /// with others, or empty; with `batch`, a share of the ones beside it
  /// comes along.
  WorkItem stealTakenSharedTask(WorkQueueThread &thief, bool batch);
  /// Keeps `rest`, taken together with a task `taker` runs, in `taker`'s
  /// taken tasks and wakes a sleeper for each.
  void passOnTakenTasks(WorkQueueThread &taker,
                        llvm::MutableArrayRef<WorkItem> rest);
  /// The oldest task another worker than `thief` forked, or empty.
  WorkItem stealForkedTask(const WorkQueueThread &thief);
  /// Whether any worker holds forked or taken shared tasks.
  bool hasForkedTasks() const;
  /// Wakes one suspended worker group; false when none sleeps.
  bool takeAnySuspendedThread();
  /// Wakes `worker` if it announced that it sleeps.
  void takeSuspendedThread(size_t worker);
  void postGroup(size_t group, size_t except = ~size_t(0));
  /// Moves overflow tasks to the shared queue; false when there were none.
  bool moveOverflowTasks();
  /// Returns once no worker runs a task and none is queued.
  void drainToQuiescence(WorkQueueThread *caller);
  /// Posts every worker that might sleep on a stranded task; true when a
  /// task was stranded.
  bool wakeWorkersWithStrandedTasks();
  size_t getNumThreadedWorkers() const {
    return sharedState.mainWillDonate ? numWorkers - 1 : numWorkers;
  }

  const size_t numWorkers;
  WorkQueueThread *workers;
  const llvm::SmallVector<size_t, 6> partitionCpuIds;
  SharedThreadState sharedState;
  alignas(kCacheLineSize) ConcurrentMPMCQueue<WorkItem> taskList;
  /// Set while one spinning worker looks at `taskList`; the other spinning
  /// workers take what it passed on instead of contending for the queue.
  AlignedAtomic<bool> sharedQueueTaker{false};
  std::mutex overflowMutex;
  llvm::SmallVector<WorkItem, 1> overflowTaskList;
  /// Mirrors whether `overflowTaskList` holds tasks, so that workers look
  /// without the mutex before they sleep.
  std::atomic<bool> hasOverflowTasks{false};
  const std::string poolName;
};

} // namespace Detail
} // namespace Q::Korvo

#endif // KORVO_RUNTIME_THREADPOOLWORKQUEUE_H
