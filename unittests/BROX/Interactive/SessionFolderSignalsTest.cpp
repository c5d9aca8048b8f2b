//===- SessionFolderSignalsTest.cpp - The session folder on signals -------===//

#include "BROX/Interactive/SessionFolderSignals.h"

#include "TestUtils/ScopedTempDir.h"

#include "gtest/gtest.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

using namespace kelvo;

namespace {

volatile sig_atomic_t earlierCalls = 0;
volatile sig_atomic_t folderThereOnCall = -1;
const char *watchedFolder = nullptr;

void earlierHandler(int) {
  earlierCalls = earlierCalls + 1;
  folderThereOnCall = ::access(watchedFolder, F_OK) == 0;
}

/// What happens around a SIGTERM raised with `folder` registered, in the
/// words the tests expect.
void raiseWithEarlierHandler(const std::string &folder) {
  watchedFolder = folder.c_str();
  struct sigaction earlier;
  std::memset(&earlier, 0, sizeof(earlier));
  earlier.sa_handler = earlierHandler;
  sigemptyset(&earlier.sa_mask);
  if (::sigaction(SIGTERM, &earlier, nullptr) != 0)
    std::_Exit(2);
  bool backAfterwards;
  {
    SessionFolderSignalGuard guard(folder);
    ::raise(SIGTERM);
    backAfterwards = ::access(folder.c_str(), F_OK) == 0;
  }
  struct sigaction current;
  ::sigaction(SIGTERM, nullptr, &current);
  bool restored =
      !(current.sa_flags & SA_SIGINFO) && current.sa_handler == earlierHandler;
  int firstCalls = earlierCalls, firstThere = folderThereOnCall;
  ::raise(SIGTERM);
  std::fprintf(stderr,
               "calls %d, folder there %d, back %d; restored %d, calls %d, "
               "folder there %d\n",
               firstCalls, firstThere, backAfterwards, restored,
               int(earlierCalls), int(folderThereOnCall));
  std::_Exit(0);
}

// A handler installed before the session's is handed the signal with the
// folder gone; when it returns the process goes on, so the folder is back.
// With the session gone, the earlier handler is in place again. Each test
// runs in a process of its own, which no session has touched.
TEST(SessionFolderSignalsTest, AnEarlierHandlerThatReturnsKeepsTheSession) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Q::Testing::ScopedTempDir root("session-signals");
  std::string folder = root.at("kelvo-session.test");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  EXPECT_EXIT(raiseWithEarlierHandler(folder), ::testing::ExitedWithCode(0),
              "^calls 1, folder there 0, back 1; restored 1, calls 2, folder "
              "there 1\n$");
}

// A process that ignores the signal is not ended by it: nothing is
// installed, and the folder stays.
TEST(SessionFolderSignalsTest, AnIgnoredSignalStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Q::Testing::ScopedTempDir root("session-signals");
  std::string folder = root.at("kelvo-session.test");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  EXPECT_EXIT(
      {
        struct sigaction ignore;
        std::memset(&ignore, 0, sizeof(ignore));
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, nullptr);
        SessionFolderSignalGuard guard(folder);
        struct sigaction current;
        ::sigaction(SIGINT, nullptr, &current);
        ::raise(SIGINT);
        std::fprintf(stderr, "ignored %d, folder there %d\n",
                     current.sa_handler == SIG_IGN,
                     ::access(folder.c_str(), F_OK) == 0);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^ignored 1, folder there 1\n$");
}

} // namespace
