//===- FixedStackTest.cpp - Work on a stack of a known size ---------------===//

#include "Support/Threading/FixedStack.h"

#include "Support/Threading/SignalStack.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <pthread.h>
#include <vector>

using namespace Q;

namespace {

// Checks that work given to runOnStackOf or to a FixedStackThread runs on another thread whose
// stack has at least the size asked for, and on the caller when that thread cannot be made. The
// work writes what it saw into locals captured by reference, and the tests read them right after
// the call, so the work must be finished when the call returns. The last test measures how
// getRemainingStack falls as frames pile up.
TEST(FixedStackTest, WorkRunsOnceOnAThreadWithTheStackItAskedFor) {
  constexpr size_t bytes = size_t(64) << 20;
  pthread_t caller = pthread_self();
  int runs = 0;
  bool elsewhere = false;
  ThreadStack stack;
  size_t remaining = 0;
  runOnStackOf(bytes, [&] {
    ++runs;
    elsewhere = !pthread_equal(pthread_self(), caller);
    stack = getThreadStack();
    remaining = getRemainingStack();
  });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(elsewhere);
  // With a zero high bound the size computed below would mean nothing, so stop here.
  ASSERT_NE(stack.high, 0u);
  EXPECT_GE(stack.high - stack.low, bytes);
  // Nearly all of it is left to the work: the frames above it are few.
  EXPECT_GT(remaining, bytes - (size_t(64) << 10));
  EXPECT_LE(remaining, stack.high - stack.low);
}

TEST(FixedStackTest, WorkRunsOnTheCallerWhenNoThreadCanBeMade) {
  // No system gives a thread a stack of half the address space.
  pthread_t caller = pthread_self();
  int runs = 0;
  bool here = false;
  runOnStackOf(SIZE_MAX / 2, [&] {
    ++runs;
    here = pthread_equal(pthread_self(), caller);
  });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(here);
}

TEST(FixedStackTest, AThreadOfItsOwnRunsEachWorkOnTheSameStack) {
  constexpr size_t bytes = size_t(64) << 20;
  pthread_t caller = pthread_self();
  FixedStackThread thread(bytes);
  std::vector<pthread_t> runners;
  std::vector<ThreadStack> stacks;
  for (int run = 0; run < 3; ++run)
    thread.run([&] {
      // Nothing locks the vectors: run has to return after the work is done, or the next push_back
      // and the checks below would race with this one.
      runners.push_back(pthread_self());
      stacks.push_back(getThreadStack());
    });
  ASSERT_EQ(runners.size(), 3u);
  for (size_t run = 0; run < runners.size(); ++run) {
    EXPECT_FALSE(pthread_equal(runners[run], caller));
    EXPECT_TRUE(pthread_equal(runners[run], runners.front()));
    ASSERT_NE(stacks[run].high, 0u);
    EXPECT_GE(stacks[run].high - stacks[run].low, bytes);
  }
}

TEST(FixedStackTest, AThreadOfItsOwnThatCannotBeMadeRunsOnTheCaller) {
  pthread_t caller = pthread_self();
  FixedStackThread thread(SIZE_MAX / 2);
  int runs = 0;
  bool here = false;
  thread.run([&] {
    ++runs;
    here = pthread_equal(pthread_self(), caller);
  });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(here);
}

// Recurses the given number of times and reports the stack left in the innermost call. Without
// inlining each level is a real call holding at least 4096 bytes, so 16 more levels take at least
// 65536.
[[gnu::noinline]] size_t remainingBelow(unsigned levels) {
  char frame[4096];
  // The frame's address escapes, so each level keeps its own.
  asm volatile("" : : "r"(frame) : "memory");
  if (levels == 0)
    return getRemainingStack();
  size_t deeper = remainingBelow(levels - 1);
  // Using the frame after the call keeps it alive across the recursion; otherwise a tail call
  // could reuse it and the depth would cost nothing.
  asm volatile("" : : "r"(frame) : "memory");
  return deeper;
}

TEST(FixedStackTest, RemainingStackShrinksAsCallsNest) {
  size_t shallow = remainingBelow(0);
  size_t deep = remainingBelow(16);
  ASSERT_NE(shallow, SIZE_MAX);
  EXPECT_LT(deep, shallow);
  EXPECT_GE(shallow - deep, size_t(16) * 4096);
}

} // namespace
