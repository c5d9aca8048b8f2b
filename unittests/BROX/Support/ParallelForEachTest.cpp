//===- ParallelForEachTest.cpp --------------------------------------------===//

#include "BROX/Support/ParallelForEach.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ThreadPool.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace mlir;

namespace {

/// A cache that remembers which items filled it.
struct Cache {
  std::vector<int> seen;
};

/// A context of the given threading; `poolThreads` > 0 gives it a pool of
/// its own of that many threads.
struct ContextFixture {
  explicit ContextFixture(bool threaded, unsigned poolThreads = 4)
      : context(MLIRContext::Threading::DISABLED) {
    if (threaded) {
      pool = std::make_unique<llvm::DefaultThreadPool>(
          llvm::hardware_concurrency(poolThreads));
      context.setThreadPool(*pool);
    }
    handler = std::make_unique<ScopedDiagnosticHandler>(
        &context, [this](Diagnostic &diag) {
          std::lock_guard<std::mutex> lock(mutex);
          messages.push_back(diag.str());
          return success();
        });
  }
  ~ContextFixture() {
    handler.reset();
    if (pool)
      context.disableMultithreading();
  }

  std::unique_ptr<llvm::DefaultThreadPool> pool;
  MLIRContext context;
  std::unique_ptr<ScopedDiagnosticHandler> handler;
  std::mutex mutex;
  std::vector<std::string> messages;
};

std::vector<std::string> indexTexts(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i)
    texts.push_back("item " + std::to_string(i));
  return texts;
}

/// Every item reports one error; later items finish sooner, so that in
/// parallel they end out of order.
TEST(ParallelForEachTest, DiagnosticsComeOutInItemOrder) {
  for (bool threaded : {false, true}) {
    ContextFixture fixture(threaded);
    std::vector<int> items(16);
    std::iota(items.begin(), items.end(), 0);
    Cache cache;
    LogicalResult result = Q::failableParallelForEach(
        &fixture.context, items,
        [&](int item, Cache &) {
          std::this_thread::sleep_for(std::chrono::milliseconds(16 - item));
          emitError(UnknownLoc::get(&fixture.context)) << "item " << item;
          return success();
        },
        cache);
    EXPECT_TRUE(succeeded(result));
    EXPECT_EQ(fixture.messages, indexTexts(16)) << "threaded " << threaded;
  }
}

/// Serially, the caller's cache serves every item in order on the calling
/// thread, and the first failure stops the run.
TEST(ParallelForEachTest, SeriallyTheFirstFailureStops) {
  ContextFixture fixture(/*threaded=*/false);
  std::vector<int> items{0, 1, 2, 3, 4};
  Cache cache;
  std::thread::id caller = std::this_thread::get_id();
  bool merged = false;
  LogicalResult result = Q::failableParallelForEach(
      &fixture.context, items,
      [&](int item, Cache &used) {
        EXPECT_EQ(&used, &cache);
        EXPECT_EQ(std::this_thread::get_id(), caller);
        used.seen.push_back(item);
        if (item == 2) {
          emitError(UnknownLoc::get(&fixture.context)) << "item " << item;
          return failure();
        }
        return success();
      },
      cache,
      [&](Cache &into, llvm::MutableArrayRef<Cache> copies) {
        EXPECT_EQ(&into, &cache);
        EXPECT_TRUE(copies.empty());
        merged = true;
      });
  EXPECT_TRUE(failed(result));
  EXPECT_TRUE(merged);
  EXPECT_EQ(cache.seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(fixture.messages, std::vector<std::string>{"item 2"});
}

/// One item, or a pool of one thread, runs like the serial case even with
/// threading on.
TEST(ParallelForEachTest, OneItemOrOneThreadRunsOnTheCaller) {
  struct Case {
    unsigned poolThreads;
    int numItems;
  };
  for (Case c : {Case{4, 1}, Case{1, 6}}) {
    ContextFixture fixture(/*threaded=*/true, c.poolThreads);
    std::vector<int> items(c.numItems);
    std::iota(items.begin(), items.end(), 0);
    Cache cache;
    std::thread::id caller = std::this_thread::get_id();
    size_t numCopies = 99;
    LogicalResult result = Q::failableParallelForEach(
        &fixture.context, items,
        [&](int item, Cache &used) {
          EXPECT_EQ(&used, &cache);
          EXPECT_EQ(std::this_thread::get_id(), caller);
          used.seen.push_back(item);
          return success();
        },
        cache,
        [&](Cache &, llvm::MutableArrayRef<Cache> copies) {
          numCopies = copies.size();
        });
    EXPECT_TRUE(succeeded(result));
    EXPECT_EQ(numCopies, 0u);
    EXPECT_EQ(cache.seen, items);
  }
}

/// In parallel every worker but the first has a copy of the cache made
/// before it started; the merge sees all of them, and between them every
/// item ran exactly once.
TEST(ParallelForEachTest, WorkersHaveCopiesThatTheMergeReceives) {
  ContextFixture fixture(/*threaded=*/true, 4);
  std::vector<int> items(64);
  std::iota(items.begin(), items.end(), 0);
  Cache cache;
  cache.seen.push_back(-1);
  std::mutex mutex;
  std::set<const Cache *> used;
  std::vector<int> all;
  size_t numCopies = 0;
  LogicalResult result = Q::failableParallelForEach(
      &fixture.context, items,
      [&](int item, Cache &worker) {
        // A copy starts as the caller's cache was before the run.
        EXPECT_EQ(worker.seen.front(), -1);
        worker.seen.push_back(item);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard<std::mutex> lock(mutex);
        used.insert(&worker);
        return success();
      },
      cache,
      [&](Cache &into, llvm::MutableArrayRef<Cache> copies) {
        EXPECT_EQ(&into, &cache);
        numCopies = copies.size();
        for (const Cache *one : used)
          EXPECT_TRUE(one == &cache ||
                      (one >= copies.begin() && one < copies.end()));
        all.insert(all.end(), into.seen.begin() + 1, into.seen.end());
        for (Cache &copy : copies)
          all.insert(all.end(), copy.seen.begin() + 1, copy.seen.end());
      });
  EXPECT_TRUE(succeeded(result));
  EXPECT_EQ(numCopies, 3u);
  llvm::sort(all);
  EXPECT_EQ(all, items);
}

/// In parallel a failure stops the workers from taking further items; those
/// already running finish and report, in item order.
TEST(ParallelForEachTest, AFailingItemStopsTheOthers) {
  ContextFixture fixture(/*threaded=*/true, 4);
  std::vector<int> items(1000);
  std::iota(items.begin(), items.end(), 0);
  Cache cache;
  std::atomic<int> ran(0);
  bool merged = false;
  LogicalResult result = Q::failableParallelForEach(
      &fixture.context, items,
      [&](int item, Cache &) {
        ++ran;
        if (item == 0) {
          emitError(UnknownLoc::get(&fixture.context)) << "item " << item;
          return failure();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (item < 3) {
          emitError(UnknownLoc::get(&fixture.context)) << "item " << item;
          return failure();
        }
        return success();
      },
      cache, [&](Cache &, llvm::MutableArrayRef<Cache>) { merged = true; });
  EXPECT_TRUE(failed(result));
  EXPECT_TRUE(merged);
  EXPECT_LT(ran.load(), 1000);
  ASSERT_FALSE(fixture.messages.empty());
  EXPECT_EQ(fixture.messages.front(), "item 0");
  EXPECT_TRUE(llvm::is_sorted(fixture.messages));
}

/// The form that cannot fail runs every item once, threaded or not.
TEST(ParallelForEachTest, ParallelForEachRunsEveryItem) {
  for (bool threaded : {false, true}) {
    ContextFixture fixture(threaded);
    std::vector<int> items(40);
    std::iota(items.begin(), items.end(), 0);
    std::vector<std::atomic<int>> counts(40);
    Cache cache;
    Q::parallelForEach(
        &fixture.context, items,
        [&](int item, Cache &worker) {
          worker.seen.push_back(item);
          ++counts[item];
        },
        cache);
    for (std::atomic<int> &count : counts)
      EXPECT_EQ(count.load(), 1);
    if (!threaded)
      EXPECT_EQ(cache.seen, items);
  }
}

/// No items: nothing runs and the merge is not needed.
TEST(ParallelForEachTest, NoItemsSucceed) {
  ContextFixture fixture(/*threaded=*/true);
  std::vector<int> items;
  Cache cache;
  bool ran = false;
  EXPECT_TRUE(succeeded(Q::failableParallelForEach(
      &fixture.context, items,
      [&](int, Cache &) {
        ran = true;
        return failure();
      },
      cache)));
  EXPECT_FALSE(ran);
}

} // namespace
