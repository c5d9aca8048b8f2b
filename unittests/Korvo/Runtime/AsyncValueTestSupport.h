//===- AsyncValueTestSupport.h - Queues and devices for tests ---*- C++ -*-===//
//
// Two small work queues let the value and device tests see exactly what
// reaches a device's queue: one keeps every task until the test runs it, the
// other runs tasks on threads of its own. Devices built on them are complete
// CPU devices registered in the process's table.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_KORVO_RUNTIME_ASYNCVALUETESTSUPPORT_H
#define UNITTESTS_KORVO_RUNTIME_ASYNCVALUETESTSUPPORT_H

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/EncodedDiagnostic.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "gtest/gtest.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Q::Korvo::RuntimeTesting {

/// Keeps every task, with the way it arrived, until the test runs them on
/// its own thread.
class RecordingWorkQueue final : public WorkQueue {
public:
  enum class Arrival { kTask, kLocalTask };

  explicit RecordingWorkQueue(std::function<void()> onShutdown = nullptr)
      : onShutdown(std::move(onShutdown)) {}

  ~RecordingWorkQueue() override {
    EXPECT_TRUE(items.empty()) << "tasks left unrun";
  }

  void addTask(WorkItem &&workItem, int taskId) override {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(taskId, kDefaultTaskId);
    items.push_back(std::move(workItem));
    arrivals.push_back(Arrival::kTask);
  }

  void addLocalTask(WorkItem &&workItem) override {
    std::lock_guard<std::mutex> lock(mutex);
    items.push_back(std::move(workItem));
    arrivals.push_back(Arrival::kLocalTask);
  }

  /// Runs queued tasks until every value is ready.
  void await(llvm::ArrayRef<AnyAsyncValueRef> values) override {
    for (const AnyAsyncValueRef &value : values)
      while (!value.isReady())
        ASSERT_NE(runOne(), false) << "await would never return";
  }

  size_t getParallelismLevel() const override { return 1; }

  void shutdown() override {
    runAll();
    if (onShutdown)
      onShutdown();
  }

  /// Runs the oldest task; false when there is none.
  bool runOne() {
    WorkItem item;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (items.empty())
        return false;
      item = std::move(items.front());
      items.pop_front();
    }
    item();
    return true;
  }

  /// Runs tasks, including those they add, until none is left.
  size_t runAll() {
    size_t count = 0;
    while (runOne())
      ++count;
    return count;
  }

  size_t getNumQueued() {
    std::lock_guard<std::mutex> lock(mutex);
    return items.size();
  }

  /// How every task so far arrived, in order.
  std::vector<Arrival> getArrivals() {
    std::lock_guard<std::mutex> lock(mutex);
    return arrivals;
  }

private:
  std::mutex mutex;
  std::deque<WorkItem> items;
  std::vector<Arrival> arrivals;
  std::function<void()> onShutdown;
};

/// Runs tasks on threads of its own, first in first out.
class ThreadedWorkQueue final : public WorkQueue {
public:
  explicit ThreadedWorkQueue(unsigned numThreads) {
    for (unsigned i = 0; i < numThreads; ++i)
      threads.emplace_back([this] { runLoop(); });
  }

  ~ThreadedWorkQueue() override { EXPECT_TRUE(threads.empty()); }

  void addTask(WorkItem &&workItem, int) override { push(std::move(workItem)); }
  void addLocalTask(WorkItem &&workItem) override { push(std::move(workItem)); }

  /// Blocks; only for threads that are not this queue's.
  void await(llvm::ArrayRef<AnyAsyncValueRef> values) override {
    for (const AnyAsyncValueRef &value : values) {
      std::mutex doneMutex;
      std::condition_variable doneCondition;
      bool done = false;
      value.andThenSync([&] {
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
        doneCondition.notify_one();
      });
      std::unique_lock<std::mutex> lock(doneMutex);
      doneCondition.wait(lock, [&] { return done; });
    }
  }

  size_t getParallelismLevel() const override { return threads.size(); }

  /// Runs what is queued, then stops the threads.
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    condition.notify_all();
    for (std::thread &thread : threads)
      thread.join();
    threads.clear();
  }

  size_t getNumRun() const { return numRun.load(); }

private:
  void push(WorkItem &&workItem) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      items.push_back(std::move(workItem));
    }
    condition.notify_one();
  }

  void runLoop() {
    while (true) {
      WorkItem item;
      {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [&] { return stopping || !items.empty(); });
        if (items.empty())
          return;
        item = std::move(items.front());
        items.pop_front();
      }
      item();
      numRun.fetch_add(1);
    }
  }

  std::mutex mutex;
  std::condition_variable condition;
  std::deque<WorkItem> items;
  bool stopping = false;
  std::atomic<size_t> numRun{0};
  std::vector<std::thread> threads;
};

/// A device of type `kGlobal` on the next free table index.
inline CPUDeviceRef makeTestDevice(std::unique_ptr<WorkQueue> workQueue) {
  return CPUDeviceRef::create(
      CompactCPUDevicePtr::reserve(), createMallocAllocator(),
      std::move(workQueue), CPUDeviceSource::Test, CPUDeviceType::kGlobal,
      kAnyNumaNode, "", ~uint64_t(0), CPUDeviceOptions::kNoProfiler,
      CPUDevice::NUMADeviceMap());
}

/// A device with a recording queue, and that queue.
struct RecordingDevice {
  RecordingDevice() {
    auto queue = std::make_unique<RecordingWorkQueue>();
    workQueue = queue.get();
    device = makeTestDevice(std::move(queue));
  }

  CompactCPUDevicePtr ptr() const { return device->getCompactPtr(); }

  RecordingWorkQueue *workQueue;
  CPUDeviceRef device;
};

/// A diagnostic without a location.
inline EncodedDiagnostic makeDiagnostic(const char *message) {
  return UnknownLocationDecoder::getDiagnostic(Error::getStaticString(message));
}

} // namespace Q::Korvo::RuntimeTesting

#endif // UNITTESTS_KORVO_RUNTIME_ASYNCVALUETESTSUPPORT_H
