//===- ThreadPoolStressTest.cpp - Lost wake-ups and double runs -----------===//
//
// Each test counts how often every task ran: a lost wake-up leaves a count
// at 0 (and the watchdog ends the hung test), a double run leaves one at 2.
// Idle workers do not busy-wait, so that they really go to sleep between
// tasks and every wake-up path is exercised.
//
//===----------------------------------------------------------------------===//

#include "ThreadPoolTestSupport.h"

#include "llvm/Support/Compiler.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;
using namespace std::chrono_literals;

namespace {

/// One counter per task.
class RunCounts {
public:
  explicit RunCounts(size_t size)
      : counts(std::make_unique<std::atomic<uint8_t>[]>(size)), size(size) {}

  void ran(size_t task) {
    counts[task].fetch_add(1, std::memory_order_relaxed);
    total.fetch_add(1, std::memory_order_release);
  }

  bool waitForAll() { return waitFor(size); }
  /// Reads the count without entering the kernel.
  size_t ranSoFar() const { return total.load(std::memory_order_acquire); }
  bool waitFor(size_t count) {
    return waitUntil([&] { return total.load() >= count; });
  }

  void expectEachRanOnce() {
    EXPECT_EQ(total.load(), size);
    size_t wrong = 0;
    for (size_t i = 0; i < size; ++i)
      wrong += counts[i].load() != 1;
    EXPECT_EQ(wrong, 0u) << "tasks that did not run exactly once";
  }

private:
  std::unique_ptr<std::atomic<uint8_t>[]> counts;
  size_t size;
  std::atomic<size_t> total{0};
};

TEST(ThreadPoolStressTest, ManyProducersLoseAndRepeatNothing) {
  Watchdog watchdog;
  constexpr int kWorkers = 4, kProducers = 6;
  const size_t kPerProducer = scaled(8000);
  RunCounts counts(kProducers * kPerProducer);
  PoolDevice pool(kWorkers);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (size_t i = 0; i < kPerProducer; ++i) {
        size_t task = p * kPerProducer + i;
        WorkItem item([&counts, task] { counts.ran(task); });
        switch (i % 3) {
        case 0:
          pool.queue().addTask(std::move(item), kDefaultTaskId);
          break;
        case 1:
          pool.queue().addTask(std::move(item), int(i % kWorkers));
          break;
        default:
          pool.queue().addLocalTask(std::move(item));
          break;
        }
      }
    });
  for (std::thread &producer : producers)
    producer.join();
  ASSERT_TRUE(counts.waitForAll());
  counts.expectEachRanOnce();
}

TEST(ThreadPoolStressTest, IdleWorkersAreWokenBySingleTasks) {
  Watchdog watchdog;
  std::mt19937 random(7);
  const size_t kRounds = scaled(20000);
  std::atomic<size_t> done{0};
  PoolDevice pool(4);
  for (size_t round = 0; round < kRounds; ++round) {
    watchdog.progress();
    int target = random() % 3 == 0 ? int(random() % 4) : kDefaultTaskId;
    pool.queue().addTask([&] { done.fetch_add(1); }, target);
    ASSERT_TRUE(waitUntil([&] { return done.load() == round + 1; }))
        << "round " << round;
    // Mostly race the worker on its way to sleep; sometimes let it sleep.
    if (round % 16 == 0)
      std::this_thread::sleep_for(100us);
  }
}

/// Spins until `condition` holds without entering the kernel: a system call
/// or a context switch would order the spinning thread's memory accesses
/// as a fence does. False after `limit`.
bool spinUntil(const std::function<bool()> &condition,
               std::chrono::seconds limit = kHangLimit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition())
    if (std::chrono::steady_clock::now() > deadline)
      return false;
  return true;
}

// Adders do not fence between queueing a task and looking for sleepers; the
// worker going to sleep orders both sides. Here the adders never block, so
// nothing else orders their accesses, while the workers go to sleep
// between rounds: from a foreign thread, aimed at a worker, and forked by a
// task that then spins, so that only a woken worker can run its fork.
TEST(ThreadPoolStressTest, AddersThatNeverBlockWakeSleepers) {
  enum class Adder { Foreign, Targeted, Fork };
  const struct {
    Adder adder;
    const char *name;
  } cases[] = {{Adder::Foreign, "foreign"},
               {Adder::Targeted, "targeted"},
               {Adder::Fork, "fork"}};
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    Watchdog watchdog;
    std::mt19937 random(11);
    const size_t kRounds = scaled(8000);
    const size_t kWorkers = 4;
    std::atomic<size_t> done{0};
    // Pools that busy-wait use the asymmetric barrier; a short busy wait
    // still lets the workers go to sleep within a round.
    PoolDevice pool(kWorkers, /*mainWillDonate=*/false, 1us);
    auto task = [&] { done.fetch_add(1, std::memory_order_release); };
    for (size_t round = 0; round < kRounds; ++round) {
      watchdog.progress();
      auto ran = [&] { return done.load(std::memory_order_acquire) > round; };
      // Lives as long as the round: the forking task reads it until its
      // child has run.
      std::atomic<bool> childRan{false};
      switch (testCase.adder) {
      case Adder::Foreign:
        pool.queue().addTask(task, kDefaultTaskId);
        break;
      case Adder::Targeted:
        pool.queue().addTask(task, int(round % kWorkers));
        break;
      case Adder::Fork:
        pool.queue().addTask(
            [&] {
              pool.queue().addTask([&] { childRan.store(true); },
                                   kDefaultTaskId);
              // The fork waits in this worker's own queue; another worker
              // has to be woken to take it.
              if (spinUntil([&] { return childRan.load(); }))
                task();
            },
            kDefaultTaskId);
        break;
      }
      ASSERT_TRUE(spinUntil(ran)) << "round " << round;
      // Mostly race the workers on their way to sleep, at varying points of
      // it; sometimes let them get there.
      auto pause = std::chrono::nanoseconds(
          random() % 8 == 0 ? 200'000 : random() % 20'000);
      auto until = std::chrono::steady_clock::now() + pause;
      while (std::chrono::steady_clock::now() < until) {
      }
    }
  }
}

// Workers that go to sleep at the same time share one process-wide barrier,
// in every pool of the process. Here two pools, each fed by its own adder
// that never blocks, have all their workers run a burst of tasks and then
// go to sleep together, again and again, at varying distances from the next
// burst: every task of every burst still runs, once.
TEST(ThreadPoolStressTest, WorkersSleepingTogetherMissNoBurst) {
  Watchdog watchdog;
  constexpr size_t kPools = 2, kWorkers = 6, kBurst = 2 * kWorkers;
  const size_t kRounds = scaled(3000);
  std::vector<std::unique_ptr<RunCounts>> counts;
  for (size_t p = 0; p < kPools; ++p)
    counts.push_back(std::make_unique<RunCounts>(kRounds * kBurst));
  std::atomic<size_t> roundsDone{0};
  std::atomic<bool> lost{false};
  std::vector<std::thread> adders;
  for (size_t p = 0; p < kPools; ++p)
    adders.emplace_back([&, p] {
      RunCounts &ran = *counts[p];
      std::mt19937 random(13 + p);
      // A short busy wait: the barrier is the asymmetric one, and the
      // workers still reach their sleep between bursts.
      PoolDevice pool(kWorkers, /*mainWillDonate=*/false, 1us);
      for (size_t round = 0; round < kRounds && !lost.load(); ++round) {
        for (size_t i = 0; i < kBurst; ++i) {
          size_t task = round * kBurst + i;
          int target = i % 4 == 0 ? int(i % kWorkers) : kDefaultTaskId;
          pool.queue().addTask([&ran, task] { ran.ran(task); }, target);
        }
        if (!spinUntil(
                [&] { return ran.ranSoFar() == (round + 1) * kBurst; })) {
          lost.store(true);
          break;
        }
        roundsDone.fetch_add(1);
        auto pause = std::chrono::nanoseconds(random() % 4 == 0
                                                  ? 100'000 + random() % 200'000
                                                  : random() % 30'000);
        auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until) {
        }
      }
    });
  // Only this thread tells the watchdog of progress; the adders spin.
  while (roundsDone.load() < kPools * kRounds && !lost.load()) {
    watchdog.progress();
    std::this_thread::sleep_for(10ms);
  }
  for (std::thread &adder : adders)
    adder.join();
  ASSERT_FALSE(lost.load()) << "a burst was left queued";
  for (const std::unique_ptr<RunCounts> &ran : counts)
    ran->expectEachRanOnce();
}

TEST(ThreadPoolStressTest, GroupsOfWorkersAreWokenTogether) {
  Watchdog watchdog;
  // More than 64 workers: two share each bit of the suspended vector.
  const size_t kRounds = scaled(4000);
  std::atomic<size_t> done{0};
  PoolDevice pool(65);
  ASSERT_EQ(pool.pool->getMulticastFactor(), 1u);
  for (size_t round = 0; round < kRounds; ++round) {
    watchdog.progress();
    int target = round % 4 == 0 ? int(round % 65) : kDefaultTaskId;
    pool.queue().addTask([&] { done.fetch_add(1); }, target);
    ASSERT_TRUE(waitUntil([&] { return done.load() == round + 1; }))
        << "round " << round;
  }
}

TEST(ThreadPoolStressTest, WorkersHandTasksToEachOther) {
  Watchdog watchdog;
  // Each task queues the next for another worker and ends, so the chain
  // lives only if every hand-over wakes its target.
  const size_t kLength = scaled(20000);
  RunCounts counts(kLength);
  std::function<void(size_t)> step;
  PoolDevice pool(4);
  step = [&](size_t i) {
    counts.ran(i);
    if (i + 1 < kLength)
      pool.queue().addTask([&, i] { step(i + 1); },
                           i % 2 ? kDefaultTaskId : int((i / 2) % 4));
  };
  pool.queue().addTask([&] { step(0); }, kDefaultTaskId);
  ASSERT_TRUE(counts.waitForAll());
  counts.expectEachRanOnce();
}

TEST(ThreadPoolStressTest, BurstsBeyondTheRingBufferAllRun) {
  Watchdog watchdog;
  const size_t kRounds = scaled(40);
  const size_t kBurst = 3 * Korvo::Detail::kAffinityTaskListSize;
  RunCounts counts(kRounds * kBurst);
  PoolDevice pool(2);
  for (size_t round = 0; round < kRounds; ++round) {
    watchdog.progress();
    // Two producers aim at worker 1 at once; some of their tasks spill.
    auto produce = [&](size_t first, size_t count) {
      for (size_t i = first; i < first + count; ++i)
        pool.queue().addTask([&counts, i] { counts.ran(i); }, 1);
    };
    size_t base = round * kBurst;
    std::thread other(produce, base, kBurst / 2);
    produce(base + kBurst / 2, kBurst - kBurst / 2);
    other.join();
    // The next burst finds the worker asleep.
    ASSERT_TRUE(counts.waitFor(base + kBurst));
  }
  ASSERT_TRUE(counts.waitForAll());
  counts.expectEachRanOnce();
}

TEST(ThreadPoolStressTest, OverflowTasksFromManyThreadsAllRun) {
  Watchdog watchdog;
  const size_t kPerThread = scaled(2000);
  RunCounts counts(4 * kPerThread);
  PoolDevice pool(3);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < kPerThread; ++i) {
        size_t task = t * kPerThread + i;
        pool.pool->addOverflowTask([&counts, task] { counts.ran(task); });
        if (i % 64 == 0)
          std::this_thread::sleep_for(50us);
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  ASSERT_TRUE(counts.waitForAll());
  counts.expectEachRanOnce();
}

// An idle worker that finds several shared tasks takes a share of them at
// once and keeps the rest where the others take them. Every task of a burst
// here waits until the whole burst runs at the same time, so a task that its
// taker sits on, or that reaches nobody because the others went to sleep
// while it was being taken, holds the burst up. On a loaded machine every
// round may wait for processors; a round counts as hung only on its own, and
// a failure tells the longest that any task waited for its burst.
TEST(ThreadPoolStressTest, SharedTasksTakenTogetherReachIdleWorkers) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  const struct {
    std::chrono::microseconds busyWait;
    const char *name;
  } cases[] = {{0us, "sleeping"}, {1us, "short busy wait"}, {200us, "busy"}};
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    Watchdog watchdog;
    constexpr size_t kWorkers = 4;
    std::mt19937 random(5);
    const size_t kRounds = scaled(3000);
    PoolDevice pool(kWorkers, /*mainWillDonate=*/false, testCase.busyWait);
    Clock::duration longestWait{};
    for (size_t round = 0; round < kRounds; ++round) {
      // Mostly full bursts, which are what a worker takes several of.
      size_t burst =
          random() % 4 == 0 ? 2 + random() % (kWorkers - 2) : kWorkers;
      std::atomic<size_t> started{0}, finished{0}, stuck{0};
      std::atomic<Clock::rep> roundLongestWait{0};
      for (size_t i = 0; i < burst; ++i)
        pool.queue().addTask(
            [&, burst] {
              started.fetch_add(1);
              Clock::time_point begin = Clock::now();
              if (!spinUntil([&] { return started.load() >= burst; }, 20s))
                stuck.fetch_add(1);
              Clock::rep waited = (Clock::now() - begin).count();
              Clock::rep longest = roundLongestWait.load();
              while (waited > longest &&
                     !roundLongestWait.compare_exchange_weak(longest, waited)) {
              }
              finished.fetch_add(1, std::memory_order_release);
            },
            kDefaultTaskId);
      ASSERT_TRUE(spinUntil([&] { return finished.load() == burst; }))
          << "round " << round;
      Clock::duration roundWait(roundLongestWait.load());
      longestWait = std::max(longestWait, roundWait);
      ASSERT_EQ(stuck.load(), 0u)
          << "round " << round << ": a task waited "
          << std::chrono::duration_cast<std::chrono::milliseconds>(roundWait)
                 .count()
          << " ms for the rest of its burst";
      watchdog.progress();
    }
    std::string key = std::string("longest_wait_us_") + testCase.name;
    std::replace(key.begin(), key.end(), ' ', '_');
    RecordProperty(
        key,
        std::to_string(
            std::chrono::duration_cast<std::chrono::microseconds>(longestWait)
                .count()));
  }
}

// Destruction also runs the shared tasks that workers took together and
// had not run yet.
TEST(ThreadPoolStressTest, DestructionRunsSharedTasksTakenTogether) {
  Watchdog watchdog;
  const size_t kRounds = scaled(40);
  const size_t kTasks = 4000;
  for (size_t round = 0; round < kRounds; ++round) {
    watchdog.progress();
    std::atomic<size_t> ran{0};
    {
      PoolDevice pool(4, /*mainWillDonate=*/round % 2 == 1,
                      round % 4 < 2 ? 0us : 200us);
      for (size_t i = 0; i < kTasks; ++i)
        pool.queue().addTask(
            [&ran, i] {
              // Some tasks take long enough for the queue to build up.
              if (i % 512 == 0)
                std::this_thread::sleep_for(100us);
              ran.fetch_add(1);
            },
            kDefaultTaskId);
    }
    ASSERT_EQ(ran.load(), kTasks) << "round " << round;
  }
}

// One foreign thread fills the shared queue far faster than tasks that do
// nothing take to run, as a loop that queues small tasks does: spinning
// workers take it in turns, pass shares on to each other and wake sleepers
// for them. Between bursts the workers go to sleep; every other pool is
// destroyed right after its burst, which must run what is still passed on.
TEST(ThreadPoolStressTest, LongBurstsFromOneThreadAllRunOnce) {
  const struct {
    size_t workers;
    std::chrono::microseconds busyWait;
    const char *name;
  } cases[] = {{16, 200us, "16 busy"},
               {16, 0us, "16 sleeping"},
               {5, 1us, "5 with a short busy wait"},
               {2, 200us, "2 busy"}};
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    Watchdog watchdog;
    const size_t kRounds = scaled(24);
    const size_t kBurst = 20000;
    for (size_t round = 0; round < kRounds; ++round) {
      watchdog.progress();
      RunCounts counts(kBurst);
      {
        PoolDevice pool(testCase.workers, /*mainWillDonate=*/false,
                        testCase.busyWait);
        for (size_t burst = 0; burst < 2; ++burst) {
          for (size_t i = burst * kBurst / 2; i < (burst + 1) * kBurst / 2; ++i)
            pool.queue().addTask([&counts, i] { counts.ran(i); },
                                 kDefaultTaskId);
          // The first half must run while the pool lives; the second may
          // be left to destruction.
          if (burst == 0 || round % 2 == 0)
            ASSERT_TRUE(counts.waitFor((burst + 1) * kBurst / 2))
                << "round " << round;
        }
      }
      counts.expectEachRanOnce();
      if (testing::Test::HasFailure())
        return;
    }
  }
}

TEST(ThreadPoolStressTest, ChainsOfContinuationsRunEachLinkOnce) {
  Watchdog watchdog;
  constexpr size_t kChains = 8;
  const size_t kLength = scaled(4000);
  RunCounts counts(kChains * kLength);
  PoolDevice pool(4);
  std::vector<std::unique_ptr<Promise<size_t>>> links;
  for (size_t i = 0; i < kChains * kLength; ++i)
    links.push_back(std::make_unique<Promise<size_t>>(pool.ptr()));
  // Link i's waiter makes link i + 1 ready; waiters run as tasks of the
  // queue, on whichever worker made the value ready.
  for (size_t chain = 0; chain < kChains; ++chain)
    for (size_t i = 0; i < kLength; ++i) {
      size_t link = chain * kLength + i;
      links[link]->value.andThenSync([&, link, i] {
        EXPECT_EQ(links[link]->value.get(), link);
        counts.ran(link);
        if (i + 1 < kLength)
          links[link + 1]->emplace(link + 1);
      });
    }
  std::vector<std::thread> starters;
  for (size_t chain = 0; chain < kChains; ++chain)
    starters.emplace_back(
        [&, chain] { links[chain * kLength]->emplace(chain * kLength); });
  for (std::thread &starter : starters)
    starter.join();
  std::vector<AnyAsyncValueRef> ends;
  for (size_t chain = 0; chain < kChains; ++chain)
    ends.push_back(links[(chain + 1) * kLength - 1]->value.copy());
  pool.queue().await(ends);
  ASSERT_TRUE(counts.waitForAll());
  counts.expectEachRanOnce();
}

// A worker that awaits sleeps announced like an idle one, so an adder may
// pick it for a new task just as its value becomes ready. It then returns to
// the awaiting task with that wake-up and must pass it on to a sleeper. Here
// worker 1 makes the value ready (its waiter posts the awaiter), forks a task
// right after and spins until the fork has run; the awaiting task does not
// end before it either, so only worker 2, asleep, can run it.
TEST(ThreadPoolStressTest, AwaiterPickedForATaskPassesTheWakeUpOn) {
  Watchdog watchdog;
  constexpr size_t kWorkers = 3;
  const size_t kRounds = scaled(400);
  PoolDevice pool(kWorkers);
  const uint64_t allAsleep = (uint64_t(1) << kWorkers) - 1;
  for (size_t round = 0; round < kRounds; ++round) {
    watchdog.progress();
    Promise<size_t> promise(pool.ptr());
    std::atomic<bool> childRan{false};
    std::atomic<size_t> done{0}, late{0};
    auto waitForChild = [&] {
      if (!spinUntil([&] { return childRan.load(); }, 20s))
        late.fetch_add(1);
      done.fetch_add(1);
    };
    // Worker 0 holds the lowest bit, which the fork's adder takes.
    pool.queue().addTask(
        [&] {
          awaitOne(pool.queue(), promise.value);
          waitForChild();
        },
        0);
    ASSERT_TRUE(waitUntil([&] {
      return pool.pool->getSuspendedThreads() == allAsleep;
    })) << "round "
        << round;
    // The waiter runs on worker 1 between its two tasks.
    pool.queue().addTask([&] { promise.emplace(round); }, 1);
    pool.queue().addTask(
        [&] {
          pool.queue().addTask([&] { childRan.store(true); }, kDefaultTaskId);
          waitForChild();
        },
        1);
    ASSERT_TRUE(waitUntil([&] { return done.load() == 2; }))
        << "round " << round;
    ASSERT_EQ(late.load(), 0u)
        << "round " << round << ": the fork waited for the awaiting task";
  }
}

TEST(ThreadPoolStressTest, IndirectValuesResolvedFromOtherThreads) {
  Watchdog watchdog;
  PoolDevice pool(4);
  const size_t kValues = scaled(2000);
  std::vector<AsyncValueRef<size_t>> indirect;
  std::vector<std::unique_ptr<Promise<size_t>>> targets;
  for (size_t i = 0; i < kValues; ++i) {
    indirect.push_back(AsyncValueRef<size_t>::createIndirect(pool.ptr()));
    targets.push_back(std::make_unique<Promise<size_t>>(pool.ptr()));
  }
  // One thread resolves, another fills the targets, a worker awaits half of
  // the values while the test thread awaits them all.
  std::thread resolver([&] {
    for (size_t i = 0; i < kValues; ++i)
      indirect[i].resolveIndirect(targets[i]->value.copy());
  });
  std::thread filler([&] {
    for (size_t i = kValues; i-- > 0;)
      targets[i]->emplace(i * 3);
  });
  std::atomic<bool> workerDone{false};
  pool.queue().addTask(
      [&] {
        std::vector<AnyAsyncValueRef> half;
        for (size_t i = 0; i < kValues; i += 2)
          half.push_back(indirect[i].copy());
        pool.queue().await(half);
        for (size_t i = 0; i < kValues; i += 2)
          EXPECT_EQ(indirect[i].get(), i * 3);
        workerDone.store(true);
      },
      2);
  std::vector<AnyAsyncValueRef> all;
  for (const AsyncValueRef<size_t> &value : indirect)
    all.push_back(value.copy());
  pool.queue().await(all);
  for (size_t i = 0; i < kValues; ++i)
    EXPECT_EQ(indirect[i].get(), i * 3);
  resolver.join();
  filler.join();
  ASSERT_TRUE(waitUntil([&] { return workerDone.load(); }));
}

/// The sum of a binary tree of tasks of `depth` levels: each node forks its
/// left half as a task, computes the right half itself and awaits the left.
size_t forkJoin(PoolDevice &pool, unsigned depth) {
  if (depth == 0)
    return 1;
  Promise<size_t> left(pool.ptr());
  pool.queue().addTask(
      [&pool, &left, depth] { left.emplace(forkJoin(pool, depth - 1)); },
      kDefaultTaskId);
  size_t right = forkJoin(pool, depth - 1);
  awaitOne(pool.queue(), left.value);
  return left.value.get() + right;
}

// A worker's forked-task queue under its owner, which pushes and takes its
// newest, and thieves, which take the oldest whether they wait for the lock
// or give up when it is held: every task is taken exactly once.
TEST(ThreadPoolStressTest, ForkedTaskQueueHandsEachTaskOut) {
  Watchdog watchdog;
  const size_t kTasks = scaled(400000);
  RunCounts counts(kTasks);
  Korvo::Detail::ForkedTaskQueue queue;
  std::atomic<bool> pushed{false};
  enum class Take { Try, Wait, Share };
  auto thief = [&](Take take) {
    while (true) {
      bool last = pushed.load(std::memory_order_acquire);
      WorkItem items[5];
      size_t taken = 0;
      switch (take) {
      case Take::Try:
        items[0] = queue.tryTakeOldest();
        taken = items[0] ? 1 : 0;
        break;
      case Take::Wait:
        items[0] = queue.takeOldest();
        taken = items[0] ? 1 : 0;
        break;
      case Take::Share:
        taken = queue.tryTakeOldestShare(items);
        break;
      }
      for (size_t i = 0; i < taken; ++i)
        items[i]();
      if (taken == 0 && last && queue.empty())
        return;
    }
  };
  std::vector<std::thread> thieves;
  for (Take take : {Take::Try, Take::Share, Take::Wait, Take::Share})
    thieves.emplace_back(thief, take);
  for (size_t i = 0; i < kTasks; ++i) {
    // Some tasks arrive together, as the shared tasks a worker keeps do.
    if (i % 8 == 0 && i + 4 <= kTasks) {
      WorkItem items[4];
      for (size_t j = 0; j < 4; ++j)
        items[j] = [&counts, task = i + j] { counts.ran(task); };
      queue.pushAll(items);
      i += 3;
    } else {
      queue.push([&counts, i] { counts.ran(i); });
    }
    if (i % 3 == 0)
      if (WorkItem item = queue.takeNewest())
        item();
  }
  pushed.store(true, std::memory_order_release);
  while (WorkItem item = queue.takeNewest())
    item();
  for (std::thread &thread : thieves)
    thread.join();
  EXPECT_TRUE(queue.empty());
  counts.expectEachRanOnce();
}

TEST(ThreadPoolStressTest, ForkJoinRecursionCompletes) {
  Watchdog watchdog;
  // A waiting worker runs its own newest forks first, so nesting follows the
  // recursion depth, not the number of queued tasks: 2^20 leaves fit the
  // default worker stack on one worker as on many. Under the thread
  // sanitizer a million tasks take minutes; a smaller tree still nests.
  const unsigned kDepth = kUnderThreadSanitizer ? 16 : 20;
  struct Case {
    size_t workers;
    bool donate;
  };
  for (Case c :
       {Case{1, false}, Case{1, true}, Case{16, false}, Case{16, true}}) {
    PoolDevice pool(c.workers, c.donate);
    Promise<size_t> root(pool.ptr());
    pool.queue().addTask([&] { root.emplace(forkJoin(pool, kDepth)); },
                         kDefaultTaskId);
    awaitOne(pool.queue(), root.value);
    EXPECT_EQ(root.value.get(), size_t(1) << kDepth)
        << c.workers << " workers, donated: " << c.donate;
  }
}

TEST(ThreadPoolStressTest, ForkedTasksRunOnceWhetherStolenOrAwaited) {
  Watchdog watchdog;
  // Workers fork untargeted tasks into their own queues; idle workers steal
  // the oldest while the forker, if it awaits, takes the newest. Forks
  // beyond what a worker's deque keeps go to the shared queue instead: a
  // lone worker's deque surely fills up.
  struct Case {
    size_t workers;
    size_t forksPerTask;
    bool awaitForks;
    size_t tasks;
  };
  const size_t kTasks = scaled(2000);
  const size_t kManyForks = Korvo::Detail::kForkedTasksPerWorker + 300;
  for (Case c : {Case{2, 1, true, kTasks}, Case{4, 8, true, kTasks},
                 Case{4, 8, false, kTasks}, Case{16, 3, true, kTasks},
                 Case{16, 32, false, kTasks}, Case{1, kManyForks, true, 8},
                 Case{16, kManyForks, false, 8}}) {
    RunCounts counts(c.tasks * (c.forksPerTask + 1));
    {
      PoolDevice pool(c.workers);
      for (size_t task = 0; task < c.tasks; ++task)
        pool.queue().addTask(
            [&, task] {
              size_t first = c.tasks + task * c.forksPerTask;
              // Without a wait the forks may outlive this task: they make
              // nothing ready then.
              std::vector<std::unique_ptr<Promise<int>>> forks;
              std::vector<AnyAsyncValueRef> values;
              for (size_t i = 0; i < c.forksPerTask; ++i) {
                Promise<int> *fork = nullptr;
                if (c.awaitForks) {
                  forks.push_back(std::make_unique<Promise<int>>(pool.ptr()));
                  fork = forks.back().get();
                  values.push_back(fork->value.copy());
                }
                pool.queue().addTask(
                    [&counts, fork, id = first + i] {
                      counts.ran(id);
                      if (fork)
                        fork->emplace(1);
                    },
                    kDefaultTaskId);
              }
              if (c.awaitForks)
                pool.queue().await(values);
              counts.ran(task);
            },
            kDefaultTaskId);
      ASSERT_TRUE(counts.waitForAll())
          << c.workers << " workers, " << c.forksPerTask << " forks";
    }
    counts.expectEachRanOnce();
  }
}

/// Uses up the calling worker's stack until it may nest no foreign work,
/// then calls `atTheMargin` from below the margin. Every level holds a whole
/// 16 KiB frame across both calls: of a local array the compiler keeps only
/// the bytes that are used, and levels of a few dozen bytes took so many
/// calls that they overran ThreadSanitizer's shadow call stack of 64 Ki
/// frames, which corrupted its memory. A level that released its frame
/// before calling `atTheMargin` would put it back above the margin.
void exhaustStack(const std::function<void()> &atTheMargin) {
  char frame[16 * 1024];
  asm volatile("" : : "r"(frame) : "memory");
  if (Korvo::Detail::WorkQueueThread::hasStackForNestedWork())
    exhaustStack(atTheMargin);
  else
    atTheMargin();
  asm volatile("" : : "r"(frame) : "memory");
}

TEST(ThreadPoolStressTest, WorkerShortOfStackRunsOnlyWhatItWaitsFor) {
  Watchdog watchdog;
  // A worker near the end of its stack awaits its own fork and a value that
  // a foreign task makes ready: it runs its fork, leaves the foreign task to
  // the other worker, and is woken when both are done.
  const size_t kRounds = scaled(200);
  PoolDevice pool(2);
  for (size_t round = 0; round < kRounds; ++round) {
    watchdog.progress();
    Promise<int> fork(pool.ptr()), foreign(pool.ptr());
    std::atomic<int> forkWorker{-1}, foreignWorker{-1}, waiter{-1};
    Promise<int> done(pool.ptr());
    pool.queue().addTask(
        [&] {
          exhaustStack([&] {
            EXPECT_FALSE(
                Korvo::Detail::WorkQueueThread::hasStackForNestedWork());
            waiter.store(pool.currentWorker());
            pool.queue().addTask(
                [&] {
                  forkWorker.store(pool.currentWorker());
                  fork.emplace(1);
                },
                kDefaultTaskId);
            // Queued from outside, so that it lands in the shared queue.
            std::thread([&] {
              pool.queue().addTask(
                  [&] {
                    foreignWorker.store(pool.currentWorker());
                    foreign.emplace(2);
                  },
                  kDefaultTaskId);
            }).join();
            std::vector<AnyAsyncValueRef> values;
            values.push_back(fork.value.copy());
            values.push_back(foreign.value.copy());
            pool.queue().await(values);
          });
          done.emplace(0);
        },
        int(round % 2));
    awaitOne(pool.queue(), done.value);
    ASSERT_NE(waiter.load(), -1);
    EXPECT_NE(foreignWorker.load(), waiter.load()) << "round " << round;
    EXPECT_EQ(fork.value.get() + foreign.value.get(), 3);
  }
}

// Every worker waits below its stack margin for a value whose producer sits
// in the shared queue: none of them may nest it on its own stack, and yet it
// must run. Some producers fork and await work of their own first, so that
// whoever runs them must be a worker that can wait.
TEST(ThreadPoolStressTest,
     PoolWhoseWorkersAreAllShortOfStackStillRunsSharedWork) {
  const struct {
    size_t workers;
    unsigned producerDepth;
    const char *name;
  } cases[] = {{1, 0, "1 worker"},
               {2, 0, "2 workers"},
               {4, 6, "4 workers, producers fork"},
               {1, 10, "1 worker, producer forks"}};
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    Watchdog watchdog;
    const size_t kRounds = scaled(20);
    const size_t n = testCase.workers;
    PoolDevice pool(n);
    for (size_t round = 0; round < kRounds; ++round) {
      watchdog.progress();
      std::vector<std::unique_ptr<Promise<size_t>>> produced;
      std::vector<std::unique_ptr<Promise<int>>> finished;
      for (size_t i = 0; i < n; ++i) {
        produced.push_back(std::make_unique<Promise<size_t>>(pool.ptr()));
        finished.push_back(std::make_unique<Promise<int>>(pool.ptr()));
      }
      std::atomic<size_t> atTheMargin{0};
      for (size_t i = 0; i < n; ++i)
        pool.queue().addTask(
            [&, i] {
              exhaustStack([&] {
                atTheMargin.fetch_add(1);
                awaitOne(pool.queue(), produced[i]->value);
              });
              finished[i]->emplace(0);
            },
            int(i));
      ASSERT_TRUE(waitUntil([&] { return atTheMargin.load() == n; }));
      // Let the waiters go to sleep.
      std::this_thread::sleep_for(1ms);
      for (size_t i = 0; i < n; ++i)
        pool.queue().addTask(
            [&, i] {
              produced[i]->emplace(forkJoin(pool, testCase.producerDepth));
            },
            kDefaultTaskId);
      for (size_t i = 0; i < n; ++i) {
        awaitOne(pool.queue(), finished[i]->value);
        EXPECT_EQ(produced[i]->value.get(), size_t(1)
                                                << testCase.producerDepth);
      }
    }
  }
}

TEST(ThreadPoolStressTest, AwaitingWorkersKeepEveryoneGoing) {
  Watchdog watchdog;
  // Every worker waits for a value whose producer is queued behind it on
  // the same worker.
  const size_t kRounds = scaled(400);
  std::atomic<size_t> done{0};
  PoolDevice pool(4);
  for (size_t round = 0; round < kRounds; ++round)
    for (int worker = 0; worker < 4; ++worker)
      pool.queue().addTask(
          [&, worker] {
            Promise<int> promise(pool.ptr());
            pool.queue().addTask([&] { promise.emplace(1); }, worker);
            awaitOne(pool.queue(), promise.value);
            done.fetch_add(1);
          },
          worker);
  ASSERT_TRUE(waitUntil([&] { return done.load() == 4 * kRounds; }));
}

TEST(ThreadPoolStressTest, DestructionRunsEverythingStillQueued) {
  Watchdog watchdog;
  const size_t kRounds = scaled(40);
  for (size_t round = 0; round < kRounds; ++round) {
    watchdog.progress();
    bool donate = round % 2;
    std::atomic<size_t> ran{0};
    size_t queued = 0;
    {
      PoolDevice pool(4, donate, round % 4 < 2 ? 0us : 200us);
      for (size_t i = 0; i < 500; ++i) {
        // Tasks that queue more tasks while the queue drains.
        pool.queue().addTask(
            [&] {
              ran.fetch_add(1);
              pool.queue().addLocalTask([&] { ran.fetch_add(1); });
              pool.queue().addTask([&] { ran.fetch_add(1); }, 3);
            },
            i % 2 ? kDefaultTaskId : int(i % 4));
        queued += 3;
      }
      // More than a ring buffer holds for worker 2.
      for (size_t i = 0; i < Korvo::Detail::kAffinityTaskListSize + 100; ++i) {
        pool.queue().addTask([&] { ran.fetch_add(1); }, 2);
        ++queued;
      }
      pool.pool->addOverflowTask([&] { ran.fetch_add(1); });
      ++queued;
    }
    ASSERT_EQ(ran.load(), queued) << "round " << round;
  }
}

} // namespace
