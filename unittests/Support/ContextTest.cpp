//===- ContextTest.cpp - The process context ------------------------------===//

#include "Support/Context.h"
#include "Support/Globals/Globals.h"

#include "SupportCopy.h"
#include "TestUtils/RunTogether.h"

#include "gtest/gtest.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Q::ContextTest {

/// What each dying service saw; services may die on any thread.
struct DeathLog {
  struct Entry {
    std::string name;
    bool pointerStillNamesContext;
    bool globalMutexWasFree;
  };
  std::mutex mutex;
  std::vector<Entry> entries;

  void record(std::string name, Context *context) {
    bool mutexFree = getGlobalContextMutex().try_lock();
    bool stillCurrent = false;
    if (mutexFree) {
      stillCurrent = getCurrentQelContextPointerOrNull() == context;
      getGlobalContextMutex().unlock();
    }
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back({std::move(name), stillCurrent, mutexFree});
  }

  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> result;
    for (const Entry &entry : entries)
      result.push_back(entry.name);
    return result;
  }
};

struct Service {
  Service(DeathLog &log, std::string name, Context *context)
      : log(log), name(std::move(name)), context(context) {}
  ~Service() { log.record(name, context); }
  DeathLog &log;
  std::string name;
  Context *context;
};
// Stand-ins for the services of the running system.
struct FakeTelemetry : Service {
  using Service::Service;
};
struct FakeConfig : Service {
  using Service::Service;
};
struct FakeOptions : Service {
  using Service::Service;
};
struct FakeThreadPool : Service {
  using Service::Service;
};

struct FakeDevice : ReferenceCounted<FakeDevice> {
  FakeDevice(DeathLog &log, Context *context) : log(log), context(context) {}
  ~FakeDevice() { log.record("device", context); }
  DeathLog &log;
  Context *context;
};

/// Installs a device reference in the context's primary slot.
void installDevice(Context &context, RCRef<FakeDevice> device) {
  GenericRCRef slot = GenericRCRef::take(std::move(device));
  context.swapPrimarySlot(slot);
  EXPECT_FALSE(slot);
}

/// Every test leaves the process without a current context.
class ContextTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(current(), nullptr); }
  void TearDown() override {
    std::lock_guard<std::mutex> lock(getGlobalContextMutex());
    setCurrentQelContextPointer(nullptr);
  }
  static Context *current() {
    std::lock_guard<std::mutex> lock(getGlobalContextMutex());
    return getCurrentQelContextPointerOrNull();
  }
  static void makeCurrent(Context *context) {
    std::lock_guard<std::mutex> lock(getGlobalContextMutex());
    setCurrentQelContextPointer(context);
  }
};

TEST_F(ContextTest, NewContextIsEmpty) {
  RCRef<Context> context = RCRef<Context>::create();
  EXPECT_EQ(context->getNumReferences(), 1u);
  EXPECT_EQ(context->get<FakeDevice>(), nullptr);
  EXPECT_EQ(context->get<FakeConfig>(), nullptr);
  EXPECT_EQ(context->getExtensions().size(), 0u);
}

TEST_F(ContextTest, ServicesAreFoundByType) {
  DeathLog log;
  RCRef<Context> context = RCRef<Context>::create();
  FakeConfig &config = context->emplace<FakeConfig>(log, "config", nullptr);
  EXPECT_EQ(context->get<FakeConfig>(), &config);
  EXPECT_EQ(context->get<FakeOptions>(), nullptr);

  RCRef<FakeDevice> device = RCRef<FakeDevice>::create(log, nullptr);
  installDevice(*context, device.copy());
  EXPECT_EQ(context->get<FakeDevice>(), device.getPointer());
  EXPECT_EQ(device->getNumReferences(), 2u);
  // The extension set is still consulted for other types.
  EXPECT_EQ(context->get<FakeConfig>(), &config);
  context.reset();
  EXPECT_TRUE(device->isUnique());
}

TEST_F(ContextTest, DestructionOrder) {
  DeathLog log;
  RCRef<Context> context = RCRef<Context>::create();
  Context *raw = context.getPointer();
  // The creation order of the running system.
  context->emplace<FakeTelemetry>(log, "telemetry", raw);
  installDevice(*context, RCRef<FakeDevice>::create(log, raw));
  context->emplace<FakeConfig>(log, "config", raw);
  context->emplace<FakeOptions>(log, "options", raw);
  makeCurrent(raw);
  // Attached to an MLIR context later.
  context->emplace<FakeThreadPool>(log, "thread-pool", raw);

  context.reset();
  EXPECT_EQ(log.names(),
            (std::vector<std::string>{"thread-pool", "options", "config",
                                      "telemetry", "device"}));
  // The pointer was cleared, and the mutex released, before any service died.
  for (const DeathLog::Entry &entry : log.entries) {
    EXPECT_TRUE(entry.globalMutexWasFree) << entry.name;
    EXPECT_FALSE(entry.pointerStillNamesContext) << entry.name;
  }
  EXPECT_EQ(current(), nullptr);
}

TEST_F(ContextTest, ContextWithoutDeviceSkipsThePrimarySlot) {
  DeathLog log;
  {
    RCRef<Context> context = RCRef<Context>::create();
    context->emplace<FakeConfig>(log, "config", nullptr);
    EXPECT_EQ(context->get<FakeDevice>(), nullptr);
  }
  EXPECT_EQ(log.names(), std::vector<std::string>{"config"});
}

TEST_F(ContextTest, DestroyingAnotherContextLeavesTheCurrentOne) {
  RCRef<Context> currentContext = RCRef<Context>::create();
  makeCurrent(currentContext.getPointer());
  RCRef<Context>::create().reset();
  EXPECT_EQ(current(), currentContext.getPointer());
  currentContext.reset();
  EXPECT_EQ(current(), nullptr);
}

TEST_F(ContextTest, LookUpOfTheCurrentContext) {
  std::unique_lock<std::mutex> lock(getGlobalContextMutex());
  EXPECT_FALSE(Context::getCurrent(lock));

  RCRef<Context> context = RCRef<Context>::create();
  setCurrentQelContextPointer(context.getPointer());
  RCRef<Context> found = Context::getCurrent(lock);
  EXPECT_EQ(found.getPointer(), context.getPointer());
  EXPECT_EQ(context->getNumReferences(), 2u);
  lock.unlock();
  // Never drop what may be the last reference under the global mutex: the
  // destructor takes it.
  found.reset();
  context.reset();
  EXPECT_EQ(current(), nullptr);
}

TEST_F(ContextTest, SecondCopyFindsTheSameContext) {
  RCRef<Context> context = RCRef<Context>::create();
  EXPECT_EQ(kelvo_support_copy_current_context(), nullptr);
  makeCurrent(context.getPointer());
  EXPECT_EQ(kelvo_support_copy_current_context(), context.getPointer());
  EXPECT_TRUE(context->isUnique());
}

// The fault the look-up mends: the last reference is being dropped on another
// thread, whose destructor waits for the global mutex that this thread holds
// to clear the pointer. The pointer still names the context, but its count is
// zero: the look-up must treat it as absent instead of reviving it.
TEST_F(ContextTest, DyingContextIsNotReturnedByTheLookUp) {
  DeathLog log;
  RCRef<Context> context = RCRef<Context>::create();
  Context *raw = context.getPointer();
  context->emplace<FakeConfig>(log, "config", raw);

  std::unique_lock<std::mutex> lock(getGlobalContextMutex());
  setCurrentQelContextPointer(raw);
  std::thread dropper(
      [context = std::move(context)]() mutable { context.reset(); });
  // Once the count is zero the destructor cannot finish: it needs the mutex.
  while (raw->getNumReferences() != 0)
    std::this_thread::yield();

  RCRef<Context> found = Context::getCurrent(lock);
  EXPECT_FALSE(found);
  EXPECT_EQ(raw->getNumReferences(), 0u);
  EXPECT_EQ(getCurrentQelContextPointerOrNull(), raw);
  EXPECT_TRUE(log.names().empty());

  lock.unlock();
  dropper.join();
  EXPECT_EQ(log.names(), std::vector<std::string>{"config"});
  lock.lock();
  EXPECT_EQ(getCurrentQelContextPointerOrNull(), nullptr);
  EXPECT_FALSE(Context::getCurrent(lock));
}

// Many threads look the current context up while its owner drops the last
// reference: each context dies exactly once, and nobody gets hold of one
// whose destruction has begun (the sanitizer builds would see the use after
// free).
TEST_F(ContextTest, LookUpsRaceWithTheLastDrop) {
  constexpr unsigned kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> badLookUps = 0;
  for (int round = 0; round < kRounds; ++round) {
    DeathLog log;
    RCRef<Context> context = RCRef<Context>::create();
    context->emplace<FakeConfig>(log, "config", context.getPointer());
    makeCurrent(context.getPointer());

    Testing::runTogether(
        kThreads,
        [&](unsigned) {
          for (int j = 0; j < 50; ++j) {
            std::unique_lock<std::mutex> lock(getGlobalContextMutex());
            RCRef<Context> found = Context::getCurrent(lock);
            lock.unlock();
            if (!found)
              break;
            if (found->get<FakeConfig>() == nullptr || !log.names().empty())
              ++badLookUps;
            // Possibly the last reference: dropped without the mutex.
          }
        },
        [&] { context.reset(); });
    ASSERT_EQ(log.names(), std::vector<std::string>{"config"});
    ASSERT_EQ(current(), nullptr);
  }
  EXPECT_EQ(badLookUps, 0);
}

TEST_F(ContextTest, DuplicateServiceIsRefused) {
  DeathLog log;
  RCRef<Context> context = RCRef<Context>::create();
  context->emplace<FakeConfig>(log, "config", nullptr);
  EXPECT_DEATH(context->emplace<FakeConfig>(log, "again", nullptr),
               "set already holds object of type");
}

TEST_F(ContextTest, LookUpRequiresTheGlobalMutex) {
  std::unique_lock<std::mutex> unlocked(getGlobalContextMutex(),
                                        std::defer_lock);
  EXPECT_DEATH((void)Context::getCurrent(unlocked),
               "the caller must hold the global context mutex");
  std::mutex other;
  std::unique_lock<std::mutex> wrong(other);
  EXPECT_DEATH((void)Context::getCurrent(wrong),
               "the lock must be of the global context mutex");
}

} // namespace Q::ContextTest
