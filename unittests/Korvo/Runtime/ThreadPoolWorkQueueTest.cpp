//===- ThreadPoolWorkQueueTest.cpp - Where and when pool tasks run --------===//

#include "ThreadPoolTestSupport.h"

#include "Korvo/Runtime/DelegateThreadPoolWorkQueue.h"
#include "Korvo/Runtime/SingleThreadWorkQueue.h"
#include "Korvo/Runtime/ThreadPoolWorkQueue.h"
#include "Korvo/Support/ThreadAffinity.h"
#include "Support/Threading/NUMATopology.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/Threading.h"
#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;
using namespace std::chrono_literals;
using Q::Korvo::Detail::ThreadPoolWorkQueue;

namespace {

/// Blocks the tasks that wait on it until it is opened.
class Gate {
public:
  void open() { opened.store(true); }
  void pass() const {
    while (!opened.load())
      std::this_thread::sleep_for(50us);
  }
  /// Queues on `taskId` a task that holds its worker here until the gate
  /// opens.
  void hold(WorkQueue &queue, int taskId) {
    queue.addTask(
        [this] {
          held.fetch_add(1);
          pass();
        },
        taskId);
  }
  /// How many of the tasks queued by `hold` have started.
  int heldCount() const { return held.load(); }

private:
  std::atomic<bool> opened{false};
  std::atomic<int> held{0};
};

//===----------------------------------------------------------------------===//
// Sizing and configuration
//===----------------------------------------------------------------------===//

TEST(ThreadPoolWorkQueueTest, WorkerCountFollowsRequestAndCap) {
  struct Case {
    size_t numThreads, maxThreads, expected;
  } cases[] = {{3, 0, 3}, {8, 4, 4}, {2, 2, 2}, {1, 1, 1}, {5, 2000, 5}};
  for (const Case &c : cases) {
    std::unique_ptr<WorkQueue> queue = createThreadPoolWorkQueue(
        CompactCPUDevicePtr(), c.numThreads, c.maxThreads,
        /*mainWillDonate=*/false, /*withAffinity=*/false, 0us, "Sizing ");
    EXPECT_EQ(queue->getParallelismLevel(), c.expected)
        << c.numThreads << " requested, at most " << c.maxThreads;
    EXPECT_EQ(queue->getCpuIds().size(), c.expected);
    EXPECT_EQ(queue->getNumaNode(), kAnyNumaNode);
    queue->shutdown();
  }
}

TEST(ThreadPoolWorkQueueTest, HostDecidesWhenNoCountIsRequested) {
  ErrorOr<std::vector<size_t>> expected =
      getThreadAffinityCpuIds(false, 0, Korvo::Detail::kMaxWorkers);
  ASSERT_TRUE(expected);
  std::unique_ptr<WorkQueue> queue = createThreadPoolWorkQueue(
      CompactCPUDevicePtr(), 0, 0, false, false, 0us, "Host ");
  EXPECT_EQ(queue->getParallelismLevel(), expected->size());
  EXPECT_GE(queue->getParallelismLevel(), 1u);
  queue->shutdown();
}

TEST(ThreadPoolWorkQueueTest, MulticastFactorKeepsWorkerGroupsWithin64Bits) {
  struct Case {
    size_t numWorkers, factor;
  } cases[] = {{1, 0},   {64, 0},  {65, 1},  {128, 1}, {129, 2},
               {256, 2}, {257, 3}, {512, 3}, {513, 4}, {1024, 4}};
  for (const Case &c : cases)
    EXPECT_EQ(Korvo::Detail::getMulticastFactor(c.numWorkers), c.factor)
        << c.numWorkers << " workers";
}

TEST(ThreadPoolWorkQueueTest, StackSizeSettingIsCheckedBeforeItIsUsed) {
  constexpr uint32_t kMiB = 1 << 20;
  struct Case {
    std::optional<llvm::StringRef> value;
    std::optional<uint32_t> bytes;
  } cases[] = {
      {std::nullopt, 8 * kMiB},
      {llvm::StringRef("16"), 16 * kMiB},
      {llvm::StringRef("4095"), 4095u * kMiB},
      // The byte count would not fit 32 bits.
      {llvm::StringRef("4096"), std::nullopt},
      {llvm::StringRef("2147483647"), std::nullopt},
      {llvm::StringRef("99999999999"), std::nullopt},
      {llvm::StringRef("0"), std::nullopt},
      {llvm::StringRef("-4"), std::nullopt},
      {llvm::StringRef("eight"), std::nullopt},
      {llvm::StringRef("16MB"), std::nullopt},
      {llvm::StringRef(""), std::nullopt},
  };
  for (const Case &c : cases) {
    ErrorOr<uint32_t> bytes = Korvo::Detail::parseWorkerStackSizeBytes(c.value);
    std::string shown = c.value ? "'" + c.value->str() + "'" : "none";
    if (c.bytes) {
      ASSERT_TRUE(bytes) << shown << ": " << bytes.getError();
      EXPECT_EQ(*bytes, *c.bytes) << shown;
    } else {
      ASSERT_FALSE(bytes) << shown;
      EXPECT_STREQ(
          bytes.getError(),
          (shown + " is not a whole number of MiB from 1 to 4095").c_str());
    }
  }
}

TEST(ThreadPoolWorkQueueTest, WorkersGetTheConfiguredStack) {
  EXPECT_EQ(getWorkerStackSizeBytes(),
            Korvo::Detail::kDefaultWorkerStackSizeBytes);
  PoolDevice pool(2);
  std::atomic<size_t> stackSize{0};
  pool.queue().addTask(
      [&] {
        pthread_attr_t attr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
          pthread_attr_getstacksize(&attr, &size);
          pthread_attr_destroy(&attr);
        }
        stackSize.store(size);
      },
      1);
  ASSERT_TRUE(waitUntil([&] { return stackSize.load() != 0; }));
  EXPECT_EQ(stackSize.load(), Korvo::Detail::kDefaultWorkerStackSizeBytes);
}

TEST(ThreadPoolWorkQueueTest, BusyWaitTimeDecidesWhenIdleWorkersSleep) {
  Watchdog watchdog;
  {
    PoolDevice pool(2, false, 0us);
    EXPECT_TRUE(
        waitUntil([&] { return pool.pool->getSuspendedThreads() == 0b11; }));
  }
  // A deadline this far ahead saturates instead of wrapping into the past:
  // the workers keep spinning, and shutdown still ends them.
  PoolDevice pool(2, false, std::chrono::microseconds::max());
  std::atomic<bool> ran{false};
  pool.queue().addTask([&] { ran.store(true); }, kDefaultTaskId);
  ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(pool.pool->getSuspendedThreads(), 0u);
}

//===----------------------------------------------------------------------===//
// Where tasks run
//===----------------------------------------------------------------------===//

TEST(ThreadPoolWorkQueueTest, TargetedTasksRunOnTheirWorker) {
  Watchdog watchdog;
  PoolDevice pool(4);
  std::atomic<int> ranOn[4] = {-2, -2, -2, -2};
  for (int worker = 0; worker < 4; ++worker)
    pool.queue().addTask(
        [&, worker] { ranOn[worker].store(pool.currentWorker()); }, worker);
  ASSERT_TRUE(waitUntil([&] {
    for (auto &r : ranOn)
      if (r.load() == -2)
        return false;
    return true;
  }));
  for (int worker = 0; worker < 4; ++worker)
    EXPECT_EQ(ranOn[worker].load(), worker);
  EXPECT_EQ(pool.currentWorker(), -1) << "the test thread is no worker";
  EXPECT_TRUE(pool.queue().shouldRunInlineForTask(kDefaultTaskId));
}

/// Whether thread `tid` of this process sleeps in the kernel. A worker that
/// has announced itself suspended sleeps only in its semaphore: once it
/// does, nothing but a post wakes it.
bool isAsleep(uint64_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)),
                   std::istreambuf_iterator<char>());
  // The state follows the name, which is in parentheses and may hold any.
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() &&
         text[close + 2] == 'S';
}

TEST(ThreadPoolWorkQueueTest, UntargetedTaskWakesTheLowestSuspendedWorker) {
  Watchdog watchdog;
  // Outlives the pool: the blocked workers may still be polling it after
  // it opens, and the pool's shutdown waits for them.
  Gate gate;
  PoolDevice pool(4);
  // A suspended worker that has not yet gone to sleep takes a task it finds
  // in its last look, woken or not: the task is queued only once both
  // suspended workers sleep, so that the wake-up alone decides.
  std::atomic<uint64_t> threadIds[4] = {};
  for (int worker : {1, 2})
    pool.queue().addTask(
        [&, worker] { threadIds[worker].store(llvm::get_threadid()); }, worker);
  for (int worker : {0, 3})
    gate.hold(pool.queue(), worker);
  ASSERT_TRUE(waitUntil([&] {
    return gate.heldCount() == 2 &&
           pool.pool->getSuspendedThreads() == 0b0110 &&
           threadIds[1].load() != 0 && threadIds[2].load() != 0 &&
           isAsleep(threadIds[1].load()) && isAsleep(threadIds[2].load());
  }));

  std::atomic<int> ranOn{-2};
  pool.queue().addTask([&] { ranOn.store(pool.currentWorker()); },
                       kDefaultTaskId);
  ASSERT_TRUE(waitUntil([&] { return ranOn.load() != -2; }));
  EXPECT_EQ(ranOn.load(), 1);
  gate.open();
}

TEST(ThreadPoolWorkQueueTest, WaitUntilIdleOutlastsEveryTaskAndKeepsTheQueue) {
  Watchdog watchdog;
  PoolDevice pool(3);
  // A task that runs until another thread lets it go, and queues one more
  // as it ends: the wait returns only after both.
  std::atomic<bool> started{false}, release{false}, followUpRan{false};
  pool.queue().addTask(
      [&] {
        started.store(true);
        while (!release.load())
          std::this_thread::yield();
        pool.queue().addTask([&] { followUpRan.store(true); }, kDefaultTaskId);
      },
      kDefaultTaskId);
  ASSERT_TRUE(waitUntil([&] { return started.load(); }));
  std::thread releaser([&] { release.store(true); });
  pool.queue().waitUntilIdle();
  EXPECT_TRUE(followUpRan.load());
  releaser.join();

  // The queue goes on taking tasks, and waits again.
  std::atomic<int> later{0};
  for (int i = 0; i < 8; ++i)
    pool.queue().addTask([&] { later.fetch_add(1); }, kDefaultTaskId);
  pool.queue().waitUntilIdle();
  EXPECT_EQ(later.load(), 8);
}

TEST(ThreadPoolWorkQueueTest, LocalTasksRunInOrderBeforeTheRingBuffer) {
  Watchdog watchdog;
  PoolDevice pool(2);
  std::mutex mutex;
  std::vector<std::string> order;
  auto record = [&](const char *what) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(what);
  };
  std::atomic<bool> done{false};
  pool.queue().addTask(
      [&] {
        pool.queue().addLocalTask([&] { record("local 1"); });
        pool.queue().addTask(
            [&] {
              record("targeted");
              done.store(true);
            },
            1);
        pool.queue().addLocalTask([&] { record("local 2"); });
        pool.queue().addLocalTask([&] { record("local 3"); });
        record("task");
      },
      1);
  ASSERT_TRUE(waitUntil([&] { return done.load(); }));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"task", "local 1", "local 2",
                                             "local 3", "targeted"}));
}

TEST(ThreadPoolWorkQueueTest, TaskBeyondAFullRingBufferRunsAfterTheRest) {
  Watchdog watchdog;
  PoolDevice pool(2);
  Gate gate;
  gate.hold(pool.queue(), 1);
  ASSERT_TRUE(waitUntil([&] { return gate.heldCount() == 1; }));

  constexpr int kTasks = Korvo::Detail::kAffinityTaskListSize + 1;
  std::vector<int> order;
  order.reserve(kTasks);
  for (int i = 0; i < kTasks; ++i)
    pool.queue().addTask([&order, i] { order.push_back(i); }, 1);
  gate.open();
  // Worker 1 announces that it sleeps only once it has run everything; the
  // announcement also publishes `order`, which only it touched.
  ASSERT_TRUE(
      waitUntil([&] { return pool.pool->getSuspendedThreads() & 0b10; }));
  ASSERT_EQ(order.size(), size_t(kTasks));
  for (int i = 0; i < kTasks; ++i)
    EXPECT_EQ(order[i], i);
}

// A worker that finds a long shared queue takes several of its tasks at
// once; they still run in the order they were queued.
TEST(ThreadPoolWorkQueueTest, OneWorkerRunsSharedTasksInQueueOrder) {
  Watchdog watchdog;
  PoolDevice pool(1);
  Gate gate;
  gate.hold(pool.queue(), kDefaultTaskId);
  ASSERT_TRUE(waitUntil([&] { return gate.heldCount() == 1; }));

  constexpr int kTasks = 40 * Korvo::Detail::kMaxSharedTaskBatch + 3;
  std::vector<int> order;
  order.reserve(kTasks);
  for (int i = 0; i < kTasks; ++i)
    pool.queue().addTask([&order, i] { order.push_back(i); }, kDefaultTaskId);
  gate.open();
  // The worker's announcement that it sleeps publishes `order`.
  ASSERT_TRUE(waitUntil([&] { return pool.pool->getSuspendedThreads() & 1; }));
  ASSERT_EQ(order.size(), size_t(kTasks));
  for (int i = 0; i < kTasks; ++i)
    EXPECT_EQ(order[i], i);
}

TEST(ThreadPoolWorkQueueTest, OverflowTaskWakesASleepingWorker) {
  Watchdog watchdog;
  PoolDevice pool(3);
  ASSERT_TRUE(
      waitUntil([&] { return pool.pool->getSuspendedThreads() == 0b111; }));
  std::atomic<int> ranOn{-2};
  pool.pool->addOverflowTask([&] { ranOn.store(pool.currentWorker()); });
  ASSERT_TRUE(waitUntil([&] { return ranOn.load() != -2; }));
  EXPECT_GE(ranOn.load(), 0);
}

//===----------------------------------------------------------------------===//
// Waiting
//===----------------------------------------------------------------------===//

TEST(ThreadPoolWorkQueueTest, AwaitOnAWorkerRunsOtherTasksMeanwhile) {
  Watchdog watchdog;
  PoolDevice pool(2);
  std::atomic<bool> returned{false};
  std::atomic<bool> producedOnSameWorker{false};
  pool.queue().addTask(
      [&] {
        Promise<int> promise(pool.ptr());
        // Only this worker may run the producer, and it is busy waiting.
        pool.queue().addTask(
            [&] {
              producedOnSameWorker.store(pool.currentWorker() == 1);
              promise.emplace(7);
            },
            1);
        awaitOne(pool.queue(), promise.value);
        EXPECT_EQ(promise.value.get(), 7);
        returned.store(true);
      },
      1);
  ASSERT_TRUE(waitUntil([&] { return returned.load(); }));
  EXPECT_TRUE(producedOnSameWorker.load());
}

// Every await whose value becomes ready while the worker still runs tasks
// posts it, though it never slept; those posts must not pile up, or the
// idle worker would wake once for each of them before it could sleep.
TEST(ThreadPoolWorkQueueTest, AwaitsThatNeverSleptLeaveTheIdleWorkerAsleep) {
  Watchdog watchdog;
  PoolDevice pool(1);
  constexpr int kAwaits = 100000;
  std::atomic<int> awaited{0};
  pool.queue().addTask(
      [&] {
        for (int i = 0; i < kAwaits; ++i) {
          Promise<int> promise(pool.ptr());
          // The worker's own newest fork: the await runs it at once.
          pool.queue().addTask([&promise] { promise.emplace(1); },
                               kDefaultTaskId);
          awaitOne(pool.queue(), promise.value);
          awaited.fetch_add(1);
        }
      },
      kDefaultTaskId);
  ASSERT_TRUE(waitUntil([&] { return awaited.load() == kAwaits; }));
  ASSERT_TRUE(waitUntil([&] { return pool.pool->getSuspendedThreads() == 1; }));
  // One pending post may wake it once more; after that it stays asleep.
  std::this_thread::sleep_for(20ms);
  auto end = std::chrono::steady_clock::now() + 100ms;
  int awake = 0;
  while (std::chrono::steady_clock::now() < end) {
    awake += pool.pool->getSuspendedThreads() == 0;
    std::this_thread::sleep_for(20us);
  }
  EXPECT_EQ(awake, 0);
}

TEST(ThreadPoolWorkQueueTest, AwaitOnReadyValuesReturnsAtOnce) {
  PoolDevice pool(2);
  auto ready = AsyncValueRef<int>::createReady(pool.ptr(), 3);
  auto error = AnyAsyncValueRef::createError(
      pool.ptr(),
      UnknownLocationDecoder::getDiagnostic(Error::getStaticString("boom")));
  AnyAsyncValueRef values[] = {ready.copy(), std::move(error)};
  pool.queue().await(values);
  pool.queue().await({});
  EXPECT_TRUE(values[1].isError());
}

TEST(ThreadPoolWorkQueueTest, ForeignThreadAwaitsValuesMadeReadyElsewhere) {
  Watchdog watchdog;
  PoolDevice pool(2);
  Promise<int> first(pool.ptr()), second(pool.ptr());
  std::thread producer([&] {
    std::this_thread::sleep_for(20ms);
    second.emplace(2);
    first.emplace(1);
  });
  AnyAsyncValueRef values[] = {first.value.copy(), second.value.copy()};
  pool.queue().await(values);
  EXPECT_EQ(first.value.get() + second.value.get(), 3);
  producer.join();
}

//===----------------------------------------------------------------------===//
// The donated thread
//===----------------------------------------------------------------------===//

TEST(ThreadPoolWorkQueueTest, WorkFromTheDonatedThreadRunsWithoutAWait) {
  Watchdog watchdog;
  PoolDevice pool(3, /*mainWillDonate=*/true);
  EXPECT_EQ(pool.currentWorker(), 0);
  std::atomic<int> local{-2}, targeted{-2}, continuation{-2};
  pool.queue().addLocalTask([&] { local.store(pool.currentWorker()); });
  pool.queue().addTask([&] { targeted.store(pool.currentWorker()); }, 0);
  // Waiters of a value made ready here are handed to the queue with
  // `addLocalTask`.
  Promise<int> promise(pool.ptr());
  promise.value.andThenSync([&] { continuation.store(pool.currentWorker()); });
  promise.emplace(1);
  ASSERT_TRUE(waitUntil([&] {
    return local.load() != -2 && targeted.load() != -2 &&
           continuation.load() != -2;
  }));
  for (int ranOn : {local.load(), targeted.load(), continuation.load()})
    EXPECT_GT(ranOn, 0) << "ran on a real worker";
}

TEST(ThreadPoolWorkQueueTest, DonatedThreadRunsTasksWhileItWaits) {
  Watchdog watchdog;
  // Outlives the pool, as above.
  Gate gate;
  PoolDevice pool(3, /*mainWillDonate=*/true);
  for (int worker : {1, 2})
    gate.hold(pool.queue(), worker);
  ASSERT_TRUE(waitUntil([&] { return gate.heldCount() == 2; }));

  Promise<int> promise(pool.ptr());
  std::atomic<int> ranOn{-2};
  std::atomic<bool> leftBehindRan{false};
  pool.queue().addTask(
      [&] {
        ranOn.store(pool.currentWorker());
        // Queued on the waiting thread's own list; it must not stay there
        // when the wait ends first.
        pool.queue().addLocalTask([&] { leftBehindRan.store(true); });
        gate.open();
        promise.emplace(5);
      },
      kDefaultTaskId);
  awaitOne(pool.queue(), promise.value);
  EXPECT_EQ(ranOn.load(), 0);
  EXPECT_TRUE(waitUntil([&] { return leftBehindRan.load(); }));
}

TEST(ThreadPoolWorkQueueTest, PoolOfOneThreadHasARealWorker) {
  Watchdog watchdog;
  PoolDevice pool(1, /*mainWillDonate=*/true);
  EXPECT_EQ(pool.queue().getParallelismLevel(), 1u);
  EXPECT_EQ(pool.currentWorker(), -1) << "the creating thread was donated";
  std::atomic<int> ranOn{-2};
  pool.queue().addLocalTask([&] { ranOn.store(pool.currentWorker()); });
  ASSERT_TRUE(waitUntil([&] { return ranOn.load() != -2; }));
  EXPECT_EQ(ranOn.load(), 0);
}

//===----------------------------------------------------------------------===//
// NUMA partitions
//===----------------------------------------------------------------------===//

TEST(ThreadPoolWorkQueueTest, PartitionWorkersCarryGlobalIds) {
  Watchdog watchdog;
  ThreadPoolWorkQueue queue(CompactCPUDevicePtr(),
                            {kNoAffinity, kNoAffinity, kNoAffinity},
                            /*mainWillDonate=*/false, 0us, "Partition ",
                            /*numaNode=*/1, /*globalWorkerIdOffset=*/8);
  EXPECT_EQ(queue.getNumaNode(), 1);
  std::atomic<size_t> ids[3] = {0, 0, 0};
  for (int worker = 0; worker < 3; ++worker)
    queue.addTask(
        [&, worker] { ids[worker].store(getCurrentGlobalWorkerID()); }, worker);
  ASSERT_TRUE(waitUntil(
      [&] { return ids[0].load() && ids[1].load() && ids[2].load(); }));
  EXPECT_EQ(ids[0].load(), 8u);
  EXPECT_EQ(ids[1].load(), 9u);
  EXPECT_EQ(ids[2].load(), 10u);
  queue.shutdown();
}

TEST(ThreadPoolWorkQueueTest, PartitionOfARealNodeHasAWorkerPerCpu) {
  const ErrorOr<NUMATopology> &topology = NUMATopology::get();
  if (!topology || topology->getNumaNodes().empty())
    GTEST_SKIP() << "no NUMA topology on this host";
  int node = topology->getNumaNodes().front();
  size_t numCpus = topology->getCpuIdsForNumaNode(node).size();
  std::unique_ptr<WorkQueue> queue = createPartitionedThreadPoolWorkQueue(
      CompactCPUDevicePtr(), node, 0us, "Node ", /*globalWorkerIdOffset=*/0);
  EXPECT_EQ(queue->getParallelismLevel(), numCpus);
  EXPECT_EQ(queue->getNumaNode(), node);
  queue->shutdown();
}

// A queue that made its device the creating thread's undoes exactly that
// when it is destroyed: a partition's queue never touches the creating
// thread, and no queue clears a thread that belongs to another device.
TEST(ThreadPoolWorkQueueTest, QueuesReleaseOnlyTheDeviceTheyGaveTheirThread) {
  Watchdog watchdog;
  // Indices far above any that the tests reserve: no device is built for
  // them, they only name one.
  const CompactCPUDevicePtr own(uint8_t(200)), other(uint8_t(201));
  enum class Kind { SingleThread, Pool, Delegate, Partition };
  const struct {
    Kind kind;
    const char *name;
  } cases[] = {{Kind::SingleThread, "single thread"},
               {Kind::Pool, "pool"},
               {Kind::Delegate, "delegate"},
               {Kind::Partition, "partition"}};
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const bool setsCreator = testCase.kind != Kind::Partition;
    std::unique_ptr<ThreadPoolWorkQueue> partition;
    auto create = [&]() -> std::unique_ptr<WorkQueue> {
      switch (testCase.kind) {
      case Kind::SingleThread:
        return createSingleThreadWorkQueue(own);
      case Kind::Pool:
        return createThreadPoolWorkQueue(own, 2, 0, false, false, 0us, "Pool ");
      case Kind::Delegate:
        partition = std::make_unique<ThreadPoolWorkQueue>(
            CompactCPUDevicePtr(), llvm::ArrayRef<size_t>{kNoAffinity}, false,
            0us, "Node ", /*numaNode=*/0, /*globalWorkerIdOffset=*/0);
        return createDelegateThreadPoolWorkQueue(own, {partition.get()});
      case Kind::Partition:
        return std::make_unique<ThreadPoolWorkQueue>(
            own, llvm::ArrayRef<size_t>{kNoAffinity, kNoAffinity}, false, 0us,
            "Node ", /*numaNode=*/1, /*globalWorkerIdOffset=*/4);
      }
      return nullptr;
    };
    auto destroy = [&](std::unique_ptr<WorkQueue> queue) {
      queue->shutdown();
      queue.reset();
      if (partition) {
        partition->shutdown();
        partition.reset();
      }
    };

    // Created and destroyed on one thread, which belongs to another device
    // unless the queue makes it its own.
    std::thread([&] {
      if (!setsCreator)
        CompactCPUDevicePtr::setCurrentCPUDevice(other);
      std::unique_ptr<WorkQueue> queue = create();
      EXPECT_EQ(CompactCPUDevicePtr::getCurrentCPUDevice(),
                setsCreator ? own : other);
      destroy(std::move(queue));
      EXPECT_EQ(CompactCPUDevicePtr::getCurrentCPUDevice(),
                setsCreator ? CompactCPUDevicePtr() : other);
    }).join();

    // Destroyed on a thread of another device.
    std::unique_ptr<WorkQueue> queue;
    std::thread([&] { queue = create(); }).join();
    std::thread([&] {
      CompactCPUDevicePtr::setCurrentCPUDevice(other);
      destroy(std::move(queue));
      EXPECT_EQ(CompactCPUDevicePtr::getCurrentCPUDevice(), other);
    }).join();
  }
}

//===----------------------------------------------------------------------===//
// Broken invariants
//===----------------------------------------------------------------------===//

// A thief of tasks taken together takes the oldest half of what it finds,
// rounded up, at most what it has room for, and leaves the rest in order.
TEST(ThreadPoolWorkQueueTest, ShareOfTakenTasksIsTheOldestHalf) {
  const struct {
    size_t queued;
    size_t room;
    size_t expected;
  } cases[] = {{0, 4, 0}, {1, 4, 1}, {2, 4, 1}, {3, 4, 2},
               {7, 4, 4}, {9, 4, 4}, {8, 0, 0}, {8, 16, 4}};
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testing::Message()
                 << testCase.queued << " queued, room for " << testCase.room);
    Korvo::Detail::ForkedTaskQueue queue;
    std::vector<size_t> ran;
    for (size_t i = 0; i < testCase.queued; ++i)
      queue.push([&ran, i] { ran.push_back(i); });
    std::vector<WorkItem> out(testCase.room);
    size_t taken = queue.tryTakeOldestShare(out);
    EXPECT_EQ(taken, testCase.expected);
    for (size_t i = 0; i < taken; ++i)
      out[i]();
    EXPECT_TRUE(llvm::all_of(llvm::drop_begin(out, taken),
                             [](const WorkItem &item) { return !item; }));
    while (WorkItem item = queue.takeOldest())
      item();
    std::vector<size_t> expected(testCase.queued);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
  }
}

TEST(ThreadPoolWorkQueueDeathTest, MisuseStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PoolDevice pool(2);
        pool.queue().addTask(WorkItem(), kDefaultTaskId);
      },
      "workItem");
  EXPECT_DEATH(
      {
        PoolDevice pool(2);
        pool.queue().addTask([] {}, 2);
      },
      "invalid worker id");
  EXPECT_DEATH(
      {
        PoolDevice pool(2);
        pool.queue().addLocalTask(WorkItem());
      },
      "invalid work item");
  EXPECT_DEATH(
      {
        PoolDevice pool(2);
        std::atomic<bool> done{false};
        pool.queue().addTask(
            [&] {
              pool.queue().shutdown();
              done.store(true);
            },
            1);
        waitUntil([&] { return done.load(); });
      },
      "must shutdown from a 'foreign' thread if not in mainWillDonate mode");
  EXPECT_DEATH(
      {
        std::unique_ptr<WorkQueue> queue = createThreadPoolWorkQueue(
            CompactCPUDevicePtr(), 2, 0, /*mainWillDonate=*/true, false, 0us,
            "Donor ");
        std::thread([&] { queue->shutdown(); }).join();
      },
      "must shutdown from the 'main' thread in mainWillDonate mode");
  EXPECT_DEATH(ThreadPoolWorkQueue(CompactCPUDevicePtr(), {kNoAffinity}, false,
                                   0us, "Bad ", /*numaNode=*/0, ~size_t(0)),
               "globalWorkerIdOffset must be provided iff queue is a NUMA "
               "partition");
}

} // namespace
