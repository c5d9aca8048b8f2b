//===- ThreadLocalCacheTest.cpp - One copy of an object per thread -------===//

#include "Support/ADT/ThreadLocalCache.h"

#include "gtest/gtest.h"

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

TEST(ThreadLocalCacheTest, EachThreadCopiesThePrototype) {
  std::vector<int> prototype = {1, 2, 3};
  Q::ThreadLocalCache<std::vector<int>> cache(prototype, 4);

  std::vector<int> &mine = cache.getThreadLocalCache();
  EXPECT_EQ(&mine, &cache.getThreadLocalCache());
  EXPECT_NE(&mine, &prototype);
  mine.push_back(4);

  // A thread that starts after another changed its copy still gets the
  // prototype's state.
  std::vector<int> seen;
  std::thread([&] {
    std::vector<int> &theirs = cache.getThreadLocalCache();
    seen = theirs;
    theirs.push_back(5);
  }).join();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(mine, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(prototype, (std::vector<int>{1, 2, 3}));
}

TEST(ThreadLocalCacheTest, ManyThreadsGetStableCopiesOfTheirOwn) {
  int prototype = 7;
  Q::ThreadLocalCache<int> cache(prototype, 2);
  constexpr int kThreads = 12;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  std::barrier start(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      int &copy = cache.getThreadLocalCache();
      if (copy != 7)
        wrong.fetch_add(1);
      copy = t;
      // Later requests, after other threads grew the table, find the same
      // copy with this thread's value.
      for (int i = 0; i < 100; ++i)
        if (&cache.getThreadLocalCache() != &copy || copy != t)
          wrong.fetch_add(1);
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(prototype, 7);
}

} // namespace
