//===- AsyncValueStressTest.cpp - Races between producers and waiters -----===//
//
// Many threads attach waiters, resolve indirect values, copy handles and
// make values ready at once. A lost waiter shows up as a count that never
// completes, a double run as a count above one.
//
//===----------------------------------------------------------------------===//

#include "AsyncValueTestSupport.h"

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/Chain.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;

namespace {

/// Starts every thread of a round at the same moment.
class StartLine {
public:
  explicit StartLine(int numThreads) : waiting(numThreads) {}

  void arriveAndWait() {
    waiting.fetch_sub(1);
    while (waiting.load() > 0)
      std::this_thread::yield();
  }

private:
  std::atomic<int> waiting;
};

/// Waits (bounded) until `counter` reaches `expected`.
bool waitForCount(const std::atomic<int> &counter, int expected) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (counter.load() < expected) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

class AsyncValueStressTest : public ::testing::Test {
protected:
  AsyncValueStressTest() {
    auto queue = std::make_unique<ThreadedWorkQueue>(4);
    workQueue = queue.get();
    device = makeTestDevice(std::move(queue));
  }

  CompactCPUDevicePtr ptr() const { return device->getCompactPtr(); }

  ThreadedWorkQueue *workQueue;
  CPUDeviceRef device;
};

TEST_F(AsyncValueStressTest,
       EveryWaiterRunsExactlyOnceWhileTheValueBecomesReady) {
  constexpr int kRounds = 150;
  constexpr int kAttachers = 6;
  constexpr int kWaitersPerAttacher = 8;
  constexpr int kPerRound = kAttachers * kWaitersPerAttacher;

  std::vector<std::atomic<int>> runs(kRounds * kPerRound);
  std::atomic<int> totalRuns{0};
  std::atomic<int> wrongState{0};

  for (int round = 0; round < kRounds; ++round) {
    auto value = AsyncValueRef<int>::allocate(ptr());
    StartLine start(kAttachers + 1);
    // The producer lets a different share of the waiters in first each
    // round, so that attaching races both with other attachers and with
    // readiness.
    std::atomic<int> attached{0};
    int readyAfter = round % (kPerRound + 1);
    std::vector<std::thread> threads;
    for (int attacher = 0; attacher < kAttachers; ++attacher) {
      threads.emplace_back([&, attacher, handle = value.copy()] {
        start.arriveAndWait();
        for (int i = 0; i < kWaitersPerAttacher; ++i) {
          int slot = round * kPerRound + attacher * kWaitersPerAttacher + i;
          auto waiter = [&, slot, raw = handle.getPointer()] {
            if (!raw->isValueAvailable() || raw->get<int>() != round)
              wrongState.fetch_add(1);
            runs[slot].fetch_add(1);
            totalRuns.fetch_add(1);
          };
          if ((attacher + i) % 3 == 0)
            handle.andThenAsync(waiter);
          else
            handle.andThenSync(waiter);
          attached.fetch_add(1);
        }
      });
    }
    threads.emplace_back([&, raw = value.copy().releasePointer()] {
      start.arriveAndWait();
      while (attached.load() < readyAfter)
        std::this_thread::yield();
      raw->emplaceAndDecRef<int>(round);
    });
    for (std::thread &thread : threads)
      thread.join();
    // The waiters use the value through a plain pointer.
    ASSERT_TRUE(waitForCount(totalRuns, (round + 1) * kPerRound))
        << "lost a waiter in round " << round;
  }

  EXPECT_EQ(wrongState.load(), 0);
  for (size_t slot = 0; slot < runs.size(); ++slot)
    ASSERT_EQ(runs[slot].load(), 1) << "waiter " << slot;
}

// Attachers drop their references right after attaching, so the producer
// is sometimes the value's only holder when it makes it ready, sometimes
// not; either way it hands over every waiter attached before.
TEST_F(AsyncValueStressTest,
       ProducerLeftAloneWithTheValueHandsOverEveryWaiter) {
  constexpr int kRounds = 300;
  constexpr int kAttachers = 4;
  constexpr int kWaitersPerAttacher = 3;
  constexpr int kPerRound = kAttachers * kWaitersPerAttacher;
  std::atomic<int> totalRuns{0};
  for (int round = 0; round < kRounds; ++round) {
    AsyncValue *producer = AsyncValueRef<int>::allocate(ptr()).releasePointer();
    StartLine start(kAttachers + 1);
    std::atomic<int> attachersDone{0};
    // Before the start line, so that the value cannot die under them.
    std::vector<AsyncValueRef<int>> handles;
    for (int attacher = 0; attacher < kAttachers; ++attacher) {
      producer->addRef();
      handles.push_back(AsyncValueRef<int>::take(producer));
    }
    std::vector<std::thread> threads;
    for (int attacher = 0; attacher < kAttachers; ++attacher)
      threads.emplace_back(
          [&, handle = std::move(handles[attacher])]() mutable {
            start.arriveAndWait();
            for (int i = 0; i < kWaitersPerAttacher; ++i)
              handle.andThenSync([&] { totalRuns.fetch_add(1); });
            handle.reset();
            attachersDone.fetch_add(1);
          });
    threads.emplace_back([&] {
      start.arriveAndWait();
      // Every other round it waits until it is the only holder.
      if (round % 2 == 0)
        while (attachersDone.load() < kAttachers)
          std::this_thread::yield();
      producer->emplaceAndDecRef<int>(round);
    });
    for (std::thread &thread : threads)
      thread.join();
    ASSERT_TRUE(waitForCount(totalRuns, (round + 1) * kPerRound))
        << "lost a waiter in round " << round;
  }
  device.reset();
  EXPECT_EQ(totalRuns.load(), kRounds * kPerRound);
}

// A borrowed completion holds no reference: the holder drops the last one
// as soon as it sees the chain ready, while attachers race to add waiters.
// The completer must not touch the value after publishing it (the sanitizer
// builds see a use after free), and every waiter still runs once.
TEST_F(AsyncValueStressTest, BorrowedCompletionLeavesTheChainToItsHolder) {
  constexpr int kRounds = 300;
  constexpr int kAttachers = 3;
  constexpr int kWaitersPerAttacher = 3;
  constexpr int kPerRound = kAttachers * kWaitersPerAttacher;
  std::atomic<int> totalRuns{0};
  for (int round = 0; round < kRounds; ++round) {
    auto holder = AsyncValueRef<Chain>::allocate(ptr());
    AsyncValue *raw = holder.getPointer();
    std::vector<AsyncValueRef<Chain>> handles;
    for (int attacher = 0; attacher < kAttachers; ++attacher)
      handles.push_back(holder.copy());
    StartLine start(kAttachers + 2);
    std::vector<std::thread> threads;
    for (int attacher = 0; attacher < kAttachers; ++attacher)
      threads.emplace_back(
          [&, handle = std::move(handles[attacher])]() mutable {
            start.arriveAndWait();
            for (int i = 0; i < kWaitersPerAttacher; ++i)
              handle.andThenSync([&] { totalRuns.fetch_add(1); });
            handle.reset();
          });
    threads.emplace_back([&, holder = std::move(holder)]() mutable {
      start.arriveAndWait();
      while (!holder.isReady())
        std::this_thread::yield();
      holder.reset();
    });
    threads.emplace_back([&] {
      start.arriveAndWait();
      raw->emplaceBorrowed<Chain>();
    });
    for (std::thread &thread : threads)
      thread.join();
    ASSERT_TRUE(waitForCount(totalRuns, (round + 1) * kPerRound))
        << "lost a waiter in round " << round;
  }
  device.reset();
  EXPECT_EQ(totalRuns.load(), kRounds * kPerRound);
}

TEST_F(AsyncValueStressTest, IndirectValuesResolvedConcurrently) {
  constexpr int kValues = 400;
  std::vector<AsyncValueRef<int>> indirect;
  std::vector<AsyncValueRef<int>> targets;
  for (int i = 0; i < kValues; ++i) {
    indirect.push_back(AsyncValueRef<int>::createIndirect(ptr()));
    targets.push_back(AsyncValueRef<int>::allocate(ptr()));
  }

  std::atomic<int> waitersRun{0};
  std::atomic<int> wrongPayload{0};
  StartLine start(3);
  std::thread attacher([&] {
    start.arriveAndWait();
    for (int i = 0; i < kValues; ++i)
      indirect[i].andThenSync([&, i, raw = indirect[i].getPointer()] {
        if (raw->get<int>() != i)
          wrongPayload.fetch_add(1);
        waitersRun.fetch_add(1);
      });
  });
  std::thread resolver([&] {
    start.arriveAndWait();
    for (int i = 0; i < kValues; ++i) {
      // Every other value goes through a second indirect value.
      if (i % 2) {
        auto middle = AnyAsyncValueRef::createIndirect(ptr());
        middle.resolveIndirect(targets[i].copy());
        indirect[i].resolveIndirect(std::move(middle));
      } else {
        indirect[i].resolveIndirect(targets[i].copy());
      }
    }
  });
  std::thread producer([&] {
    start.arriveAndWait();
    for (int i = kValues; i-- > 0;)
      targets[i].copy().releasePointer()->emplaceAndDecRef<int>(i);
  });
  attacher.join();
  resolver.join();
  producer.join();

  ASSERT_TRUE(waitForCount(waitersRun, kValues));
  EXPECT_EQ(wrongPayload.load(), 0);
  for (int i = 0; i < kValues; ++i) {
    ASSERT_TRUE(indirect[i].isValueAvailable());
    EXPECT_EQ(indirect[i].get(), i);
  }
}

TEST_F(AsyncValueStressTest, CountsSurviveCopiesAndDropsOnManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kCopies = 5000;
  auto value = AsyncValueRef<std::vector<int>>::createReady(ptr(), 3, 7);
  StartLine start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, mine = value.copy()] {
      start.arriveAndWait();
      std::vector<AsyncValueRef<std::vector<int>>> held;
      for (int i = 0; i < kCopies; ++i) {
        held.push_back(mine.copy());
        if (held.size() > 16)
          held.erase(held.begin());
      }
      EXPECT_EQ(mine->size(), 3u);
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ((*value)[2], 7);
}

TEST_F(AsyncValueStressTest, JoinOverValuesReadiedOnManyThreads) {
  constexpr int kRounds = 50;
  constexpr int kValues = 32;
  constexpr int kProducers = 4;
  std::atomic<int> callbacks{0};
  std::atomic<int> wrongSum{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<AsyncValueRef<int>> values;
    std::vector<AsyncValue *> producers;
    for (int i = 0; i < kValues; ++i) {
      values.push_back(AsyncValueRef<int>::allocate(ptr()));
      producers.push_back(values.back().copy().releasePointer());
    }
    auto callback = [&](llvm::MutableArrayRef<AsyncValueRef<int>> handles) {
      int sum = 0;
      for (AsyncValueRef<int> &handle : handles)
        sum += handle.get();
      if (sum != kValues * (kValues - 1) / 2)
        wrongSum.fetch_add(1);
      callbacks.fetch_add(1);
    };
    if (round % 2)
      andThenAsyncMoving(values, callback);
    else
      andThenSyncMoving(values, callback);

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
      threads.emplace_back([&, p] {
        for (int i = p; i < kValues; i += kProducers)
          producers[i]->emplaceAndDecRef<int>(i);
      });
    for (std::thread &thread : threads)
      thread.join();
    ASSERT_TRUE(waitForCount(callbacks, round + 1));
  }
  // A second callback of any round would show here.
  device.reset();
  EXPECT_EQ(callbacks.load(), kRounds);
  EXPECT_EQ(wrongSum.load(), 0);
}

} // namespace
