//===- WorkQueueTest.cpp - Work items and the queue interface -------------===//

#include "Korvo/Runtime/WorkQueue.h"

#include "gtest/gtest.h"

#include <memory>
#include <thread>
#include <vector>

using namespace Q::Korvo;

namespace {

// Checks that a work item wraps a callable, that moving an item empties its source, and which
// answers the queue interface gives when a subclass leaves them alone. Items run directly on the
// test's own thread, so plain counters are enough to see their effect. The worker id tests start
// short-lived threads, because the id is held per thread and a value set on one must not show on
// another. This constant is the id expected from a thread that was never given one.
constexpr size_t kAllOnes = ~size_t(0);

TEST(WorkItemTest, CallableMakesAValidItemWithIdZero) {
  int runs = 0;
  WorkItem item([&runs] { ++runs; });
  ASSERT_TRUE(item);
  EXPECT_EQ(item.getUniqueTaskId(), 0u);
  item();
  EXPECT_EQ(runs, 1);
}

TEST(WorkItemTest, DefaultAndMovedFromItemsAreEmpty) {
  EXPECT_FALSE(WorkItem());
  EXPECT_FALSE(WorkItem(TaskFunction()));

  // A move-only capture travels with the task.
  int seen = 0;
  // The unique_ptr makes the closure impossible to copy, so this line compiles only if an item can
  // take a callable by move.
  WorkItem source([p = std::make_unique<int>(5), &seen] { seen = *p; });
  WorkItem target(std::move(source));
  EXPECT_FALSE(source);
  ASSERT_TRUE(target);

  WorkItem assigned;
  assigned = std::move(target);
  EXPECT_FALSE(target);
  ASSERT_TRUE(assigned);
  assigned();
  EXPECT_EQ(seen, 5);
}

TEST(WorkQueueTest, ThreadsThatNeverRanAsPartitionWorkersHaveNoGlobalId) {
  EXPECT_EQ(getCurrentGlobalWorkerID(), kAllOnes);
  size_t seenOnThread = 0;
  std::thread([&] { seenOnThread = getCurrentGlobalWorkerID(); }).join();
  EXPECT_EQ(seenOnThread, kAllOnes);
}

TEST(WorkQueueTest, GlobalWorkerIdIsPerThread) {
  size_t seenOnThread = 0;
  std::thread([&] {
    // Sets the thread's own variable directly, with no pool involved; the main thread must still
    // read all ones afterwards.
    Detail::globalWorkerIDInTLS = 9;
    seenOnThread = getCurrentGlobalWorkerID();
  }).join();
  EXPECT_EQ(seenOnThread, 9u);
  EXPECT_EQ(getCurrentGlobalWorkerID(), kAllOnes);
}

/// Overrides only what a queue must provide; runs tasks at once.
class InlineQueue final : public WorkQueue {
public:
  // Runs the item before returning, so a caller can check its effect without await, which does
  // nothing here.
  void addTask(WorkItem &&workItem, int) override { workItem(); }
  void addLocalTask(WorkItem &&workItem) override { workItem(); }
  void await(llvm::ArrayRef<AnyAsyncValueRef>) override {}
  size_t getParallelismLevel() const override { return 1; }
  void shutdown() override {}
};

TEST(WorkQueueTest, Defaults) {
  InlineQueue queue;
  const WorkQueue &base = queue;
  EXPECT_TRUE(base.getCpuIds().empty());
  EXPECT_EQ(base.getNumaNode(), kAnyNumaNode);
  EXPECT_EQ(kAnyNumaNode, -1);
  for (int taskId : {kDefaultTaskId, 0, 1, 1023})
    EXPECT_TRUE(base.shouldRunInlineForTask(taskId)) << taskId;

  int runs = 0;
  queue.addTask([&runs] { ++runs; }, kDefaultTaskId);
  EXPECT_EQ(runs, 1);
}

} // namespace
