//===- KorvoBench.cpp - The CPU device against its peers ------------------===//
//
// Each workload runs on the runtime's CPU device, on `llvm::StdThreadPool`
// and, when it is installed, on oneTBB, each with 16 workers, submitted from
// the benchmark's thread. Every task does the same work, one counter
// increment, and each side is written the way its own documentation teaches:
//   tiny tasks:    one million tasks from one thread. oneTBB: one
//                  `task_group` in the default arena, `run` per task, then
//                  `wait`, which is how its guide submits independent work.
//   fork-join:     a binary tree of about one million tasks. Korvo: each
//                  inner node forks its left child with `addTask`, runs the
//                  right one itself and awaits the left one's value, as code
//                  that needs a result writes it; `KorvoCPS` is the
//                  continuation-passing form, whose last child to finish
//                  completes its parent and nobody waits. oneTBB: each inner
//                  node runs its children in a `task_group` of its own and
//                  waits, the Fibonacci example of oneTBB's `task_group`
//                  documentation, in two forms: `TBBInline` runs one child
//                  in the group and the other itself before `wait`, as
//                  Korvo's form does, and `TBB` runs both in the group; the
//                  table compares with the faster of the two. The LLVM pool
//                  cannot wait inside a task without blocking a worker, so it
//                  runs the continuation-passing form.
//   continuations: a chain of 100,000 dependent steps. Korvo: continuations
//                  on asynchronous values; the peers have none, so each step
//                  submits the next from inside the previous one (oneTBB:
//                  `run` on one `task_group`, its cheapest form that is not
//                  a preview feature: a body that returns the next task to
//                  run in its place needs the task-group extensions
//                  preview). Each Korvo step gives its handle's reference
//                  to the call that makes its value available.
// Korvo's task closures fit its work items, so per task it allocates only
// what its form needs, a value per awaited fork or a join per
// continuation-passing node; oneTBB allocates its task objects.
// Each side has 16 threads doing the work: oneTBB's default arena is limited
// to 15 workers and the submitting thread, which joins in `wait`, while
// Korvo's and LLVM's submitting thread only waits. Items per
// second are tasks (or steps) per second. After the runs, a table gives per
// workload and Korvo form the rate and its ratio to each peer's fastest
// form.
//
//===----------------------------------------------------------------------===//

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "Korvo/Runtime/Chain.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/ThreadPool.h"
#include "llvm/Support/Threading.h"

#include <benchmark/benchmark.h>

#ifdef KORVO_BENCH_WITH_TBB
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_group.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;

namespace {

constexpr unsigned kWorkers = 16;
constexpr uint64_t kTinyTasks = 1'000'000;
/// 2^20 - 1 tasks.
constexpr unsigned kForkJoinDepth = 19;
constexpr uint64_t kChainLength = 100'000;

CPUDeviceRef &getDevice() {
  static CPUDeviceRef device = [] {
    CPUDeviceOptions options;
    options.numThreads = kWorkers;
    options.maxThreads = kWorkers;
    // All workers are threads of their own, as in the LLVM pool; this thread
    // only submits.
    options.mainWillDonate = false;
    return getOrCreateCPUDevice(CPUDeviceSource::Test, options, false);
  }();
  return device;
}

llvm::StdThreadPool &getLLVMPool() {
  static llvm::StdThreadPool pool(llvm::hardware_concurrency(kWorkers));
  return pool;
}

#ifdef KORVO_BENCH_WITH_TBB
/// Gives oneTBB's default arena as many threads as the other runtimes have
/// workers, the submitting thread, which works while it waits, among them.
void limitTBBParallelism() {
  static tbb::global_control parallelism(
      tbb::global_control::max_allowed_parallelism, kWorkers);
}
#endif

/// Counts finished tasks without a shared write: each thread owns a line.
class CompletionCounter {
public:
  void countOne() {
    thread_local Slot *slot = nullptr;
    if (!slot)
      slot = &slots[nextSlot.fetch_add(1) % kSlots];
    slot->count.store(slot->count.load(std::memory_order_relaxed) + 1,
                      std::memory_order_release);
  }

  /// Waits until `target` tasks counted since `start` have finished.
  void waitFor(uint64_t start, uint64_t target) const {
    while (total() - start < target)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
  }

  uint64_t total() const {
    uint64_t sum = 0;
    for (const Slot &slot : slots)
      sum += slot.count.load(std::memory_order_acquire);
    return sum;
  }

private:
  static constexpr unsigned kSlots = 64;
  struct alignas(64) Slot {
    std::atomic<uint64_t> count{0};
  };
  Slot slots[kSlots];
  std::atomic<unsigned> nextSlot{0};
};

CompletionCounter &getCounter() {
  static CompletionCounter counter;
  return counter;
}

//===----------------------------------------------------------------------===//
// Tiny tasks
//===----------------------------------------------------------------------===//

void BM_TinyTasks_Korvo(benchmark::State &state) {
  WorkQueue &queue = getDevice()->getWorkQueue();
  CompletionCounter &counter = getCounter();
  for (auto _ : state) {
    uint64_t start = counter.total();
    for (uint64_t i = 0; i < kTinyTasks; ++i)
      queue.addTask([&counter] { counter.countOne(); }, kDefaultTaskId);
    counter.waitFor(start, kTinyTasks);
  }
  state.SetItemsProcessed(state.iterations() * kTinyTasks);
}

void BM_TinyTasks_LLVM(benchmark::State &state) {
  llvm::StdThreadPool &pool = getLLVMPool();
  CompletionCounter &counter = getCounter();
  for (auto _ : state) {
    for (uint64_t i = 0; i < kTinyTasks; ++i)
      pool.async([&counter] { counter.countOne(); });
    pool.wait();
  }
  state.SetItemsProcessed(state.iterations() * kTinyTasks);
}

#ifdef KORVO_BENCH_WITH_TBB
void BM_TinyTasks_TBB(benchmark::State &state) {
  limitTBBParallelism();
  CompletionCounter &counter = getCounter();
  for (auto _ : state) {
    tbb::task_group group;
    for (uint64_t i = 0; i < kTinyTasks; ++i)
      group.run([&counter] { counter.countOne(); });
    group.wait();
  }
  state.SetItemsProcessed(state.iterations() * kTinyTasks);
}
#endif

//===----------------------------------------------------------------------===//
// Fork-join
//===----------------------------------------------------------------------===//

/// The join of an inner node: the last child to finish finishes the node.
struct Join {
  explicit Join(Join *parent) : parent(parent) {}
  std::atomic<unsigned> pending{2};
  Join *parent;
};

/// What every task of one continuation-passing run shares: how it forks and
/// the flag the root's completion sets. Tasks point at it, so that each
/// task's closure is three words and fits a task without an allocation, as
/// the peers' closures do.
template <typename ForkLeft, typename ForkRight> struct ForkJoinRun {
  ForkLeft forkLeft;
  ForkRight forkRight;
  std::atomic<bool> done{false};
};

/// Finishes one child of `join`, and every ancestor it completes.
void finishChild(Join *join, std::atomic<bool> &done) {
  while (join) {
    if (join->pending.fetch_sub(1, std::memory_order_acq_rel) != 1)
      return;
    Join *parent = join->parent;
    delete join;
    join = parent;
  }
  done.store(true, std::memory_order_release);
}

/// A node of `depth` levels below it; the run's forks submit a task.
template <typename Run>
void forkJoinNode(unsigned depth, Join *parent, Run &run) {
  getCounter().countOne();
  if (depth == 0) {
    finishChild(parent, run.done);
    return;
  }
  auto *join = new Join(parent);
  run.forkLeft([depth, join, &run] { forkJoinNode(depth - 1, join, run); });
  run.forkRight([depth, join, &run] { forkJoinNode(depth - 1, join, run); });
}

void waitForFlag(const std::atomic<bool> &done) {
  while (!done.load(std::memory_order_acquire))
    std::this_thread::sleep_for(std::chrono::microseconds(20));
}

constexpr uint64_t kForkJoinTasks = (uint64_t(2) << kForkJoinDepth) - 1;

/// Korvo's own fork-join: fork the left child, run the right one, await the
/// left one's value.
void awaitingForkJoin(WorkQueue &queue, CompactCPUDevicePtr device,
                      unsigned depth) {
  getCounter().countOne();
  if (depth == 0)
    return;
  AsyncValueRef<Chain> left = AsyncValueRef<Chain>::allocate(device);
  queue.addTask(
      [&queue, device, depth, producer = left.copy().releasePointer()] {
        awaitingForkJoin(queue, device, depth - 1);
        producer->emplaceAndDecRef<Chain>();
      },
      kDefaultTaskId);
  awaitingForkJoin(queue, device, depth - 1);
  queue.await(llvm::ArrayRef<AnyAsyncValueRef>(left));
}

void BM_ForkJoin_Korvo(benchmark::State &state) {
  WorkQueue &queue = getDevice()->getWorkQueue();
  CompactCPUDevicePtr device = getDevice()->getCompactPtr();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    queue.addTask(
        [&] {
          awaitingForkJoin(queue, device, kForkJoinDepth);
          done.store(true, std::memory_order_release);
        },
        kDefaultTaskId);
    waitForFlag(done);
  }
  state.SetItemsProcessed(state.iterations() * kForkJoinTasks);
}

void BM_ForkJoin_KorvoCPS(benchmark::State &state) {
  WorkQueue &queue = getDevice()->getWorkQueue();
  // One child goes to whichever worker is free, the other stays on the
  // forking worker's own list.
  auto forkLeft = [&queue](auto task) {
    queue.addTask(std::move(task), kDefaultTaskId);
  };
  auto forkRight = [&queue](auto task) { queue.addLocalTask(std::move(task)); };
  for (auto _ : state) {
    ForkJoinRun<decltype(forkLeft), decltype(forkRight)> run{forkLeft,
                                                             forkRight};
    queue.addTask([&run] { forkJoinNode(kForkJoinDepth, nullptr, run); },
                  kDefaultTaskId);
    waitForFlag(run.done);
  }
  state.SetItemsProcessed(state.iterations() * kForkJoinTasks);
}

void BM_ForkJoin_LLVM(benchmark::State &state) {
  llvm::StdThreadPool &pool = getLLVMPool();
  auto fork = [&pool](auto task) { pool.async(std::move(task)); };
  for (auto _ : state) {
    ForkJoinRun<decltype(fork), decltype(fork)> run{fork, fork};
    pool.async([&run] { forkJoinNode(kForkJoinDepth, nullptr, run); });
    waitForFlag(run.done);
    pool.wait();
  }
  state.SetItemsProcessed(state.iterations() * kForkJoinTasks);
}

#ifdef KORVO_BENCH_WITH_TBB
void nestedGroupForkJoin(unsigned depth) {
  getCounter().countOne();
  if (depth == 0)
    return;
  tbb::task_group group;
  group.run([depth] { nestedGroupForkJoin(depth - 1); });
  group.run([depth] { nestedGroupForkJoin(depth - 1); });
  group.wait();
}

/// The same tree where each node runs one child itself before it waits for
/// the other, as Korvo's fork-join does: half as many tasks as the form
/// above.
void inlineChildForkJoin(unsigned depth) {
  getCounter().countOne();
  if (depth == 0)
    return;
  tbb::task_group group;
  group.run([depth] { inlineChildForkJoin(depth - 1); });
  inlineChildForkJoin(depth - 1);
  group.wait();
}

void BM_ForkJoin_TBBInline(benchmark::State &state) {
  limitTBBParallelism();
  for (auto _ : state) {
    tbb::task_group group;
    group.run([] { inlineChildForkJoin(kForkJoinDepth); });
    group.wait();
  }
  state.SetItemsProcessed(state.iterations() * kForkJoinTasks);
}

void BM_ForkJoin_TBB(benchmark::State &state) {
  limitTBBParallelism();
  for (auto _ : state) {
    tbb::task_group group;
    group.run([] { nestedGroupForkJoin(kForkJoinDepth); });
    group.wait();
  }
  state.SetItemsProcessed(state.iterations() * kForkJoinTasks);
}
#endif

//===----------------------------------------------------------------------===//
// Continuations
//===----------------------------------------------------------------------===//

/// Link `index` of the chain: a value whose continuation makes the next
/// link. The continuation is attached while the value is pending, so it
/// runs as a task of the device's queue once the value is made available.
void chainLink(CompactCPUDevicePtr device, uint64_t index,
               std::atomic<bool> &done) {
  if (index == kChainLength) {
    done.store(true, std::memory_order_release);
    return;
  }
  auto value = AsyncValueRef<Chain>::allocate(device);
  value.andThenSync(
      [device, index, &done] { chainLink(device, index + 1, done); });
  // The handle's reference goes to the producer: nothing else reads it.
  value.releasePointer()->emplaceAndDecRef<Chain>();
}

void BM_Continuations_Korvo(benchmark::State &state) {
  CompactCPUDevicePtr device = getDevice()->getCompactPtr();
  WorkQueue &queue = getDevice()->getWorkQueue();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    queue.addTask([&] { chainLink(device, 0, done); }, kDefaultTaskId);
    waitForFlag(done);
  }
  state.SetItemsProcessed(state.iterations() * kChainLength);
}

void poolLink(llvm::StdThreadPool &pool, uint64_t index,
              std::atomic<bool> &done) {
  if (index == kChainLength) {
    done.store(true, std::memory_order_release);
    return;
  }
  pool.async([&pool, index, &done] { poolLink(pool, index + 1, done); });
}

void BM_Continuations_LLVM(benchmark::State &state) {
  llvm::StdThreadPool &pool = getLLVMPool();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    pool.async([&] { poolLink(pool, 0, done); });
    waitForFlag(done);
    pool.wait();
  }
  state.SetItemsProcessed(state.iterations() * kChainLength);
}

#ifdef KORVO_BENCH_WITH_TBB
/// TBB has no asynchronous values: each link is a task of one group that
/// runs the next.
void groupLink(tbb::task_group &group, uint64_t index) {
  if (index == kChainLength)
    return;
  group.run([&group, index] { groupLink(group, index + 1); });
}

void BM_Continuations_TBB(benchmark::State &state) {
  limitTBBParallelism();
  for (auto _ : state) {
    tbb::task_group group;
    group.run([&] { groupLink(group, 0); });
    group.wait();
  }
  state.SetItemsProcessed(state.iterations() * kChainLength);
}
#endif

/// Prints the usual console output, then per workload Korvo's rate and its
/// ratio to each peer's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      // With repetitions only the medians count.
      bool median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!(run.run_type == Run::RT_Iteration && run.repetitions <= 1) &&
          !median)
        continue;
      if (run.error_occurred)
        continue;
      // "BM_<workload>_<system>/<options>".
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find('/'));
      size_t split = name.rfind('_');
      auto rate = run.counters.find("items_per_second");
      if (split == std::string::npos || rate == run.counters.end())
        continue;
      rates[name.substr(3, split - 3)][name.substr(split + 1)] = rate->second;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %-9s %14s %12s %12s\n", "workload", "form",
                "Korvo items/s", "vs LLVM", "vs TBB");
    for (const auto &[workload, bySystem] : rates) {
      for (const auto &[system, rate] : bySystem) {
        if (!llvm::StringRef(system).starts_with("Korvo"))
          continue;
        std::printf("%-14s %-9s %14.0f", workload.c_str(), system.c_str(),
                    rate);
        for (llvm::StringRef peer : {"LLVM", "TBB"}) {
          // The peer's fastest form of the workload.
          double best = 0;
          for (const auto &[form, formRate] : bySystem)
            if (llvm::StringRef(form).starts_with(peer))
              best = std::max(best, formRate);
          if (best == 0)
            std::printf(" %12s", "-");
          else
            std::printf(" %12.2f", rate / best);
        }
        std::printf("\n");
      }
    }
    std::fflush(stdout);
  }

private:
  std::map<std::string, std::map<std::string, double>> rates;
};

} // namespace

BENCHMARK(BM_TinyTasks_Korvo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TinyTasks_LLVM)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ForkJoin_Korvo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ForkJoin_KorvoCPS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ForkJoin_LLVM)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Continuations_Korvo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Continuations_LLVM)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef KORVO_BENCH_WITH_TBB
BENCHMARK(BM_TinyTasks_TBB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ForkJoin_TBB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ForkJoin_TBBInline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Continuations_TBB)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The device's workers are joined before the process ends.
  getDevice().reset();
  return 0;
}
