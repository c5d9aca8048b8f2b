//===- ThreadPoolWorkQueue.cpp - The runtime's pool of workers ------------===//
//
// Wake-ups: a worker sets its bit in `suspendedThreads` and then looks at
// every place a task could be for it; whoever queues a task first publishes
// it and then looks at the bits. A full barrier on both sides makes sure that
// at least one of the two sees the other, so a task is never left queued
// while every worker that could run it sleeps. Tasks are queued far more
// often than workers go to sleep, and an adder's fence waits for its stores
// to reach cache lines that the idle workers keep reading; so where the
// system allows, the barrier is asymmetric: the adder only keeps the
// compiler from reordering its publication and its look (`adderBarrier`),
// and the worker going to sleep makes every running thread of the process
// execute a full barrier (`sleeperBarrier`, membarrier(2)). An adder that
// was not running then passed a context switch, which is a full barrier too.
// Any membarrier of the process that begins once the announcement is
// visible and returns before the last look serves the sleeper as well as
// one of its own, so workers that go to sleep together share one
// (`sharedMembarrier`): each costs an interrupt of every processor that
// runs a thread of the process, a VM exit on a virtual machine, and the
// kernel issues them one at a time.
// Pools whose workers do not busy-wait sleep at every idle moment and keep
// the symmetric fences.
//
// Untargeted tasks that a worker queues stay in its own work-stealing deque
// of forks instead of the shared queue (those beyond its capacity go there);
// everyone else takes them oldest first, as from the shared queue. Only the
// order of a waiting worker differs: after its local tasks it takes its own
// newest fork before any targeted, shared or stolen task, and those it takes
// only while its stack has room. Taking the oldest task instead nested that
// task's whole subtree of waits on the waiter's stack, so stack use grew with
// the number of queued tasks rather than with the depth of the recursion.
// A wait runs those local tasks and own forks before it attaches anything to
// the values: most values it waits for are made ready by them, on its own
// thread, and then need neither a waiter nor a wake-up.
//
// A waiting worker below its stack margin takes nothing else, so a pool
// whose every worker waits there would leave shared work queued for good,
// although that work may be what they wait for. The last threaded worker to
// start a wait below its margin therefore stays a worker that takes
// everything, like one with stack: it announces itself and runs whatever
// else it takes on a spare stack of its own, mapped once at the full worker
// stack size and switched to on the same thread. The task runs as this
// worker, so its own waits are a worker's, nesting on the spare stack. Only
// the owner's newest forks and local tasks still nest on the short stack.
// While some worker has stack, the short ones leave shared work to it.
//
// Consumers of the shared queue that take one task each keep stealing the
// cache lines of the thread that fills it. So a worker in its own loop that
// finds a long shared queue takes up to half of it at once, runs the oldest
// and keeps the rest, oldest first, where it and everyone else take them
// before anything still in the shared queue; the kept tasks are published
// anew, with the wake-ups their adders gave them. Of the workers that spin,
// only one at a time looks at the shared queue; the others take from what
// workers kept, half of what they find, so that kept tasks spread out in a
// few rounds instead of one take per task on one worker's lock. A worker
// that has just run a task or is about to sleep looks at the shared queue
// regardless, so none depends on a descheduled looker. Idle workers back off
// between their looks and yield the processor while they busy-wait, so that
// they do not crowd out the threads that queue their work.
//
// Shutdown: the queue first drains to quiescence (every worker asleep in its
// thread loop, nothing queued anywhere, nobody woke meanwhile), so tasks that
// running tasks queue are run too; only then are the workers told to leave.
//
//===----------------------------------------------------------------------===//

#include "Korvo/Runtime/ThreadPoolWorkQueue.h"

#include "Korvo/Globals/KorvoGlobals.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Support/ThreadAffinity.h"
#include "Support/Config.h"
#include "Support/ProcessUtils.h"
#include "Support/Threading/NUMATopology.h"
#include "Support/Threading/SignalStack.h"
#include "Support/Threading/SpinWait.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Compiler.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Threading.h"
#include "llvm/Support/raw_ostream.h"

#include <bit>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#if LLVM_THREAD_SANITIZER_BUILD
#include <sanitizer/tsan_interface.h>
#endif
#if LLVM_ADDRESS_SANITIZER_BUILD
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__linux__) && __has_include(<linux/membarrier.h>)
#include <linux/futex.h>
#include <linux/membarrier.h>
#define KORVO_HAVE_MEMBARRIER 1
#else
#define KORVO_HAVE_MEMBARRIER 0
#endif

#define DEBUG_TYPE "korvo"

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::Detail;

namespace {

/// Slots the shared task list of a pool of `numWorkers` workers starts with.
size_t getTaskListCapacity(size_t numWorkers) {
  return numWorkers * kTaskListSlotsPerThread;
}

/// The index of the worker the calling thread runs as, in whichever queue
/// started it; 0 elsewhere, which is how a donated thread is recognised as
/// worker 0 without storing anything.
constinit thread_local size_t localWorkerIDInTLS = 0;

/// `llvm::get_threadid` is a system call; the owning-worker test runs on
/// every `addLocalTask`.
uint64_t getCurrentThreadId() {
  static constinit thread_local uint64_t threadId = 0;
  if (LLVM_UNLIKELY(threadId == 0))
    threadId = llvm::get_threadid();
  return threadId;
}

/// Makes a worker's local list the calling thread's sink for the values of
/// its queue's device while the worker loop runs, and puts back the sink of
/// an enclosing loop (of another queue the thread is donated to) afterwards.
class ScopedLocalTaskSink {
public:
  ScopedLocalTaskSink(llvm::SmallVectorImpl<WorkItem> &tasks,
                      CompactCPUDevicePtr device)
      : previous(Korvo::Detail::localTaskSinkInTLS) {
    // Queues made for tests may have no device; their values go the long way.
    if (!device.isValid())
      return;
    Korvo::Detail::localTaskSinkInTLS = {
        &tasks, device.getIndex(),
        Korvo::Detail::CPUDeviceTable::getSingleton().getGeneration(
            device.getIndex())};
  }
  ~ScopedLocalTaskSink() { Korvo::Detail::localTaskSinkInTLS = previous; }

  ScopedLocalTaskSink(const ScopedLocalTaskSink &) = delete;
  ScopedLocalTaskSink &operator=(const ScopedLocalTaskSink &) = delete;

private:
  Korvo::Detail::LocalTaskSink previous;
};

/// The stack the calling thread runs on; a size of 0 when it is unknown.
struct StackBounds {
  uintptr_t low = 0;
  size_t size = 0;
};

/// The thread's own stack until a worker switches to a spare one.
StackBounds &getStackBounds() {
  static thread_local StackBounds bounds = [] {
    StackBounds result;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
      return result;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
      result.low = reinterpret_cast<uintptr_t>(low);
      result.size = size;
    }
    pthread_attr_destroy(&attr);
    return result;
  }();
  return bounds;
}

/// A waiting worker nests work its wait does not depend on only while more
/// than this share of its stack (and at least the minimum) is left: the
/// nested task itself may need deep stack.
constexpr size_t kNestingStackMarginDivisor = 4;
constexpr size_t kMinNestingStackMarginBytes = 256 * 1024;

/// The longest pause, in pause instructions, between two looks for work of a
/// busy-waiting worker.
constexpr unsigned kMaxBusyWaitBackoffPauses = 64;

/// How often a busy-waiting worker whose pauses are at their longest gives
/// up its processor.
constexpr std::chrono::microseconds kBusyWaitYieldInterval(10);

/// Whether this process may use expedited membarrier(2); registered once.
bool hasAsymmetricBarrier() {
#if KORVO_HAVE_MEMBARRIER
  static const bool registered = [] {
    long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    return commands >= 0 &&
           (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
           syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0,
                   0) == 0;
  }();
  return registered;
#else
  return false;
#endif
}

/// The adder's half of the wake-up handshake: between publishing a task and
/// looking at `suspendedThreads`.
inline void adderBarrier(const SharedThreadState &state) {
  if (LLVM_LIKELY(state.asymmetricBarrier))
    std::atomic_signal_fence(std::memory_order_seq_cst);
  else
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

#if KORVO_HAVE_MEMBARRIER
/// The process's membarriers, counted so that one serves every sleeper of
/// every pool whose announcement came before it began. Only one is issued
/// at a time: the kernel runs them one after another anyway, each costing
/// an interrupt of every processor that runs a thread of the process, and
/// workers that go to sleep together would otherwise queue for its lock.
struct SharedMembarriers {
  /// Tickets handed out, one per barrier, in the order they are issued.
  std::atomic<uint64_t> begun{0};
  /// One more than the ticket of the last barrier that returned.
  std::atomic<uint64_t> ended{0};
  /// Held by the one thread issuing a barrier.
  std::atomic<bool> issuing{false};
  /// The futex word that waiters for a barrier in flight sleep on; it
  /// changes after every barrier has returned.
  std::atomic<uint32_t> endings{0};
  /// Threads sleeping on `endings`, so that an issuer with none makes no
  /// system call for them.
  std::atomic<uint32_t> sleepers{0};
};

SharedMembarriers &getSharedMembarriers() {
  static SharedMembarriers barriers;
  // A child of fork has only the forking thread: a barrier that another
  // thread was issuing has no issuer there, and nobody sleeps on it.
  static const bool forkHandled = [] {
    pthread_atfork(nullptr, nullptr, [] {
      barriers.issuing.store(false, std::memory_order_relaxed);
      barriers.sleepers.store(0, std::memory_order_relaxed);
    });
    return true;
  }();
  (void)forkHandled;
  return barriers;
}

/// One membarrier that began after the calling thread's earlier accesses
/// and returned before its later ones: its own, or one that another thread
/// issued meanwhile.
///
/// Why another's serves: the caller announced itself by a sequentially
/// consistent read-modify-write, then fenced, then read `begun`. A barrier
/// whose ticket is the value read or a later one took it by a
/// read-modify-write of `begun` that comes after that read in the one order
/// of sequentially consistent operations, hence after the announcement, and
/// its issuer enters the kernel only after taking it. So at the point where
/// the barrier makes a running adder execute a full fence, the announcement
/// is visible to it: an adder that looks at the bits after that point sees
/// it. An adder that looked before that point published its task before it
/// too; the point precedes the barrier's return, which precedes the
/// issuer's release store of `ended`, which the caller reads with acquire
/// before its last look, and the last look finds the task. These are the
/// two cases of the caller's own barrier.
void sharedMembarrier() {
  SharedMembarriers &barriers = getSharedMembarriers();
  const uint64_t ticket = barriers.begun.load();
  // A barrier in flight may take milliseconds here: its interrupts wait for
  // processors that the host has descheduled. Its waiters block until it
  // returns instead of spinning or yielding all that time.
  SpinWaiter<false> spinner;
  while (true) {
    uint32_t endings = barriers.endings.load();
    if (barriers.ended.load(std::memory_order_acquire) > ticket)
      return;
    if (!barriers.issuing.load(std::memory_order_relaxed) &&
        !barriers.issuing.exchange(true, std::memory_order_acquire))
      break;
    if (spinner.wait())
      continue;
    // The issuer changes the word after `ended` and then looks for
    // sleepers; the word read before that look makes the sleep return at
    // once if the change came in between.
    barriers.sleepers.fetch_add(1);
    syscall(SYS_futex, &barriers.endings, FUTEX_WAIT_PRIVATE, endings, nullptr,
            nullptr, 0);
    barriers.sleepers.fetch_sub(1);
  }
  // Issuers take tickets one at a time, so `ended` only grows.
  uint64_t own = barriers.begun.fetch_add(1);
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
    // Registered, so it cannot fail; adders rely on it.
    llvm::report_fatal_error("membarrier failed after registration");
  barriers.ended.store(own + 1, std::memory_order_release);
  barriers.issuing.store(false, std::memory_order_release);
  barriers.endings.fetch_add(1);
  if (barriers.sleepers.load() != 0)
    syscall(SYS_futex, &barriers.endings, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}
#endif

/// The sleeper's half: between announcing itself and its last look. The
/// membarrier acts as a full fence at some point of every other running
/// thread's program, between the announcement and the last look. An adder
/// whose look at the bits came before that point had published its task
/// before it too, so the last look finds the task; an adder whose look came
/// after it sees the announcement and wakes a sleeper. Either way the task
/// is not left behind. Workers that go to sleep at the same time share one
/// membarrier (`sharedMembarrier`), which is all the argument needs.
void sleeperBarrier(const SharedThreadState &state) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
#if KORVO_HAVE_MEMBARRIER
  if (state.asymmetricBarrier)
    sharedMembarrier();
#endif
}

constexpr uint64_t kIdleWorkerUnit = 1;
constexpr uint64_t kIdleWorkerMask = 0xFFFFFFFF;
constexpr uint64_t kWakeUpUnit = uint64_t(1) << 32;

} // namespace

//===----------------------------------------------------------------------===//
// Configuration
//===----------------------------------------------------------------------===//

ErrorOr<uint32_t>
Korvo::Detail::parseWorkerStackSizeBytes(std::optional<llvm::StringRef> value) {
  if (!value)
    return kDefaultWorkerStackSizeBytes;
  constexpr int32_t kMaxMiB = std::numeric_limits<uint32_t>::max() >> 20;
  int32_t mebibytes = 0;
  if (value->getAsInteger(10, mebibytes) || mebibytes <= 0 ||
      mebibytes > kMaxMiB)
    return Error("'" + *value + "' is not a whole number of MiB from 1 to " +
                 llvm::Twine(kMaxMiB));
  return static_cast<uint32_t>(mebibytes) << 20;
}

uint32_t Korvo::getWorkerStackSizeBytes() {
  static const uint32_t stackSizeBytes = [] {
    std::optional<std::string> text;
    if (ErrorOr<Config> config = Config::open())
      if (std::optional<llvm::StringRef> value =
              config->maybeGetValue("runtime.worker_stack_size_mb"))
        text = value->str();
    ErrorOr<uint32_t> size = parseWorkerStackSizeBytes(
        text ? std::optional<llvm::StringRef>(*text) : std::nullopt);
    if (size)
      return *size;
    llvm::errs() << "runtime.worker_stack_size_mb: " << size.getError()
                 << "; using " << (kDefaultWorkerStackSizeBytes >> 20)
                 << " MiB\n";
    return kDefaultWorkerStackSizeBytes;
  }();
  return stackSizeBytes;
}

size_t Korvo::Detail::getMulticastFactor(size_t numWorkers) {
  if (numWorkers <= kSuspendedThreadsBitVectorWidth)
    return 0;
  return static_cast<size_t>(std::ceil(
      std::log2(static_cast<float>(numWorkers) /
                static_cast<float>(kSuspendedThreadsBitVectorWidth))));
}

//===----------------------------------------------------------------------===//
// ForkedTaskQueue
//===----------------------------------------------------------------------===//

ForkedTaskQueue::~ForkedTaskQueue() {
  assert(items.empty() && "destroying a worker with pending forked tasks");
}

class ForkedTaskQueue::Lock {
public:
  /// Waits for the lock.
  explicit Lock(ForkedTaskQueue &queue) : queue(queue) {
    SpinWaiter<true> waiter;
    while (queue.locked.exchange(true, std::memory_order_acquire))
      while (queue.locked.load(std::memory_order_relaxed))
        waiter.wait();
    owns = true;
  }
  /// Takes the lock only if nobody holds it.
  Lock(ForkedTaskQueue &queue, std::try_to_lock_t) : queue(queue) {
    owns = !queue.locked.load(std::memory_order_relaxed) &&
           !queue.locked.exchange(true, std::memory_order_acquire);
  }
  Lock(const Lock &) = delete;
  Lock &operator=(const Lock &) = delete;
  ~Lock() {
    if (owns)
      queue.locked.store(false, std::memory_order_release);
  }
  bool ownsLock() const { return owns; }

private:
  ForkedTaskQueue &queue;
  bool owns = false;
};

void ForkedTaskQueue::push(WorkItem &&workItem) {
  Lock lock(*this);
  items.push_back(std::move(workItem));
  size.store(items.size(), std::memory_order_relaxed);
}

void ForkedTaskQueue::pushAll(llvm::MutableArrayRef<WorkItem> newItems) {
  Lock lock(*this);
  for (WorkItem &item : newItems)
    items.push_back(std::move(item));
  size.store(items.size(), std::memory_order_relaxed);
}

WorkItem ForkedTaskQueue::takeNewest() {
  if (empty())
    return WorkItem();
  Lock lock(*this);
  if (items.empty())
    return WorkItem();
  WorkItem item = std::move(items.back());
  items.pop_back();
  size.store(items.size(), std::memory_order_relaxed);
  return item;
}

WorkItem ForkedTaskQueue::takeOldest() {
  if (empty())
    return WorkItem();
  Lock lock(*this);
  if (items.empty())
    return WorkItem();
  WorkItem item = std::move(items.front());
  items.pop_front();
  size.store(items.size(), std::memory_order_relaxed);
  return item;
}

WorkItem ForkedTaskQueue::tryTakeOldest() {
  if (empty())
    return WorkItem();
  Lock lock(*this, std::try_to_lock);
  if (!lock.ownsLock() || items.empty())
    return WorkItem();
  WorkItem item = std::move(items.front());
  items.pop_front();
  size.store(items.size(), std::memory_order_relaxed);
  return item;
}

size_t
ForkedTaskQueue::tryTakeOldestShare(llvm::MutableArrayRef<WorkItem> out) {
  if (empty() || out.empty())
    return 0;
  Lock lock(*this, std::try_to_lock);
  if (!lock.ownsLock() || items.empty())
    return 0;
  size_t count = std::min((items.size() + 1) / 2, out.size());
  for (size_t i = 0; i < count; ++i) {
    out[i] = std::move(items.front());
    items.pop_front();
  }
  size.store(items.size(), std::memory_order_relaxed);
  return count;
}

//===----------------------------------------------------------------------===//
// WorkQueueThread
//===----------------------------------------------------------------------===//

WorkQueueThread::WorkQueueThread(ThreadPoolWorkQueue &queue,
                                 size_t localWorkerID, size_t cpuID,
                                 std::chrono::microseconds busyWaitTime,
                                 size_t globalWorkerId)
    : queue(queue), affinityTaskList(kAffinityTaskListSize),
      forkedTasks(kForkedTasksPerWorker), localWorkerID(localWorkerID),
      cpuID(cpuID), busyWaitTime(busyWaitTime), sema(0),
      globalWorkerId(globalWorkerId) {}

WorkQueueThread::~WorkQueueThread() {
  assert(localTaskList.empty() &&
         "destroying workqueuethread with pending local work items");
  assert(localSpillQueue.empty() &&
         "destroying Workqueuethread with pending fallback work items");
  assert(forkedTasks.empty() &&
         "destroying a worker with pending forked tasks");
  for (SpareStack &stack : spareStacks)
    munmap(stack.mapping, stack.mappingSize);
}

SharedThreadState &WorkQueueThread::getSharedState() const {
  return queue.sharedState;
}

bool WorkQueueThread::isDonated() const {
  return localWorkerID == 0 && getSharedState().mainWillDonate;
}

void WorkQueueThread::start() {
  if (isDonated()) {
    uint64_t id = getCurrentThreadId();
    assert(id != 0 && "get_threadid returned zero for the main thread");
    threadID.store(id);
    return;
  }
  // A thread that cannot be made (the address space or the number of
  // threads is limited) ends the process as exhausted memory does: one line
  // that says why, status 1, what was printed kept.
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (!error)
    error = pthread_attr_setstacksize(&attributes, getWorkerStackSizeBytes());
  pthread_t handle;
  if (!error)
    error = pthread_create(&handle, &attributes, &WorkQueueThread::threadEntry,
                           this);
  pthread_attr_destroy(&attributes);
  if (error) {
    // Kept for the rest of the process: the line is read as it ends.
    static char line[160];
    std::snprintf(line, sizeof(line), "cannot start a worker thread: %s",
                  std::strerror(error));
    TCMallocGlobals::setOutOfMemoryLine(line);
    TCMallocGlobals::exitOutOfMemory();
  }
  thread = handle;
}

void *WorkQueueThread::threadEntry(void *worker) {
  static_cast<WorkQueueThread *>(worker)->runOnThread();
  return nullptr;
}

void WorkQueueThread::join() {
  // Not an assertion: one prints its source, which splits this text.
  if (!getSharedState().doneFlag.load(std::memory_order_acquire))
    llvm::report_fatal_error("must not destroy a WorkQueueThread object that "
                             "is not pending completion.");
  if (thread) {
    pthread_join(*thread, nullptr);
    thread.reset();
  }
}

void WorkQueueThread::runOnThread() {
  assert(!isDonated() &&
         "the WorkQueueThread for the main thread should not be run");
  ScopedSignalAltStack altStack;
  localWorkerIDInTLS = localWorkerID;
  if (getSharedState().numaNode != kAnyNumaNode)
    Korvo::Detail::globalWorkerIDInTLS = globalWorkerId;
  CompactCPUDevicePtr::setCurrentCPUDevice(getSharedState().cpuDevicePtr);
  uint64_t id = getCurrentThreadId();
  assert(id != 0 && "get_threadid returned zero for a worker thread");
  threadID.store(id);
  llvm::set_thread_name(llvm::Twine(queue.poolName) +
                        llvm::Twine(localWorkerID));
  setThreadAffinity(cpuID);
  ScopedLocalTaskSink sink(localTaskList, getSharedState().cpuDevicePtr);
  runItemsImpl([] { return false; },
               [this] {
                 return getSharedState().doneFlag.load(
                     std::memory_order_acquire);
               },
               /*waitForTasks=*/true, /*inThreadLoop=*/true,
               /*awaiting=*/false);
}

void WorkQueueThread::addAffinityTask(WorkItem &&workItem) {
  if (affinityTaskList.enqueue(workItem))
    return;
  std::lock_guard<std::mutex> lock(localSpillQueueMutex);
  localSpillQueue.push_back(std::move(workItem));
}

void WorkQueueThread::runLocalTasks() {
  // Tasks may append to the list while it is swept, and a task that awaits
  // sweeps it further from a nested loop; the index is shared by both. A
  // list whose items have all been taken starts over before the next one
  // runs, so that a chain of tasks that each append the next reuses one
  // slot instead of growing the list by one item per link.
  while (nextLocalTaskListIndex < localTaskList.size()) {
    WorkItem item = std::move(localTaskList[nextLocalTaskListIndex++]);
    if (nextLocalTaskListIndex == localTaskList.size()) {
      localTaskList.clear();
      nextLocalTaskListIndex = 0;
    }
    item();
  }
  localTaskList.clear();
  nextLocalTaskListIndex = 0;
}

WorkItem WorkQueueThread::takeOneQueuedTask(bool batch, bool spinning) {
  if (WorkItem item = affinityTaskList.dequeue())
    return item;
  // A steal fails when a thief claims the same task: look again while any
  // is left, as a take that waited for its turn would.
  while (!forkedTasks.empty())
    if (WorkItem item = forkedTasks.steal())
      return item;
  // Shared tasks that workers took together are older than any still in the
  // shared queue; taking them first also spares the queue's producers.
  if (WorkItem item = takenSharedTasks.takeOldest())
    return item;
  if (WorkItem item = queue.stealTakenSharedTask(*this, batch))
    return item;
  if (WorkItem item = queue.takeSharedTask(*this, batch, spinning))
    return item;
  return queue.stealForkedTask(*this);
}

bool WorkQueueThread::runOwnWorkUntilReady(
    llvm::ArrayRef<AnyAsyncValueRef> values) {
  auto allReady = [values] {
    return llvm::all_of(
        values, [](const AnyAsyncValueRef &value) { return value.isReady(); });
  };
  while (true) {
    runLocalTasks();
    if (allReady())
      return true;
    WorkItem item = forkedTasks.pop();
    if (!item)
      return false;
    item();
    if (allReady())
      return true;
  }
}

bool WorkQueueThread::hasStackForNestedWork() {
  const StackBounds &bounds = getStackBounds();
  if (bounds.size == 0)
    return true;
  size_t margin = std::max(bounds.size / kNestingStackMarginDivisor,
                           kMinNestingStackMarginBytes);
  auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return frame > bounds.low && frame - bounds.low > margin;
}

void WorkQueueThread::beginShortOfStackWait() {
  if (shortOfStackWaits++ == 0)
    getSharedState().workersShortOfStack.fetch_add(1);
}

void WorkQueueThread::endShortOfStackWait() {
  if (--shortOfStackWaits == 0)
    getSharedState().workersShortOfStack.fetch_sub(1);
}

bool WorkQueueThread::mayRescue() const {
  return spareStacksInUse < kMaxSpareStacksPerWorker &&
         getSharedState().workersShortOfStack.load() ==
             queue.getNumThreadedWorkers();
}

namespace {

/// What a worker runs on a spare stack.
struct SpareStackCall {
  llvm::function_ref<void()> body;
  ucontext_t caller;
  ucontext_t callee;
#if LLVM_THREAD_SANITIZER_BUILD
  void *callerFiber = nullptr;
#endif
#if LLVM_ADDRESS_SANITIZER_BUILD
  void *fakeStack = nullptr;
  const void *callerBottom = nullptr;
  size_t callerSize = 0;
#endif
};

/// Runs on the spare stack and switches back explicitly: it never returns,
/// so nothing on the spare stack outlives the task.
void runSpareStackCall(unsigned high, unsigned low) {
  auto *call = reinterpret_cast<SpareStackCall *>(
      (static_cast<uintptr_t>(high) << 32) | low);
#if LLVM_ADDRESS_SANITIZER_BUILD
  __sanitizer_finish_switch_fiber(nullptr, &call->callerBottom,
                                  &call->callerSize);
#endif
  call->body();
#if LLVM_ADDRESS_SANITIZER_BUILD
  __sanitizer_start_switch_fiber(nullptr, call->callerBottom, call->callerSize);
#endif
#if LLVM_THREAD_SANITIZER_BUILD
  __tsan_switch_to_fiber(call->callerFiber, 0);
#endif
  swapcontext(&call->callee, &call->caller);
  llvm_unreachable("a finished spare-stack call was resumed");
}

size_t getPageSize() {
  static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return pageSize;
}

} // namespace

void WorkQueueThread::runOnSpareStack(WorkItem &item) {
  assert(spareStacksInUse < kMaxSpareStacksPerWorker &&
         "too many spare stacks in use");
  const size_t pageSize = getPageSize();
  if (spareStacksInUse == spareStacks.size()) {
    // Reserved, not committed: only the pages the task touches cost memory.
    size_t size = getWorkerStackSizeBytes() + pageSize;
    void *mapping =
        mmap(nullptr, size, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
      llvm::report_fatal_error("unable to map a spare worker stack");
    if (mprotect(mapping, pageSize, PROT_NONE) != 0)
      llvm::report_fatal_error("unable to guard a spare worker stack");
    spareStacks.push_back({mapping, size});
  }
  SpareStack &stack = spareStacks[spareStacksInUse++];
  char *low = static_cast<char *>(stack.mapping) + pageSize;
  size_t size = stack.mappingSize - pageSize;

  // What the task leaves in this worker's local list and forked tasks is
  // its own work, not what the short wait below depends on: it runs here
  // too. Both were empty when the task was taken.
  auto body = [&] {
    item();
    while (true) {
      runLocalTasks();
      WorkItem fork = forkedTasks.pop();
      if (!fork)
        break;
      fork();
    }
  };
  SpareStackCall call;
  call.body = body;
  if (getcontext(&call.callee) != 0)
    llvm::report_fatal_error("unable to prepare a spare worker stack");
  call.callee.uc_stack.ss_sp = low;
  call.callee.uc_stack.ss_size = size;
  call.callee.uc_link = nullptr;
  auto address = reinterpret_cast<uintptr_t>(&call);
  makecontext(&call.callee, reinterpret_cast<void (*)()>(runSpareStackCall), 2,
              static_cast<unsigned>(address >> 32),
              static_cast<unsigned>(address));

  StackBounds &bounds = getStackBounds();
  const StackBounds ownBounds = bounds;
  bounds = {reinterpret_cast<uintptr_t>(low), size};
#if LLVM_THREAD_SANITIZER_BUILD
  call.callerFiber = __tsan_get_current_fiber();
  void *fiber = __tsan_create_fiber(0);
  __tsan_switch_to_fiber(fiber, 0);
#endif
#if LLVM_ADDRESS_SANITIZER_BUILD
  __sanitizer_start_switch_fiber(&call.fakeStack, low, size);
#endif
  if (swapcontext(&call.caller, &call.callee) != 0)
    llvm::report_fatal_error("unable to switch to a spare worker stack");
#if LLVM_ADDRESS_SANITIZER_BUILD
  __sanitizer_finish_switch_fiber(call.fakeStack, nullptr, nullptr);
#endif
#if LLVM_THREAD_SANITIZER_BUILD
  __tsan_destroy_fiber(fiber);
#endif
  bounds = ownBounds;
  --spareStacksInUse;
}

bool WorkQueueThread::hasSpilledTasks() {
  std::lock_guard<std::mutex> lock(localSpillQueueMutex);
  return !localSpillQueue.empty();
}

uint64_t WorkQueueThread::getSuspendedBit() const {
  return uint64_t(1) << ((localWorkerID >> getSharedState().multicastFactor) &
                         (kSuspendedThreadsBitVectorWidth - 1));
}

void WorkQueueThread::markSuspended() {
  getSharedState().suspendedThreads.fetch_or(getSuspendedBit());
}

bool WorkQueueThread::withdrawSuspended() {
  std::atomic<uint64_t> &suspended = getSharedState().suspendedThreads;
  uint64_t bit = getSuspendedBit();
  if ((suspended.load(std::memory_order_relaxed) & bit) == 0 ||
      (suspended.fetch_and(~bit) & bit) == 0)
    return true;
  // The group's bit also spoke for members that may still sleep: they look
  // again and announce themselves anew.
  if (getSharedState().multicastFactor != 0)
    queue.postGroup(localWorkerID >> getSharedState().multicastFactor,
                    /*except=*/localWorkerID);
  return false;
}

void WorkQueueThread::releaseLocalTasks() {
  for (size_t i = nextLocalTaskListIndex; i < localTaskList.size(); ++i)
    queue.addSharedTask(std::move(localTaskList[i]));
  localTaskList.clear();
  nextLocalTaskListIndex = 0;
}

template <typename EarlyStop, typename LateStop>
void WorkQueueThread::runItemsImpl(EarlyStop earlyStop, LateStop lateStop,
                                   bool waitForTasks, bool inThreadLoop,
                                   bool awaiting) {
  using Clock = std::chrono::steady_clock;
  // The loop's frame stays where it is, and so does its distance to the end
  // of the stack.
  const bool shortOfStack = awaiting && !hasStackForNestedWork();
  const bool countShort = shortOfStack && !isDonated();
  if (countShort)
    beginShortOfStackWait();
  llvm::scope_exit endShortWait([&] {
    if (countShort)
      endShortOfStackWait();
  });
  // Once a rescuer, for the rest of this wait: others may count on it.
  bool rescuing = false;
  // Set while an adder's wake-up, taken from this worker's announcement, has
  // not been spent on a task: a waiting worker whose value became ready at
  // the same time would otherwise return with it, and the task it was meant
  // for would stay queued while the other workers sleep.
  bool owesWakeUp = false;
  auto passOnWakeUp = [&] {
    if (std::exchange(owesWakeUp, false))
      queue.takeAnySuspendedThread();
  };
  auto runTaken = [&](WorkItem &item) {
    if (shortOfStack)
      runOnSpareStack(item);
    else
      item();
  };
  while (true) {
    if (earlyStop()) {
      passOnWakeUp();
      return;
    }
    // Whatever a waiting worker runs nests on its stack. Its local tasks (the
    // continuations of values it made ready, among them its own wait's) and
    // its newest forked tasks are what it waits for, and nest only as deep as
    // the recursion that made them. Older or foreign work may hold a whole
    // subtree of further waits, so it nests only while the stack has room.
    runLocalTasks();
    if (earlyStop()) {
      passOnWakeUp();
      return;
    }
    if (awaiting)
      if (WorkItem item = forkedTasks.pop()) {
        item();
        continue;
      }
    if (countShort && !rescuing)
      rescuing = mayRescue();
    const bool mayNest = !shortOfStack || rescuing;
    // Only a worker in its own loop takes shared tasks in batches: one that
    // waits, or the donated thread, may return to code that runs no tasks.
    const bool batch = inThreadLoop;
    if (mayNest)
      if (WorkItem item = takeOneQueuedTask(batch)) {
        owesWakeUp = false;
        runTaken(item);
        continue;
      }
    if (!waitForTasks) {
      passOnWakeUp();
      return;
    }
    // Below the margin, unless it rescues, nothing but its own forks can
    // reach this worker, and it has none left until it returns.
    auto takeTask = [&](bool spinning) {
      return mayNest ? takeOneQueuedTask(batch, spinning) : WorkItem();
    };

    // Spin, then busy-wait, looking for a task at every step.
    SpinWaiter<false> spinner;
    std::optional<Clock::time_point> deadline;
    unsigned backoffPauses = 1;
    Clock::time_point lastYield;
    bool ranTask = false;
    while (true) {
      if (WorkItem item = takeTask(/*spinning=*/true)) {
        owesWakeUp = false;
        runTaken(item);
        ranTask = true;
        break;
      }
      if (lateStop()) {
        passOnWakeUp();
        return;
      }
      if (spinner.wait())
        continue;
      if (busyWaitTime.count() == 0 ||
          getSharedState().draining.load(std::memory_order_relaxed))
        break;
      Clock::time_point now = Clock::now();
      if (!deadline) {
        // Saturates: the busy-wait time may be arbitrarily large.
        auto headroom = std::chrono::duration_cast<std::chrono::microseconds>(
            Clock::time_point::max() - now);
        deadline = busyWaitTime < headroom ? now + busyWaitTime
                                           : Clock::time_point::max();
      } else if (now >= *deadline) {
        break;
      }
      // Each look reads lines that adders write; idle workers that look
      // back to back slow down the very threads that queue their work. Once
      // the pauses are long the worker also yields, every few microseconds:
      // with a worker on every processor, a spinning one would keep the
      // thread that queues the work off its processor. A yield at every
      // look made the idle workers of a build enter the kernel tens of
      // thousands of times, most of them with nobody to yield to.
      if (backoffPauses == kMaxBusyWaitBackoffPauses &&
          now - lastYield >= kBusyWaitYieldInterval) {
        sched_yield();
        lastYield = now;
        continue;
      }
      for (unsigned i = 0; i < backoffPauses; ++i)
        Q::Detail::cpuPause();
      backoffPauses = std::min(backoffPauses * 2, kMaxBusyWaitBackoffPauses);
    }
    if (ranTask)
      continue;

    // Tasks aimed at this worker that did not fit its ring buffer, last
    // spilled first; they run as local tasks, so not below the margin.
    if (!shortOfStack) {
      std::lock_guard<std::mutex> lock(localSpillQueueMutex);
      if (!localSpillQueue.empty()) {
        while (!localSpillQueue.empty())
          localTaskList.push_back(localSpillQueue.pop_back_val());
        continue;
      }
    }
    if (mayNest && queue.hasOverflowTasks.load(std::memory_order_relaxed) &&
        queue.moveOverflowTasks())
      continue;

    // Nobody may pick the donated worker, or one short of stack that does
    // not rescue, to run a shared task: the former may have gone back to its
    // own work, the latter would refuse. Their awaited values post them
    // directly.
    const bool announce = !isDonated() && mayNest;
    if (announce) {
      markSuspended();
      sleeperBarrier(getSharedState());
    } else {
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }

    // A worker that leaves for other work withdraws its announcement, so
    // that nobody counts on it to run a shared task while others sleep. If
    // somebody already took the announcement, the wake-up it sent goes to
    // another sleeper instead.
    auto leaveForOtherWork = [&] {
      if (announce && withdrawSuspended())
        queue.takeAnySuspendedThread();
    };

    // The last look covers every place a task for this worker may be in; a
    // failed dequeue while a queue is not empty is a consumer race, not an
    // empty queue.
    if (WorkItem item = takeTask(/*spinning=*/false)) {
      leaveForOtherWork();
      owesWakeUp = false;
      runTaken(item);
      continue;
    }
    if (mayNest && (queue.taskList.size_approx() != 0 ||
                    (!shortOfStack && hasSpilledTasks()) ||
                    queue.hasOverflowTasks.load(std::memory_order_relaxed) ||
                    queue.hasForkedTasks())) {
      if (announce && withdrawSuspended())
        owesWakeUp = true;
      continue;
    }
    if (earlyStop()) {
      leaveForOtherWork();
      passOnWakeUp();
      return;
    }
    // Whatever an earlier wake-up was meant for is gone or published anew
    // since: nothing is queued, and later adders see the announcement.
    owesWakeUp = false;

    bool countIdle = inThreadLoop && getSharedState().draining.load();
    if (countIdle)
      getSharedState().idleWorkers.fetch_add(kIdleWorkerUnit);
    sema.wait();
    // Whoever wakes this worker from here on posts again. An exchange, so
    // that what a waker whose post this absorbed published before its own
    // exchange is seen by the next look.
    wakePending.exchange(false);
    if (countIdle)
      getSharedState().idleWorkers.fetch_add(kWakeUpUnit - kIdleWorkerUnit);
    // Posts also come from awaited values and shutdown, which leave the
    // announcement in place.
    if (announce && withdrawSuspended())
      owesWakeUp = true;
  }
}

template <typename EarlyStop, typename LateStop>
void WorkQueueThread::runItemsOnOwningThread(EarlyStop earlyStop,
                                             LateStop lateStop,
                                             bool waitForTasks, bool awaiting) {
  auto run = [&] {
    runItemsImpl(earlyStop, lateStop, waitForTasks, /*inThreadLoop=*/false,
                 awaiting);
  };
  if (!isDonated()) {
    run();
    return;
  }
  // The donated thread is pinned only while it runs tasks, and takes the
  // continuations of its device's values into its local list only then.
  if (donatedLoopDepth++ == 0) {
    ScopedLocalTaskSink sink(localTaskList, getSharedState().cpuDevicePtr);
    runWithThreadAffinity(cpuID, run);
  } else {
    run();
  }
  if (--donatedLoopDepth == 0)
    releaseLocalTasks();
}

//===----------------------------------------------------------------------===//
// ThreadPoolWorkQueue
//===----------------------------------------------------------------------===//

ThreadPoolWorkQueue::ThreadPoolWorkQueue(
    CompactCPUDevicePtr cpuDevicePtr, llvm::ArrayRef<size_t> cpuIds,
    bool mainWillDonate, std::chrono::microseconds threadBusyWaitTime,
    std::string_view poolName, int32_t numaNode, size_t globalWorkerIdOffset)
    : numWorkers(cpuIds.size()), workers(nullptr),
      partitionCpuIds(cpuIds.begin(), cpuIds.end()),
      // A pool of one thread keeps a real worker: a donated thread runs
      // tasks only while it waits, which may be never.
      // Workers that do not busy-wait go to sleep whenever they are idle,
      // so often that the sleeper's barrier would cost more than the
      // adders' fences it saves.
      sharedState(cpuDevicePtr, mainWillDonate && cpuIds.size() > 1, numaNode,
                  Korvo::Detail::getMulticastFactor(cpuIds.size()),
                  threadBusyWaitTime.count() > 0 && hasAsymmetricBarrier()),
      taskList(getTaskListCapacity(cpuIds.size())), poolName(poolName) {
  assert(numWorkers <= kMaxWorkers && "too many workers for bitvec width");
  workers = static_cast<WorkQueueThread *>(
      alignedAlloc(kCacheLineSize, numWorkers * sizeof(WorkQueueThread)));
  assert(workers && "Allocation of workers failed");
  assert((numaNode == kAnyNumaNode) == (globalWorkerIdOffset == ~size_t(0)) &&
         "globalWorkerIdOffset must be provided iff queue is a NUMA partition");
  for (size_t i = 0; i < numWorkers; ++i)
    new (&workers[i]) WorkQueueThread(
        *this, i, cpuIds[i], threadBusyWaitTime,
        numaNode == kAnyNumaNode ? ~size_t(0) : globalWorkerIdOffset + i);
  // Every worker exists before any starts: a running worker may wake others.
  for (size_t i = 0; i < numWorkers; ++i)
    workers[i].start();
  if (numaNode == kAnyNumaNode)
    CompactCPUDevicePtr::setCurrentCPUDevice(cpuDevicePtr);
}

ThreadPoolWorkQueue::~ThreadPoolWorkQueue() {
  assert(taskList.size_approx() == 0 &&
         "destroying ThreadPoolWorkQueue with pending work items");
  // A partition's queue never made the creating thread its device's.
  if (sharedState.numaNode == kAnyNumaNode)
    CompactCPUDevicePtr::releaseCurrentCPUDevice(sharedState.cpuDevicePtr);
  for (size_t i = 0; i < numWorkers; ++i)
    workers[i].~WorkQueueThread();
  std::free(workers);
}

WorkQueueThread *ThreadPoolWorkQueue::getOwningWorkQueueThread() const {
  size_t index = localWorkerIDInTLS;
  if (index >= numWorkers)
    return nullptr;
  WorkQueueThread &worker = workers[index];
  if (worker.threadID.load(std::memory_order_relaxed) != getCurrentThreadId())
    return nullptr;
  return &worker;
}

void ThreadPoolWorkQueue::addTask(WorkItem &&workItem, int taskId) {
  assert(workItem && "workItem");
  WorkQueueThread *worker = getOwningWorkQueueThread();
  // A thread that is none of the workers may still be waking one after the
  // task has run; the queue must not shut down under it.
  HandOffScope handOff(worker ? nullptr : this);
  // The donated worker runs tasks only while it waits, which may be never;
  // a task aimed at it goes to whichever worker is free.
  if (taskId < 0 || (taskId == 0 && sharedState.mainWillDonate)) {
    if (worker && (!worker->isDonated() || worker->donatedLoopDepth != 0))
      addForkedTask(*worker, std::move(workItem));
    else
      addSharedTask(std::move(workItem));
    return;
  }
  assert(static_cast<size_t>(taskId) < numWorkers && "invalid worker id");
  workers[taskId].addAffinityTask(std::move(workItem));
  takeSuspendedThread(taskId);
}

void ThreadPoolWorkQueue::addLocalTask(WorkItem &&workItem) {
  assert(workItem && "invalid work item");
  WorkQueueThread *worker = getOwningWorkQueueThread();
  if (worker) {
    // The donated thread outside its loop would sit on the task.
    if (!worker->isDonated() || worker->donatedLoopDepth != 0) {
      worker->localTaskList.push_back(std::move(workItem));
      return;
    }
  }
  HandOffScope handOff(worker ? nullptr : this);
  addSharedTask(std::move(workItem));
}

void ThreadPoolWorkQueue::addSharedTask(WorkItem &&workItem) {
  if (LLVM_UNLIKELY(!taskList.enqueue(std::move(workItem)))) {
    addOverflowTask(std::move(workItem));
    return;
  }
  adderBarrier(sharedState);
  takeAnySuspendedThread();
}

void ThreadPoolWorkQueue::addForkedTask(WorkQueueThread &worker,
                                        WorkItem &&workItem) {
  // A worker that forked more than it keeps hands the rest to everyone.
  if (!worker.forkedTasks.push(workItem)) {
    addSharedTask(std::move(workItem));
    return;
  }
  adderBarrier(sharedState);
  takeAnySuspendedThread();
}

WorkItem ThreadPoolWorkQueue::takeSharedTask(WorkQueueThread &taker, bool batch,
                                             bool spinning) {
  // Consumers of the shared queue contend for the indices of the thread that
  // filled it, on that thread's own cache lines: a queue filled by one
  // thread and drained one take per task slows its producer down. An idle
  // worker that finds a long queue takes up to half of it at once and keeps
  // the rest where everyone can still take it.
  if (!batch) {
    WorkItem item;
    if (taskList.try_dequeue(item))
      return item;
    return WorkItem();
  }
  // Every look of a consumer reads, and every take writes, the lines that
  // the producer writes on each add; with many idle workers looking at once
  // the producer spends its time waiting for them. So of the workers that
  // spin, only one looks at a time, takes a share at once and passes the
  // rest on through its taken tasks; the others look there. The flag only
  // thins out the looks: a worker that has just run a task, or is about to
  // sleep, looks anyway, so that none waits for a descheduled looker.
  if (!spinning)
    return takeSharedTaskBatch(taker);
  if (sharedQueueTaker.load(std::memory_order_relaxed) ||
      sharedQueueTaker.exchange(true, std::memory_order_acquire))
    return WorkItem();
  WorkItem item = takeSharedTaskBatch(taker);
  sharedQueueTaker.store(false, std::memory_order_release);
  return item;
}

WorkItem ThreadPoolWorkQueue::takeSharedTaskBatch(WorkQueueThread &taker) {
  size_t queued = taskList.size_approx();
  // A look at an empty queue is all that a failed dequeue would do too.
  if (queued == 0)
    return WorkItem();
  if (queued == 1) {
    WorkItem item;
    if (taskList.try_dequeue(item))
      return item;
    return WorkItem();
  }
  size_t share = std::min(queued / 2 + 1, kMaxSharedTaskBatch);
  WorkItem items[kMaxSharedTaskBatch];
  size_t taken = taskList.try_dequeue_bulk(items, share);
  if (taken == 0)
    return WorkItem();
  if (taken > 1)
    passOnTakenTasks(taker, llvm::MutableArrayRef(items + 1, taken - 1));
  return std::move(items[0]);
}

WorkItem ThreadPoolWorkQueue::stealTakenSharedTask(WorkQueueThread &thief,
                                                   bool batch) {
  // Thieves that took one task each would all queue on the lock of the one
  // worker that takes from the shared queue. A thief takes half of what it
  // finds instead and keeps the rest, oldest first, for itself and further
  // thieves, so the tasks spread out in a few rounds. Only a worker in its
  // own loop keeps tasks, as for shared tasks.
  WorkItem items[kMaxSharedTaskBatch / 2];
  llvm::MutableArrayRef<WorkItem> out(items, batch ? std::size(items) : 1);
  // Starting beside the thief spreads thieves over the victims.
  for (size_t i = 1; i < numWorkers; ++i) {
    WorkQueueThread &victim = workers[(thief.localWorkerID + i) % numWorkers];
    size_t taken = victim.takenSharedTasks.tryTakeOldestShare(out);
    if (taken == 0)
      continue;
    if (taken > 1)
      passOnTakenTasks(thief, llvm::MutableArrayRef(items + 1, taken - 1));
    return std::move(items[0]);
  }
  return WorkItem();
}

void ThreadPoolWorkQueue::passOnTakenTasks(
    WorkQueueThread &taker, llvm::MutableArrayRef<WorkItem> rest) {
  taker.takenSharedTasks.pushAll(rest);
  // The rest is published anew, each with the wake-up its adder gave it:
  // the workers woken for them may have looked while they were in transit
  // and gone back to sleep.
  adderBarrier(sharedState);
  for (size_t i = 0; i < rest.size(); ++i)
    if (!takeAnySuspendedThread())
      break;
}

WorkItem ThreadPoolWorkQueue::stealForkedTask(const WorkQueueThread &thief) {
  for (size_t i = 1; i < numWorkers; ++i) {
    WorkQueueThread &victim = workers[(thief.localWorkerID + i) % numWorkers];
    if (WorkItem item = victim.forkedTasks.steal())
      return item;
  }
  return WorkItem();
}

bool ThreadPoolWorkQueue::hasForkedTasks() const {
  for (size_t i = 0; i < numWorkers; ++i)
    if (!workers[i].forkedTasks.empty() || !workers[i].takenSharedTasks.empty())
      return true;
  return false;
}

void ThreadPoolWorkQueue::addOverflowTask(WorkItem &&workItem) {
  {
    std::lock_guard<std::mutex> lock(overflowMutex);
    overflowTaskList.push_back(std::move(workItem));
    hasOverflowTasks.store(true, std::memory_order_relaxed);
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  takeAnySuspendedThread();
}

bool ThreadPoolWorkQueue::moveOverflowTasks() {
  size_t moved = 0;
  {
    std::lock_guard<std::mutex> lock(overflowMutex);
    if (overflowTaskList.empty())
      return false;
    while (!overflowTaskList.empty() &&
           taskList.enqueue(std::move(overflowTaskList.back()))) {
      overflowTaskList.pop_back();
      ++moved;
    }
    hasOverflowTasks.store(!overflowTaskList.empty(),
                           std::memory_order_relaxed);
  }
  // The mover runs one of them itself; others may help with the rest.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (size_t i = 1; i < moved; ++i)
    if (!takeAnySuspendedThread())
      break;
  return true;
}

bool ThreadPoolWorkQueue::takeAnySuspendedThread() {
  std::atomic<uint64_t> &suspended = sharedState.suspendedThreads;
  uint64_t bits = suspended.load(std::memory_order_relaxed);
  if (bits == 0)
    return false;
  SpinWaiter<true> waiter;
  while (!suspended.compare_exchange_weak(bits, bits & (bits - 1))) {
    if (bits == 0)
      return false;
    waiter.wait();
  }
  postGroup(std::countr_zero(bits));
  return true;
}

void ThreadPoolWorkQueue::takeSuspendedThread(size_t worker) {
  if (sharedState.multicastFactor != 0) {
    workers[worker].wake();
    return;
  }
  std::atomic<uint64_t> &suspended = sharedState.suspendedThreads;
  uint64_t bit = uint64_t(1) << worker;
  // The ring buffer's publication must be ordered before the look at the
  // bit, as for shared tasks.
  adderBarrier(sharedState);
  if ((suspended.load(std::memory_order_relaxed) & bit) == 0)
    return;
  if (suspended.fetch_and(~bit) & bit)
    workers[worker].wake();
}

void ThreadPoolWorkQueue::postGroup(size_t group, size_t except) {
  if (sharedState.multicastFactor == 0) {
    assert(group < numWorkers && "invalid worker id");
    workers[group].wake();
    return;
  }
  size_t first = group << sharedState.multicastFactor;
  size_t last =
      std::min((group + 1) << sharedState.multicastFactor, numWorkers);
  for (size_t worker = first; worker < last; ++worker)
    if (worker != except)
      workers[worker].wake();
}

bool ThreadPoolWorkQueue::shouldRunInlineForTask(int taskId) const {
  if (taskId < 0)
    return true;
  WorkQueueThread *worker = getOwningWorkQueueThread();
  return worker && worker->localWorkerID == static_cast<size_t>(taskId);
}

void ThreadPoolWorkQueue::await(llvm::ArrayRef<AnyAsyncValueRef> values) {
  if (llvm::all_of(values, [](const AnyAsyncValueRef &value) {
        return value.isReady();
      }))
    return;

  WorkQueueThread *awaitingWorker = getOwningWorkQueueThread();
  if (!awaitingWorker) {
    Korvo::Detail::blockUntilReady(values);
    return;
  }
  // What a wait depends on is most often its own newest forks, or the local
  // tasks they leave: run those first, looking at the values directly. A
  // waiter, and the wake-up it costs the value's producer, is only needed
  // for a value that somebody else is making ready.
  if (!awaitingWorker->isDonated() &&
      awaitingWorker->runOwnWorkUntilReady(values))
    return;

  std::atomic<int64_t> numRemaining(values.size());
  for (const AnyAsyncValueRef &value : values)
    value.andThenSync([&numRemaining, awaitingWorker] {
      if (numRemaining.fetch_sub(1) == 1)
        awaitingWorker->wake();
    });
  auto allReady = [&numRemaining] {
    return numRemaining.load(std::memory_order_acquire) == 0;
  };
  awaitingWorker->runItemsOnOwningThread(allReady, allReady,
                                         /*waitForTasks=*/true,
                                         /*awaiting=*/true);
  assert(numRemaining.load() == 0 &&
         "exited await loop without all values being ready");
  Korvo::Detail::acquireReadyValues(values);
}

bool ThreadPoolWorkQueue::wakeWorkersWithStrandedTasks() {
  bool stranded = taskList.size_approx() != 0 || hasOverflowTasks.load() ||
                  hasForkedTasks();
  for (size_t i = 0; i < numWorkers; ++i) {
    WorkQueueThread &worker = workers[i];
    if (worker.isDonated())
      continue;
    stranded |= worker.hasSpilledTasks();
    // A ring buffer cannot be inspected in place; its tasks may run on any
    // worker now.
    while (WorkItem item = worker.affinityTaskList.dequeue()) {
      addSharedTask(std::move(item));
      stranded = true;
    }
  }
  if (stranded)
    for (size_t i = 0; i < numWorkers; ++i)
      if (!workers[i].isDonated())
        workers[i].wake();
  return stranded;
}

void ThreadPoolWorkQueue::drainToQuiescence(WorkQueueThread *caller) {
  sharedState.draining.store(true);
  // Sleepers that went to sleep before the flag was set count themselves
  // once they have looked again.
  for (size_t i = 0; i < numWorkers; ++i)
    if (!workers[i].isDonated())
      workers[i].wake();

  size_t numThreadedWorkers = getNumThreadedWorkers();
  SpinWaiter<true> backoff;
  while (true) {
    if (caller)
      caller->runItemsOnOwningThread([] { return false; }, [] { return false; },
                                     /*waitForTasks=*/false);
    uint64_t before = sharedState.idleWorkers.load();
    // Quiescent: all asleep, nothing queued, and nobody woke in between, so
    // no task ran that could have queued another.
    // A hand-off in flight may still queue a task or wake a worker.
    if ((before & kIdleWorkerMask) == numThreadedWorkers &&
        !hasHandOffsInFlight() && !wakeWorkersWithStrandedTasks() &&
        sharedState.idleWorkers.load() == before)
      return;
    backoff.wait();
  }
}

bool ThreadPoolWorkQueue::awaitWithOwnWork(
    llvm::ArrayRef<AnyAsyncValueRef> values) {
  WorkQueueThread *worker = getOwningWorkQueueThread();
  // The donated thread's own work runs only inside its loop.
  if (!worker || worker->isDonated())
    return WorkQueue::awaitWithOwnWork(values);
  if (!worker->runOwnWorkUntilReady(values))
    return false;
  Korvo::Detail::acquireReadyValues(values);
  return true;
}

void ThreadPoolWorkQueue::waitUntilIdle() {
  WorkQueueThread *callingWorker = getOwningWorkQueueThread();
  if (callingWorker && !callingWorker->isDonated())
    llvm::report_fatal_error("a worker cannot wait until its own queue is "
                             "idle");
  drainToQuiescence(callingWorker);
  // Idle workers spin again before they sleep, as before the wait.
  sharedState.draining.store(false);
}

void ThreadPoolWorkQueue::shutdown() {
  WorkQueueThread *callingWorker = getOwningWorkQueueThread();
  if (sharedState.mainWillDonate)
    assert(callingWorker == &workers[0] &&
           "must shutdown from the 'main' thread in mainWillDonate mode");
  else if (callingWorker)
    llvm::report_fatal_error("must shutdown from a 'foreign' thread if not in "
                             "mainWillDonate mode");

  drainToQuiescence(callingWorker);
  sharedState.doneFlag.store(true, std::memory_order_release);
  for (size_t i = 0; i < numWorkers; ++i)
    workers[i].wake();
  sharedState.suspendedThreads.exchange(0);
  for (size_t i = 0; i < numWorkers; ++i)
    workers[i].join();
}

//===----------------------------------------------------------------------===//
// Factories
//===----------------------------------------------------------------------===//

std::unique_ptr<WorkQueue> Korvo::createThreadPoolWorkQueue(
    CompactCPUDevicePtr cpuDevicePtr, size_t numThreads, size_t maxThreads,
    bool mainWillDonate, bool withAffinity,
    std::chrono::microseconds threadBusyWaitTime, std::string_view poolName) {
  if (maxThreads == 0 || maxThreads > kMaxWorkers)
    maxThreads = kMaxWorkers;
  ErrorOr<std::vector<size_t>> cpuIds =
      getThreadAffinityCpuIds(withAffinity, numThreads, maxThreads);
  if (!cpuIds)
    llvm::report_fatal_error(llvm::Twine(cpuIds.getError()));
  assert(!cpuIds->empty() && "no cpu ids");
  LLVM_DEBUG(llvm::dbgs()
             << "createThreadPoolWorkQueue: Task list has capacity of at least "
             << getTaskListCapacity(cpuIds->size()) << " slots.\n");
  return std::make_unique<ThreadPoolWorkQueue>(
      cpuDevicePtr, *cpuIds, mainWillDonate, threadBusyWaitTime, poolName,
      kAnyNumaNode, ~size_t(0));
}

std::unique_ptr<WorkQueue> Korvo::createPartitionedThreadPoolWorkQueue(
    CompactCPUDevicePtr cpuDevicePtr, int numaNode,
    std::chrono::microseconds threadBusyWaitTime, std::string_view poolName,
    size_t globalWorkerIdOffset) {
  assert(numaNode != kAnyNumaNode &&
         "partitioned WorkQueue requires a specific NUMA node");
  const ErrorOr<NUMATopology> &topology = NUMATopology::get();
  if (!topology)
    llvm::report_fatal_error(llvm::Twine(topology.getError()));
  std::vector<uint64_t> nodeCpuIds = topology->getCpuIdsForNumaNode(numaNode);
  if (nodeCpuIds.empty())
    llvm::report_fatal_error("createPartitionedThreadPoolWorkQueue: no CPUs "
                             "for requested NUMA node");
  assert(nodeCpuIds.size() <= kMaxWorkers &&
         "too many workers for partitioned WorkQueue");
  std::vector<size_t> cpuIds(nodeCpuIds.begin(), nodeCpuIds.end());
  LLVM_DEBUG(llvm::dbgs() << "createPartitionedThreadPoolWorkQueue: NUMA node "
                          << numaNode << ", " << cpuIds.size()
                          << " workers, task list capacity "
                          << getTaskListCapacity(cpuIds.size()) << ".\n");
  return std::make_unique<ThreadPoolWorkQueue>(
      cpuDevicePtr, cpuIds, /*mainWillDonate=*/false, threadBusyWaitTime,
      poolName, numaNode, globalWorkerIdOffset);
}
