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

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;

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

} // namespace
