//===- CPUDeviceCreationTest.cpp - The process's global CPU device --------===//

#include "ThreadPoolTestSupport.h"

#include "Korvo/Globals/KorvoGlobals.h"
#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "Korvo/Runtime/CPUDeviceOptions.h"
#include "Korvo/Support/ThreadAffinity.h"
#include "Support/Threading/CPULimits.h"
#include "Support/Threading/NUMATopology.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;

namespace {

// Exercises how the process-wide CPU device is configured, created, shared and torn down. The
// busy-wait setting is tested first, as parsed text and then through the environment variable read
// while options are constructed. The other tests pass options to getOrCreateCPUDevice and hold the
// result in a CPUDeviceRef; dropping the last reference destroys the device and clears the global
// pointer. Because that pointer outlives a single test, references must be gone before different
// options are requested. The death tests cover the two refusals: conflicting options, and a
// calling thread already tied to another device.
CPUDeviceOptions smallOptions(size_t numThreads = 2) {
  CPUDeviceOptions options;
  options.numThreads = numThreads;
  options.threadBusyWaitTime = 0;
  return options;
}

//===----------------------------------------------------------------------===//
// Options
//===----------------------------------------------------------------------===//

TEST(CPUDeviceOptionsTest, BusyWaitTimeMustBeAWholeNumberThatFitsAClock) {
  // The limit comes from converting to nanoseconds in a signed 64-bit count, whose maximum is
  // 9223372036854775807. Multiplied by 1000, 9223372036854775 gives 9223372036854775000, which
  // fits; one microsecond more gives 9223372036854776000, which does not.
  struct Case {
    const char *text;
    // Empty when the text has to be refused.
    std::optional<size_t> microseconds;
  } cases[] = {
      {"50", 50},
      {"0", 0},
      {"9223372036854775", 9223372036854775u},
      // A deadline this far ahead overflows a nanosecond clock.
      {"9223372036854776", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5us", std::nullopt},
      {"fast", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &c : cases) {
    ErrorOr<size_t> parsed = Korvo::Detail::parseThreadBusyWaitTime(c.text);
    // Tests whether a value is expected, not whether it is nonzero, so the "0" row takes the
    // success branch.
    if (c.microseconds) {
      ASSERT_TRUE(parsed) << "'" << c.text << "'";
      EXPECT_EQ(*parsed, *c.microseconds);
    } else {
      // ASSERT rather than EXPECT: the next line asks for the error, which exists only if parsing
      // failed.
      ASSERT_FALSE(parsed) << "'" << c.text << "'";
      EXPECT_EQ(std::string(parsed.getError()),
                "'" + std::string(c.text) +
                    "' is not a whole number of microseconds up to "
                    "9223372036854775");
    }
  }
}

TEST(CPUDeviceOptionsTest, UnusableBusyWaitTimeIsReportedAndReplaced) {
  Q::Testing::ScopedEnvironment environment;
  // A refused text leaves the default of 200 in place and warns; it is neither clamped to the
  // limit nor treated as zero.
  struct Case {
    const char *text;
    size_t microseconds;
    bool warns;
  } cases[] = {{"50", 50, false},
               {"abc", 200, true},
               {"9223372036854776", 200, true},
               {"99999999999999999999", 200, true}};
  for (const Case &c : cases) {
    environment.set("VANTREL_THREAD_BUSY_WAIT_US", llvm::StringRef(c.text));
    // The constructor reads the variable and prints the warning, so the variable is set before it
    // and the capture has to enclose it.
    testing::internal::CaptureStderr();
    CPUDeviceOptions options;
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(options.threadBusyWaitTime, c.microseconds) << c.text;
    if (c.warns)
      EXPECT_EQ(warning, "VANTREL_THREAD_BUSY_WAIT_US: '" +
                             std::string(c.text) +
                             "' is not a whole number of microseconds up to "
                             "9223372036854775; using 200\n");
    else
      EXPECT_EQ(warning, "");
  }
}

//===----------------------------------------------------------------------===//
// Sharing the global device
//===----------------------------------------------------------------------===//

TEST(GetOrCreateCPUDeviceTest, EqualOptionsShareOneDevice) {
  CPUDeviceRef first =
      getOrCreateCPUDevice(CPUDeviceSource::QelContext, smallOptions(), false);
  // The global pointer is not counted as a reference. If it were, dropping the caller's references
  // could never destroy the device.
  EXPECT_EQ(first->getNumReferences(), 1u);
  EXPECT_EQ(getGlobalCPUDevicePointer(), first.getPointer());
  EXPECT_EQ(first->getType(), CPUDeviceType::kGlobal);
  EXPECT_EQ(first->getSource(), CPUDeviceSource::QelContext);

  // The source is not part of the comparison, so a request from elsewhere still shares the device.
  CPUDeviceRef same =
      getOrCreateCPUDevice(CPUDeviceSource::ZarnStdlib, smallOptions(), false);
  EXPECT_EQ(same.getPointer(), first.getPointer());
  EXPECT_EQ(first->getNumReferences(), 2u);

  // The pool name is ignored as well: a different one neither conflicts nor renames the existing
  // pool.
  CPUDeviceOptions renamed = smallOptions();
  renamed.poolName = "Renamed";
  CPUDeviceRef alsoSame =
      getOrCreateCPUDevice(CPUDeviceSource::Test, renamed, false);
  EXPECT_EQ(alsoSame.getPointer(), first.getPointer());

  // Five threads differ from the two the device was built with, yet the final `true` accepts
  // whatever device exists. With `false`, such a difference ends the process.
  CPUDeviceRef existing =
      getOrCreateCPUDevice(CPUDeviceSource::Test, smallOptions(5), true);
  EXPECT_EQ(existing.getPointer(), first.getPointer());
  // The four references are first, same, alsoSame and existing. The source stays that of the call
  // that built the device.
  EXPECT_EQ(first->getNumReferences(), 4u);
  EXPECT_EQ(first->getSource(), CPUDeviceSource::QelContext);
}

TEST(GetOrCreateCPUDeviceTest, AfterTheLastDropNewOptionsBuildANewDevice) {
  {
    CPUDeviceRef device =
        getOrCreateCPUDevice(CPUDeviceSource::Test, smallOptions(2), false);
    EXPECT_EQ(device->getWorkQueue().getParallelismLevel(), 2u);
  }
  // Destruction has to undo both associations. A current device left on this thread would make the
  // next creation stop the process, as the second death test below shows.
  EXPECT_EQ(getGlobalCPUDevicePointer(), nullptr);
  EXPECT_FALSE(CompactCPUDevicePtr::getCurrentCPUDevice().isValid());
  CPUDeviceRef device =
      getOrCreateCPUDevice(CPUDeviceSource::Test, smallOptions(3), false);
  EXPECT_EQ(device->getWorkQueue().getParallelismLevel(), 3u);
}

TEST(GetOrCreateCPUDeviceTest, WorkerCountFollowsRequestQuotaAndCap) {
  ErrorOr<std::vector<size_t>> host =
      getThreadAffinityCpuIds(false, 0, Korvo::Detail::kMaxWorkers);
  ASSERT_TRUE(host);
  size_t hostCount = host->size();
  // The quota is rounded down to whole CPUs but never below one: 2500 millicores allow 2 workers,
  // 500 allow 1. Hosts without a readable quota skip the check.
  ErrorOr<CPULimits> limits = CPULimits::get();
  if (limits && limits->millicores)
    EXPECT_LE(hostCount, std::max<size_t>(1, *limits->millicores / 1000))
        << "the control group's quota caps the default";

  // Zero threads asks for the host default and a zero maximum means no cap. With 8 requested and
  // at most 4, the pool gets 4; with 0 and 2, a single-CPU host still gets 1.
  struct Case {
    size_t numThreads, maxThreads, expected;
  } cases[] = {{3, 0, 3},
               {8, 4, 4},
               {0, 2, std::min<size_t>(hostCount, 2)},
               {0, 0, hostCount}};
  for (const Case &c : cases) {
    CPUDeviceOptions options = smallOptions(c.numThreads);
    options.maxThreads = c.maxThreads;
    // Scoped to the loop body so that the device dies before the next row asks for other options;
    // keeping it alive would be a conflict.
    CPUDeviceRef device =
        getOrCreateCPUDevice(CPUDeviceSource::Test, options, false);
    EXPECT_EQ(device->getWorkQueue().getParallelismLevel(), c.expected)
        << c.numThreads << " requested, at most " << c.maxThreads;
  }
}

TEST(GetOrCreateCPUDeviceTest, SingleThreadDeviceRunsTasksInAwaitOnly) {
  Watchdog watchdog;
  CPUDeviceOptions options = smallOptions();
  // The queue type outranks the thread count: smallOptions asks for two threads, but the
  // parallelism below is 1.
  options.workQueueType = CPUDeviceOptions::kSingleThread;
  CPUDeviceRef device =
      getOrCreateCPUDevice(CPUDeviceSource::Test, options, false);
  WorkQueue &queue = device->getWorkQueue();
  EXPECT_EQ(queue.getParallelismLevel(), 1u);
  Promise<int> promise(device->getCompactPtr());
  queue.addTask([&] { promise.emplace(1); }, kDefaultTaskId);
  // Gives a background worker, if there were one, time to run the task. The value must still be
  // pending, because the queue runs work only on a thread that awaits.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(promise.value.isReady());
  awaitOne(queue, promise.value);
  EXPECT_EQ(promise.value.get(), 1);
}

TEST(GetOrCreateCPUDeviceTest, ProfileIsWrittenWhenTheLastReferenceGoes) {
  Q::Testing::ScopedTempDir dir("korvo-device-profile");
  CPUDeviceOptions options = smallOptions();
  options.profileFilename = dir.at("run");
  std::string trace = options.profileFilename + ".time-trace";
  CPUDeviceRef device =
      getOrCreateCPUDevice(CPUDeviceSource::QelContext, options, false);
  ASSERT_NE(device->getProfiler(), nullptr);
  // Equal options, profile name included, yield a second reference to the same device, so
  // resetting the first one must not write anything yet.
  CPUDeviceRef second =
      getOrCreateCPUDevice(CPUDeviceSource::ZarnStdlib, options, false);
  device.reset();
  EXPECT_FALSE(llvm::sys::fs::exists(trace)) << "written before the last drop";
  second.reset();
  EXPECT_TRUE(llvm::sys::fs::exists(trace));
  EXPECT_TRUE(
      llvm::sys::fs::exists(options.profileFilename + ".time-events.txt"));
}

TEST(GetOrCreateCPUDeviceTest, PartitionedDeviceHasAPoolPerNode) {
  const ErrorOr<NUMATopology> &topology = NUMATopology::get();
  if (!topology || topology->getNumaNodes().empty())
    GTEST_SKIP() << "no NUMA topology on this host";
  // A partitioned device starts one worker per CPU of the listed nodes, whatever numThreads says,
  // so the total is checked before any thread is started.
  size_t numCpus = 0;
  for (int node : topology->getNumaNodes())
    numCpus += topology->getCpuIdsForNumaNode(node).size();
  if (numCpus > Korvo::Detail::kMaxWorkers)
    GTEST_SKIP() << "more CPUs than one test should start threads for";

  CPUDeviceOptions options = smallOptions();
  options.numaPartitioned = true;
  CPUDeviceRef device =
      getOrCreateCPUDevice(CPUDeviceSource::Test, options, false);
  EXPECT_EQ(device->getType(), CPUDeviceType::kGlobalPartitioned);
  EXPECT_EQ(device->getNumNumaDevices(), topology->getNumaNodes().size());
  EXPECT_EQ(device->getWorkQueue().getParallelismLevel(), numCpus);
  // Every partition runs the tasks it is given.
  Watchdog watchdog;
  Promise<int> promise(device->getCompactPtr());
  // Targets the highest worker id. With two nodes of 4 CPUs that is 7, so the task has to be
  // routed past the first node's pool.
  device->getWorkQueue().addTask([&] { promise.emplace(1); },
                                 static_cast<int>(numCpus - 1));
  awaitOne(device->getWorkQueue(), promise.value);
}

TEST(GetOrCreateCPUDeviceDeathTest, ConflictsStopTheProcess) {
  // The threadsafe style re-runs the test binary for a death check instead of continuing from a
  // bare fork, which matters once a process starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CPUDeviceRef device =
            getOrCreateCPUDevice(CPUDeviceSource::Test, smallOptions(2), false);
        CPUDeviceRef other =
            getOrCreateCPUDevice(CPUDeviceSource::Test, smallOptions(3), false);
      },
      "Korvo::getOrCreateCPUDevice called requesting different options to "
      "those used to create the existing CPUDevice\\.");
  // A merely reserved index is enough to trigger the refusal: the check concerns this thread's
  // association, not whether a device has been built behind it.
  EXPECT_DEATH(
      {
        CompactCPUDevicePtr::setCurrentCPUDevice(
            CompactCPUDevicePtr::reserve());
        CPUDeviceRef device =
            getOrCreateCPUDevice(CPUDeviceSource::Test, smallOptions(), false);
      },
      "creating a CPUDevice from a thread already associated with an outer "
      "CPUDevice");
}

} // namespace
