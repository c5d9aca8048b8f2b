//===- CPUSystemInfoTest.cpp ----------------------------------------------===//

#include "Support/Threading/CPUSystemInfo.h"

#include "TestUtils/DebugOutputCapture.h"
#include "TestUtils/FixtureTree.h"

#include "llvm/ADT/DenseSet.h"

#include "gtest/gtest.h"

#include <initializer_list>
#include <string>
#include <vector>

using namespace Q;
using Q::Testing::DebugOutputCapture;
using Q::Testing::FixtureTree;

namespace {

// Checks how /proc/cpuinfo text becomes sockets, physical cores and hardware threads, and what is
// derived from them: the CPUs preferred for a number of threads and the count of performance
// cores. Tests with fixed text or input files pass their own affinity mask, so their results do
// not depend on the machine; the last test examines the real one. In the printed form each pair of
// braces is a physical core holding its hardware threads. X marks a thread that gets no CPU of its
// own.
constexpr size_t X = kNoAffinity;

cpu_set_t maskOf(std::initializer_list<int> cpus) {
  cpu_set_t mask;
  // A local cpu_set_t starts with indeterminate bits, so it has to be cleared before any are set.
  CPU_ZERO(&mask);
  for (int cpu : cpus)
    CPU_SET(cpu, &mask);
  return mask;
}

// With every bit set, the parser has no CPU within the mask's range to leave out.
cpu_set_t fullMask() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    CPU_SET(cpu, &mask);
  return mask;
}

std::string printed(const CPUSystemInfo &info) {
  std::string text;
  llvm::raw_string_ostream os(text);
  info.print(os);
  return text;
}

ErrorOr<CPUSystemInfo> parse(llvm::StringRef text, const cpu_set_t &mask) {
  return Detail::getLinuxX86CPUSystemInfoImpl(
      mask, llvm::MemoryBuffer::getMemBufferCopy(text));
}

CPUSystemInfo parseInput(const char *name) {
  auto buf = llvm::MemoryBuffer::getFile(std::string(KELVO_THREADING_INPUTS) +
                                         "/" + name);
  // ASSERT macros return without a value and so cannot be used in this function. A failure is
  // recorded here and an empty topology returned, which keeps the caller from using a missing
  // buffer.
  EXPECT_TRUE(bool(buf)) << name << ": " << buf.getError().message();
  if (!buf)
    return {};
  ErrorOr<CPUSystemInfo> info =
      Detail::getLinuxX86CPUSystemInfoImpl(fullMask(), std::move(*buf));
  EXPECT_FALSE(info.isError()) << info.getError();
  return info ? info.takeValue() : CPUSystemInfo();
}

/// Two sockets of two cores with two hardware threads each.
constexpr const char *kTwoSockets = "cpuinfo-two-sockets-smt.txt";
/// Two performance cores with two threads (CPUs 0-3) and four efficient
/// cores (CPUs 4-7).
constexpr const char *kHybrid = "cpuinfo-hybrid.txt";

// Equal physical and core ids make processors 0 and 1 two threads of one core.
constexpr const char *kTwoThreadsOneCore = "processor : 0\n"
                                           "physical id : 0\n"
                                           "core id : 0\n"
                                           "processor : 1\n"
                                           "physical id : 0\n"
                                           "core id : 0\n";

// Processors that are outside the mask or lack a core id are left out without an error, even
// number 2000, which no mask bit can represent. Negative, non-numeric and overflowing values make
// the whole text ill-formed, as does a core id without a processor of its own. In the out-of-order
// case socket 0 is printed first although its blocks come last.
TEST(CPUSystemInfoTest, ParsesSmallTexts) {
  struct Case {
    const char *name;
    const char *text;
    cpu_set_t mask;
    const char *result; // printed form, or the error
  } cases[] = {
      {"two threads of one core", kTwoThreadsOneCore, maskOf({0, 1}),
       "CPUSystemInfo(Socket({0, 1}))"},
      {"second thread outside the mask", kTwoThreadsOneCore, maskOf({0}),
       "CPUSystemInfo(Socket({0}))"},
      {"no CPU in the mask", kTwoThreadsOneCore, maskOf({}), "CPUSystemInfo()"},
      {"no core id lines", "processor : 0\nphysical id : 0\n", maskOf({0}),
       "CPUSystemInfo()"},
      {"empty text", "", maskOf({0}), "CPUSystemInfo()"},
      {"blocks out of order, tabs and CR LF",
       "processor\t: 3\r\nphysical id\t: 1\r\ncore id\t\t: 0\r\n\r\n"
       "processor\t: 2\r\nphysical id\t: 0\r\ncore id\t\t: 7\r\n\r\n"
       "processor\t: 1\r\nphysical id\t: 0\r\ncore id\t\t: 2\r\n",
       maskOf({1, 2, 3}), "CPUSystemInfo(Socket({1}, {2}), Socket({3}))"},
      {"processor beyond the mask size",
       "processor : 2000\nphysical id : 0\ncore id : 0\n", fullMask(),
       "CPUSystemInfo()"},
      {"core id before any processor", "physical id : 0\ncore id : 0\n",
       maskOf({0}), "ill-formed /proc/cpuinfo output"},
      {"second core id without a processor",
       "processor : 0\nphysical id : 0\ncore id : 0\ncore id : 1\n",
       maskOf({0}), "ill-formed /proc/cpuinfo output"},
      {"negative core id", "processor : 0\nphysical id : 0\ncore id : -1\n",
       maskOf({0}), "ill-formed /proc/cpuinfo output"},
      {"negative physical id", "processor : 0\nphysical id : -2\ncore id : 0\n",
       maskOf({0}), "ill-formed /proc/cpuinfo output"},
      {"negative processor", "processor : -5\nphysical id : 0\ncore id : 0\n",
       fullMask(), "ill-formed /proc/cpuinfo output"},
      {"processor not a number", "processor : one\n", maskOf({0}),
       "ill-formed /proc/cpuinfo output"},
      {"processor beyond 32 bits", "processor : 4294967296\n", maskOf({0}),
       "ill-formed /proc/cpuinfo output"},
      {"core id without a value", "processor : 0\nphysical id : 0\ncore id\n",
       maskOf({0}), "ill-formed /proc/cpuinfo output"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ErrorOr<CPUSystemInfo> info = parse(c.text, c.mask);
    if (info.isError())
      EXPECT_STREQ(info.getError(), c.result);
    else
      EXPECT_EQ(printed(*info), c.result);
  }
}

TEST(CPUSystemInfoTest, ExcludedProcessorIsReportedOnTheDebugStream) {
  DebugOutputCapture capture("threading-hw-info");
  ErrorOr<CPUSystemInfo> info = parse(kTwoThreadsOneCore, maskOf({0}));
  std::string output = capture.take();
  ASSERT_FALSE(info.isError()) << info.getError();
  EXPECT_NE(output.find("getLinuxX86CPUSystemInfo: Ignoring processor 1 since "
                        "excluded from main thread's affinity set\n"),
            std::string::npos)
      << output;
  // The processor that was kept must not be reported.
  EXPECT_EQ(output.find("Ignoring processor 0"), std::string::npos) << output;
}

TEST(CPUSystemInfoTest, TwoSocketsWithHardwareThreads) {
  CPUSystemInfo info = parseInput(kTwoSockets);
  EXPECT_EQ(printed(info),
            "CPUSystemInfo(Socket({0, 4}, {1, 5}), Socket({2, 6}, {3, 7}))");

  // Threads go to separate physical cores first; a level of hardware threads
  // is given out whole or not at all.
  struct Case {
    // The first level is CPUs 0-3, one per core, and the second is 4-7. Six threads fill the
    // first, and the two left over cannot fill the second, so they get X. Twelve use all eight
    // CPUs and then the first level again; eighteen go round twice and leave two without a CPU.
    size_t numThreads;
    std::vector<size_t> cpuIDs;
  } cases[] = {
      {0, {}},
      {1, {0}},
      {3, {0, 1, 2}},
      {4, {0, 1, 2, 3}},
      {6, {0, 1, 2, 3, X, X}},
      {8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {10, {0, 1, 2, 3, 4, 5, 6, 7, X, X}},
      {12, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3}},
      {18, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, X, X}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.numThreads);
    EXPECT_EQ(info.getPreferredCpuIDs(c.numThreads), c.cpuIDs);
  }
}

// CPUs 1 and 5 share a core, while 2 and 7 have each lost their partner. The first level is thus
// 1, 2, 7 and the second only 5, so a fourth thread completes it. A fifth would begin a new round
// that needs three threads, and gets X.
TEST(CPUSystemInfoTest, OnlyTheMaskedCpusAreKept) {
  auto buf = llvm::MemoryBuffer::getFile(std::string(KELVO_THREADING_INPUTS) +
                                         "/" + kTwoSockets);
  ASSERT_TRUE(bool(buf));
  ErrorOr<CPUSystemInfo> info = Detail::getLinuxX86CPUSystemInfoImpl(
      maskOf({1, 2, 5, 7}), std::move(*buf));
  ASSERT_FALSE(info.isError()) << info.getError();
  EXPECT_EQ(printed(*info), "CPUSystemInfo(Socket({1, 5}), Socket({2}, {7}))");
  EXPECT_EQ(info->getPreferredCpuIDs(4), (std::vector<size_t>{1, 2, 7, 5}));
  EXPECT_EQ(info->getPreferredCpuIDs(3), (std::vector<size_t>{1, 2, 7}));
  EXPECT_EQ(info->getPreferredCpuIDs(5), (std::vector<size_t>{1, 2, 7, 5, X}));
}

TEST(CPUSystemInfoTest, HybridProcessor) {
  CPUSystemInfo info = parseInput(kHybrid);
  EXPECT_EQ(printed(info),
            "CPUSystemInfo(Socket({0, 1}, {2, 3}, {4}, {5}, {6}, {7}))");
  // Six threads cover the six cores. The second level holds just CPUs 1 and 3, so eight threads
  // fill it, but a seventh alone does not.
  EXPECT_EQ(info.getPreferredCpuIDs(6),
            (std::vector<size_t>{0, 2, 4, 5, 6, 7}));
  EXPECT_EQ(info.getPreferredCpuIDs(8),
            (std::vector<size_t>{0, 2, 4, 5, 6, 7, 1, 3}));
  EXPECT_EQ(info.getPreferredCpuIDs(7),
            (std::vector<size_t>{0, 2, 4, 5, 6, 7, X}));

  // A fake processor: CPUs 0-3 are performance cores, the rest efficient.
  size_t pinnedTo = X;
  // Answers for the CPU pinned last, as a real query would for the CPU it runs on, so the count is
  // right only if pinning comes before asking.
  auto coreType = [&]() -> uint8_t { return pinnedTo < 4 ? 0x40 : 0x20; };
  std::vector<size_t> visited;
  auto pin = [&](size_t cpuID) {
    visited.push_back(cpuID);
    pinnedTo = cpuID;
    return true;
  };
  EXPECT_EQ(Detail::countPerformanceCores(info, pin, coreType), 2u);
  // One performance thread settles its core; efficient cores are visited
  // thread by thread.
  EXPECT_EQ(visited, (std::vector<size_t>{0, 2, 4, 5, 6, 7}));

  // A core counts once even when only its second thread reports the
  // performance type.
  auto secondThreadOnly = [&]() -> uint8_t {
    return pinnedTo == 1 || pinnedTo == 3 ? 0x40 : 0x20;
  };
  EXPECT_EQ(Detail::countPerformanceCores(info, pin, secondThreadOnly), 2u);

  // A failed pin makes the whole result absent; the two performance cores found before it are not
  // returned as a partial count.
  auto failOnEfficient = [&](size_t cpuID) {
    pinnedTo = cpuID;
    return cpuID < 4;
  };
  EXPECT_EQ(Detail::countPerformanceCores(info, failOnEfficient, coreType),
            std::nullopt);
  // No cores is a valid count of zero, unlike the absent value after a failure.
  EXPECT_EQ(Detail::countPerformanceCores(CPUSystemInfo(), pin, coreType), 0u);
}

TEST(CPUSystemInfoTest, NoSocketsMeansNoPreferredCpus) {
  CPUSystemInfo empty;
  EXPECT_EQ(printed(empty), "CPUSystemInfo()");
  EXPECT_EQ(empty.getPreferredCpuIDs(0), std::vector<size_t>());
  // The result has one entry per requested thread even when there is no CPU to give.
  EXPECT_EQ(empty.getPreferredCpuIDs(3), (std::vector<size_t>{X, X, X}));
}

TEST(CPUSystemInfoTest, MissingCpuinfo) {
  FixtureTree tree;
  ErrorOr<CPUSystemInfo> info = Detail::getLinuxX86CPUSystemInfo(tree.path());
  ASSERT_TRUE(info.isError());
  // The system's part of the message is built from the error code, because its wording differs
  // between platforms.
  EXPECT_EQ(
      std::string(info.getError()),
      "can't open /proc/cpuinfo: " +
          std::make_error_code(std::errc::no_such_file_or_directory).message());
}

TEST(CPUSystemInfoTest, ThisMachine) {
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
  // Saved before anything pins this thread, for the comparison at the end.
  cpu_set_t before = mask;

  ErrorOr<CPUSystemInfo> info = CPUSystemInfo::get();
  // Only x86 kernels write core ids; elsewhere the topology is empty.
  ASSERT_FALSE(info.isError()) << info.getError();
  llvm::DenseSet<uint64_t> seen;
  for (const CPUSystemInfo::Socket &socket : info->sockets) {
    EXPECT_FALSE(socket.physicalCores.empty());
    for (const CPUSystemInfo::PhysicalCore &core : socket.physicalCores) {
      EXPECT_FALSE(core.virtualCores.empty());
      for (const CPUSystemInfo::VirtualCore &cpu : core.virtualCores) {
        // Stops the test before CPU_ISSET is asked about a number beyond the mask.
        ASSERT_LT(cpu.cpuID, 1024u);
        EXPECT_TRUE(CPU_ISSET(cpu.cpuID, &mask)) << cpu.cpuID;
        // insert() reports false for a CPU seen before, so no CPU may belong to two cores.
        EXPECT_TRUE(seen.insert(cpu.cpuID).second) << cpu.cpuID;
      }
    }
  }
  EXPECT_LE(seen.size(), size_t(CPU_COUNT(&mask)));
  EXPECT_TRUE(llvm::StringRef(printed(*info)).starts_with("CPUSystemInfo("));

  // Asks for one thread more than two full rounds. With an empty topology that is a single thread,
  // which gets kNoAffinity.
  std::vector<size_t> preferred = info->getPreferredCpuIDs(2 * seen.size() + 1);
  ASSERT_EQ(preferred.size(), 2 * seen.size() + 1);
  for (size_t cpuID : preferred)
    EXPECT_TRUE(cpuID == kNoAffinity || seen.contains(cpuID)) << cpuID;

  // These bounds must hold even where the topology is empty, so each count is at least one.
  size_t physical = getNumPhysicalCores(), logical = getNumLogicalCores(),
         performance = getNumPerformanceCores();
  EXPECT_GE(physical, 1u);
  EXPECT_GE(logical, physical);
  EXPECT_LE(logical, 1024u);
  EXPECT_GE(performance, 1u);
  EXPECT_LE(performance, logical);
  if (!Detail::isHybridProcessor())
    EXPECT_EQ(performance, physical);

  // Counting performance cores visits every core and then gives the thread
  // its mask back.
  cpu_set_t after;
  ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
  // A mask left narrowed would keep this thread on a single CPU for the rest of the run.
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

} // namespace
