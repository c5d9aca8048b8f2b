//===- ThreadPoolTestSupport.h - Pools, values and time limits --*- C++ -*-===//
//
// The work-queue tests run real pools on real devices. A lost wake-up shows
// as a task that never runs, so every wait here has a time limit, and a test
// that would hang stops the process with its name instead.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_KORVO_RUNTIME_THREADPOOLTESTSUPPORT_H
#define UNITTESTS_KORVO_RUNTIME_THREADPOOLTESTSUPPORT_H

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/ThreadPoolWorkQueue.h"

#include "llvm/Support/Compiler.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Q::Korvo::RuntimeTesting {

inline constexpr bool kUnderThreadSanitizer = LLVM_THREAD_SANITIZER_BUILD;
inline constexpr bool kUnderAddressSanitizer = LLVM_ADDRESS_SANITIZER_BUILD;

/// Stress rounds: fewer under the thread sanitizer, which is many times
/// slower but sees more.
inline unsigned scaled(unsigned rounds) {
  return kUnderThreadSanitizer ? rounds / 4 : rounds;
}

/// The longest any single wait of a test may take before the test counts
/// as hung.
inline constexpr std::chrono::seconds kHangLimit{60};

/// Ends the process with the running test's name if it is neither
/// destroyed nor told of progress within `limit`: a hung worker pool cannot
/// be stopped any other way.
class Watchdog {
public:
  explicit Watchdog(std::chrono::seconds limit = kHangLimit) {
    const testing::TestInfo *info =
        testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        info ? std::string(info->test_suite_name()) + "." + info->name()
             : std::string("?");
    thread = std::thread([this, limit, name] {
      std::unique_lock<std::mutex> lock(mutex);
      size_t seen = 0;
      while (!done) {
        if (!condition.wait_for(lock, limit,
                                [&] { return done || progressMade != seen; })) {
          std::fprintf(stderr, "%s hung: a task was never run\n", name.c_str());
          std::abort();
        }
        seen = progressMade;
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    condition.notify_one();
    thread.join();
  }

  /// Starts the limit anew. A test of many rounds tells of each: on a loaded
  /// machine every round may be slow, and only one that never ends is hung.
  void progress() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++progressMade;
    }
    condition.notify_one();
  }

private:
  std::mutex mutex;
  std::condition_variable condition;
  bool done = false;
  size_t progressMade = 0;
  std::thread thread;
};

/// Polls `condition` until it holds; false after `limit`.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::seconds limit = kHangLimit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return true;
}

/// A device of type `kGlobal` whose queue is a thread pool; the calling
/// thread becomes its thread (worker 0 when donated) and must destroy it.
struct PoolDevice {
  explicit PoolDevice(
      size_t numThreads, bool mainWillDonate = false,
      std::chrono::microseconds busyWait = std::chrono::microseconds(0)) {
    CompactCPUDevicePtr ptr = CompactCPUDevicePtr::reserve();
    std::unique_ptr<WorkQueue> queue = createThreadPoolWorkQueue(
        ptr, numThreads, /*maxThreads=*/0, mainWillDonate,
        /*withAffinity=*/false, busyWait, "Test Pool ");
    pool = static_cast<Korvo::Detail::ThreadPoolWorkQueue *>(queue.get());
    device = CPUDeviceRef::create(
        ptr, createMallocAllocator(), std::move(queue), CPUDeviceSource::Test,
        CPUDeviceType::kGlobal, kAnyNumaNode, "", ~uint64_t(0),
        CPUDeviceOptions::kNoProfiler, CPUDevice::NUMADeviceMap());
  }

  CompactCPUDevicePtr ptr() const { return device->getCompactPtr(); }
  WorkQueue &queue() const { return device->getWorkQueue(); }

  /// Which worker of the pool the calling thread is; -1 for none.
  int currentWorker() const {
    for (size_t i = 0; i < pool->getParallelismLevel(); ++i)
      if (pool->shouldRunInlineForTask(static_cast<int>(i)))
        return static_cast<int>(i);
    return -1;
  }

  Korvo::Detail::ThreadPoolWorkQueue *pool;
  CPUDeviceRef device;
};

/// A pending value and the reference its producer consumes.
template <typename T> struct Promise {
  explicit Promise(CompactCPUDevicePtr device)
      : value(AsyncValueRef<T>::allocate(device)),
        producer(value.copy().releasePointer()) {}

  template <typename... Args> void emplace(Args &&...args) {
    std::exchange(producer, nullptr)
        ->template emplaceAndDecRef<T>(std::forward<Args>(args)...);
  }

  AsyncValueRef<T> value;
  AsyncValue *producer;
};

/// Waits for one value through `queue`.
inline void awaitOne(WorkQueue &queue, const AnyAsyncValueRef &value) {
  queue.await(llvm::ArrayRef<AnyAsyncValueRef>(value));
}

} // namespace Q::Korvo::RuntimeTesting

#endif // UNITTESTS_KORVO_RUNTIME_THREADPOOLTESTSUPPORT_H
