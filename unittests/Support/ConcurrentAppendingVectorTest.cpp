//===- ConcurrentAppendingVectorTest.cpp ----------------------------------===//

#include "Support/ADT/ConcurrentAppendingVector.h"

#include "TestUtils/RunTogether.h"

#include "gtest/gtest.h"

#include <atomic>
#include <set>
#include <vector>

namespace Q {
namespace {

/// Counts live instances, copies included.
struct Instance {
  // Shared by all instances and atomic, so the count stays exact if elements are made on several
  // threads. It has to return to zero before another test counts from it.
  static inline std::atomic<int> live = 0;
  explicit Instance(int value) : value(value) { ++live; }
  // Declaring this copy constructor suppresses the implicit move constructor, so an element moved
  // into a larger block is counted here too.
  Instance(const Instance &other) : value(other.value) { ++live; }
  ~Instance() { --live; }
  int value;
};

TEST(ConcurrentAppendingVectorTest, AppendsAndGrowsByDoubling) {
  ConcurrentAppendingVector<int> vector(4);
  EXPECT_EQ(vector.size(), 0u);
  EXPECT_EQ(vector.capacity(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(vector.emplace_back(i * 10), uint64_t(i));
  EXPECT_EQ(vector.getNumBlocks(), 1u);
  EXPECT_EQ(vector.emplace_back(40), 4u);
  EXPECT_EQ(vector.getNumBlocks(), 2u);
  EXPECT_EQ(vector.capacity(), 8u);
  for (int i = 5; i < 17; ++i)
    vector.emplace_back(i * 10);
  // Capacity runs 4, 8, 16, 32, and the 17th element is the one that needs the fourth block.
  EXPECT_EQ(vector.getNumBlocks(), 4u);
  EXPECT_EQ(vector.capacity(), 32u);
  EXPECT_EQ(vector.size(), 17u);
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(vector[i], i * 10);
}

TEST(ConcurrentAppendingVectorTest, ReferencesSurviveGrowth) {
  ConcurrentAppendingVector<int> vector(2);
  vector.emplace_back(1);
  const int &first = vector[0];
  for (int i = 0; i < 100; ++i)
    vector.emplace_back(i);
  // The old block is kept unchanged until the vector dies.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(vector[0], 1);
  // Indexing now reads the copy in the newest block, while the reference still points into the
  // first.
  EXPECT_NE(&vector[0], &first);
}

// Nine elements from a capacity of 2 fill blocks of 2, 4 and 8 and start one of 16, so older
// copies are alive beside the current nine.
TEST(ConcurrentAppendingVectorTest, DestroysEveryCopyOnce) {
  {
    ConcurrentAppendingVector<Instance> vector(2);
    for (int i = 0; i < 9; ++i)
      vector.emplace_back(i);
    EXPECT_GT(Instance::live.load(), 9);
    EXPECT_EQ(vector[8].value, 8);
  }
  EXPECT_EQ(Instance::live.load(), 0);
}

TEST(ConcurrentAppendingVectorDeathTest, ReadingPastTheEndIsRefused) {
  ConcurrentAppendingVector<int> vector(4);
  vector.emplace_back(1);
  // Index 1 is within the capacity of 4 but not below the size of 1, so the check has to use the
  // size.
  EXPECT_DEATH((void)vector[1], "invalid index");
}

// Lock-free readers run beside a writer that grows the vector many times:
// every element they can index is complete and holds its value.
TEST(ConcurrentAppendingVectorStressTest, ReadersBesideAWriter) {
  constexpr int kElements = 200000;
  constexpr unsigned kReaders = 8;
  ConcurrentAppendingVector<uint64_t> vector(1);
  std::atomic<bool> done = false;
  std::atomic<int> wrong = 0;
  Testing::runTogether(
      kReaders,
      [&](unsigned r) {
        uint64_t probe = r;
        while (!done.load()) {
          // The size is read once, and both indices below are derived from it, so they stay valid
          // however far the writer has moved on.
          uint64_t size = vector.size();
          if (size == 0)
            continue;
          probe = probe * 6364136223846793005ull + 1442695040888963407ull;
          // The low bits of such a generator repeat quickly, so the index comes from the top 31.
          uint64_t index = (probe >> 33) % size;
          if (vector[index] != index * 3 || vector[size - 1] != (size - 1) * 3)
            ++wrong;
        }
      },
      [&] {
        for (int i = 0; i < kElements; ++i)
          vector.emplace_back(uint64_t(i) * 3);
        done = true;
      });
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(vector.size(), uint64_t(kElements));
}

// Appends from many threads get distinct, dense indices.
TEST(ConcurrentAppendingVectorStressTest, ConcurrentWriters) {
  constexpr unsigned kThreads = 16;
  constexpr int kPerThread = 5000;
  ConcurrentAppendingVector<uint64_t> vector(64);
  std::vector<std::vector<uint64_t>> indices(kThreads);
  Testing::runTogether(kThreads, [&](unsigned t) {
    for (int i = 0; i < kPerThread; ++i) {
      // The thread number fills the upper half and the round the lower, so no two appends share a
      // value: thread 2, round 5 gives 8589934597.
      uint64_t value = uint64_t(t) << 32 | uint64_t(i);
      // Each thread touches only its own inner vector, so this bookkeeping needs no lock.
      indices[t].push_back(vector.emplace_back(value));
    }
  });
  ASSERT_EQ(vector.size(), uint64_t(kThreads) * kPerThread);
  std::set<uint64_t> seen;
  for (unsigned t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPerThread; ++i) {
      uint64_t index = indices[t][i];
      ASSERT_TRUE(seen.insert(index).second);
      ASSERT_EQ(vector[index], uint64_t(t) << 32 | uint64_t(i));
    }
  // 80000 distinct indices whose largest is 79999 leave no gap.
  EXPECT_EQ(*seen.rbegin(), uint64_t(kThreads) * kPerThread - 1);
}

} // namespace
} // namespace Q
