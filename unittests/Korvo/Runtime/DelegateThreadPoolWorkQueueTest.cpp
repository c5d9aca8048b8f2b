//===- DelegateThreadPoolWorkQueueTest.cpp - Routing to NUMA partitions ---===//

#include "ThreadPoolTestSupport.h"

#include "Korvo/Runtime/DelegateThreadPoolWorkQueue.h"
#include "Korvo/Runtime/ThreadPoolWorkQueue.h"
#include "Support/Threading/CPUSystemInfo.h"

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

// Tests the work queue that stands in front of several per-node thread pools and presents their
// workers as one numbered range. A fixture builds two partitions, collects pointers to their
// queues and hands both to a parent device. Tasks then enter through the parent's queue, and the
// global worker id seen inside a task shows where it was routed. The remaining tests cover inline
// execution, waiting from workers and from foreign threads, and the checks that stop the process.
constexpr size_t kNone = ~size_t(0);

/// A partitioned device as device creation builds it, over two partitions
/// of 4 and 2 unpinned workers (global ids 0-3 and 4-5).
struct PartitionedDevice {
  // The partitions are built first, because the parent's queue needs pointers to theirs. Worker
  // ids run on across nodes: node 0 starts at offset 0 with 4 workers, node 1 at offset 4 with 2.
  PartitionedDevice() {
    CompactCPUDevicePtr parentPtr = CompactCPUDevicePtr::reserve();
    std::vector<WorkQueue *> delegates;
    size_t offset = 0;
    for (int node : {0, 1}) {
      size_t numWorkers = node == 0 ? 4 : 2;
      CompactCPUDevicePtr ptr = CompactCPUDevicePtr::reserve();
      auto queue = std::make_unique<Korvo::Detail::ThreadPoolWorkQueue>(
          ptr, std::vector<size_t>(numWorkers, kNoAffinity),
          /*mainWillDonate=*/false, 0us, "Node ", node, offset);
      offset += numWorkers;
      // Taken before ownership of the queue moves into the child device. Moving the unique_ptr
      // does not move the queue, so the pointer stays valid as long as the child lives.
      delegates.push_back(queue.get());
      children[node] = CPUDeviceRef::create(
          ptr, createMallocAllocator(), std::move(queue), CPUDeviceSource::Test,
          CPUDeviceType::kNUMAPartition, node, "", ~uint64_t(0),
          CPUDeviceOptions::kNoProfiler, CPUDevice::NUMADeviceMap());
    }
    // The parent takes over the children, which keeps the delegates behind its queue's plain
    // pointers alive.
    device = CPUDeviceRef::create(
        parentPtr, createMallocAllocator(),
        createDelegateThreadPoolWorkQueue(parentPtr, std::move(delegates)),
        CPUDeviceSource::Test, CPUDeviceType::kGlobalPartitioned, kAnyNumaNode,
        "", ~uint64_t(0), CPUDeviceOptions::kNoProfiler, std::move(children));
  }

  CompactCPUDevicePtr ptr() const { return device->getCompactPtr(); }
  WorkQueue &queue() const { return device->getWorkQueue(); }

  // Used only during construction; afterwards the parent device owns the partitions.
  CPUDevice::NUMADeviceMap children;
  CPUDeviceRef device;
};

/// Runs `task` through `queue` and returns the global worker id it ran on.
size_t globalIdOfTask(WorkQueue &queue, int taskId) {
  std::atomic<size_t> ranOn{0};
  std::atomic<bool> done{false};
  queue.addTask(
      [&] {
        ranOn.store(getCurrentGlobalWorkerID());
        // Stored after the id, so whoever sees `done` set also sees the id.
        done.store(true);
      },
      taskId);
  EXPECT_TRUE(waitUntil([&] { return done.load(); }));
  return ranOn.load();
}

TEST(DelegateThreadPoolWorkQueueTest, NumbersWorkersDelegateByDelegate) {
  Watchdog watchdog;
  PartitionedDevice device;
  EXPECT_EQ(device.queue().getParallelismLevel(), 6u);
  EXPECT_EQ(device.queue().getCpuIds().size(), 6u);
  EXPECT_EQ(device.queue().getNumaNode(), kAnyNumaNode);
  for (int worker = 0; worker < 6; ++worker)
    EXPECT_EQ(globalIdOfTask(device.queue(), worker), size_t(worker));
}

TEST(DelegateThreadPoolWorkQueueTest, UntargetedTasksTakeTurns) {
  Watchdog watchdog;
  PartitionedDevice device;
  std::vector<int> partitions;
  // globalIdOfTask waits for its task to finish, so the turns are taken strictly one after
  // another. Ids below 4 belong to the first partition.
  for (int i = 0; i < 4; ++i)
    partitions.push_back(
        globalIdOfTask(device.queue(), kDefaultTaskId) < 4 ? 0 : 1);
  EXPECT_EQ(partitions, (std::vector<int>{0, 1, 0, 1}));
}

TEST(DelegateThreadPoolWorkQueueTest, LocalTasksStayOnTheirPartition) {
  Watchdog watchdog;
  PartitionedDevice device;
  // From a thread without a global id, like `addTask(item, -1)`: the first
  // turn is the first partition's.
  std::atomic<size_t> foreign{kNone};
  device.queue().addLocalTask(
      [&] { foreign.store(getCurrentGlobalWorkerID()); });
  ASSERT_TRUE(waitUntil([&] { return foreign.load() != kNone; }));
  EXPECT_LT(foreign.load(), 4u);

  // Starts at kNone because 0 is a valid worker id and could not mean "not run yet".
  std::atomic<size_t> ranOn{kNone};
  device.queue().addTask(
      [&] {
        device.queue().addLocalTask(
            [&] { ranOn.store(getCurrentGlobalWorkerID()); });
      },
      5);
  ASSERT_TRUE(waitUntil([&] { return ranOn.load() != kNone; }));
  // The local task ran on the very worker that added it, not on worker 4, its neighbour in the
  // same partition.
  EXPECT_EQ(ranOn.load(), 5u);
}

TEST(DelegateThreadPoolWorkQueueTest, InlineOnlyOnTheNamedWorker) {
  Watchdog watchdog;
  PartitionedDevice device;
  std::atomic<int> answers{-1};
  device.queue().addTask(
      [&] {
        // Packs both answers into one number: true for 3 and false for 2 gives 1 * 2 + 0 = 2,
        // while two trues would give 3. The initial -1 cannot result from this.
        answers.store(device.queue().shouldRunInlineForTask(3) * 2 +
                      device.queue().shouldRunInlineForTask(2));
      },
      3);
  ASSERT_TRUE(waitUntil([&] { return answers.load() != -1; }));
  EXPECT_EQ(answers.load(), 2) << "true for 3, false for 2";
  // The test's own thread is not worker 3, so it may not run that task inline, but an untargeted
  // task may run on any thread.
  EXPECT_FALSE(device.queue().shouldRunInlineForTask(3));
  EXPECT_TRUE(device.queue().shouldRunInlineForTask(kDefaultTaskId));
}

TEST(DelegateThreadPoolWorkQueueTest, AwaitFromAWorkerRunsItsPartitionsTasks) {
  Watchdog watchdog;
  PartitionedDevice device;
  std::atomic<bool> returned{false};
  device.queue().addTask(
      [&] {
        Promise<int> promise(device.ptr());
        // Only worker 4 may run this, and it is the one waiting.
        device.queue().addTask([&] { promise.emplace(1); }, 4);
        // The wait has to run queued tasks itself. If it merely blocked, the task that fulfils the
        // promise would never start.
        awaitOne(device.queue(), promise.value);
        returned.store(true);
      },
      4);
  ASSERT_TRUE(waitUntil([&] { return returned.load(); }));
}

TEST(DelegateThreadPoolWorkQueueTest, ForeignThreadWaitsOnASemaphore) {
  Watchdog watchdog;
  PartitionedDevice device;
  auto ready = AsyncValueRef<int>::createReady(device.ptr(), 1);
  awaitOne(device.queue(), ready);

  Promise<int> first(device.ptr()), second(device.ptr());
  std::thread producer([&] {
    // Gives the main thread time to enter the wait before the values arrive.
    std::this_thread::sleep_for(10ms);
    first.emplace(1);
    second.emplace(2);
  });
  AnyAsyncValueRef values[] = {first.value.copy(), second.value.copy()};
  // Must not return after the first value alone; the sum below reads both.
  device.queue().await(values);
  EXPECT_EQ(first.value.get() + second.value.get(), 3);
  producer.join();
}

TEST(DelegateThreadPoolWorkQueueDeathTest, BrokenInvariantsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(createDelegateThreadPoolWorkQueue(CompactCPUDevicePtr(), {}),
               "DelegateThreadPoolWorkQueue requires at least one delegate");
  // The six workers have ids 0 to 5, so 6 is the first id out of range.
  EXPECT_DEATH(
      {
        PartitionedDevice device;
        device.queue().addTask([] {}, 6);
      },
      "taskId out of range");
}

} // namespace
