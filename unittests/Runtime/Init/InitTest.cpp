//===- InitTest.cpp - Creating and sharing the process context ------------===//

#include "Runtime/Init/Init.h"

#include "Korvo/Runtime/CPUDevice.h"
#include "Support/Config.h"
#include "Support/Globals/Globals.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace Q;
using namespace Q::Init;
using namespace Q::Testing;

namespace {

// Checks the process-wide context: creating it with or without a CPU device, sharing it between
// requests with equal options, and creating it afresh once the last reference is gone. Small
// helpers describe a device, read the published pointer under the global mutex, and turn creation
// errors into test failures. Every test must let go of its contexts before teardown, which expects
// nothing to be published any more. Requests that end the process run in a child.
Korvo::CPUDeviceOptions smallDevice(size_t numThreads = 2) {
  Korvo::CPUDeviceOptions options;
  options.numThreads = numThreads;
  options.threadBusyWaitTime = 0;
  options.mainWillDonate = false;
  return options;
}

// Locks the global context mutex for the read, so calling this while already holding that mutex
// would deadlock. The raw pointer carries no reference and is meant for comparison.
Context *currentPointer() {
  std::lock_guard<std::mutex> lock(getGlobalContextMutex());
  return getCurrentQelContextPointerOrNull();
}

// An error becomes a recorded failure and a null reference. ADD_FAILURE does not leave the test,
// so callers check the result with ASSERT_TRUE before they dereference it.
RCRef<Context> mustCreate(ErrorOr<RCRef<Context>> result) {
  if (!result) {
    ADD_FAILURE() << result.getError();
    return {};
  }
  return result.takeValue();
}

class InitTest : public ::testing::Test {
protected:
  InitTest() { env.set("VANTREL_HOME", folder.path()); }
  // Runs after the locals of the test body are destroyed, so a context still published here means
  // that a reference leaked.
  void TearDown() override { EXPECT_EQ(currentPointer(), nullptr); }

  // Declared before env and therefore destroyed after it: the folder outlives the environment
  // setting that names it.
  ScopedTempDir folder{"init"};
  ScopedEnvironment env;
};

TEST_F(InitTest, OptionsEquality) {
  // Differs from smallDevice() in the pool name alone, which the comparison is expected to ignore.
  Korvo::CPUDeviceOptions renamed = smallDevice();
  renamed.poolName = "other";
  struct Case {
    const char *what;
    Options a, b;
    bool equal;
  } cases[] = {
      {"defaults", Options(), Options(), true},
      {"crash reporting", Options(), Options{true, std::nullopt}, false},
      {"device on one side", Options(),
       Options().withCPUDeviceOptions(smallDevice()), false},
      {"equal devices", Options().withCPUDeviceOptions(smallDevice()),
       Options().withCPUDeviceOptions(smallDevice()), true},
      {"pool name only", Options().withCPUDeviceOptions(smallDevice()),
       Options().withCPUDeviceOptions(renamed), true},
      {"thread count", Options().withCPUDeviceOptions(smallDevice(2)),
       Options().withCPUDeviceOptions(smallDevice(3)), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Compared in both directions, so that an operator looking at the device of just one side
    // would fail the "device on one side" case.
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST_F(InitTest, WithCPUDeviceOptionsReplacesAndChains) {
  Options options = Options()
                        .withCPUDeviceOptions(smallDevice(2))
                        .withCPUDeviceOptions(smallDevice(5));
  ASSERT_TRUE(options.cpuDeviceOptions);
  EXPECT_EQ(options.cpuDeviceOptions->numThreads, 5u);
}

TEST_F(InitTest, ContextWithoutDeviceHoldsConfigurationAndOptions) {
  RCRef<Context> context =
      mustCreate(createContext("zarn", Options(), "build"));
  ASSERT_TRUE(context);
  EXPECT_EQ(currentPointer(), context.getPointer());
  // Without device options the context holds no device; the lookup yields null and does not create
  // a default one.
  EXPECT_EQ(context->get<Korvo::CPUDevice>(), nullptr);
  EXPECT_NE(context->get<Config>(), nullptr);
  ASSERT_NE(context->get<Options>(), nullptr);
  EXPECT_EQ(*context->get<Options>(), Options());
  // The one reference is the caller's. Being published does not count, otherwise the context could
  // never die by itself.
  EXPECT_EQ(context->getNumReferences(), 1u);
}

TEST_F(InitTest, ContextOwnsTheDeviceWithTheProfileFileFromTheEnvironment) {
  struct Case {
    const char *what;
    std::optional<const char *> variable;
    std::string expected;
  } cases[] = {
      {"unset", std::nullopt, "from-options.json"},
      {"empty", "", "from-options.json"},
      {"set", "from-env.json", "from-env.json"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> variable;
    // An empty literal stays empty rather than being turned into a path in the folder, so the
    // second case really has a variable that is set but blank.
    if (c.variable)
      variable = **c.variable ? folder.at(*c.variable) : "";
    env.set("VANTREL_PROFILE_FILENAME",
            variable ? std::optional<llvm::StringRef>(*variable)
                     : std::nullopt);
    Korvo::CPUDeviceOptions device = smallDevice();
    device.profileFilename = folder.at("from-options.json");
    RCRef<Context> context = mustCreate(createContext(
        "zarn", Options().withCPUDeviceOptions(device), "precompile"));
    ASSERT_TRUE(context);
    Korvo::CPUDevice *owned = context->get<Korvo::CPUDevice>();
    ASSERT_NE(owned, nullptr);
    // The stored options are the caller's, not the adjusted copy.
    EXPECT_EQ(context->get<Options>()->cpuDeviceOptions->profileFilename,
              folder.at("from-options.json"));
    // Drops the only reference and with it the device, so the profile can be looked for only after
    // this.
    context.reset();
    // The device wrote its profile where the adjusted options said.
    std::string written = folder.at(c.expected) + ".time-trace";
    EXPECT_TRUE(llvm::sys::fs::exists(written));
    // "unset" and "empty" expect the same file name; a leftover from the first would let the
    // second pass without writing anything.
    llvm::sys::fs::remove(written);
  }
}

TEST_F(InitTest, EqualOptionsShareOneContext) {
  Options options = Options().withCPUDeviceOptions(smallDevice());
  RCRef<Context> first =
      mustCreate(getOrCreateContext("kelvo", options, "interactive"));
  RCRef<Context> second =
      mustCreate(getOrCreateContext("kelvo", options, "interactive"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.getPointer(), second.getPointer());
  // One reference for each holder: two here, three once the next request has been served.
  EXPECT_EQ(first->getNumReferences(), 2u);
  RCRef<Context> third =
      mustCreate(getOrCreateContext("kelvo", options, "interactive"));
  EXPECT_EQ(first->getNumReferences(), 3u);
}

TEST_F(InitTest, CreateAgainAfterTheLastReferenceIsGone) {
  // Each round's context dies at the closing brace, before the next createContext(), which would
  // be fatal while one is alive.
  for (int round = 0; round < 3; ++round) {
    RCRef<Context> context =
        mustCreate(createContext("zarn", Options(), "build"));
    ASSERT_TRUE(context);
    EXPECT_EQ(currentPointer(), context.getPointer());
  }
  RCRef<Context> shared =
      mustCreate(getOrCreateContext("kelvo", Options(), "interactive"));
  // The same rule holds across the two entry points: a shared context must be gone before
  // createContext() may run.
  shared.reset();
  EXPECT_TRUE(mustCreate(createContext("zarn", Options(), "build")));
}

using InitDeathTest = InitTest;

TEST_F(InitDeathTest, SecondCreateWhileAliveIsFatal) {
  RCRef<Context> context =
      mustCreate(createContext("zarn", Options(), "build"));
  // Equal options do not help here: createContext() never shares, unlike getOrCreateContext().
  EXPECT_DEATH(
      (void)createContext("zarn", Options(), "build"),
      "Init::createContext\\(\\) attempted to create a new Q::Context "
      "when onealready exists, considering using Init::getContext\\(\\) "
      "instead.");
}

TEST_F(InitDeathTest, DifferentOptionsAreFatal) {
  struct Case {
    const char *what;
    Options first, second;
  } cases[] = {
      {"thread count", Options().withCPUDeviceOptions(smallDevice(2)),
       Options().withCPUDeviceOptions(smallDevice(3))},
      {"crash reporting", Options(), Options{true, std::nullopt}},
      {"device on one side", Options(),
       Options().withCPUDeviceOptions(smallDevice())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Lives to the end of the round, so the second request meets an existing context, for example
    // one with 2 threads when 3 are asked for. The next case then starts with none.
    RCRef<Context> context =
        mustCreate(getOrCreateContext("kelvo", c.first, "interactive"));
    EXPECT_DEATH((void)getOrCreateContext("kelvo", c.second, "interactive"),
                 "Init::getOrCreateContext\\(\\) requested an Q::Context with "
                 "differentInit::Options to those used to create the existing "
                 "Q::Context, checkthe options that are being requested.");
  }
}

// The configuration is read once per process, so each case runs in a child.
// The alarm turns a deadlock on the global context mutex into a failure.
TEST_F(InitDeathTest, UnreadableConfigurationIsReturnedAndNothingPublished) {
  folder.write("vantrel.cfg", "broken\n");
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "getOrCreateContext" : "createContext");
    // The child exits with 0 only if the first failure published nothing, the second attempt
    // returned the same error, and its text points at vantrel.cfg:1:1. currentPointer() and the
    // second attempt would both block if the first had left the mutex locked.
    EXPECT_EXIT(
        {
          alarm(20);
          auto create = [&] {
            return shared
                       ? getOrCreateContext("kelvo", Options(), "interactive")
                       : createContext("zarn", Options(), "build");
          };
          ErrorOr<RCRef<Context>> first = create();
          bool published = currentPointer() != nullptr;
          ErrorOr<RCRef<Context>> second = create();
          bool sameError = first.isError() && second.isError() &&
                           std::string(first.getError()) == second.getError();
          std::exit(!published && sameError &&
                            llvm::StringRef(first.getError())
                                .contains("vantrel.cfg:1:1: error")
                        ? 0
                        : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A context whose last reference is being dropped on another thread is never
// handed out again, whichever thread wins the global context mutex, and the
// dying context does not unpublish its successor.
TEST_F(InitTest, DyingContextIsNeverShared) {
  // Which thread gets the mutex first is up to the scheduler, so many rounds are run to meet both
  // orders.
  for (int round = 0; round < 200; ++round) {
    RCRef<Context> dying =
        mustCreate(getOrCreateContext("kelvo", Options(), "interactive"));
    ASSERT_TRUE(dying);
    Context *dyingPointer = dying.getPointer();
    // Taken before the other thread starts, so the dying context cannot finish its destruction
    // before unlock().
    std::unique_lock<std::mutex> lock(getGlobalContextMutex());
    std::thread dropper([&] { dying.reset(); });
    // Readable while we hold the mutex: the destructor waits for it.
    while (dyingPointer->getNumReferences() != 0)
      std::this_thread::yield();
    // From here the destructor and the request below race for the mutex. If the request wins, it
    // finds a published context whose count is already 0 and must make a new one instead of
    // reviving it.
    lock.unlock();
    RCRef<Context> fresh =
        mustCreate(getOrCreateContext("kelvo", Options(), "interactive"));
    // Joined ahead of the assertion, which may return early: destroying a std::thread that is
    // still joinable terminates the process.
    dropper.join();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getNumReferences(), 1u);
    EXPECT_NE(fresh->get<Options>(), nullptr);
    // When the destructor came second, the new context was already published, and the pointer must
    // still name it.
    EXPECT_EQ(currentPointer(), fresh.getPointer());
  }
}

} // namespace
