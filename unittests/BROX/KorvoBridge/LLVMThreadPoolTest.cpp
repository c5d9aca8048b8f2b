//===- LLVMThreadPoolTest.cpp - LLVM's pool interface on Korvo workers ----===//
//
// Every wait here has a time limit: a lost wake-up of a turnstile shows as a
// wait that never returns, which the watchdog turns into a failure.
//
//===----------------------------------------------------------------------===//

#include "MLIRBridgeTestSupport.h"

#include "BROX/KorvoBridge/LLVMThreadPool.h"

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

TEST(LLVMThreadPool, RunsEveryTaskOnAWorkerBeforeWaitReturns) {
  Watchdog watchdog;
  PoolDevice pool(4);
  LLVMThreadPool adapter(*pool.device);
  EXPECT_EQ(adapter.getMaxConcurrency(), 4u);

  constexpr int kTasks = 1000;
  // One counter per task pins a dropped or repeated task to its index. The counters are never
  // reset, so each must read 1, 2 and then 3 after the three waits.
  std::vector<std::atomic<int>> runs(kTasks);
  std::atomic<int> offWorker{0};
  for (int round = 0; round < 3; ++round) {
    // The index is captured by value because the loop moves on while earlier tasks are still
    // queued. The other captures are references, which the wait below keeps valid for as long as a
    // task can use them.
    for (int i = 0; i < kTasks; ++i)
      adapter.async([&, i] {
        if (pool.currentWorker() < 0)
          offWorker.fetch_add(1);
        runs[i].fetch_add(1);
      });
    // The same adapter is waited on in each round, so a finished wait must leave it ready to take
    // and count new tasks.
    adapter.wait();
    for (int i = 0; i < kTasks; ++i)
      ASSERT_EQ(runs[i].load(), round + 1) << "task " << i;
  }
  EXPECT_EQ(offWorker.load(), 0);
  // This is the control for the check above: the test thread lies outside the pool and reads -1,
  // so a zero in offWorker cannot come from currentWorker() naming a worker on every thread.
  EXPECT_EQ(pool.currentWorker(), -1);
}

TEST(LLVMThreadPool, WaitsWithNothingOutstandingReturnAtOnce) {
  Watchdog watchdog;
  PoolDevice pool(2);
  LLVMThreadPool adapter(*pool.device);
  llvm::ThreadPoolTaskGroup unused(adapter);
  // Nothing has been queued yet, so no task completion will ever come to wake a sleeping waiter.
  // The second call shows that a wait leaves nothing behind that blocks the next one.
  adapter.wait();
  adapter.wait();
  adapter.wait(unused);

  // A group whose tasks are done already needs no worker to wake it.
  llvm::ThreadPoolTaskGroup done(adapter);
  std::atomic<int> ran{0};
  for (int i = 0; i < 16; ++i)
    done.async([&] { ran.fetch_add(1); });
  // Polling the counter lets all 16 task bodies finish before the first wait on the group. The
  // counter moves inside the body, so the pool's own bookkeeping for the last task may still be
  // under way when done.wait() starts.
  ASSERT_TRUE(waitUntil([&] { return ran.load() == 16; }));
  done.wait();
  adapter.wait();
  adapter.wait();
}

TEST(LLVMThreadPool, GroupWaitsOnlyForItsOwnTasks) {
  Watchdog watchdog;
  PoolDevice pool(4);
  LLVMThreadPool adapter(*pool.device);
  std::atomic<bool> release{false};
  std::atomic<bool> slowDone{false};
  std::atomic<int> fastDone{0};

  llvm::ThreadPoolTaskGroup slow(adapter);
  // This task stays outstanding for the whole life of the fast group. If its time limit runs out,
  // ASSERT_TRUE leaves the lambda early and slowDone stays false, which the last check reports.
  slow.async([&] {
    ASSERT_TRUE(waitUntil([&] { return release.load(); }));
    slowDone.store(true);
  });
  {
    llvm::ThreadPoolTaskGroup fast(adapter);
    for (int i = 0; i < 100; ++i)
      fast.async([&] { fastDone.fetch_add(1); });
    // A wait that covered the whole pool would be stuck here, because release is set only after
    // this block.
    fast.wait();
    EXPECT_EQ(fastDone.load(), 100);
    EXPECT_FALSE(slowDone.load());
  }
  release.store(true);
  slow.wait();
  EXPECT_TRUE(slowDone.load());
}

TEST(LLVMThreadPool, WaitFromAWorkerRunsTheTasksItWaitsFor) {
  Watchdog watchdog;
  // One worker: the tasks can only run inside the waiting work item.
  PoolDevice pool(1);
  LLVMThreadPool adapter(*pool.device);
  constexpr int kTasks = 64;
  std::atomic<int> ran{0};
  std::atomic<int> afterGroupWait{-1};
  std::atomic<int> afterWait{-1};

  // The item goes straight to the pool's queue, so it is not one of the adapter tasks that
  // adapter.wait() inside it waits for. If a wait merely blocked, the only worker would sleep on
  // tasks that it alone can run, and afterWait would stay at -1.
  pool.queue().addTask(
      [&] {
        {
          llvm::ThreadPoolTaskGroup group(adapter);
          for (int i = 0; i < kTasks; ++i)
            group.async([&] { ran.fetch_add(1); });
          group.wait();
          afterGroupWait.store(ran.load());
        }
        for (int i = 0; i < kTasks; ++i)
          adapter.async([&] { ran.fetch_add(1); });
        adapter.wait();
        afterWait.store(ran.load());
      },
      kDefaultTaskId);
  // afterWait is the last value the item stores, so once it is set afterGroupWait is final too.
  // The expected counts are 64 after the group and 128 after both batches.
  ASSERT_TRUE(waitUntil([&] { return afterWait.load() >= 0; }));
  EXPECT_EQ(afterGroupWait.load(), kTasks);
  EXPECT_EQ(afterWait.load(), 2 * kTasks);
}

TEST(LLVMThreadPool, TaskWaitsForTheGroupItFills) {
  Watchdog watchdog;
  PoolDevice pool(1);
  LLVMThreadPool adapter(*pool.device);
  constexpr int kInner = 32;
  std::atomic<int> innerRan{0};
  std::atomic<int> seenByOuter{-1};
  // Here the waiter is itself an adapter task and remains outstanding while it waits. A group wait
  // that also counted the outer task would never end.
  adapter.async([&] {
    llvm::ThreadPoolTaskGroup inner(adapter);
    for (int i = 0; i < kInner; ++i)
      inner.async([&] { innerRan.fetch_add(1); });
    inner.wait();
    seenByOuter.store(innerRan.load());
  });
  adapter.wait();
  EXPECT_EQ(seenByOuter.load(), kInner);
}

TEST(LLVMThreadPool, DestructionWaitsForOutstandingTasks) {
  Watchdog watchdog;
  PoolDevice pool(2);
  std::atomic<int> finished{0};
  auto adapter = std::make_unique<LLVMThreadPool>(*pool.device);
  // A group that is never waited for (its destructor never runs) leaves
  // its turnstile behind.
  auto group = std::make_unique<char[]>(sizeof(llvm::ThreadPoolTaskGroup));
  // Placement new parts the group's lifetime from its storage: the char array frees the bytes
  // without running the group's destructor. That destructor would wait for the tasks itself and,
  // after the reset below, would use an adapter that is gone.
  auto *leftOver = new (group.get()) llvm::ThreadPoolTaskGroup(*adapter);
  for (int i = 0; i < 8; ++i)
    leftOver->async([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      finished.fetch_add(1);
    });
  // Eight tasks of 10 ms on two workers need at least 40 ms, so some are normally still queued
  // here. The adapter's destructor has to see them through before the count is read.
  adapter.reset();
  EXPECT_EQ(finished.load(), 8);
}

// Several threads drive groups at once, each task of which fills and waits
// for a nested group: the map of turnstiles changes under every waiter, and
// waiting workers must keep the nested tasks moving.
TEST(LLVMThreadPoolStress, NestedGroupsFromManyThreads) {
  Watchdog watchdog;
  PoolDevice pool(4);
  LLVMThreadPool adapter(*pool.device);
  constexpr int kThreads = 4;
  const int rounds = static_cast<int>(scaled(40));
  constexpr int kOuter = 8;
  constexpr int kInner = 8;
  std::atomic<long> leaves{0};
  std::atomic<int> shortWaits{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < rounds; ++round) {
        // The counter is declared before the group and so outlives it, which keeps the reference
        // held by the outer tasks valid until the group is finished.
        std::atomic<int> outerDone{0};
        llvm::ThreadPoolTaskGroup outer(adapter);
        for (int o = 0; o < kOuter; ++o)
          outer.async([&] {
            std::atomic<int> innerDone{0};
            llvm::ThreadPoolTaskGroup inner(adapter);
            for (int i = 0; i < kInner; ++i)
              inner.async([&] {
                innerDone.fetch_add(1);
                leaves.fetch_add(1);
              });
            inner.wait();
            // A wait that returns too early is counted here on the worker and checked once by the
            // test thread at the end.
            if (innerDone.load() != kInner)
              shortWaits.fetch_add(1);
            outerDone.fetch_add(1);
          });
        outer.wait();
        if (outerDone.load() != kOuter)
          shortWaits.fetch_add(1);
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  adapter.wait();
  EXPECT_EQ(shortWaits.load(), 0);
  // With 40 rounds this is 4 * 40 * 8 * 8 = 10240 leaves. Widening the first factor makes the
  // whole product a long.
  EXPECT_EQ(leaves.load(), long(kThreads) * rounds * kOuter * kInner);
}

} // namespace
