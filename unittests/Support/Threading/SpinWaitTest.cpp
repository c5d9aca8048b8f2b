//===- SpinWaitTest.cpp ---------------------------------------------------===//

#include "Support/Threading/SpinWait.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace Q;
using namespace std::chrono;

namespace {

TEST(SpinWaitTest, NonYieldingWaiterRunsOutAfter64Steps) {
  SpinWaiter<false> waiter;
  int steps = 0;
  while (waiter.wait() && steps < 1000)
    ++steps;
  EXPECT_EQ(steps, 64);
  EXPECT_EQ(waiter.iterations, 64u);
  EXPECT_FALSE(waiter.wait());
  EXPECT_EQ(waiter.iterations, 64u);
}

TEST(SpinWaitTest, YieldingWaiterKeepsGoing) {
  SpinWaiter<true> waiter;
  for (int step = 1; step <= 127; ++step) {
    ASSERT_TRUE(waiter.wait());
    ASSERT_EQ(waiter.iterations, uint64_t(step));
  }
  // From the 128th step on every step also sleeps and jumps ahead.
  uint64_t previous = waiter.iterations;
  for (int step = 0; step < 8; ++step) {
    ASSERT_TRUE(waiter.wait());
    EXPECT_GT(waiter.iterations, previous + 128);
    previous = waiter.iterations;
  }
}

TEST(SpinWaitTest, YieldToOSSleepsLongerAsTheWaitGoesOn) {
  struct Case {
    uint64_t iterations;
    uint64_t after;
    microseconds minimumSleep;
  } cases[] = {
      {0, 0, 0us},
      {127, 127, 0us},
      {128, 256, 1us},
      {1000, 1128, 7us},
      {128 * 3000, 128 * 3001, 3000us},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.iterations);
    Detail::SpinWaiterBase waiter;
    waiter.iterations = c.iterations;
    auto start = steady_clock::now();
    EXPECT_TRUE(waiter.yieldToOS());
    auto slept = steady_clock::now() - start;
    EXPECT_EQ(waiter.iterations, c.after);
    EXPECT_GE(slept, c.minimumSleep);
  }
}

TEST(SpinWaitTest, BusyWaitWithoutTimeEndsWithTheSpins) {
  BusyWaitSpinWaiter waiter(0us);
  int steps = 0;
  while (waiter.wait() && steps < 1000)
    ++steps;
  EXPECT_EQ(steps, 64);
  EXPECT_FALSE(waiter.wait());
}

TEST(SpinWaitTest, BusyWaitSpinsForItsTime) {
  constexpr auto budget = 3ms;
  BusyWaitSpinWaiter waiter(budget);
  auto start = steady_clock::now();
  long steps = 0;
  while (waiter.wait()) {
    ++steps;
    ASSERT_LT(steady_clock::now() - start, 10s) << "the wait never ended";
  }
  auto waited = steady_clock::now() - start;
  EXPECT_GE(waited, budget);
  EXPECT_GT(steps, 64);
  EXPECT_FALSE(waiter.wait());
}

// A busy-wait time beyond the clock's range must not wrap the deadline into
// the past: the waiter keeps spinning rather than telling the caller to block.
TEST(SpinWaitTest, HugeBusyWaitTimeNeverEnds) {
  BusyWaitSpinWaiter waiter(microseconds::max());
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(waiter.wait()) << "the wait ended at step " << i;
}

// Two threads hand a token back and forth, each spinning with its own
// yielding waiter; a waiter that failed to let the other thread run would
// stall this on a busy machine.
TEST(SpinWaitTest, PingPongMakesProgress) {
  constexpr int kRounds = 20000;
  std::atomic<int> turn{0};
  auto player = [&](int self) {
    for (int round = 0; round < kRounds; ++round) {
      SpinWaiter<true> waiter;
      while (turn.load(std::memory_order_acquire) % 2 != self)
        waiter.wait();
      turn.fetch_add(1, std::memory_order_acq_rel);
    }
  };
  std::thread other(player, 1);
  player(0);
  other.join();
  EXPECT_EQ(turn.load(), 2 * kRounds);
}

} // namespace
