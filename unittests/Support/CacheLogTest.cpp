//===- CacheLogTest.cpp - The cache log switch and line prefix ------------===//

#include "Support/CacheLog.h"

#include "TestUtils/ScopedEnvironment.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <cstdlib>
#include <optional>
#include <string>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct LogCase {
  std::optional<const char *> value; // none: the variable is unset
  bool enabled;
};

// The switch is decided once per process, so each case runs in a child that
// sees its own environment from the start.
TEST(CacheLogTest, SwitchAndPrefixPerEnvironmentValue) {
  const LogCase cases[] = {
      {std::nullopt, false}, {"", false},     {"0", false}, {"1", true},
      {"00", true},          {"false", true}, {" 0", true}, {"yes", true},
  };
  Q::Testing::ScopedEnvironment env;
  for (const LogCase &c : cases) {
    SCOPED_TRACE(c.value ? std::string("value '") + *c.value + "'"
                         : std::string("unset"));
    env.set("VANTREL_ENABLE_CACHE_LOGGING", c.value);
    auto child = [&] {
      bool enabled = Q::isCacheLogEnabled();
      Q::cacheLog("fs") << "first event\n";
      Q::cacheLog("config") << "second event\n";
      llvm::errs().flush();
      std::exit(enabled == c.enabled ? 0 : 1);
    };
    if (c.enabled)
      EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
                  HasSubstr("[vantrel-cache][fs] first event\n"
                            "[vantrel-cache][config] second event\n"));
    else
      EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
                  Not(HasSubstr("event")));
  }
}

TEST(CacheLogTest, DecisionIsNotRevised) {
  Q::Testing::ScopedEnvironment env;
  env.set("VANTREL_ENABLE_CACHE_LOGGING", "1");
  EXPECT_EXIT(
      {
        bool first = Q::isCacheLogEnabled();
        env.set("VANTREL_ENABLE_CACHE_LOGGING", "0");
        std::exit(first && Q::isCacheLogEnabled() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
