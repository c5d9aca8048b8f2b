//===- SingleThreadWorkQueueTest.cpp - Tasks run by the waiting thread ----===//

#include "ThreadPoolTestSupport.h"

#include "Korvo/Runtime/SingleThreadWorkQueue.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;
using namespace std::chrono_literals;

namespace {

/// A device whose queue is a single-thread queue; the test thread is its
/// thread.
struct SingleThreadDevice {
  // The compact pointer is reserved before the device exists, because the queue needs it as an
  // argument and the device in turn needs the finished queue.
  SingleThreadDevice() {
    CompactCPUDevicePtr ptr = CompactCPUDevicePtr::reserve();
    device = CPUDeviceRef::create(
        ptr, createMallocAllocator(), createSingleThreadWorkQueue(ptr),
        CPUDeviceSource::Test, CPUDeviceType::kGlobal, kAnyNumaNode, "",
        ~uint64_t(0), CPUDeviceOptions::kNoProfiler,
        CPUDevice::NUMADeviceMap());
  }
  CompactCPUDevicePtr ptr() const { return device->getCompactPtr(); }
  WorkQueue &queue() const { return device->getWorkQueue(); }
  CPUDeviceRef device;
};

TEST(SingleThreadWorkQueueTest, TasksRunOnlyInsideAwaitInQueuedOrder) {
  Watchdog watchdog;
  SingleThreadDevice device;
  EXPECT_EQ(device.queue().getParallelismLevel(), 1u);
  // Creating the device has also made it the current device of this thread.
  EXPECT_EQ(CompactCPUDevicePtr::getCurrentCPUDevice(), device.ptr());

  std::vector<int> order;
  Promise<int> promise(device.ptr());
  std::thread producer([&] {
    for (int i = 0; i < 3; ++i)
      device.queue().addTask([&order, i] { order.push_back(i); },
                             kDefaultTaskId);
    // The wait learns of the value through a waiter queued behind this
    // task, and ends before the task queued after it.
    device.queue().addTask(
        [&] {
          promise.emplace(1);
          device.queue().addTask([&order] { order.push_back(99); },
                                 kDefaultTaskId);
        },
        kDefaultTaskId);
  });
  // After the join all four tasks are surely queued, so an empty order means that they are held
  // back, not that they are late.
  producer.join();
  std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(order.empty()) << "nothing runs before a wait";

  awaitOne(device.queue(), promise.value);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

  // Shutdown runs what the wait left behind, here the task that appends 99.
  device.queue().shutdown();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 99}));
}

TEST(SingleThreadWorkQueueTest, AwaitOnReadyValuesRunsNothing) {
  SingleThreadDevice device;
  bool ran = false;
  // Queued before the wait, so it would run if awaiting a ready value entered the task loop at
  // all.
  device.queue().addTask([&] { ran = true; }, kDefaultTaskId);
  auto ready = AsyncValueRef<int>::createReady(device.ptr(), 1);
  awaitOne(device.queue(), ready);
  EXPECT_FALSE(ran);
  device.queue().shutdown();
  EXPECT_TRUE(ran);
}

TEST(SingleThreadWorkQueueTest, WaitForAValueMadeReadyLateBlocksUntilThen) {
  Watchdog watchdog;
  SingleThreadDevice device;
  Promise<int> promise(device.ptr());
  // Taken before the producer starts, so its whole 300 ms sleep falls inside the measured time.
  auto start = std::chrono::steady_clock::now();
  std::thread producer([&] {
    std::this_thread::sleep_for(300ms);
    promise.emplace(4);
  });
  awaitOne(device.queue(), promise.value);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(promise.value.get(), 4);
  // The wait may end while emplace is still returning on the producer, so the thread is joined
  // before the promise goes away.
  producer.join();
  device.queue().shutdown();
}

TEST(SingleThreadWorkQueueTest, TasksQueuedByTasksRunInTheSameWait) {
  Watchdog watchdog;
  SingleThreadDevice device;
  Promise<int> promise(device.ptr());
  // A plain int is enough, because the steps all run on the test thread.
  int depth = 0;
  std::function<void()> step = [&] {
    // The first step comes from addTask and raises depth to 1; steps 1 to 99 each queue one more,
    // and step 100 makes the value ready with 100.
    if (++depth == 100) {
      promise.emplace(depth);
      return;
    }
    device.queue().addLocalTask([&] { step(); });
  };
  device.queue().addTask([&] { step(); }, kDefaultTaskId);
  awaitOne(device.queue(), promise.value);
  EXPECT_EQ(promise.value.get(), 100);
  device.queue().shutdown();
}

TEST(SingleThreadWorkQueueTest, NestedWaitsAndManyProducers) {
  Watchdog watchdog;
  SingleThreadDevice device;
  constexpr int kProducers = 4;
  const int kPerProducer = scaled(2000);
  std::atomic<int> ran{0};
  Promise<int> allQueued(device.ptr());
  Promise<int> inner(device.ptr());
  std::vector<std::thread> producers;
  std::atomic<int> finished{0};
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&] {
      for (int i = 0; i < kPerProducer; ++i)
        device.queue().addTask([&] { ran.fetch_add(1); }, kDefaultTaskId);
      // fetch_add returns the old count, so only the last of the 4 producers sees 3. By then every
      // counting task is queued, and the task that makes allQueued ready lands behind them all.
      if (finished.fetch_add(1) == kProducers - 1)
        device.queue().addTask([&] { allQueued.emplace(0); }, kDefaultTaskId);
    });
  // A task that waits itself keeps the loop going on the same thread.
  device.queue().addTask(
      [&] {
        // The only thread that runs tasks is busy in this one, so the nested wait itself must run
        // the task that makes inner ready, along with whatever was queued ahead of it. A wait that
        // merely blocked would hang here until the watchdog steps in.
        device.queue().addTask([&] { inner.emplace(1); }, kDefaultTaskId);
        awaitOne(device.queue(), inner.value);
      },
      kDefaultTaskId);
  AnyAsyncValueRef values[] = {allQueued.value.copy(), inner.value.copy()};
  // Returns only once both values are ready, whichever order the producers and the nesting task
  // happen to reach the queue in.
  device.queue().await(values);
  for (std::thread &producer : producers)
    producer.join();
  device.queue().shutdown();
  EXPECT_EQ(ran.load(), kProducers * kPerProducer);
}

TEST(SingleThreadWorkQueueDeathTest, DestroyingWithQueuedTasksStops) {
  // The threadsafe style runs each death test in a freshly started process instead of continuing
  // from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The queue is destroyed at the end of the block without a shutdown, while its one task is still
  // waiting.
  EXPECT_DEATH(
      {
        std::unique_ptr<WorkQueue> queue =
            createSingleThreadWorkQueue(CompactCPUDevicePtr());
        queue->addTask([] {}, kDefaultTaskId);
      },
      "Cannot destroy a non-empty queue!");
  // An empty work item has nothing to run, and is refused when it is added rather than when its
  // turn comes.
  EXPECT_DEATH(
      {
        std::unique_ptr<WorkQueue> queue =
            createSingleThreadWorkQueue(CompactCPUDevicePtr());
        queue->addTask(WorkItem(), kDefaultTaskId);
      },
      "workItem");
}

} // namespace
