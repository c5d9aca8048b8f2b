//===- SubcommandRegistryTest.cpp - Subcommands of a command-line tool ----===//

#include "IR/Driver/SubcommandRegistry.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;

namespace {

/// A callback that answers `code`.
SubcommandCallback returning(int code) {
  // The code is captured by value, so the callback stays valid after this function returns.
  // Distinct codes let a test tell which callback it got.
  return [code](const State &) { return code; };
}

// The argument array lives until the callback has returned, so the state may point to its strings.
int run(const SubcommandCallback &callback) {
  const char *args[] = {"kelvo", "x"};
  return callback(State(args[0], args[1], {}));
}

TEST(SubcommandRegistryTest, FindsRegisteredNamesExactly) {
  SubcommandRegistry registry;
  registry.addCallback("build", returning(3));
  registry.addCallback("precompile", returning(4));

  // Names registered without a third argument must be found without any warning.
  testing::internal::CaptureStderr();
  ErrorOr<SubcommandCallback> build = registry.getCallback("build");
  ErrorOr<SubcommandCallback> precompile = registry.getCallback("precompile");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(build);
  ASSERT_TRUE(precompile);
  EXPECT_EQ(run(*build), 3);
  EXPECT_EQ(run(*precompile), 4);

  ErrorOr<SubcommandCallback> upper = registry.getCallback("Build");
  ASSERT_FALSE(upper);
  // Case matters, so "Build" is not found, but it is one edit away from "build" and gets the
  // suggestion.
  EXPECT_STREQ(upper.getError(),
               "no such command 'Build'. Did you mean 'build'?");
}

TEST(SubcommandRegistryTest, ADeprecatedAliasWarnsAndRunsItsCallback) {
  SubcommandRegistry registry;
  registry.addCallback("precompile", returning(4));
  // A third argument marks the name as deprecated: a non-empty one is named as the replacement, an
  // empty one gives a warning without advice.
  registry.addCallback("package", returning(4), "precompile");
  registry.addCallback("old", returning(5), "");

  // The lookup itself writes the warning, before the callback runs, so the capture encloses
  // getCallback alone.
  testing::internal::CaptureStderr();
  ErrorOr<SubcommandCallback> package = registry.getCallback("package");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: 'package' is deprecated; use 'precompile' instead\n");
  ASSERT_TRUE(package);
  EXPECT_EQ(run(*package), 4);

  testing::internal::CaptureStderr();
  ErrorOr<SubcommandCallback> old = registry.getCallback("old");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: 'old' is deprecated\n");
  ASSERT_TRUE(old);
  EXPECT_EQ(run(*old), 5);
}

TEST(SubcommandRegistryTest, SuggestsCloseNames) {
  struct Case {
    std::vector<const char *> registered;
    const char *asked;
    const char *error;
  };
  // "biuld" differs from "build" in two letters and still gets a suggestion, while "bxxxd" differs
  // in three and gets none. The empty name is five insertions away from "build".
  const std::vector<Case> cases = {
      {{"build"}, "biuld", "no such command 'biuld'. Did you mean 'build'?"},
      {{"build"}, "bild", "no such command 'bild'. Did you mean 'build'?"},
      // Three edits away from every name: no suggestion.
      {{"build"}, "bxxxd", "no such command 'bxxxd'"},
      {{"build", "precompile"}, "run", "no such command 'run'"},
      {{"precompile", "package"},
       "pakage",
       "no such command 'pakage'. Did you mean 'package'?"},
      // Equally close: the name registered first.
      {{"abd", "abc"}, "abx", "no such command 'abx'. Did you mean 'abd'?"},
      {{"abc", "abd"}, "abx", "no such command 'abx'. Did you mean 'abc'?"},
      {{}, "build", "no such command 'build'"},
      {{"build"}, "", "no such command ''"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asked);
    // Each row needs a registry of its own: names left from another row could be suggested, and
    // the order of registration decides ties.
    SubcommandRegistry registry;
    for (const char *name : c.registered)
      registry.addCallback(name, returning(0));
    ErrorOr<SubcommandCallback> found = registry.getCallback(c.asked);
    ASSERT_FALSE(found);
    EXPECT_STREQ(found.getError(), c.error);
  }
}

// googletest runs suites whose names end in DeathTest before the others.
TEST(SubcommandRegistryDeathTest, RegistrationInvariants) {
  SubcommandRegistry registry;
  registry.addCallback("build", returning(0));
  // The statement runs in a child process, so the registry here keeps its single entry whatever
  // the child does.
  EXPECT_DEATH(registry.addCallback("build", returning(1)),
               "subcommand already registered");
  EXPECT_DEATH(registry.addCallback("empty", SubcommandCallback()),
               "callback cannot be empty");
}

} // namespace
