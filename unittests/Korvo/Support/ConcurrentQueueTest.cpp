//===- ConcurrentQueueTest.cpp - The shared multi-producer queue ----------===//

#include "Korvo/Support/ConcurrentQueue.h"

#include "Korvo/Runtime/WorkQueue.h"

#include "gtest/gtest.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace Q::Korvo;

namespace {

// The thread pool's shared queue holds move-only work items, produced and
// consumed by every thread; each must run exactly once.
TEST(ConcurrentMPMCQueueTest, WorkItemsFromManyThreadsRunOnce) {
  // The queue is constructed with 10000 for 40000 items, so far more work passes through than that
  // argument names.
  constexpr int kProducers = 4, kConsumers = 4, kItemsPerProducer = 10000;
  constexpr int kTotal = kProducers * kItemsPerProducer;
  ConcurrentMPMCQueue<WorkItem> queue(kTotal / 4);
  std::vector<std::atomic<int>> runs(kTotal);
  std::atomic<int> taken{0};

  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p)
    threads.emplace_back([&, p] {
      for (int i = 0; i < kItemsPerProducer; ++i) {
        // Gives each producer its own range of ids: item 5 of producer 2 is 20005. No two items
        // share a counter, so a count other than 1 points to one item.
        int id = p * kItemsPerProducer + i;
        ASSERT_TRUE(queue.enqueue(WorkItem([&runs, id] { runs[id]++; })));
      }
    });
  for (int c = 0; c < kConsumers; ++c)
    threads.emplace_back([&] {
      WorkItem item;
      // Consumers stop on the count of finished items, not on an empty queue, which may just mean
      // that the producers are behind.
      while (taken.load() < kTotal) {
        if (!queue.try_dequeue(item)) {
          std::this_thread::yield();
          continue;
        }
        ASSERT_TRUE(item);
        item();
        // Counted after the run, so reaching kTotal means the items have finished, not merely been
        // taken.
        taken++;
      }
    });
  for (std::thread &thread : threads)
    thread.join();

  WorkItem leftover;
  EXPECT_FALSE(queue.try_dequeue(leftover));
  for (int id = 0; id < kTotal; ++id)
    ASSERT_EQ(runs[id].load(), 1) << "item " << id;
}

} // namespace
