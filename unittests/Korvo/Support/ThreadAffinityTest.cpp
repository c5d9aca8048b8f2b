//===- ThreadAffinityTest.cpp - Worker counts and pinning -----------------===//

#include "Korvo/Support/ThreadAffinity.h"

#include "TestUtils/DebugOutputCapture.h"

#include "gtest/gtest.h"

#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Q;
using namespace Q::Korvo;
using Q::Testing::DebugOutputCapture;

namespace {

/// A processor with `numSockets` sockets of `coresPerSocket` cores, each
/// with `threadsPerCore` hardware threads, numbered as Linux does: the first
/// thread of every core, then the second, and so on.
CPUSystemInfo makeSystem(unsigned numSockets, unsigned coresPerSocket,
                         unsigned threadsPerCore) {
  CPUSystemInfo info;
  unsigned numCores = numSockets * coresPerSocket;
  for (unsigned s = 0; s < numSockets; ++s) {
    CPUSystemInfo::Socket &socket = info.sockets.emplace_back();
    for (unsigned c = 0; c < coresPerSocket; ++c) {
      CPUSystemInfo::PhysicalCore &core = socket.physicalCores.emplace_back();
      // With 2 sockets of 4 cores and 2 threads, core 1 of the second socket gets CPUs 5 and 13: 1
      // * 4 + 1, then 8 more for the second thread.
      for (unsigned t = 0; t < threadsPerCore; ++t)
        core.virtualCores.push_back({s * coresPerSocket + c + t * numCores});
    }
  }
  return info;
}

/// A fake host: core counts, a CPU quota and a topology that may be
/// unreadable.
struct FakeHost {
  size_t performanceCores = 8, physicalCores = 8, logicalCores = 16;
  // In thousandths of a CPU; empty means that no quota is set.
  std::optional<uint64_t> millicores;
  bool canPin = true;
  std::optional<CPUSystemInfo> system = makeSystem(1, 8, 2);
  // Counts topology reads, so a test can tell that none took place.
  int systemQueries = 0;

  ErrorOr<std::vector<size_t>> query(bool withAffinity, size_t numThreads,
                                     size_t maxThreads) {
    auto perf = [&] { return performanceCores; };
    auto phys = [&] { return physicalCores; };
    auto logical = [&] { return logicalCores; };
    auto limits = [&]() -> ErrorOr<CPULimits> { return CPULimits{millicores}; };
    auto pin = [&] { return canPin; };
    auto info = [&]() -> ErrorOr<CPUSystemInfo> {
      ++systemQueries;
      if (!system)
        return Error("no /proc/cpuinfo");
      return *system;
    };
    // The host is passed in as callbacks, which lets the code under test choose what to ask for
    // and keeps the real machine out of the result.
    return Korvo::Detail::getThreadAffinityCpuIds(
        withAffinity, numThreads, maxThreads,
        {perf, phys, logical, limits, pin, info});
  }
};

// One row of the table: the host, the request and the number of ids it must give. A numThreads of
// 0 asks for the default count, and empty millicores means no quota.
struct CountCase {
  const char *name;
  size_t performanceCores, physicalCores, logicalCores;
  std::optional<uint64_t> millicores;
  bool withAffinity;
  size_t numThreads, maxThreads;
  size_t expectedCount;
};

TEST(ThreadAffinityCpuIdsTest, WorkerCount) {
  // The default is the performance core count when that is below the physical count; otherwise it
  // is logical cores unpinned and physical cores pinned. The quota then rounds down to whole CPUs
  // but not below one, so 2500 gives 2 and 300 gives 1. The smallest of count, quota and
  // maxThreads wins: 12 threads with quota 2 and maximum 4 give 2.
  const CountCase cases[] = {
      {"unpinned default, no hybrid cores: logical",
       8,
       8,
       16,
       {},
       false,
       0,
       1024,
       16},
      {"pinned default, no hybrid cores: physical",
       8,
       8,
       16,
       {},
       true,
       0,
       1024,
       8},
      {"unpinned default, hybrid: performance",
       6,
       10,
       16,
       {},
       false,
       0,
       1024,
       6},
      {"pinned default, hybrid: performance", 6, 10, 16, {}, true, 0, 1024, 6},
      {"quota of 2.5 CPUs", 8, 8, 16, 2500, false, 16, 1024, 2},
      {"quota below one CPU still gives one", 8, 8, 16, 300, false, 16, 1024,
       1},
      {"no quota keeps the request", 8, 8, 16, {}, false, 16, 1024, 16},
      {"maxThreads caps the request", 8, 8, 16, {}, false, 12, 4, 4},
      {"maxThreads caps the default", 8, 8, 16, {}, false, 0, 3, 3},
      {"quota below maxThreads wins", 8, 8, 16, 2500, false, 12, 4, 2},
  };
  for (const CountCase &c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.performanceCores = c.performanceCores;
    host.physicalCores = c.physicalCores;
    host.logicalCores = c.logicalCores;
    host.millicores = c.millicores;
    // Keeps the topology in step with the row's counts. The division drops the remainder, so the
    // hybrid rows with 10 cores and 16 threads get one thread per core, still enough CPUs for 6
    // pinned workers.
    host.system =
        makeSystem(1, c.physicalCores, c.logicalCores / c.physicalCores);
    ErrorOr<std::vector<size_t>> ids =
        host.query(c.withAffinity, c.numThreads, c.maxThreads);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), c.expectedCount);
    // Pinned ids must follow the topology's own order of preference. Unpinned workers still get
    // one entry each, so the length of the vector carries the worker count in both modes.
    if (c.withAffinity)
      EXPECT_EQ(*ids, host.system->getPreferredCpuIDs(c.expectedCount));
    else
      for (size_t id : *ids)
        EXPECT_EQ(id, kNoAffinity);
  }
}

// The default host has 8 cores, with CPUs 0 to 7 as their first threads and 8 to 15 as their
// second. Eight workers on 0 to 7 therefore share no core.
TEST(ThreadAffinityCpuIdsTest, PinnedWorkersTakeOneThreadOfEachCoreFirst) {
  FakeHost host;
  ErrorOr<std::vector<size_t>> ids = host.query(true, 0, 1024);
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ThreadAffinityCpuIdsTest, TopologyIsReadOnlyWhenPinning) {
  FakeHost host;
  ASSERT_TRUE(host.query(false, 4, 1024));
  EXPECT_EQ(host.systemQueries, 0);

  // Pinning is requested here but the host does not allow it, so the request must give the same
  // unpinned ids without reading the topology.
  host.canPin = false;
  ErrorOr<std::vector<size_t>> ids = host.query(true, 4, 1024);
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, std::vector<size_t>(4, kNoAffinity));
  EXPECT_EQ(host.systemQueries, 0);
}

TEST(ThreadAffinityCpuIdsTest, UnreadableTopologyLeavesWorkersUnpinned) {
  FakeHost host;
  // With no topology, the fake's callback returns an error. The query must still succeed with the
  // four workers asked for, and the reason appears in the debug output alone.
  host.system.reset();
  DebugOutputCapture capture("korvo");
  ErrorOr<std::vector<size_t>> ids = host.query(true, 4, 1024);
  std::string debug = capture.take();
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, std::vector<size_t>(4, kNoAffinity));
  EXPECT_NE(debug.find("getThreadAffinityCpuIds: Unable to determine "
                       "CPUSystemInfo: no /proc/cpuinfo\n"),
            std::string::npos)
      << debug;
}

TEST(ThreadAffinityCpuIdsTest, DebugLinesNameEveryDecision) {
  FakeHost host;
  // Picks numbers that make each step change the count: 8 physical cores by default, 4 after the
  // quota of 4000, then 2 after maxThreads. The two workers left take CPUs 0 and 1.
  host.millicores = 4000;
  DebugOutputCapture capture("korvo");
  ASSERT_TRUE(host.query(true, 0, 2));
  std::string debug = capture.take();
  for (const char *line :
       {"getThreadAffinityCpuIds: Defaulting number of threads to physical "
        "cores across all sockets 8\n",
        "getThreadAffinityCpuIds: Reducing number of threads from 8 to 4\n",
        "getThreadAffinityCpuIds: Reducing number of threads from 4 to 2\n",
        "getThreadAffinityCpuIds: System info is CPUSystemInfo(",
        "getThreadAffinityCpuIds: Using thread affinity for CPUs {0, 1}\n"})
    EXPECT_NE(debug.find(line), std::string::npos) << line << "\n" << debug;
}

// Uses the real machine, whose core count and limits are unknown here, so the checks hold on any
// host: at least one worker, and no pins when none were requested.
TEST(ThreadAffinityCpuIdsTest, RealHostGivesAtLeastOneWorker) {
  for (bool withAffinity : {false, true}) {
    ErrorOr<std::vector<size_t>> ids =
        getThreadAffinityCpuIds(withAffinity, 0, 1024);
    ASSERT_TRUE(ids);
    EXPECT_GE(ids->size(), 1u);
    if (!withAffinity)
      EXPECT_EQ(*ids, std::vector<size_t>(ids->size(), kNoAffinity));
  }
  ErrorOr<std::vector<size_t>> one = getThreadAffinityCpuIds(false, 0, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->size(), 1u);
}

//===----------------------------------------------------------------------===//
// Pinning. Every test pins a thread of its own, never the test's main thread.
//===----------------------------------------------------------------------===//

cpu_set_t currentMask() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // Pid 0 means the calling thread, so this must be called on the thread whose mask is wanted.
  EXPECT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
  return mask;
}

// The process may be confined to some of the CPUs, so CPU 0 cannot be assumed. Gives kNoAffinity
// if the mask is empty, which callers check before pinning.
size_t firstAllowedCpu() {
  cpu_set_t mask = currentMask();
  for (size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask))
      return cpu;
  return kNoAffinity;
}

/// A CPU number the kernel does not have, so pinning to it fails.
size_t missingCpu() {
  // CPUs are numbered from 0, so with 8 configured the last is 7 and this gives 9.
  return static_cast<size_t>(sysconf(_SC_NPROCESSORS_CONF)) + 1;
}

// Both conditions are needed: a wide mask may include the CPU, and a mask of one may name another.
bool pinnedTo(const cpu_set_t &mask, size_t cpu) {
  return CPU_COUNT(&mask) == 1 && CPU_ISSET(cpu, &mask);
}

TEST(SetThreadAffinityTest, PinsTheCallingThread) {
  size_t cpu = firstAllowedCpu();
  ASSERT_NE(cpu, kNoAffinity);
  std::thread([cpu] {
    setThreadAffinity(cpu);
    EXPECT_TRUE(pinnedTo(currentMask(), cpu));
  }).join();
}

TEST(SetThreadAffinityTest, NoAffinityAndRefusedPinsLeaveTheThreadAlone) {
  // The missing CPU's number must still fit in the CPU_SETSIZE bits of a cpu_set_t, or the test
  // would not be asking about a CPU that a mask can name.
  ASSERT_LT(missingCpu(), size_t(CPU_SETSIZE));
  DebugOutputCapture capture("korvo");
  std::thread([] {
    cpu_set_t before = currentMask();
    setThreadAffinity(kNoAffinity);
    cpu_set_t afterNone = currentMask();
    EXPECT_TRUE(CPU_EQUAL(&before, &afterNone));
    setThreadAffinity(missingCpu());
    cpu_set_t afterRefused = currentMask();
    EXPECT_TRUE(CPU_EQUAL(&before, &afterRefused));
  }).join();
  // Taken after the join, so the thread has finished writing its messages.
  std::string debug = capture.take();
  EXPECT_NE(debug.find("unable to set thread affinity: unable to set thread "
                       "execution affinity: "),
            std::string::npos)
      << debug;
}

TEST(RunWithThreadAffinityTest, PinsOnlyWhileTheWorkRuns) {
  size_t cpu = firstAllowedCpu();
  ASSERT_NE(cpu, kNoAffinity);
  std::thread([cpu] {
    // The mask to return to is whatever the thread had before, which may be narrower than all
    // CPUs, so the whole set is compared afterwards.
    cpu_set_t before = currentMask();
    int runs = 0;
    runWithThreadAffinity(cpu, [&] {
      ++runs;
      EXPECT_TRUE(pinnedTo(currentMask(), cpu));
    });
    // The counter is read straight after the call, so the work must have finished by the time the
    // call returns.
    EXPECT_EQ(runs, 1);
    cpu_set_t after = currentMask();
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
  }).join();
}

TEST(RunWithThreadAffinityTest, UnpinnableWorkStillRunsOnce) {
  ASSERT_LT(missingCpu(), size_t(CPU_SETSIZE));
  DebugOutputCapture capture("korvo");
  std::thread([] {
    cpu_set_t before = currentMask();
    // One value asks for no pin and the other for a pin that fails. Both must run the work once
    // with the thread's mask unchanged, since a failed pin must not lose the work.
    for (size_t cpu : {kNoAffinity, missingCpu()}) {
      int runs = 0;
      runWithThreadAffinity(cpu, [&] {
        ++runs;
        cpu_set_t during = currentMask();
        EXPECT_TRUE(CPU_EQUAL(&before, &during));
      });
      EXPECT_EQ(runs, 1) << "cpu " << cpu;
    }
  }).join();
  std::string debug = capture.take();
  EXPECT_NE(debug.find("unable to run with thread affinity: "),
            std::string::npos)
      << debug;
}

} // namespace
