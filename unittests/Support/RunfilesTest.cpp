//===- RunfilesTest.cpp - Runfiles resolution and key lookup --------------===//

#include "Support/Runfiles.h"
#include "Support/Config.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace Q;
namespace fs = llvm::sys::fs;

namespace {

// Checks where runfiles are found and how configuration keys resolve to paths inside them. The
// tests lay out small trees in a fresh temporary folder, reach them through a folder or manifest
// beside the executable or through environment variables, and then look keys up. The Detail
// functions take the runfiles and the execroot as arguments, so they can be tested in this
// process; the process-wide look-ups open their runfiles once and therefore run in EXPECT_EXIT
// children. The variables listed here are cleared before every test, because values inherited from
// the test runner would change what is found.
constexpr const char *kRunfilesVariables[] = {
    "RUNFILES_MANIFEST_FILE", "RUNFILES_DIR", "TEST_SRCDIR",
    "VANTREL_ZARN_QEL_COMPILERRT_PATH"};

/// A fresh folder and no runfiles variable for every test.
class RunfilesTest : public ::testing::Test {
protected:
  void SetUp() override { env.unsetAll(); }

  // The tests rely on the result being absolute, since relative locations are refused by the code
  // under test.
  std::string at(llvm::StringRef relative) const { return root.at(relative); }

  Testing::ScopedTempDir root{"runfiles"};
  Testing::ScopedEnvironment env{kRunfilesVariables};
};

TEST_F(RunfilesTest, TableHasTheKeysOfTheSystem) {
  llvm::StringSet<> keys;
  for (const RunfileMapping &mapping : Detail::getRunfileMappings()) {
    SCOPED_TRACE(mapping.configKey.str());
    EXPECT_TRUE(keys.insert(mapping.configKey).second) << "duplicate key";
    // Look-ups accept a key in any case, as the next test shows, while the rows themselves are
    // kept in lower case.
    EXPECT_EQ(mapping.configKey.lower(), mapping.configKey.str());
    EXPECT_FALSE(mapping.path.empty());
    // A library name is present exactly when the row describes a shared library.
    EXPECT_EQ(mapping.isSharedLibrary, !mapping.libName.empty());
    // Only this row may fall back to the execroot; a second one would have to be added here and to
    // the fallback test.
    EXPECT_EQ(mapping.searchExecroot,
              mapping.configKey == "zarn-qel.nvptx_path");
  }
  EXPECT_EQ(keys.size(), 12u);
  for (const char *key :
       {"crash_reporting.handler_path", "zarn-qel.driver_path",
        "zarn-qel.lld_path", "zarn-qel.lldb_path", "zarn-qel.lsp_server_path",
        "zarn-qel.repl_entry_point", "zarn-qel.compilerrt_path",
        "zarn-qel.lldb_plugin_path", "qel.lib_path", "nixl_plugin_dir",
        "zarn-qel.nvptx_path"})
    EXPECT_TRUE(keys.contains(key)) << key;
}

TEST_F(RunfilesTest, FolderBesideTheExecutable) {
  // Only the folder is created, not the program: its path alone decides where the runfiles are
  // looked for.
  std::string library =
      root.write("bin/kelvo.runfiles/_main/Korvo/lib/libtoskrt.so");
  std::unique_ptr<Runfiles> runfiles = Runfiles::create(at("bin/kelvo"));
  ASSERT_TRUE(runfiles);
  EXPECT_EQ(Detail::findConfigWithRunfiles("ZARN-QEL.CompilerRT_Path",
                                           runfiles.get(), ""),
            library);
  // Resolvable but missing: no answer, and no fallback for this row.
  EXPECT_EQ(Detail::findConfigWithRunfiles("zarn-qel.driver_path",
                                           runfiles.get(), ""),
            std::nullopt);
  // This key has no row in the table, so there is nothing to resolve.
  EXPECT_EQ(Detail::findConfigWithRunfiles("zarn-qel.import_path",
                                           runfiles.get(), ""),
            std::nullopt);
}

TEST_F(RunfilesTest, ManifestBesideTheExecutable) {
  std::string lld = root.write("real/lld");
  // The library is written only so that the plugins folder exists; the key resolves to the folder.
  std::string nixl = root.write("real/nixl/plugins/libucx.so");
  // The doubled backslash is C++ escaping, so the folder on disk is named odd\name.
  std::string spaced = root.write("real/odd\\name/lldb");
  // Each line holds a runfiles path, a space and the real target. A leading space marks an escaped
  // line, in which \b stands for a backslash: odd\bname in the manifest is read as odd\name. The
  // nixl/lib line lists a folder, so a path below it keeps its tail: real/nixl plus plugins gives
  // real/nixl/plugins.
  root.write("bin/kelvo.runfiles_manifest",
             "llvm-project/lld/lld " + lld + "\n" +
                 "_main/src/compiler/kelvo " + at("real/missing") + "\n" +
                 "nixl/lib " + at("real/nixl") + "\n" +
                 " llvm-project/lldb/lldb " + at("real/odd\\bname/lldb") +
                 "\n" + "_main/qel/libqel.so relative/libqel.so\n");
  std::unique_ptr<Runfiles> runfiles = Runfiles::create(at("bin/kelvo"));
  ASSERT_TRUE(runfiles);
  const struct {
    const char *key;
    std::optional<std::string> expected;
  } cases[] = {
      {"zarn-qel.lld_path", lld},
      {"zarn-qel.driver_path", std::nullopt},       // listed, but no such file
      {"nixl_plugin_dir", at("real/nixl/plugins")}, // below a listed folder
      {"zarn-qel.lldb_path", spaced},               // escaped line
      {"qel.lib_path", std::nullopt},               // relative target ignored
      {"zarn-qel.lsp_server_path", std::nullopt},   // not listed
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Detail::findConfigWithRunfiles(c.key, runfiles.get(), ""),
              c.expected);
  }
}

TEST_F(RunfilesTest, NothingBesideTheExecutableMeansNoRunfiles) {
  // The program exists, but neither a runfiles folder nor a manifest lies beside it.
  root.write("bin/kelvo");
  EXPECT_EQ(Runfiles::create(at("bin/kelvo")), nullptr);
  EXPECT_EQ(Runfiles::createForTest(), nullptr);
  EXPECT_EQ(Runfiles::create("bin/kelvo"), nullptr);
}

TEST_F(RunfilesTest, EnvironmentNamesTheRunfiles) {
  std::string viaDir = root.write("dir/_main/qel/libqel.so");
  std::string viaManifest = root.write("elsewhere/lld");
  root.write("manifest", "llvm-project/lld/lld " + viaManifest + "\n");
  // Both sources are set and each holds a file the other lacks: the manifest lists only lld, the
  // folder contains only libqel.so. Finding both shows that one source does not hide the other.
  env.set("RUNFILES_DIR", at("dir"));
  env.set("RUNFILES_MANIFEST_FILE", at("manifest"));
  std::unique_ptr<Runfiles> runfiles = Runfiles::create("");
  ASSERT_TRUE(runfiles);
  // rlocation() takes a runfiles path directly, without going through the key table.
  EXPECT_EQ(runfiles->rlocation("llvm-project/lld/lld"), viaManifest);
  EXPECT_EQ(Detail::findConfigWithRunfiles("qel.lib_path", runfiles.get(), ""),
            viaDir);

  // Relative values would be read against the current folder.
  env.set("RUNFILES_DIR", "dir");
  env.set("RUNFILES_MANIFEST_FILE", "manifest");
  llvm::SmallString<128> cwd;
  // These calls return an error code that is true on failure, so ASSERT_FALSE means success.
  ASSERT_FALSE(fs::current_path(cwd));
  // From here both relative names do exist, so a null result shows they were refused and not
  // merely missing.
  ASSERT_FALSE(fs::set_current_path(root.path()));
  EXPECT_EQ(Runfiles::create(""), nullptr);
  // The current folder belongs to the whole process, so it is put back before the temporary folder
  // goes away and other tests run.
  ASSERT_FALSE(fs::set_current_path(cwd));
}

TEST_F(RunfilesTest, TestRunfilesComeFromTestVariables) {
  std::string library = root.write("srcdir/_main/qel/libqel.so");
  // The variable names the folder that holds _main, not _main itself.
  env.set("TEST_SRCDIR", at("srcdir"));
  std::unique_ptr<Runfiles> runfiles = Runfiles::createForTest();
  ASSERT_TRUE(runfiles);
  EXPECT_EQ(Detail::findConfigWithRunfiles("qel.lib_path", runfiles.get(), ""),
            library);
  env.set("TEST_SRCDIR", "");
  EXPECT_EQ(Runfiles::createForTest(), nullptr);
}

TEST_F(RunfilesTest, ExecrootFallbackOnlyForItsRowAndNeverTheCurrentFolder) {
  const char *relative = "bazel-out/cfg/bin/external/+http_archive+"
                         "nvptx_compiler/lib/libnvptxcompiler_static.a";
  std::string library = root.write(("exec/" + llvm::Twine(relative)).str());
  // lld is placed in the execroot too, so its missing answer below comes from its row not allowing
  // the fallback, not from a missing file.
  root.write(("exec/bazel-out/cfg/bin/external/+http_archive+llvm-project/"
              "lld/lld"));
  std::string execroot = at("exec");
  // Without runfiles, the execroot is the only place left to search.
  EXPECT_EQ(
      Detail::findConfigWithRunfiles("zarn-qel.nvptx_path", nullptr, execroot),
      library);
  EXPECT_EQ(
      Detail::findConfigWithRunfiles("zarn-qel.lld_path", nullptr, execroot),
      std::nullopt);

  llvm::SmallString<128> cwd;
  ASSERT_FALSE(fs::current_path(cwd));
  ASSERT_FALSE(fs::set_current_path(execroot));
  // Proves that the relative path can be reached from the current folder, so a look-up that read
  // it from there would wrongly succeed.
  ASSERT_TRUE(fs::exists(relative));
  EXPECT_EQ(Detail::findConfigWithRunfiles("zarn-qel.nvptx_path", nullptr, ""),
            std::nullopt);
  ASSERT_FALSE(fs::set_current_path(cwd));
}

TEST_F(RunfilesTest, ExecrootTable) {
  // The execroot is what precedes the bazel-out component of an absolute program path:
  // /x/execroot/_main/bazel-out/k8-opt/bin/src/kelvo gives /x/execroot/_main. With bazel-out
  // directly under the root, the answer is the root itself.
  const struct {
    const char *executable;
    const char *execroot;
  } cases[] = {
      {"/x/execroot/_main/bazel-out/k8-opt/bin/src/kelvo", "/x/execroot/_main"},
      {"/bazel-out/k8/bin/kelvo", "/"},
      {"/usr/bin/kelvo", ""},
      {"bazel-out/k8/bin/kelvo", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(Detail::getExecrootOf(c.executable), c.execroot);
  }
}

// The process's runfiles are opened once, so these run in child processes
// that see the variables from the start.
TEST_F(RunfilesTest, ConfigurationAsksTheRunfilesAfterTheEnvironment) {
  std::string library = root.write("dir/_main/Korvo/lib/libtoskrt.so");
  env.set("RUNFILES_DIR", at("dir"));
  // Three sources compete for one key. The runfiles win over the value set in the configuration,
  // and once the key's own variable is set, it wins over both. The child reports through its exit
  // code, since a failed expectation inside it would not reach the parent. Variables it sets do
  // not leak into other tests.
  EXPECT_EXIT(
      {
        Config config;
        config.setValue("zarn-qel.compilerrt_path", "/from/file");
        bool fromRunfiles =
            config.getValue("zarn-qel.compilerrt_path") == library &&
            findConfigWithRunfiles("ZARN-QEL.COMPILERRT_PATH") == library &&
            getRunfiles();
        env.set("VANTREL_ZARN_QEL_COMPILERRT_PATH", "/from/env");
        bool fromEnv =
            config.getValue("zarn-qel.compilerrt_path") == "/from/env";
        std::exit(fromRunfiles && fromEnv ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Had the first look-up opened the runfiles, they would come from the empty
// folder named first.
TEST_F(RunfilesTest, KeyOutsideTheTableDoesNotOpenTheRunfiles) {
  // The folder has to exist, so that opening the runfiles too early would settle on it and make
  // the second look-up fail.
  ASSERT_FALSE(fs::create_directories(at("empty")));
  std::string library = root.write("later/_main/qel/libqel.so");
  env.set("RUNFILES_DIR", at("empty"));
  EXPECT_EXIT(
      {
        bool none = !findConfigWithRunfiles("zarn-qel.import_path");
        env.set("RUNFILES_DIR", at("later"));
        std::exit(
            none && findConfigWithRunfiles("qel.lib_path") == library ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RunfilesTest, InstalledProgramHasNoRunfiles) {
  // Missing runfiles are no error: the look-up gives nothing and the configured value is used.
  EXPECT_EXIT(
      {
        Config config;
        config.setValue("qel.lib_path", "/from/file");
        std::exit(!getRunfiles() && !findConfigWithRunfiles("qel.lib_path") &&
                          config.getValue("qel.lib_path") == "/from/file"
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
