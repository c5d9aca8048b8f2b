//===- ThreadAffinityTest.cpp ---------------------------------------------===//

#include "Support/Threading/ThreadAffinity.h"

#include "Support/Threading/NUMATopology.h"

#include "llvm/ADT/STLExtras.h"

#include "gtest/gtest.h"

#include <linux/mempolicy.h>
#include <optional>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Q;

namespace {

/// Every test pins a thread of its own, never the test runner's.
template <typename Fn> void onFreshThread(Fn fn) { std::thread(fn).join(); }

// Lists the CPUs the calling thread may run on in rising order, so front is the lowest and back
// the highest. A pid of 0 means the calling thread, so a test has to call this on the thread it
// pins.
std::vector<size_t> affinity() {
  cpu_set_t mask;
  EXPECT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
  std::vector<size_t> cpus;
  for (size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask))
      cpus.push_back(cpu);
  return cpus;
}

// A thread's policy mode and its node mask, where bit n stands for node n: node 0 alone is 1. The
// defaulted comparison lets the tests compare a whole policy before and after a run.
struct MemoryPolicy {
  int mode;
  unsigned long nodes;
  bool operator==(const MemoryPolicy &) const = default;
};

/// None where the kernel lacks NUMA support or the sandbox forbids the call.
std::optional<MemoryPolicy> memoryPolicy() {
  MemoryPolicy policy{-1, 0};
  // A null address with zero flags asks for the thread's own policy, not that of a memory range.
  // The length of 65 covers the 64 bits of nodes.
  if (syscall(SYS_get_mempolicy, &policy.mode, &policy.nodes, 65UL, nullptr,
              0UL) != 0)
    return std::nullopt;
  return policy;
}

/// A CPU that no machine this runs on has.
size_t unusableCpu() {
  // The id chosen is the last one a cpu_set_t can hold: with 8 CPUs configured it is 1023. If the
  // count is unknown or reaches the size of the mask, kNoAffinity tells the caller that there is
  // no such id.
  long configured = sysconf(_SC_NPROCESSORS_CONF);
  return configured > 0 && configured < CPU_SETSIZE ? CPU_SETSIZE - 1
                                                    : kNoAffinity;
}

TEST(ThreadAffinityTest, Available) { EXPECT_TRUE(haveThreadAffinity()); }

TEST(ThreadAffinityTest, RefusedCpuIds) {
  size_t unusable = unusableCpu();
  if (unusable == kNoAffinity)
    GTEST_SKIP() << "every CPU id below 1024 exists here";
  // The two ids are refused with different messages: kNoAffinity as an invalid id, the other
  // because the affinity could not be set.
  struct Case {
    size_t cpuID;
    const char *error;
  } cases[] = {
      {kNoAffinity, "unable to set thread affinity, invalid CPU id"},
      {unusable, "unable to set thread execution affinity: -1"},
  };
  onFreshThread([&] {
    std::vector<size_t> before = affinity();
    for (const Case &c : cases) {
      SCOPED_TRACE(c.cpuID);
      ErrorOrSuccess pinned = setThreadAffinity(c.cpuID);
      ASSERT_TRUE(pinned.isError());
      EXPECT_STREQ(pinned.getError(), c.error);

      int runs = 0;
      ErrorOrSuccess ran = runWithThreadAffinity(c.cpuID, [&] { ++runs; });
      ASSERT_TRUE(ran.isError());
      EXPECT_STREQ(ran.getError(), c.error);
      // A refused pin must stop the run before the work starts, and the thread's mask must be the
      // one it had.
      EXPECT_EQ(runs, 0);
      EXPECT_EQ(affinity(), before);
    }
  });
}

TEST(ThreadAffinityTest, PinsTheCallingThread) {
  onFreshThread([] {
    // The CPU comes from the thread's own mask, since the process may not be allowed on CPU 0.
    size_t cpu = affinity().back();
    ErrorOrSuccess pinned = setThreadAffinity(cpu);
    if (pinned.isError()) {
      // Pinning worked; only preferring the CPU's memory node was refused.
      const ErrorOr<NUMATopology> &topology = NUMATopology::get();
      // An error is accepted only if the CPU has a known node to prefer and the policy calls do
      // not work here; otherwise the pin should have succeeded in full.
      ASSERT_TRUE(topology && topology->getNumaNodeForCpuId(cpu) != -1 &&
                  !memoryPolicy())
          << pinned.getError();
      EXPECT_STREQ(pinned.getError(), "unable to set thread memory policy: -1");
    }
    EXPECT_EQ(affinity(), std::vector<size_t>{cpu});
    EXPECT_EQ(size_t(sched_getcpu()), cpu);
  });
}

TEST(ThreadAffinityTest, RunsPinnedThenRestores) {
  onFreshThread([] {
    std::vector<size_t> before = affinity();
    std::optional<MemoryPolicy> policyBefore = memoryPolicy();
    size_t cpu = before.front();
    int runs = 0;
    // The Detail overload takes the memory node as an argument, so the result does not depend on
    // this machine's topology; -1 means no node.
    ErrorOrSuccess ran = Detail::runWithThreadAffinity(cpu, -1, [&] {
      ++runs;
      EXPECT_EQ(affinity(), std::vector<size_t>{cpu});
      EXPECT_EQ(size_t(sched_getcpu()), cpu);
      // Without a memory node the policy is left alone.
      EXPECT_EQ(memoryPolicy(), policyBefore);
    });
    EXPECT_FALSE(ran.isError()) << ran.getError();
    EXPECT_EQ(runs, 1);
    // The mask is back to the full earlier set, not just widened again to some CPUs.
    EXPECT_EQ(affinity(), before);
  });
}

TEST(ThreadAffinityTest, PrefersTheMemoryNodeWhileRunning) {
  if (!memoryPolicy())
    GTEST_SKIP() << "no memory policy calls here";
  const ErrorOr<NUMATopology> &topology = NUMATopology::get();
  std::vector<size_t> usable = affinity();
  // Finds a CPU that is both on node 0 and open to this process; the last match is kept. If the
  // topology could not be read, cpu stays empty and the test is skipped.
  std::optional<size_t> cpu;
  if (topology)
    for (uint64_t candidate : topology->getCpuIdsForNumaNode(0))
      if (llvm::is_contained(usable, candidate))
        cpu = candidate;
  if (!cpu)
    GTEST_SKIP() << "no usable CPU on NUMA node 0";

  // The thread's own policy before the run, and how it is set up.
  struct Case {
    const char *name;
    MemoryPolicy initial;
  } cases[] = {
      {"default policy", {MPOL_DEFAULT, 0}},
      {"interleaving", {MPOL_INTERLEAVE, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    onFreshThread([&] {
      unsigned long nodes = c.initial.nodes;
      // The default policy takes no nodes, so it is set with a null mask and length 0.
      // Interleaving passes mask 1, which is node 0 alone.
      ASSERT_EQ(syscall(SYS_set_mempolicy, c.initial.mode,
                        c.initial.mode == MPOL_DEFAULT ? nullptr : &nodes,
                        c.initial.mode == MPOL_DEFAULT ? 0UL : 65UL),
                0);
      // Make sure the starting policy took hold, or the comparison after the run would prove
      // nothing.
      ASSERT_EQ(memoryPolicy(), c.initial);
      std::vector<size_t> before = affinity();
      int runs = 0;
      ErrorOrSuccess ran = Detail::runWithThreadAffinity(*cpu, 0, [&] {
        ++runs;
        // Node 0 is bit 0, so the mask reads 1 while the work runs.
        EXPECT_EQ(memoryPolicy(), (MemoryPolicy{MPOL_PREFERRED, 1}));
      });
      ASSERT_FALSE(ran.isError()) << ran.getError();
      EXPECT_EQ(runs, 1);
      // The interleaving case would catch a restore that merely resets the thread to the default
      // policy.
      EXPECT_EQ(memoryPolicy(), c.initial);
      EXPECT_EQ(affinity(), before);
    });
  }
}

// The kernel reads one bit fewer than the node mask length it is given; a
// mask that lost node 63's bit would quietly mean "allocate locally" instead
// of being refused as a node that does not exist.
TEST(ThreadAffinityTest, HighestNodeOfTheMaskIsHonoured) {
  if (!memoryPolicy())
    GTEST_SKIP() << "no memory policy calls here";
  const ErrorOr<NUMATopology> &topology = NUMATopology::get();
  // Where node 63 exists the request could succeed, and the refusal expected below would not come.
  if (topology && llvm::is_contained(topology->getNumaNodes(), 63))
    GTEST_SKIP() << "node 63 exists here";
  onFreshThread([] {
    std::vector<size_t> before = affinity();
    std::optional<MemoryPolicy> policyBefore = memoryPolicy();
    size_t cpu = before.back();
    int runs = 0;
    ErrorOrSuccess ran =
        Detail::runWithThreadAffinity(cpu, 63, [&] { ++runs; });
    ASSERT_TRUE(ran.isError());
    EXPECT_STREQ(ran.getError(), "unable to set thread memory policy: -1");
    EXPECT_EQ(runs, 0);
    // A failed run leaves no pin behind, unlike the plain setThreadAffinity below.
    EXPECT_EQ(affinity(), before);
    EXPECT_EQ(memoryPolicy(), policyBefore);

    ErrorOrSuccess pinned = Detail::setThreadAffinity(cpu, 63);
    ASSERT_TRUE(pinned.isError());
    EXPECT_STREQ(pinned.getError(), "unable to set thread memory policy: -1");
    // The pin stays; only the memory preference failed.
    EXPECT_EQ(affinity(), std::vector<size_t>{cpu});
  });
}

// CPU_SETSIZE is one past the last id the mask can hold, 1023. Such an id must end the process
// with the message shown, whereas kNoAffinity and an unused id within the mask return an error.
// The death test runs the call in a child process, so the test runner survives.
TEST(ThreadAffinityDeathTest, CpuIdBeyondTheMask) {
  EXPECT_DEATH((void)setThreadAffinity(CPU_SETSIZE), "cpuID < CPU_SETSIZE");
}

} // namespace
