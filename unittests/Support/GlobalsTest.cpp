//===- GlobalsTest.cpp - libtoskglobals -----------------------------------===//
//
// Several cases need a process in which nothing has touched the globals yet:
// they run in the child of a death test, which executes only that test, and
// report through its exit code.
//
//===----------------------------------------------------------------------===//

#include "Support/Globals/Globals.h"
#include "Support/TypeID.h"

#include "SupportCopy.h"
#include "TestUtils/RunTogether.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Q::GlobalsTest {

/// Ends the child of a death test: 0 when every check held.
[[noreturn]] void finish(bool ok, const char *what) {
  if (!ok)
    std::fprintf(stderr, "check failed: %s\n", what);
  // std::_Exit ends the process without unwinding the stack or running atexit handlers, so a lock
  // still held by the caller, or a global still pointing at a local, is never touched on the way
  // out.
  std::_Exit(ok ? 0 : 1);
}

// Yields an address to compare, never to dereference: no Context lives in the int. Two different
// ints give two different pointers.
Context *fakeContext(int &storage) {
  return reinterpret_cast<Context *>(&storage);
}

// Bodies of the checks that need a fresh process.
[[noreturn]] void childNoCurrentContext() {
  // The pointer is read with the context mutex held, as in ClearOnlyWhenEqual below. finish does
  // not return, so the guard's destructor does not run.
  std::lock_guard<std::mutex> lock(getGlobalContextMutex());
  finish(getCurrentQelContextPointerOrNull() == nullptr,
         "pointer is null at start");
}

// Walks the slot through null, profiler, null. Each exchange must hand back the value it replaced,
// and each failed check ends the child at once because finish does not return.
[[noreturn]] void childProfilerExchange() {
  int storage = 0;
  auto *profiler =
      reinterpret_cast<ProfilingDetail::GlobalProfilerContext *>(&storage);
  if (Globals::getGlobalProfilerContext() != nullptr)
    finish(false, "no profiler at start");
  if (Globals::exchangeGlobalProfilerContext(profiler) != nullptr)
    finish(false, "first exchange returns null");
  if (Globals::getGlobalProfilerContext() != profiler)
    finish(false, "the installed profiler is read back");
  if (Globals::exchangeGlobalProfilerContext(nullptr) != profiler)
    finish(false, "exchanging it out returns it");
  finish(Globals::getGlobalProfilerContext() == nullptr,
         "no profiler at the end");
}

[[noreturn]] void childOnlyFirstFactoryRuns() {
  int firstRuns = 0;
  int secondRuns = 0;
  Detail::TypeInfoTable &first = Globals::getTypeInfoTableSingleton([&] {
    ++firstRuns;
    return new Detail::TypeInfoTable();
  });
  // The second factory must stay uncalled, not just have its result dropped. The counters tell
  // these apart, while the address comparison shows that both calls return the same object.
  Detail::TypeInfoTable &second = Globals::getTypeInfoTableSingleton([&] {
    ++secondRuns;
    return new Detail::TypeInfoTable();
  });
  if (&first != &second)
    finish(false, "one table");
  if (firstRuns != 1 || secondRuns != 0)
    finish(false, "only the first factory runs");
  // The support code's own look-up finds the same table.
  finish(&Detail::TypeInfoTable::getSingleton() == &first,
         "the support code uses that table");
}

[[noreturn]] void childEmptyFirstFactory() {
  bool threw = false;
  try {
    // The braces pass an empty callable, and invoking it throws. That failed first attempt must
    // not count as creation, or the valid factory further down would be skipped and runs would
    // stay 0.
    Globals::getTypeInfoTableSingleton({});
  } catch (const std::bad_function_call &) {
    threw = true;
  }
  if (!threw)
    finish(false, "empty factory throws bad_function_call");
  int runs = 0;
  Globals::getTypeInfoTableSingleton([&] {
    ++runs;
    return new Detail::TypeInfoTable();
  });
  if (runs != 1)
    finish(false, "a later valid factory creates the table");
  // Later calls ignore their factory, empty or not.
  Globals::getTypeInfoTableSingleton({});
  finish(runs == 1, "later calls ignore the factory");
}

[[noreturn]] void childConcurrentFirstCalls() {
  constexpr unsigned kThreads = 16;
  std::atomic<int> runs = 0;
  std::vector<Detail::TypeInfoTable *> seen(kThreads);
  Testing::runTogether(kThreads, [&](unsigned i) {
    // Each thread writes only its own element of seen, so the vector needs no lock. The counter is
    // atomic because a factory wrongly run by several threads would otherwise race on it and could
    // hide the error.
    seen[i] = &Globals::getTypeInfoTableSingleton([&] {
      ++runs;
      // Keep the others waiting a little while this one creates.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return new Detail::TypeInfoTable();
    });
  });
  for (Detail::TypeInfoTable *table : seen)
    if (table != seen[0])
      finish(false, "every first caller gets the one table");
  finish(runs == 1, "the factory runs once");
}

TEST(GlobalsTest, NoCurrentContextBeforeAnyIsSet) {
  // The child's exit code decides the result; the empty pattern accepts whatever was printed to
  // stderr.
  EXPECT_EXIT(childNoCurrentContext(), testing::ExitedWithCode(0), "");
}

TEST(GlobalsTest, ClearOnlyWhenEqual) {
  int a = 0, b = 0;
  // This test runs in the main test process, so it holds the mutex throughout and remembers the
  // pointer it replaces.
  std::lock_guard<std::mutex> lock(getGlobalContextMutex());
  Context *saved = getCurrentQelContextPointerOrNull();

  setCurrentQelContextPointer(fakeContext(a));
  EXPECT_EQ(getCurrentQelContextPointerOrNull(), fakeContext(a));
  // The installed pointer is a, so neither b nor null matches and both calls must leave it alone.
  // Only the later call with a resets it to null.
  clearGlobalContextPointerIfEquals(fakeContext(b));
  EXPECT_EQ(getCurrentQelContextPointerOrNull(), fakeContext(a));
  clearGlobalContextPointerIfEquals(nullptr);
  EXPECT_EQ(getCurrentQelContextPointerOrNull(), fakeContext(a));
  clearGlobalContextPointerIfEquals(fakeContext(a));
  EXPECT_EQ(getCurrentQelContextPointerOrNull(), nullptr);
  clearGlobalContextPointerIfEquals(nullptr);
  EXPECT_EQ(getCurrentQelContextPointerOrNull(), nullptr);

  // Puts the earlier pointer back before a and b go out of scope. The checks above are EXPECT, not
  // ASSERT, so this line is reached even when one fails.
  setCurrentQelContextPointer(saved);
}

TEST(GlobalsTest, ContextMutexIsOneObject) {
  EXPECT_EQ(&getGlobalContextMutex(), &getGlobalContextMutex());
  // The two mutexes must be separate objects: std::mutex is not recursive, so with a shared one a
  // thread holding the first would deadlock on taking the second.
  EXPECT_NE(static_cast<void *>(&getGlobalContextMutex()),
            static_cast<void *>(&Globals::getConfigOverridesMutex()));
}

TEST(GlobalsTest, ProfilerContextExchange) {
  EXPECT_EXIT(childProfilerExchange(), testing::ExitedWithCode(0), "");
}

TEST(GlobalsTest, TypeInfoTableOnlyFirstFactoryRuns) {
  EXPECT_EXIT(childOnlyFirstFactoryRuns(), testing::ExitedWithCode(0), "");
}

TEST(GlobalsTest, ConcurrentFirstCallsRunTheFactoryOnce) {
  EXPECT_EXIT(childConcurrentFirstCalls(), testing::ExitedWithCode(0), "");
}

TEST(GlobalsTest, EmptyFirstFactoryThrowsAndLeavesTheTableUncreated) {
  EXPECT_EXIT(childEmptyFirstFactory(), testing::ExitedWithCode(0), "");
}

TEST(GlobalsTest, ConfigOverridesAreOneMapForEveryCopy) {
  EXPECT_EQ(&Globals::getConfigOverrides(), &Globals::getConfigOverrides());
  {
    // The inner block releases the mutex before the helper is called, so a lock taken on it there
    // cannot block on this thread.
    std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
    Globals::getConfigOverrides()["globals-test.key"] = "from-main";
  }
  const char *seen = kelvo_support_copy_config_override("globals-test.key");
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(seen, "from-main");
  std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
  // Removes the key again, so later tests in this process do not find it in the shared map.
  Globals::getConfigOverrides().erase("globals-test.key");
}

TEST(GlobalsTest, ProfilingRangeGlobalsStayOff) {
  Globals::ProfilingRangeGlobals &globals = Globals::getProfilingRangeGlobals();
  EXPECT_EQ(&globals, &Globals::getProfilingRangeGlobals());
  // Read in the main process rather than a child, so the test also relies on no earlier test
  // having switched these on.
  EXPECT_FALSE(globals.enabled.load());
  EXPECT_FALSE(globals.recordingActive.load());
  EXPECT_EQ(globals.cachedSink.load(), nullptr);
}

} // namespace Q::GlobalsTest
