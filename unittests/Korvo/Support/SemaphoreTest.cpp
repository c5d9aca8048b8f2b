//===- SemaphoreTest.cpp - A counting semaphore ---------------------------===//

#include "Korvo/Support/Semaphore.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <vector>

using namespace Q::Korvo;
using namespace std::chrono_literals;

namespace {

// Checks that a semaphore lets through as many waits as its initial count plus its posts,
// whichever side comes first, and that a signal does not end a wait early. A wait that gets
// through is expected to return false. Blocking is observed with a flag that the waiting thread
// sets after its wait, read after a short sleep and again after post and join.
TEST(SemaphoreTest, InitialCountLetsThatManyWaitsThrough) {
  Semaphore sema(2);
  EXPECT_FALSE(sema.wait());
  EXPECT_FALSE(sema.wait());

  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    EXPECT_FALSE(sema.wait());
    passed.store(true);
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(passed.load()) << "the third wait needs a post";
  sema.post();
  waiter.join();
  EXPECT_TRUE(passed.load());
}

TEST(SemaphoreTest, PostsBeforeWaitsAreRemembered) {
  Semaphore sema(0);
  constexpr int kPosts = 1000;
  std::thread poster([&] {
    for (int i = 0; i < kPosts; ++i)
      sema.post();
  });
  for (int i = 0; i < kPosts; ++i)
    EXPECT_FALSE(sema.wait());
  poster.join();
}

TEST(SemaphoreTest, WaitSurvivesInterruptingSignals) {
  struct sigaction action = {}, previous = {};
  // The handler does nothing, but it must exist: the default action of SIGUSR1 would end the
  // process. With no SA_RESTART flag, a blocking system call can return early with EINTR.
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  Semaphore sema(0);
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    EXPECT_FALSE(sema.wait());
    passed.store(true);
  });
  for (int i = 0; i < 5; ++i) {
    // The pause gives the waiter time to block again before the next signal.
    std::this_thread::sleep_for(2ms);
    pthread_kill(waiter.native_handle(), SIGUSR1);
  }
  EXPECT_FALSE(passed.load());
  sema.post();
  waiter.join();
  EXPECT_TRUE(passed.load());
  sigaction(SIGUSR1, &previous, nullptr);
}

TEST(SemaphoreDeathTest, NegativeInitialCountStops) {
  // This style runs the test binary afresh for the child instead of continuing from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Semaphore(-1), "semaphore initial value cannot be negative");
}

} // namespace
