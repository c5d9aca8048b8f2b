//===- ContextStartTest.cpp - Crash reporting in process context creation ===//

#include "Runtime/Init/Init.h"
#include "Support/CrashReporting/CrashpadClient.h"
#include "Support/Telemetry/LocalIDs.h"

#include "CrashTestSupport.h"
#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringRef.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::Testing;

namespace {

class ContextStartTest : public ::testing::Test {
protected:
  ContextStartTest() {
    env.set("VANTREL_HOME", dir.at("home"));
    // Present in every case: only the switches decide whether it starts.
    env.set("VANTREL_CRASH_REPORTING_HANDLER_PATH", handler.path());
  }

  /// Creates a context twice (the first dropped before the second) in a
  /// child, and answers whether the child had a handler running.
  ChildOutcome createContextsInChild(bool disableCrashReporting = false) {
    return runCrashChild(dir, [&] {
      Init::Options options;
      options.disableCrashReporting = disableCrashReporting;
      for (int round = 0; round < 2; ++round) {
        ErrorOr<RCRef<Context>> context =
            Init::createContext("kelvo", options, "build");
        if (!context)
          _exit(3);
      }
      _exit(Crashpad::isHandlerRunning() ? 10 : 0);
    });
  }

  ScopedTempDir dir{"context-start"};
  LoggingHandler handler{dir};
  ScopedEnvironment env;
};

TEST_F(ContextStartTest, Table) {
  struct Case {
    std::optional<llvm::StringRef> crashReporting, telemetry;
    bool disabledByOptions;
    bool started;
  };
  const Case cases[] = {
      // The defaults: nothing starts and nothing is said about it.
      {std::nullopt, std::nullopt, false, false},
      {"true", std::nullopt, false, true},
      {std::nullopt, "true", false, true},
      {"false", "true", false, false},
      {"true", std::nullopt, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.crashReporting.value_or("<unset>").str() << " / "
                 << c.telemetry.value_or("<unset>").str() << " / "
                 << c.disabledByOptions);
    ScopedEnvironment caseEnv;
    caseEnv.set("VANTREL_CRASH_REPORTING_ENABLED", c.crashReporting);
    caseEnv.set("VANTREL_TELEMETRY_ENABLED", c.telemetry);
    std::filesystem::remove(dir.at("handler.log"));

    ChildOutcome outcome = createContextsInChild(c.disabledByOptions);
    ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
    EXPECT_EQ(WEXITSTATUS(outcome.status), c.started ? 10 : 0);
    EXPECT_EQ(outcome.standardError, "");
    std::vector<std::vector<std::string>> starts = handler.starts();
    // One handler per process, however many contexts it creates.
    ASSERT_EQ(starts.size(), c.started ? 1u : 0u);
    if (c.started) {
      const Telemetry::LocalIDs &ids = Telemetry::createLocalIDs();
      EXPECT_NE(llvm::find(starts[0], "--annotation=program=kelvo"),
                starts[0].end());
      EXPECT_NE(
          llvm::find(starts[0], "--annotation=machineid=" + ids.machineID),
          starts[0].end());
      EXPECT_TRUE(handler.waitForExit());
    }
  }
}

} // namespace
