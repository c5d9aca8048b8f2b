//===- SharedTest.cpp -----------------------------------------------------===//

#include "Support/ADT/Shared.h"

#include "gtest/gtest.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace Q;

namespace {

// Eight threads each insert 500 keys into one shared map through modify() and look each key up
// through read() right after. The key ranges do not overlap: thread 2 starts at 2 * 500 = 1000, so
// no insertion hides another and the final size must be 8 * 500 = 4000.
TEST(SharedTest, ConcurrentWritersAndReadersSeeEveryInsertion) {
  Shared<std::map<int, int>> shared;
  constexpr int kThreads = 8, kPerThread = 500;
  std::vector<std::thread> threads;
  std::atomic<int> missing{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        int key = t * kPerThread + i;
        shared.modify([&](std::map<int, int> &map) { map[key] = key * 2; });
        int seen = shared.read([&](const std::map<int, int> &map) {
          auto found = map.find(key);
          return found == map.end() ? -1 : found->second;
        });
        // The -1 for an absent key cannot pass as a value, since key * 2 is never negative.
        if (seen != key * 2)
          missing.fetch_add(1);
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(shared.read([](const auto &map) { return map.size(); }),
            size_t(kThreads * kPerThread));
}

} // namespace
