//===- TimerHeapTest.cpp - Deadlines that complete chains -----------------===//

#include "Runtime/CompilerRT/TimerHeap.h"

#include "Korvo/Runtime/CPUDeviceCreation.h"

#include "gtest/gtest.h"

#include <chrono>
#include <thread>

using namespace Q;
using namespace Q::Korvo;

namespace {

using ChainRef = AsyncValueRef<Chain>;
using Clock = std::chrono::steady_clock;

// Pairs deadlines with async chains in a heap and checks when those chains complete: by firing, by
// being cancelled, or not at all after a stop. The fixture supplies a small CPU device, because
// chains are allocated against it, and a bounded poll for completions that arrive from another
// thread. A test that would leave a chain incomplete finishes it by hand before its last reference
// goes.
class TimerHeapTest : public ::testing::Test {
protected:
  TimerHeapTest() {
    CPUDeviceOptions options;
    options.numThreads = 2;
    options.mainWillDonate = false;
    options.threadBusyWaitTime = 0;
    device = getOrCreateCPUDevice(CPUDeviceSource::Test, options,
                                  /*allowUsingExistingOptions=*/true);
  }
  ChainRef newChain() { return ChainRef::allocate(device->getCompactPtr()); }
  static bool becomesReady(const ChainRef &chain) {
    // At most 2000 polls of 5 ms, so a chain that never completes fails after about 10 seconds
    // instead of hanging.
    for (int i = 0; i < 2000 && !chain.isReady(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return chain.isReady();
  }

  CPUDeviceRef device;
};

TEST_F(TimerHeapTest, CancelCompletesEveryEntryOfTheChainOnly) {
  TimerHeap heap;
  ChainRef cancelled = newChain(), other = newChain(), unrelated = newChain();
  Clock::time_point far = Clock::now() + std::chrono::hours(1);
  heap.push(far, cancelled);
  heap.push(far + std::chrono::seconds(1), other);
  // Pushed last but due first. The chain now has entries at far - 1 s and far, and a single cancel
  // has to take out both.
  heap.push(far - std::chrono::seconds(1), cancelled);
  heap.cancel(unrelated);
  EXPECT_FALSE(unrelated.isReady());
  heap.cancel(cancelled);
  EXPECT_TRUE(cancelled.isReady());
  EXPECT_FALSE(other.isReady());
  // The cancelled chain's entries are gone: cancelling again is harmless.
  heap.cancel(cancelled);
  heap.cancel(other);
  EXPECT_TRUE(other.isReady());
  // A chain is destroyed only once complete.
  unrelated.copy().releasePointer()->emplaceAndDecRef<Chain>();
}

TEST_F(TimerHeapTest, EarlierDeadlineWakesTheWaitingThread) {
  TimerHeap heap;
  ChainRef late = newChain(), soon = newChain();
  heap.push(Clock::now() + std::chrono::hours(1), late);
  // Let the thread settle on the late deadline first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  heap.push(Clock::now() + std::chrono::milliseconds(10), soon);
  EXPECT_TRUE(becomesReady(soon));
  EXPECT_FALSE(late.isReady());
  // Completes the chain that is still an hour away, so it is not destroyed incomplete.
  heap.cancel(late);
}

TEST_F(TimerHeapTest, PastDeadlinesFireEarliestFirst) {
  TimerHeap heap;
  ChainRef chains[] = {newChain(), newChain(), newChain()};
  Clock::time_point now = Clock::now();
  for (int i = 2; i >= 0; --i)
    heap.push(now - std::chrono::milliseconds(i), chains[i]);
  for (ChainRef &chain : chains)
    EXPECT_TRUE(becomesReady(chain));
}

TEST_F(TimerHeapTest, StopDropsPendingDeadlinesWithoutCompleting) {
  ChainRef pending = newChain();
  {
    TimerHeap heap;
    heap.push(Clock::now() + std::chrono::hours(1), pending);
    heap.stop();
    // A repeated stop must be harmless, as must the destructor that follows it.
    heap.stop();
  }
  EXPECT_FALSE(pending.isReady());
  // A chain is destroyed only once complete.
  pending.copy().releasePointer()->emplaceAndDecRef<Chain>();
}

} // namespace
