//===- ZarnConfigTest.cpp - The compiler's view of the configuration ------===//

#include "BROX/Support/ZarnConfig.h"
#include "Support/Context.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <cstdlib>
#include <string>

using namespace Q;
using namespace Q::BROX;
using Q::Testing::ScopedEnvironment;
using Q::Testing::ScopedTempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks what the `[zarn-qel]` section turns into: import paths, tool paths and linker arguments,
// and which source wins when several give a value. Most tests go through `viewOf`, which parses
// text into a Config and moves it into the view. The list getters append to a vector of the
// caller, so the tests look at what was there before as well. Link arguments depend on files on
// disk, which PackageRoot provides. The LLD override is process-wide and has to be undone, and the
// tests of `open` run in a child process.
ZarnConfig viewOf(llvm::StringRef text) {
  Config config;
  ErrorOrSuccess parsed = config.parseFrom(text);
  // A parse error is only recorded here and the view is still returned: the fatal ASSERT forms
  // need a function that returns void.
  EXPECT_FALSE(parsed.isError());
  return ZarnConfig(std::move(config));
}

/// A package root folder, optionally with the language-bindings library.
class PackageRoot {
public:
  // The library goes into `lib`, where the link arguments look for it when `shared_libs_kvb` is
  // not set.
  explicit PackageRoot(bool withBindings) {
    if (withBindings)
      root.write("lib/libkorvobindings.so");
  }
  std::string str() const { return root.path().str(); }
  std::string bindings() const { return root.at("lib/libkorvobindings.so"); }

private:
  // Has to live until the link arguments are computed, because the library is looked up on disk.
  ScopedTempDir root{"package"};
};

TEST(ZarnConfigTest, ImportPathsDropEmptyItemsAndAppend) {
  // `a,,b,` has an empty item in the middle and one at the end; both vanish, and the entry already
  // in the vector stays in front.
  ZarnConfig view = viewOf("[zarn-qel]\nimport_path = a,,b,\n");
  llvm::SmallVector<std::string> paths = {"first"};
  view.getParserImportPaths(paths);
  EXPECT_THAT(paths, ElementsAre("first", "a", "b"));

  // A missing key adds nothing, not one empty path.
  llvm::SmallVector<std::string> none;
  viewOf("").getParserImportPaths(none);
  EXPECT_THAT(none, IsEmpty());
}

TEST(ZarnConfigTest, PathsDefaultUnderThePackageRoot) {
  ZarnConfig view = viewOf("[zarn-qel]\npackage_root = /opt/p\n");
  EXPECT_EQ(view.getCompilerRTPath(), "/opt/p/lib/libtoskrt.so");
  EXPECT_EQ(view.getLLDPath(), "/opt/p/bin/lld");
  // The linker driver is not derived from the package root, so it stays empty until it is set.
  EXPECT_EQ(view.getLinkerDriver(), "");

  // Explicit values are used as written: `/ld` is not placed under `/opt/p`.
  ZarnConfig set = viewOf("[zarn-qel]\npackage_root = /opt/p\n"
                          "compilerrt_path = /rt.so\nlld_path = /ld\n"
                          "linker_driver = clang-22\n");
  EXPECT_EQ(set.getCompilerRTPath(), "/rt.so");
  EXPECT_EQ(set.getLLDPath(), "/ld");
  EXPECT_EQ(set.getLinkerDriver(), "clang-22");
}

TEST(ZarnConfigTest, SystemLibraries) {
  const struct {
    const char *text;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {}},
      {"[zarn-qel]\nsystem_libs = \n", {}},
      {"[zarn-qel]\nsystem_libs = -lm,,-ldl\n", {"-lm", "-ldl"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    llvm::SmallVector<std::string> args;
    viewOf(c.text).appendSystemLibraryLinkArgs(args);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.end()), c.expected);
  }
}

TEST(ZarnConfigTest, SharedLibraryArgumentsTable) {
  // With the bindings library present, each row gains exactly one more argument, and it comes last
  // whatever the row sets.
  for (bool withBindings : {false, true}) {
    PackageRoot root(withBindings);
    std::string header = "[zarn-qel]\npackage_root = " + root.str() + "\n";
    std::vector<std::string> tail;
    if (withBindings)
      tail.push_back(root.bindings());
    const struct {
      std::string text;
      // The driver hands on one word per `-Xlinker`, so `-rpath` and its folder each need their
      // own. An empty `shared_libs` counts as unset, `shared_libs_lib` replaces only the folder,
      // and a filled `shared_libs` replaces the whole search-path group.
      std::vector<std::string> expected;
    } cases[] = {
        {header, {"-Xlinker", "-rpath", "-Xlinker", root.str() + "/lib"}},
        {header + "shared_libs = \n",
         {"-Xlinker", "-rpath", "-Xlinker", root.str() + "/lib"}},
        {header + "shared_libs_lib = /custom/lib\n",
         {"-Xlinker", "-rpath", "-Xlinker", "/custom/lib"}},
        {header + "shared_libs = -la,,-lb\n", {"-la", "-lb"}},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.text + (withBindings ? " with bindings" : ""));
      std::vector<std::string> expected = c.expected;
      expected.insert(expected.end(), tail.begin(), tail.end());
      llvm::SmallVector<std::string> args;
      viewOf(c.text).appendSharedLibraryLinkArgs(args);
      EXPECT_EQ(std::vector<std::string>(args.begin(), args.end()), expected);
    }
  }
}

TEST(ZarnConfigTest, ExplicitBindingsLibraryOnlyWhenItExists) {
  PackageRoot root(true);
  llvm::SmallVector<std::string> args;
  viewOf("[zarn-qel]\nshared_libs = -la\nshared_libs_kvb = " + root.bindings() +
         "\n")
      .appendSharedLibraryLinkArgs(args);
  EXPECT_THAT(args, ElementsAre("-la", root.bindings()));

  // The getter appends, so the first result has to go before the second call.
  args.clear();
  viewOf("[zarn-qel]\nshared_libs = -la\nshared_libs_kvb = /no/such.so\n")
      .appendSharedLibraryLinkArgs(args);
  EXPECT_THAT(args, ElementsAre("-la"));
}

// Without a package root the lib folder lies under the installation prefix;
// this test program is not installed in a bin folder, so there is none, and
// an empty search-path entry (the user's current folder) must not appear.
TEST(ZarnConfigTest, NoRootAndNoInstallationGiveNoSearchPath) {
  llvm::SmallVector<std::string> args;
  viewOf("").appendSharedLibraryLinkArgs(args);
  EXPECT_THAT(args, ::testing::Not(::testing::Contains("")));
  // Its address lies in this program, which is how some platforms find the path of the executable.
  static int anchor;
  std::string executable = llvm::sys::fs::getMainExecutable(nullptr, &anchor);
  if (llvm::sys::path::filename(llvm::sys::path::parent_path(executable)) !=
      "bin")
    EXPECT_THAT(args, IsEmpty());
}

TEST(ZarnConfigTest, LLDOverrideWinsEverywhere) {
  ScopedEnvironment env;
  env.set("VANTREL_ZARN_QEL_LLD_PATH", "/env/lld");
  // Created before the override on purpose: the view must pick it up at the time of the call, not
  // at construction.
  ZarnConfig before = viewOf("[zarn-qel]\nlld_path = /file/lld\n");
  ZarnConfig::setLLDPathOverride("/override/lld");
  EXPECT_EQ(before.getLLDPath(), "/override/lld");
  EXPECT_EQ(viewOf("").getLLDPath(), "/override/lld");
  // Removes the override, which would otherwise reach later tests in this process. What remains
  // shows the next step of the order: the environment beats the file.
  Config::unsetGlobalValue("zarn-qel.lld_path");
  EXPECT_EQ(viewOf("[zarn-qel]\nlld_path = /file/lld\n").getLLDPath(),
            "/env/lld");
}

TEST(ZarnConfigTest, ContextViewBorrowsTheContextsConfiguration) {
  RCRef<Context> context = RCRef<Context>::create();
  Config &held = context->emplace<Config>();
  ZarnConfig view = ZarnConfig::fromContext(context.copy());
  // Changed after the view was made; a view holding a copy would still return the old value.
  held.setValue("zarn-qel.linker_driver", "cc-after-creation");
  EXPECT_EQ(view.getLinkerDriver(), "cc-after-creation");
}

TEST(ZarnConfigDeathTest, ContextViewNeedsAContext) {
  EXPECT_DEATH(ZarnConfig::fromContext(RCRef<Context>()), "null RCRef");
}

// Opening reads the process configuration, once per process: a child sees
// the file from the start.
class ZarnConfigOpenTest : public ::testing::Test {
protected:
  // Runs before the child is started, so the child inherits the variable and finds the file in
  // this folder.
  void SetUp() override { env.set("VANTREL_HOME", folder.path()); }

  ScopedTempDir folder{"zarnconfig"};
  ScopedEnvironment env;
};

TEST_F(ZarnConfigOpenTest, PassesTheOpeningErrorThrough) {
  ASSERT_NO_FATAL_FAILURE(
      folder.write("vantrel.cfg", "[zarn-qel]\nno pair here\n"));
  EXPECT_EXIT(
      {
        ErrorOr<ZarnConfig> view = ZarnConfig::open();
        if (view)
          std::exit(1);
        llvm::errs() << view.getError() << "\n";
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "vantrel.cfg:2:1: error: malformed line: expected `key = value`");
}

TEST_F(ZarnConfigOpenTest, OwnsACopyOfTheFile) {
  ASSERT_NO_FATAL_FAILURE(
      folder.write("vantrel.cfg", "[zarn-qel]\nimport_path = x,y\n"));
  // Only the exit code comes back from the child, so the paths are compared by hand. If opening
  // fails, `paths` stays empty and the code is 1.
  EXPECT_EXIT(
      {
        ErrorOr<ZarnConfig> view = ZarnConfig::open();
        llvm::SmallVector<std::string> paths;
        if (view)
          view->getParserImportPaths(paths);
        std::exit(paths.size() == 2 && paths[0] == "x" && paths[1] == "y" ? 0
                                                                          : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
