//===- ConfigFoldersTest.cpp - Folder search, best folder, config file ----===//

#include "Support/Config.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace Q;
using ::testing::HasSubstr;
namespace fs = llvm::sys::fs;

namespace {

// Checks how environment variables and existing folders decide where configuration, data and cache
// files live. The fixture clears the variables listed here and points the shared folder into a
// temporary root, so a test sees only what it sets up itself. The first tests compare the ordered
// candidate lists; the next ones check which candidate is picked or created, and the later ones
// follow that choice through the config file, the data and cache folders and the installation
// check. Tests that depend on state kept per process, or on what is written to stderr, run their
// calls in a child process.
constexpr const char *kFolderVariables[] = {"VANTREL_HOME",
                                            "VANTREL_DERIVED_PATH",
                                            "TEST_TMPDIR",
                                            "HOME",
                                            "XDG_CONFIG_HOME",
                                            "XDG_DATA_HOME",
                                            "XDG_CACHE_HOME",
                                            "VANTREL_CACHE_DIR",
                                            "VANTREL_QEL_PACKAGE_ROOT",
                                            "VANTREL_SHARED_FOLDER"};

/// Every test starts from a fresh root folder and no folder variable but the
/// shared folder, which is "<r>/shared" and absent; the variables are
/// restored afterwards.
class ConfigFoldersTest : public ::testing::Test {
protected:
  void SetUp() override { unsetAllButTheSharedFolder(); }

  // The order matters: the shared folder variable is itself in the cleared list, so it has to be
  // set after the clearing. Table tests call this again for each row to get back to the same
  // baseline.
  void unsetAllButTheSharedFolder() {
    env.unsetAll();
    env.set("VANTREL_SHARED_FOLDER", at("shared"));
  }

  /// `text` with every "<r>" replaced by the root folder.
  std::string expand(llvm::StringRef text) const {
    std::string result;
    // Each pass copies the text before the marker, adds the root and drops the three characters of
    // the marker. The inserted root is not scanned again, and text without a marker comes back
    // unchanged through the final return.
    for (size_t at; (at = text.find("<r>")) != llvm::StringRef::npos;) {
      result += text.take_front(at);
      result += root.path();
      text = text.drop_front(at + 3);
    }
    return result + text.str();
  }

  // Gives the absolute path of something below the root, so "u/.vantrel" becomes the root followed
  // by "/u/.vantrel".
  std::string at(llvm::StringRef relative) const {
    return expand(("<r>/" + relative).str());
  }
  // Creates missing parents as well and accepts a folder that already exists. The assertion leaves
  // only this helper, so a failure is recorded but the calling test carries on.
  void makeFolder(llvm::StringRef relative) const {
    ASSERT_FALSE(fs::create_directories(at(relative)));
  }

  std::vector<std::string> candidates(FolderType type) const {
    llvm::SmallVector<std::string> paths;
    // The entry planted here must not appear in the result, which shows that getSearchPaths
    // replaces the contents of the list instead of appending to it.
    paths.push_back("left over");
    getSearchPaths(paths, type);
    return {paths.begin(), paths.end()};
  }

  // Declared before the environment and therefore destroyed after it: the variables stop naming
  // this folder before it goes away.
  Testing::ScopedTempDir root{"folders"};
  Testing::ScopedEnvironment env{kFolderVariables};
};

// One row of the search table: the variables to set, the state of the legacy folder, and the exact
// candidate list expected for each kind of folder.
struct SearchCase {
  const char *name;
  // Applied on top of the fixture's baseline. A null value unsets the variable, which differs from
  // an empty one; this is how a row removes the shared folder setting.
  std::vector<std::pair<const char *, const char *>> environment;
  const char *legacyKind; // "folder", "file" or null: what <r>/u/.vantrel is
  // Listed in search order. "<r>" stands for the root folder, which is known only at run time.
  std::vector<const char *> config, data, cache;
};

// VANTREL_HOME, VANTREL_DERIVED_PATH and TEST_TMPDIR are tried in this order, and the first one
// with an absolute value gives the only candidate. Otherwise the list is built from the XDG and
// HOME folders and ends with the shared folder. An existing legacy folder moves ahead of the XDG
// location, and for the cache it also adds a nested .cache/vantrel in front.
TEST_F(ConfigFoldersTest, SearchPathTable) {
  const SearchCase cases[] = {
      {"VANTREL_HOME alone decides",
       {{"VANTREL_HOME", "<r>/h"},
        {"VANTREL_DERIVED_PATH", "<r>/d"},
        {"TEST_TMPDIR", "<r>/t"},
        {"HOME", "<r>/u"}},
       nullptr,
       {"<r>/h"},
       {"<r>/h"},
       {"<r>/h/cache"}},
      {"VANTREL_DERIVED_PATH next",
       {{"VANTREL_DERIVED_PATH", "<r>/d"}, {"TEST_TMPDIR", "<r>/t"}},
       nullptr,
       {"<r>/d"},
       {"<r>/d"},
       {"<r>/d/cache"}},
      {"TEST_TMPDIR next, the same for every kind",
       {{"TEST_TMPDIR", "<r>/t"}, {"HOME", "<r>/u"}},
       nullptr,
       {"<r>/t/.vantrel"},
       {"<r>/t/.vantrel"},
       {"<r>/t/.vantrel"}},
      {"empty values count as unset",
       {{"VANTREL_HOME", ""},
        {"VANTREL_DERIVED_PATH", ""},
        {"TEST_TMPDIR", ""},
        {"HOME", "<r>/u"},
        {"XDG_CONFIG_HOME", ""},
        {"XDG_DATA_HOME", ""},
        {"XDG_CACHE_HOME", ""}},
       nullptr,
       {"<r>/u/.config/vantrel", "<r>/u/.vantrel", "<r>/shared"},
       {"<r>/u/.local/share/vantrel", "<r>/u/.vantrel", "<r>/shared"},
       {"<r>/u/.cache/vantrel", "<r>/u/.vantrel/cache", "<r>/shared"}},
      {"relative values count as unset",
       {{"VANTREL_HOME", "h"},
        {"VANTREL_DERIVED_PATH", "./d"},
        {"TEST_TMPDIR", "t"},
        {"HOME", "<r>/u"},
        {"XDG_CONFIG_HOME", "c"},
        {"XDG_DATA_HOME", "."},
        {"XDG_CACHE_HOME", "k"}},
       nullptr,
       {"<r>/u/.config/vantrel", "<r>/u/.vantrel", "<r>/shared"},
       {"<r>/u/.local/share/vantrel", "<r>/u/.vantrel", "<r>/shared"},
       {"<r>/u/.cache/vantrel", "<r>/u/.vantrel/cache", "<r>/shared"}},
      {"legacy folder comes first",
       {{"HOME", "<r>/u"}},
       "folder",
       {"<r>/u/.vantrel", "<r>/u/.config/vantrel", "<r>/shared"},
       {"<r>/u/.vantrel", "<r>/u/.local/share/vantrel", "<r>/shared"},
       {"<r>/u/.vantrel/.cache/vantrel", "<r>/u/.vantrel",
        "<r>/u/.cache/vantrel", "<r>/shared"}},
      {"a regular file is no legacy folder",
       {{"HOME", "<r>/u"}},
       "file",
       {"<r>/u/.config/vantrel", "<r>/u/.vantrel", "<r>/shared"},
       {"<r>/u/.local/share/vantrel", "<r>/u/.vantrel", "<r>/shared"},
       {"<r>/u/.cache/vantrel", "<r>/u/.vantrel/cache", "<r>/shared"}},
      {"XDG folders replace the HOME defaults",
       {{"HOME", "<r>/u"},
        {"XDG_CONFIG_HOME", "<r>/xc"},
        {"XDG_DATA_HOME", "<r>/xd"},
        {"XDG_CACHE_HOME", "<r>/xk"}},
       nullptr,
       {"<r>/xc/vantrel", "<r>/u/.vantrel", "<r>/shared"},
       {"<r>/xd/vantrel", "<r>/u/.vantrel", "<r>/shared"},
       {"<r>/xk/vantrel", "<r>/u/.vantrel/cache", "<r>/shared"}},
      {"XDG folders without HOME",
       {{"XDG_CONFIG_HOME", "<r>/xc"}, {"XDG_CACHE_HOME", "<r>/xk"}},
       nullptr,
       {"<r>/xc/vantrel", "<r>/shared"},
       {"<r>/shared"},
       {"<r>/xk/vantrel", "<r>/shared"}},
      {"nothing set",
       {},
       nullptr,
       {"<r>/shared"},
       {"<r>/shared"},
       {"<r>/shared"}},
      {"empty HOME is nothing set",
       {{"HOME", ""}},
       nullptr,
       {"<r>/shared"},
       {"<r>/shared"},
       {"<r>/shared"}},
      {"the machine's shared folder when it is not moved",
       {{"HOME", "<r>/u"}, {"VANTREL_SHARED_FOLDER", nullptr}},
       nullptr,
       {"<r>/u/.config/vantrel", "<r>/u/.vantrel", "/opt/vantrel"},
       {"<r>/u/.local/share/vantrel", "<r>/u/.vantrel", "/opt/vantrel"},
       {"<r>/u/.cache/vantrel", "<r>/u/.vantrel/cache", "/opt/vantrel"}},
      {"an empty shared folder does not move it",
       {{"VANTREL_SHARED_FOLDER", ""}},
       nullptr,
       {"/opt/vantrel"},
       {"/opt/vantrel"},
       {"/opt/vantrel"}},
      {"a relative shared folder does not move it",
       {{"VANTREL_SHARED_FOLDER", "shared"}},
       nullptr,
       {"/opt/vantrel"},
       {"/opt/vantrel"},
       {"/opt/vantrel"}},
  };
  for (const SearchCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each row from the baseline, so a variable set by an earlier row can't decide this
    // one.
    unsetAllButTheSharedFolder();
    for (const auto &[name, value] : c.environment)
      env.set(name, value ? std::optional(expand(value)) : std::nullopt);
    // An earlier row may have left .vantrel as a folder or as a file. Removing the whole home
    // folder lets each row choose that state anew.
    fs::remove_directories(at("u"));
    makeFolder("u");
    // The search has to tell a folder from a mere name: a regular file called .vantrel must give
    // the same order as no entry at all.
    if (c.legacyKind && llvm::StringRef(c.legacyKind) == "folder")
      makeFolder("u/.vantrel");
    else if (c.legacyKind)
      root.write("u/.vantrel");

    auto expected = [&](const std::vector<const char *> &list) {
      std::vector<std::string> result;
      for (const char *path : list)
        result.push_back(expand(path));
      return result;
    };
    // The comparison covers order and length, so an extra or duplicate candidate fails as well as
    // a missing one.
    EXPECT_EQ(candidates(FolderType::Config), expected(c.config));
    EXPECT_EQ(candidates(FolderType::Data), expected(c.data));
    EXPECT_EQ(candidates(FolderType::Cache), expected(c.cache));
  }
}

// Creation is allowed, yet an existing folder further down the list is preferred to making the
// first candidate.
TEST_F(ConfigFoldersTest, BestFolderIsTheFirstExistingOne) {
  env.set("HOME", at("u"));
  makeFolder("u/.vantrel");
  makeFolder("u/.cache/vantrel");
  // Candidates: u/.vantrel/.cache/vantrel, u/.vantrel, u/.cache/vantrel.
  ErrorOr<std::string> best = findBestPathForType(FolderType::Cache, true);
  ASSERT_FALSE(best.isError()) << best.getError();
  EXPECT_EQ(*best, at("u/.vantrel"));
  // The passed-over first candidate must leave no trace, not even its parent folder.
  EXPECT_FALSE(fs::exists(at("u/.vantrel/.cache")));
}

// The machine's shared folder may exist or not: the tests move it, and here
// make it exist.
TEST_F(ConfigFoldersTest, ExistingSharedFolderServesOnlyWithoutAUserFolder) {
  // HOME names a folder that does not exist yet, so the user candidates come before the shared
  // folder in the list but none of them is there.
  env.set("HOME", at("u"));
  makeFolder("shared");
  for (FolderType type :
       {FolderType::Config, FolderType::Data, FolderType::Cache}) {
    ErrorOr<std::string> best = findBestPathForType(type, true);
    ASSERT_FALSE(best.isError()) << best.getError();
    EXPECT_EQ(*best, at("shared"));
  }
  // Creation was permitted in all three calls, so these checks show that finding the shared folder
  // kept the user's folders from being made.
  EXPECT_FALSE(fs::exists(at("u/.cache")));
  EXPECT_FALSE(fs::exists(at("u/.vantrel")));

  // Once a user folder exists it wins, because it stands before the shared folder in the candidate
  // list.
  makeFolder("u/.cache/vantrel");
  ErrorOr<std::string> best = findBestPathForType(FolderType::Cache, true);
  ASSERT_FALSE(best.isError()) << best.getError();
  EXPECT_EQ(*best, at("u/.cache/vantrel"));
}

// With no home and no XDG folder the shared folder is the sole candidate. The fixture leaves it
// absent, so the search has to create it.
TEST_F(ConfigFoldersTest, WithoutHomeTheMovedSharedFolderIsMade) {
  ErrorOr<std::string> best = findBestPathForType(FolderType::Data, true);
  ASSERT_FALSE(best.isError()) << best.getError();
  EXPECT_EQ(*best, at("shared"));
  EXPECT_TRUE(fs::is_directory(at("shared")));
}

// When no candidate exists and creation is off, the first one is still returned as a success. A
// caller can't take the returned path as proof that the folder exists.
TEST_F(ConfigFoldersTest, WithoutCreationTheFirstCandidateIsNotMade) {
  env.set("HOME", at("u"));
  ErrorOr<std::string> best = findBestPathForType(FolderType::Data, false);
  ASSERT_FALSE(best.isError()) << best.getError();
  EXPECT_EQ(*best, at("u/.local/share/vantrel"));
  EXPECT_FALSE(fs::exists(*best));
}

// Not even the home folder exists at the start, so u, .local and share all have to be made on the
// way to the last folder.
TEST_F(ConfigFoldersTest, CreationMakesTheFirstCandidateWithParents) {
  env.set("HOME", at("u"));
  ErrorOr<std::string> best = findBestPathForType(FolderType::Data, true);
  ASSERT_FALSE(best.isError()) << best.getError();
  EXPECT_EQ(*best, at("u/.local/share/vantrel"));
  EXPECT_TRUE(fs::is_directory(*best));
}

TEST_F(ConfigFoldersTest, RegularFileIsNotAFolder) {
  env.set("HOME", at("u"));
  // This also creates u/.vantrel, which switches the search to the legacy order and puts the
  // nested cache path first.
  makeFolder("u/.vantrel/.cache");
  root.write("u/.vantrel/.cache/vantrel");
  // Candidates: u/.vantrel/.cache/vantrel (a file), u/.vantrel, ...
  ErrorOr<std::string> best = findBestPathForType(FolderType::Cache, false);
  ASSERT_FALSE(best.isError()) << best.getError();
  EXPECT_EQ(*best, at("u/.vantrel"));
}

// A file blocks the first candidate, so it neither counts as existing nor can be created. The
// search moves on and makes the next candidate instead of giving up.
TEST_F(ConfigFoldersTest, CreationSkipsARegularFile) {
  env.set("HOME", at("u"));
  env.set("XDG_CACHE_HOME", at("xk"));
  makeFolder("xk");
  root.write("xk/vantrel");
  // Candidates: xk/vantrel (a file), u/.vantrel/cache, shared.
  ErrorOr<std::string> best = findBestPathForType(FolderType::Cache, true);
  ASSERT_FALSE(best.isError()) << best.getError();
  EXPECT_EQ(*best, at("u/.vantrel/cache"));
  EXPECT_TRUE(fs::is_directory(*best));
}

// VANTREL_HOME gives a single candidate, so one blocked path makes the whole search fail. The
// error then carries that path and the system's reason.
TEST_F(ConfigFoldersTest, FailedCreationNamesTheFirstCandidate) {
  root.write("blocker");
  // The parent of the wanted folder is a regular file, so creation fails with "not a directory".
  env.set("VANTREL_HOME", at("blocker/sub"));
  ErrorOr<std::string> best = findBestPathForType(FolderType::Config, true);
  ASSERT_TRUE(best.isError());
  EXPECT_EQ(std::string(best.getError()),
            at("blocker/sub") + " could not be created: " +
                std::make_error_code(std::errc::not_a_directory).message());

  // Now the wanted folder is itself the regular file, and the reason changes to "file exists".
  env.set("VANTREL_HOME", at("blocker"));
  best = findBestPathForType(FolderType::Config, true);
  ASSERT_TRUE(best.isError());
  EXPECT_EQ(std::string(best.getError()),
            at("blocker") + " could not be created: " +
                std::make_error_code(std::errc::file_exists).message());
}

// The search for a file looks through all candidates, unlike the search for a folder, which would
// stop at the existing but empty u/.vantrel.
TEST_F(ConfigFoldersTest, ConfigFileOfALaterCandidateIsFound) {
  env.set("HOME", at("u"));
  env.set("XDG_CONFIG_HOME", at("xc"));
  makeFolder("u/.vantrel");
  makeFolder("xc/vantrel");
  root.write("xc/vantrel/vantrel.cfg");
  // Candidates: u/.vantrel (exists, no file), xc/vantrel (holds it), /opt.
  EXPECT_EQ(findVantrelFile("vantrel.cfg"), at("xc/vantrel/vantrel.cfg"));
  // The configuration lookup must agree with the plain file search and name the file that exists,
  // not a path in the best folder.
  ErrorOr<std::string> file = Config::getConfigFilePath(false);
  ASSERT_FALSE(file.isError()) << file.getError();
  EXPECT_EQ(*file, at("xc/vantrel/vantrel.cfg"));
}

TEST_F(ConfigFoldersTest, WithoutAFileTheBestFolderIsNamed) {
  if (fs::exists("/etc/vantrel/vantrel.cfg"))
    GTEST_SKIP() << "this machine has a shared vantrel.cfg";
  env.set("HOME", at("u"));
  env.set("XDG_CONFIG_HOME", at("xc"));
  makeFolder("u/.vantrel");
  // The plain search reports that there is no file, while the configuration lookup below still
  // names the place where one would belong: the best folder plus the file name.
  EXPECT_EQ(findVantrelFile("vantrel.cfg"), std::nullopt);
  ErrorOr<std::string> file = Config::getConfigFilePath(false);
  ASSERT_FALSE(file.isError()) << file.getError();
  EXPECT_EQ(*file, at("u/.vantrel/vantrel.cfg"));
}

// Asking where the configuration lies succeeds without a folder or a file, and the question itself
// must not create anything.
TEST_F(ConfigFoldersTest, MissingFolderIsNotCreatedForTheConfigFile) {
  env.set("VANTREL_HOME", at("h"));
  ErrorOr<std::string> file = Config::getConfigFilePath(false);
  ASSERT_FALSE(file.isError());
  EXPECT_FALSE(fs::exists(at("h")));
}

// For data, VANTREL_HOME is used as it is, with no subfolder added, and passing true creates it.
TEST_F(ConfigFoldersTest, DataFolderFollowsTheSearch) {
  env.set("VANTREL_HOME", at("h"));
  ErrorOr<std::string> data = Config::getVantrelDataFolderPath(true);
  ASSERT_FALSE(data.isError()) << data.getError();
  EXPECT_EQ(*data, at("h"));
  EXPECT_TRUE(fs::is_directory(at("h")));
}

// Covers the choice between an explicit cache_dir and the default search. The environment beats
// the configured value, an empty result means the default folder, and a relative path is an error.
// VANTREL_HOME is set, so the default is always h/cache.
TEST_F(ConfigFoldersTest, CacheFolderTable) {
  env.set("VANTREL_HOME", at("h"));
  const struct {
    const char *name;
    // No value leaves the key out of the configuration, while an empty string sets it to empty.
    // Both end at the default folder.
    std::optional<const char *> fileValue;
    std::optional<const char *> envValue;
    const char *expected; // "<error>" for a failure
  } cases[] = {
      {"explicit absolute value, unchanged",
       "<r>/elsewhere/../c",
       {},
       "<r>/elsewhere/../c"},
      {"environment wins over the file", "<r>/file", "<r>/env", "<r>/env"},
      {"empty value: the default folder", "", {}, "<r>/h/cache"},
      {"unset: the default folder", {}, {}, "<r>/h/cache"},
      {"empty environment value hides the file", "<r>/file", "", "<r>/h/cache"},
      {"relative value is refused", "cache/here", {}, "<error>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A lookup stores the environment's value in the configuration, so sharing one object would
    // carry a value from one row into the next.
    Config config;
    if (c.fileValue)
      config.setValue("cache_dir", expand(*c.fileValue));
    // Set on each pass, so that a row without a value clears what the row before it left.
    env.set("VANTREL_CACHE_DIR",
            c.envValue ? std::optional(expand(*c.envValue)) : std::nullopt);
    ErrorOr<std::string> folder = config.getVantrelCacheFolderPath(false);
    if (llvm::StringRef(c.expected) == "<error>") {
      ASSERT_TRUE(folder.isError());
      // A relative value is refused outright, so the cache can't move with the current folder.
      EXPECT_STREQ(folder.getError(),
                   "cache_dir 'cache/here' is not an absolute path; set it to "
                   "an absolute folder");
    } else {
      ASSERT_FALSE(folder.isError()) << folder.getError();
      EXPECT_EQ(*folder, expand(c.expected));
    }
    // Creation is off, so neither the explicit path nor the default may appear on disk. The first
    // row also returns its ".." as written.
    EXPECT_FALSE(fs::exists(at("elsewhere")));
    EXPECT_FALSE(fs::exists(at("h/cache")));
  }
}

// The installation answer reads the configuration, which is opened once per
// process; each case therefore runs in a child process.
TEST_F(ConfigFoldersTest, QelInstalledTable) {
  // This folder is never created, so there is no configuration file and the package root comes
  // from the environment variable alone.
  env.set("VANTREL_HOME", at("h"));
  makeFolder("with/lib");
  root.write("with/lib/libqel.so");
  makeFolder("without");
  const struct {
    // An unset and an empty root both count as installed. Only a root that is given is checked for
    // the library file.
    std::optional<const char *> root;
    bool installed;
    // A pattern for everything the child writes to stderr; "^$" requires silence. The temporary
    // root differs between runs, hence the ".*" before the folder name.
    const char *message;
  } cases[] = {
      {std::nullopt, true, "^$"},
      {"", true, "^$"},
      {"<r>/with", true, "^$"},
      {"<r>/without", false,
       "^isQelInstalled: qel.package_root resolved to .*/without but "
       ".*/without/lib/libqel.so does not exist\n$"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.root ? *c.root : "<unset>");
    env.set("VANTREL_QEL_PACKAGE_ROOT",
            c.root ? std::optional(expand(*c.root)) : std::nullopt);
    // The child turns the comparison into its exit status, since the parent can see only that
    // status and the error output.
    EXPECT_EXIT(std::exit(isQelInstalled() == c.installed ? 0 : 1),
                ::testing::ExitedWithCode(0), c.message);
  }
}

// The file's single line has no '=', so loading fails. The answer must then be false, and the load
// error must not be printed. The exit codes are reversed here: 0 means not installed.
TEST_F(ConfigFoldersTest, QelInstalledIsFalseWhenTheConfigurationIsBroken) {
  env.set("VANTREL_HOME", at("h"));
  makeFolder("h");
  root.write("h/vantrel.cfg", "broken\n");
  EXPECT_EXIT(std::exit(isQelInstalled() ? 1 : 0), ::testing::ExitedWithCode(0),
              "^$");
}

TEST_F(ConfigFoldersTest, CacheLogTracesTheSearch) {
  env.set("HOME", at("u"));
  // An empty value is logged as nothing after the '=', while a variable that is not set is logged
  // as <unset>. Both let the search continue to HOME.
  env.set("VANTREL_HOME", "");
  env.set("VANTREL_ENABLE_CACHE_LOGGING", "1");
  // The three calls build on each other: the first creates the default folder, the second finds
  // it, and the third takes the explicit value. Each expected piece starts after the temporary
  // root and several run across a line end, so they also check which log line follows which.
  EXPECT_EXIT(
      {
        Config config;
        ErrorOr<std::string> created = config.getVantrelCacheFolderPath(true);
        ErrorOr<std::string> found =
            findBestPathForType(FolderType::Cache, true);
        config.setValue("cache_dir", "/explicit");
        ErrorOr<std::string> explicitFolder =
            config.getVantrelCacheFolderPath(false);
        std::exit(created && found && explicitFolder ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      ::testing::AllOf(
          HasSubstr("[vantrel-cache][config] getSearchPaths: VANTREL_HOME=\n"
                    "[vantrel-cache][config] getSearchPaths: "
                    "VANTREL_DERIVED_PATH=<unset>\n"
                    "[vantrel-cache][config] getSearchPaths: "
                    "TEST_TMPDIR=<unset>\n"
                    "[vantrel-cache][config] getSearchPaths: 3 candidate "
                    "paths\n[vantrel-cache][config]   "),
          HasSubstr("/u/.vantrel/cache\n[vantrel-cache][config]   "),
          HasSubstr("/shared\n[vantrel-cache][config] "
                    "findBestPathForType: created new: "),
          HasSubstr("/u/.cache/vantrel\n[vantrel-cache][config] "
                    "getVantrelCacheFolderPath: default path="),
          HasSubstr("[vantrel-cache][config] findBestPathForType: found "
                    "existing: "),
          HasSubstr("[vantrel-cache][config] getVantrelCacheFolderPath: "
                    "explicit cache_dir=/explicit\n")));
}

// The only candidate is a regular file, so creation fails and the log has to say so. The child
// exits with 0 only when the search returns an error.
TEST_F(ConfigFoldersTest, CacheLogTraceOfAllCandidatesFailing) {
  root.write("blocker");
  env.set("VANTREL_HOME", at("blocker"));
  env.set("VANTREL_ENABLE_CACHE_LOGGING", "1");
  EXPECT_EXIT(std::exit(findBestPathForType(FolderType::Data, true) ? 1 : 0),
              ::testing::ExitedWithCode(0),
              HasSubstr("[vantrel-cache][config] findBestPathForType: all "
                        "candidates failed\n"));
}

} // namespace
