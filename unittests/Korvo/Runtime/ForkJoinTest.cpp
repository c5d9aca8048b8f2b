//===- ForkJoinTest.cpp - Waiting for a tree of tasks ---------------------===//

#include "ThreadPoolTestSupport.h"

#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "Korvo/Runtime/CPUDeviceOptions.h"
#include "Korvo/Runtime/ForkJoin.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/Threading.h"

#include "gtest/gtest.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;

namespace {

CPUDeviceRef makeDevice(size_t numThreads) {
  CPUDeviceOptions options;
  options.numThreads = numThreads;
  options.threadBusyWaitTime = 0;
  options.mainWillDonate = false;
  return getOrCreateCPUDevice(CPUDeviceSource::Test, options, true);
}

/// Forks a binary tree of `depth` levels below the calling task; every task
/// counts itself once.
void forkTree(ForkJoin &forkJoin, unsigned depth, std::atomic<uint64_t> &ran) {
  ran.fetch_add(1, std::memory_order_relaxed);
  if (depth == 0)
    return;
  for (int child = 0; child < 2; ++child)
    forkJoin.fork(
        [&forkJoin, depth, &ran] { forkTree(forkJoin, depth - 1, ran); });
}

TEST(ForkJoinTest, JoinWaitsForTasksForkedByTasks) {
  CPUDeviceRef device = makeDevice(4);
  for (unsigned round = 0; round < scaled(50); ++round) {
    std::atomic<uint64_t> ran{0};
    ForkJoin forkJoin(device.getPointer());
    forkJoin.fork([&] { forkTree(forkJoin, 10, ran); });
    forkJoin.join();
    // Every task of the tree has run and counted itself before join
    // returned: 2^11 - 1 tasks.
    ASSERT_EQ(ran.load(), 2047u) << "round " << round;
  }
}

TEST(ForkJoinTest, TasksRunOnSeveralWorkers) {
  CPUDeviceRef device = makeDevice(4);
  std::mutex lock;
  llvm::DenseSet<uint64_t> threads;
  std::atomic<unsigned> arrived{0};
  ForkJoin forkJoin(device.getPointer());
  for (int task = 0; task < 4; ++task)
    forkJoin.fork([&] {
      {
        std::lock_guard<std::mutex> guard(lock);
        threads.insert(llvm::get_threadid());
      }
      // Each task waits until a second one has started, so at least two
      // threads run them.
      arrived.fetch_add(1);
      waitUntil([&] { return arrived.load() >= 2; });
    });
  forkJoin.join();
  EXPECT_GE(threads.size(), 2u);
}

TEST(ForkJoinTest, JoinWithoutTasksReturns) {
  CPUDeviceRef device = makeDevice(2);
  ForkJoin forkJoin(device.getPointer());
  forkJoin.join();
  ForkJoin inlineForkJoin(nullptr);
  inlineForkJoin.join();
}

TEST(ForkJoinTest, WithoutDeviceTasksRunOnTheForkingThreadInOrder) {
  uint64_t thread = llvm::get_threadid();
  std::vector<int> order;
  bool otherThread = false;
  ForkJoin forkJoin(nullptr);
  forkJoin.fork([&] {
    order.push_back(1);
    forkJoin.fork([&] {
      order.push_back(3);
      otherThread |= llvm::get_threadid() != thread;
    });
    order.push_back(2);
  });
  // The outermost fork has run its task and everything that task forked.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  forkJoin.fork([&] { order.push_back(4); });
  forkJoin.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(otherThread);
}

TEST(ForkJoinTest, WithoutDeviceALongChainOfForksKeepsTheStackFlat) {
  // A chain this long would overflow the stack if each fork ran its task
  // inside the forking one.
  constexpr unsigned kLength = 1'000'000;
  unsigned ran = 0;
  ForkJoin forkJoin(nullptr);
  std::function<void()> step = [&] {
    if (++ran < kLength)
      forkJoin.fork(step);
  };
  forkJoin.fork(step);
  forkJoin.join();
  EXPECT_EQ(ran, kLength);
}

} // namespace
