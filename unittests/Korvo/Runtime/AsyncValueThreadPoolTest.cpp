//===- AsyncValueThreadPoolTest.cpp - Values on a real worker pool --------===//
//
// Continuations reach the pool through `addLocalTask`, which prefers the
// calling worker. These tests check that this never strands a continuation
// and that long chains of values readied by their own continuations finish.
//
//===----------------------------------------------------------------------===//

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/ThreadPoolWorkQueue.h"

#include "ThreadPoolTestSupport.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace Q;
using namespace Q::Korvo;
using Q::Korvo::RuntimeTesting::PoolDevice;
using Q::Korvo::RuntimeTesting::Promise;
using Q::Korvo::RuntimeTesting::Watchdog;

namespace {

/// A device on a pool of three workers whose first worker is the creating
/// thread.
CPUDeviceRef makeDonatingPoolDevice() {
  CompactCPUDevicePtr ptr = CompactCPUDevicePtr::reserve();
  std::unique_ptr<WorkQueue> queue = createThreadPoolWorkQueue(
      ptr, /*numThreads=*/3, /*maxThreads=*/3, /*mainWillDonate=*/true,
      /*withAffinity=*/false, std::chrono::microseconds(50), "Value Test ");
  return CPUDeviceRef::create(
      ptr, createMallocAllocator(), std::move(queue), CPUDeviceSource::Test,
      CPUDeviceType::kGlobal, kAnyNumaNode, "", ~uint64_t(0),
      CPUDeviceOptions::kNoProfiler, CPUDevice::NUMADeviceMap());
}

bool waitUntil(const std::atomic<bool> &flag) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// The device's threads belong to the thread that creates it, so each test
// runs on a thread of its own.

TEST(AsyncValueThreadPoolTest,
     ContinuationReadiedByTheDonatedThreadRunsOnAWorker) {
  std::thread([] {
    CPUDeviceRef device = makeDonatingPoolDevice();
    auto value = AsyncValueRef<int>::allocate(device->getCompactPtr());
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    value.andThenSync([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
    // Readied outside any wait: the donated thread must not keep the
    // continuation for itself.
    value.copy().releasePointer()->emplaceAndDecRef<int>(1);
    EXPECT_TRUE(waitUntil(ran));
    if (ran)
      EXPECT_NE(ranOn, std::this_thread::get_id());
    device.reset();
  }).join();
}

TEST(AsyncValueThreadPoolTest, ChainOfContinuationsReadiesEveryValue) {
  std::thread([] {
    constexpr int kLength = 2000;
    CPUDeviceRef device = makeDonatingPoolDevice();
    CompactCPUDevicePtr ptr = device->getCompactPtr();
    std::vector<AsyncValueRef<int>> chain;
    for (int i = 0; i < kLength; ++i)
      chain.push_back(AsyncValueRef<int>::allocate(ptr));
    // Each value, once ready, readies the next from its continuation, mixing
    // continuations that are stored and ones that run as tasks.
    for (int i = 0; i + 1 < kLength; ++i) {
      auto readyNext = [next = chain[i + 1].copy().releasePointer(),
                        current = chain[i].getPointer()] {
        next->emplaceAndDecRef<int>(current->get<int>() + 1);
      };
      if (i % 2)
        chain[i].andThenAsync(readyNext);
      else
        chain[i].andThenSync(readyNext);
    }
    chain.front().copy().releasePointer()->emplaceAndDecRef<int>(0);

    std::vector<AnyAsyncValueRef> last;
    last.push_back(chain.back().copy());
    device->getWorkQueue().await(last);
    EXPECT_EQ(chain.back().get(), kLength - 1);
    chain.clear();
    device.reset();
  }).join();
}

TEST(AsyncValueThreadPoolTest,
     WaitersOfAValueReadiedOnAWorkerOfItsDeviceRunThereAfterTheTask) {
  std::thread([] {
    Watchdog watchdog;
    PoolDevice pool(2);
    // Six waiters: the inline one, a full node and a second node of one.
    constexpr int kWaiters = 6;
    std::mutex mutex;
    std::vector<std::pair<int, int>> runs; // (waiter, worker)
    std::atomic<int> numRan{0};
    int readyingWorker = -2;
    int ranDuringTask = -1;
    pool.queue().addTask(
        [&] {
          Promise<Chain> promise(pool.ptr());
          for (int i = 0; i < kWaiters; ++i)
            promise.value.andThenSync([&, i] {
              std::lock_guard<std::mutex> lock(mutex);
              runs.emplace_back(i, pool.currentWorker());
              ++numRan;
            });
          promise.emplace();
          // Kept by this worker: nobody runs them before this task ends.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          ranDuringTask = numRan.load();
          readyingWorker = pool.currentWorker();
        },
        kDefaultTaskId);
    ASSERT_TRUE(
        RuntimeTesting::waitUntil([&] { return numRan.load() == kWaiters; }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ranDuringTask, 0);
    ASSERT_GE(readyingWorker, 0);
    // The inline waiter, the newest node's, then the older node's in the
    // order they were attached.
    const std::vector<int> expectedOrder = {0, 5, 1, 2, 3, 4};
    ASSERT_EQ(runs.size(), expectedOrder.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].first, expectedOrder[i]) << "hand-off " << i;
      EXPECT_EQ(runs[i].second, readyingWorker) << "hand-off " << i;
    }
  }).join();
}

TEST(AsyncValueThreadPoolTest,
     WaitersOfAnotherDevicesValueReadiedOnAWorkerRunOnThatDevice) {
  std::thread([] {
    Watchdog watchdog;
    PoolDevice readying(2);
    // A thread belongs to one device: the other one has a thread of its own.
    std::unique_ptr<PoolDevice> owning;
    std::atomic<bool> created{false}, finished{false};
    std::thread owner([&] {
      owning = std::make_unique<PoolDevice>(2);
      created = true;
      RuntimeTesting::waitUntil([&] { return finished.load(); });
      owning.reset();
    });
    ASSERT_TRUE(RuntimeTesting::waitUntil([&] { return created.load(); }));

    std::atomic<bool> ran{false}, handedOver{false};
    int readyingWorker = 0, owningWorker = -1;
    readying.queue().addTask(
        [&] {
          Promise<Chain> promise(owning->ptr());
          promise.value.andThenSync([&] {
            readyingWorker = readying.currentWorker();
            owningWorker = owning->currentWorker();
            ran = true;
          });
          promise.emplace();
          handedOver = true;
        },
        kDefaultTaskId);
    EXPECT_TRUE(RuntimeTesting::waitUntil([&] { return ran.load(); }));
    // The owning device may go only once the hand-off has left its queue:
    // the waiter can run before `emplace` returns.
    EXPECT_TRUE(RuntimeTesting::waitUntil([&] { return handedOver.load(); }));
    EXPECT_EQ(readyingWorker, -1);
    EXPECT_GE(owningWorker, 0);
    finished = true;
    owner.join();
  }).join();
}

TEST(AsyncValueThreadPoolTest,
     DonatedThreadStopsKeepingContinuationsWhenItsWaitEnds) {
  std::thread([] {
    CPUDeviceRef device = makeDonatingPoolDevice();
    CompactCPUDevicePtr ptr = device->getCompactPtr();
    // A wait runs the donated thread's loop, which takes the continuations
    // of the device's values into its own list while it lasts.
    for (int round = 0; round < 3; ++round) {
      Promise<Chain> awaited(ptr);
      device->getWorkQueue().addTask(
          [producer = std::exchange(awaited.producer, nullptr)] {
            // Late enough that the wait runs its loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            producer->emplaceAndDecRef<Chain>();
          },
          kDefaultTaskId);
      RuntimeTesting::awaitOne(device->getWorkQueue(), awaited.value);

      auto value = AsyncValueRef<int>::allocate(ptr);
      std::atomic<bool> ran{false};
      std::thread::id ranOn;
      value.andThenSync([&] {
        ranOn = std::this_thread::get_id();
        ran = true;
      });
      value.copy().releasePointer()->emplaceAndDecRef<int>(round);
      ASSERT_TRUE(waitUntil(ran)) << "round " << round;
      EXPECT_NE(ranOn, std::this_thread::get_id());
    }
    device.reset();
  }).join();
}

TEST(AsyncValueThreadPoolTest,
     WaitersAttachedWhileAWorkerReadiesTheValueRunOnceAfterIt) {
  std::thread([] {
    Watchdog watchdog;
    PoolDevice pool(4);
    const int rounds = static_cast<int>(RuntimeTesting::scaled(200));
    constexpr int kAttachers = 3;
    constexpr int kWaitersPerAttacher = 6;
    constexpr int kPerRound = kAttachers * kWaitersPerAttacher;
    // Outlive every round: a waiter that ran twice would still count.
    std::atomic<int> totalRuns{0};
    std::atomic<int> earlyRuns{0};
    for (int round = 0; round < rounds; ++round) {
      Promise<int> promise(pool.ptr());
      std::atomic<bool> go{false};
      std::vector<std::thread> attachers;
      for (int attacher = 0; attacher < kAttachers; ++attacher)
        attachers.emplace_back([&, handle = promise.value.copy()] {
          while (!go.load())
            std::this_thread::yield();
          for (int i = 0; i < kWaitersPerAttacher; ++i)
            handle.andThenSync([&, raw = handle.getPointer(), round] {
              if (!raw->isValueAvailable() || raw->get<int>() != round)
                earlyRuns.fetch_add(1);
              totalRuns.fetch_add(1);
            });
        });
      // Readied by a task, so its waiters go to that worker's own list
      // while others are still being attached.
      pool.queue().addTask(
          [&go, round, producer = std::exchange(promise.producer, nullptr)] {
            while (!go.load())
              std::this_thread::yield();
            producer->emplaceAndDecRef<int>(round);
          },
          kDefaultTaskId);
      go = true;
      for (std::thread &attacher : attachers)
        attacher.join();
      ASSERT_TRUE(RuntimeTesting::waitUntil([&] {
        return totalRuns.load() >= (round + 1) * kPerRound;
      })) << "lost a waiter in round "
          << round;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(totalRuns.load(), rounds * kPerRound);
    EXPECT_EQ(earlyRuns.load(), 0);
  }).join();
}

// A thread that is none of the workers hands tasks to a device, and the
// owner learns that the work is done (it sees the value ready, or the task
// ran) while that thread is still inside the hand-off. The owner may then
// destroy the device: the device waits for the hand-off, and every waiter
// still runs.
TEST(AsyncValueThreadPoolTest, DeviceOutlivesAHandOffFromAnotherThread) {
  constexpr int kRounds = 300, kWaiters = 6;
  struct Case {
    const char *name;
    /// Starts the hand-off on `producer`; the owner waits until `owned` is
    /// ready and then destroys the device.
    void (*start)(PoolDevice &pool, AsyncValueRef<Chain> &owned,
                  std::atomic<int> &ran, std::thread &producer);
  };
  const Case cases[] = {
      {"a value with waiters made ready",
       [](PoolDevice &, AsyncValueRef<Chain> &owned, std::atomic<int> &ran,
          std::thread &producer) {
         for (int i = 0; i < kWaiters; ++i)
           owned.andThenSync([&ran] { ran.fetch_add(1); });
         producer = std::thread([value = owned.copy()]() mutable {
           value.releasePointer()->emplaceAndDecRef<Chain>();
         });
       }},
      {"a task added",
       [](PoolDevice &pool, AsyncValueRef<Chain> &owned, std::atomic<int> &ran,
          std::thread &producer) {
         producer = std::thread([&pool, &ran, value = owned.copy()]() mutable {
           pool.queue().addTask(
               WorkItem([&ran, value = std::move(value)]() mutable {
                 ran.fetch_add(kWaiters);
                 value.releasePointer()->emplaceAndDecRef<Chain>();
               }),
               kDefaultTaskId);
         });
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < kRounds; ++round) {
      std::atomic<int> ran{0};
      std::thread producer;
      {
        PoolDevice pool(2);
        AsyncValueRef<Chain> owned = AsyncValueRef<Chain>::allocate(pool.ptr());
        c.start(pool, owned, ran, producer);
        // The owner looks without attaching anything, as an await that
        // finds the value ready at once does.
        while (!owned.isReady())
          std::this_thread::yield();
      }
      producer.join();
      ASSERT_EQ(ran.load(), kWaiters) << "round " << round;
    }
  }
}

} // namespace
