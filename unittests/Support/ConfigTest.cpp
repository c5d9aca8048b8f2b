//===- ConfigTest.cpp - vantrel.cfg grammar, lookup order, VANTREL_DEBUG --===//

#include "Support/Config.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Q;
using Q::Testing::ScopedEnvironment;
using Q::Testing::ScopedTempDir;
using ::testing::HasSubstr;

namespace {

/// A process override that is removed again at the end of the scope.
class ScopedOverride {
public:
  // Keeps its own copy of the key, because the text behind the reference may be gone by the time
  // the destructor needs it.
  ScopedOverride(llvm::StringRef key, llvm::StringRef value) : key(key.str()) {
    Config::setGlobalValue(key, value);
  }
  // Removes the override without bringing back an earlier one, so scopes for the same key should
  // not be nested.
  ~ScopedOverride() { Config::unsetGlobalValue(key); }

private:
  std::string key;
};

// A StringMap has no useful order. The sorted copy can be compared with a literal and prints
// readably when a test fails.
std::map<std::string, std::string>
toMap(const llvm::StringMap<std::string> &kv) {
  std::map<std::string, std::string> result;
  for (const auto &entry : kv)
    result.emplace(entry.getKey().str(), entry.getValue());
  return result;
}

// Used by the grammar and the loading tests, which compare the complete message, so a change of
// wording has to be made here too.
constexpr const char *kMalformed = "malformed line: expected `key = value`";

//===----------------------------------------------------------------------===//
// Grammar
//===----------------------------------------------------------------------===//

struct GrammarCase {
  const char *name;
  const char *text;
  // The complete contents after parsing. For malformed text these are the pairs read before the
  // bad line.
  std::map<std::string, std::string> expected;
  bool malformed = false;
};

// A header counts only when '[' is the first character of the line, and its name is trimmed and
// lower-cased. In other lines the comment is cut off before the '=' is judged: "k =;c" becomes "k
// =" and is malformed, whereas "k = " has a blank after the sign and gives the empty value. Only
// the first '=' splits, so later ones belong to the value.
TEST(ConfigGrammarTest, Table) {
  const GrammarCase cases[] = {
      {"section prefixes and lower-cases the key",
       "[zarn-qel]\nImport_Path = a,b\n",
       {{"zarn-qel.import_path", "a,b"}}},
      {"header with a leading blank is an ordinary, malformed line",
       " [s]\nk = v\n",
       {},
       true},
      {"header without ']' names the rest of the line",
       "[s\nk = v\n",
       {{"s.k", "v"}}},
      {"header is trimmed, text after ']' ignored, no comment search",
       "[ Sec ] ; x = y\nk = v\n",
       {{"sec.k", "v"}}},
      {"empty header returns to unprefixed keys",
       "[s]\na = 1\n[]\nb = 2\n",
       {{"s.a", "1"}, {"b", "2"}}},
      {"';' starts a comment", "k = v;c\n", {{"k", "v"}}},
      {"'#' starts a comment", "k = v # c = d\n", {{"k", "v"}}},
      {"a double quote is an ordinary character",
       "k = \"q\"\n",
       {{"k", "\"q\""}}},
      {"nothing after '=' is malformed", "k =\n", {}, true},
      {"comment right after '=' leaves nothing after it", "k =;c\n", {}, true},
      {"one blank after '=' gives the empty value", "k = \n", {{"k", ""}}},
      {"no '=' is malformed", "k\n", {}, true},
      {"a leading '=' gives the empty key", "= v\n", {{"", "v"}}},
      {"a leading '=' in a section gives the section and a dot",
       "[s]\n= v\n",
       {{"s.", "v"}}},
      {"the later of two lines wins", "k = 1\nk = 2\n", {{"k", "2"}}},
      {"a later section's key replaces an earlier plain one",
       "s.k = 1\n[s]\nk = 2\n",
       {{"s.k", "2"}}},
      {"empty text", "", {}},
      {"only comments and blanks", "; a\n# b\n \t \n\n   ; c\n", {}},
      {"value keeps case, inner blanks and further '='",
       "\tKEY\t=  Mixed  Case=x \t\n",
       {{"key", "Mixed  Case=x"}}},
      {"CR LF line ends", "a = 1\r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"form feed and vertical tab end lines",
       "a = 1\fb = 2\vc = 3",
       {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"pairs before a malformed line stay, later ones are not read",
       "a = 1\nbad\nc = 3\n",
       {{"a", "1"}},
       true},
  };
  for (const GrammarCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row, since parsing adds to the pairs a configuration already holds.
    Config config;
    ErrorOrSuccess result = config.parseFrom(c.text);
    if (c.malformed) {
      ASSERT_TRUE(result.isError());
      // Without a source manager the error is the bare message, with no file name or position.
      EXPECT_STREQ(result.getError(), kMalformed);
    } else {
      EXPECT_FALSE(result.isError()) << result.getError();
    }
    // Checked for malformed rows too: parsing stops at the bad line but does not undo the pairs
    // before it.
    EXPECT_EQ(toMap(config.kv), c.expected);
  }
}

// The blank second line counts, so the bad line is number 3. The position is the start of the line
// and not its first word: despite the indentation the column is 1, and the caret stands at the
// left edge.
TEST(ConfigGrammarTest, ErrorWithSourceManagerPointsAtTheLine) {
  llvm::SourceMgr sourceMgr;
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("a = 1\n\n  broken line\n",
                                           "/cfg/vantrel.cfg"),
      llvm::SMLoc());
  Config config;
  // The text has to be the source manager's own buffer, because it finds file and line from the
  // address of a character. An equal copy elsewhere would not be located.
  ErrorOrSuccess result =
      config.parseFrom(sourceMgr.getMemoryBuffer(id)->getBuffer(), &sourceMgr);
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(std::string(result.getError()),
            "/cfg/vantrel.cfg:3:1: error: malformed line: expected `key = "
            "value`\n  broken line\n^");
}

//===----------------------------------------------------------------------===//
// Lookup order
//===----------------------------------------------------------------------===//

Config parsed(llvm::StringRef text) {
  // Uses a non-fatal check because the function has to return a value. After a failed parse the
  // caller goes on with whatever was read.
  Config config;
  ErrorOrSuccess result = config.parseFrom(text);
  EXPECT_FALSE(result.isError());
  return config;
}

// Keys are compared without regard to case. For an absent key maybeGetValue gives no value, while
// getValue gives an empty string and so can't tell absent from empty.
TEST(ConfigLookupTest, FileValueFoundInAnyCase) {
  Config config = parsed("[zarn-qel]\nimport_path = a,b\n");
  EXPECT_EQ(config.maybeGetValue("ZARN-QEL.IMPORT_PATH"), "a,b");
  EXPECT_EQ(config.getValue("zarn-qel.import_path"), "a,b");
  EXPECT_EQ(config.maybeGetValue("zarn-qel.absent"), std::nullopt);
  EXPECT_EQ(config.getValue("zarn-qel.absent"), "");
}

TEST(ConfigLookupTest, EnvironmentBeatsFileAndIsStored) {
  Config config = parsed("[zarn-qel]\nimport_path = file\n");
  ScopedEnvironment env;
  // The variable's name is the key in upper case with VANTREL_ in front and '.' and '-' turned
  // into '_'.
  env.set("VANTREL_ZARN_QEL_IMPORT_PATH", "env");
  EXPECT_EQ(config.getValue("zarn-qel.import_path"), "env");
  // The lookup above has replaced "file" in the configuration's own map. Listing the values before
  // that lookup would not prove this.
  EXPECT_EQ(config.getAllValues().lookup("zarn-qel.import_path"), "env");
}

// A variable that is set but empty hides the file's value. For a boolean the empty text is neither
// true nor false, so the caller's default decides and the file's "yes" has no effect.
TEST(ConfigLookupTest, EmptyEnvironmentValueStillCounts) {
  Config config = parsed("[zarn-qel]\nimport_path = file\nflag = yes\n");
  ScopedEnvironment env;
  env.set("VANTREL_ZARN_QEL_IMPORT_PATH", "");
  env.set("VANTREL_ZARN_QEL_FLAG", "");
  EXPECT_EQ(config.maybeGetValue("zarn-qel.import_path"), "");
  EXPECT_EQ(config.getValue("zarn-qel.import_path"), "");
  EXPECT_FALSE(config.getValueAsBool("zarn-qel.flag", false));
  EXPECT_TRUE(config.getValueAsBool("zarn-qel.flag", true));
}

TEST(ConfigLookupTest, EnvironmentNameMapsDotsAndDashes) {
  Config config;
  ScopedEnvironment env;
  env.set("VANTREL_CRASH_REPORTING_URL", "http://x");
  // Dots, dashes and underscores all end up as '_', so different keys can share one variable:
  // a-b.c_d and a.b.c.d both read this one.
  env.set("VANTREL_A_B_C_D", "abcd");
  EXPECT_EQ(config.getValue("crash_reporting.url"), "http://x");
  EXPECT_EQ(config.getValue("a-b.c_d"), "abcd");
}

// The order is override, environment, file. Overrides belong to the process and not to one Config,
// and their keys ignore case like the others.
TEST(ConfigLookupTest, OverrideBeatsEnvironmentAndFile) {
  Config config = parsed("k.x = file\n");
  ScopedEnvironment env;
  env.set("VANTREL_K_X", "env");
  {
    ScopedOverride override("K.X", "override");
    EXPECT_EQ(config.getValue("k.x"), "override");
    // An object that has parsed nothing sees the override as well, since it is not held in the
    // first configuration.
    Config other;
    EXPECT_EQ(other.getValue("K.x"), "override");
    EXPECT_EQ(Config::getGlobalValueIfSet("k.X"), "override");
  }
  // The environment's value is back at once, so the earlier lookup left no override behind in this
  // configuration.
  EXPECT_EQ(config.getValue("k.x"), "env");
  EXPECT_EQ(Config::getGlobalValueIfSet("k.x"), std::nullopt);
}

TEST(ConfigLookupTest, CopiesAreIndependent) {
  Config original = parsed("k = 1\n");
  Config copy = original;
  // The upper-case key changes the existing entry "k" of the copy, so setting a value lower-cases
  // the key too.
  copy.setValue("K", "2");
  EXPECT_EQ(original.getValue("k"), "1");
  EXPECT_EQ(copy.getValue("k"), "2");
}

// Splitting "a,,b," drops the empty pieces between and after the commas. The empty string is
// therefore never a member of a list.
TEST(ConfigLookupTest, ListHelpers) {
  Config config = parsed("k = a,,b,\n");
  llvm::SmallVector<std::string> items;
  config.getValueAsList("k", items);
  EXPECT_THAT(items, ::testing::ElementsAre("a", "b"));
  EXPECT_TRUE(config.isValueInList("k", "b"));
  EXPECT_FALSE(config.isValueInList("k", ""));
  EXPECT_EQ(config.getValueOr("absent", "fallback"), "fallback");
}

// Yes, true and 1 mean true, and no, false and 0 mean false, in any case. Everything else gives
// the caller's default, including "on", "2" and " 1" with its leading blank.
TEST(ConfigLookupTest, BooleanTable) {
  const struct {
    std::optional<const char *> value; // none: absent
    // Each value is read with both defaults. Equal results mean the word was recognised; false
    // here and true in the next field mean the default was used.
    bool whenDefaultFalse;
    bool whenDefaultTrue;
  } cases[] = {
      {std::nullopt, false, true}, {"", false, true},   {"YES", true, true},
      {"True", true, true},        {"1", true, true},   {"no", false, false},
      {"FALSE", false, false},     {"0", false, false}, {"on", false, true},
      {"2", false, true},          {" 1", false, true},
  };
  ScopedEnvironment env;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value ? *c.value : "<absent>");
    env.set("VANTREL_SOME_FLAG", c.value);
    // A new object per row, because the previous lookup would have stored its value and the absent
    // row must find none.
    Config config;
    EXPECT_EQ(config.getValueAsBool("some.flag", false), c.whenDefaultFalse);
    EXPECT_EQ(config.getValueAsBool("some.flag", true), c.whenDefaultTrue);
  }
}

// Each thread has its own Config and its own key, so the table of overrides is all they share. A
// thread must read back what it has just set while the others insert and remove entries.
TEST(ConfigLookupTest, OverridesAreSafeAcrossThreads) {
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop changes it while the thread runs. The rest is
    // captured by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      Config config;
      std::string key = "stress.key" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        std::string value = std::to_string(i);
        Config::setGlobalValue(key, value);
        if (config.getValue(key) != value)
          ++wrong;
        Config::unsetGlobalValue(key);
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

//===----------------------------------------------------------------------===//
// Paths
//===----------------------------------------------------------------------===//

TEST(ConfigPathTest, ValueWinsOverDefault) {
  Config config = parsed("[s]\ntool = /usr/bin/tool\npackage_root = /opt/p\n");
  EXPECT_EQ(config.getPath("s.tool", "bin/tool"), "/usr/bin/tool");
}

// The default path is joined to the section's package_root, and that root may come from the file
// or from the environment.
TEST(ConfigPathTest, DefaultUnderThePackageRootIsStored) {
  Config config = parsed("[s]\npackage_root = /opt/p\n");
  EXPECT_EQ(config.getPath("S.Tool", "bin/tool"), "/opt/p/bin/tool");
  // The computed path was stored under the lower-cased key, so a plain lookup now finds it
  // although the file never set it.
  EXPECT_EQ(config.getValue("s.tool"), "/opt/p/bin/tool");

  ScopedEnvironment env;
  env.set("VANTREL_T_PACKAGE_ROOT", "/env/root");
  Config fromEnv;
  // The section ends at the first dot: "t.a.b" looks for t.package_root, which the environment
  // supplies as VANTREL_T_PACKAGE_ROOT.
  EXPECT_EQ(fromEnv.getPath("t.a.b", "lib/x.so"), "/env/root/lib/x.so");
  // A key without a dot is its own section.
  env.set("VANTREL_PLAIN_PACKAGE_ROOT", "/plain/");
  // The root ends in a slash, and joining must not double it.
  EXPECT_EQ(fromEnv.getPath("plain", "x"), "/plain/x");
}

TEST(ConfigPathTest, EmptyValueFallsBackToTheDefault) {
  // Two blanks follow the '=', so the line is well formed and its trimmed value is empty. For a
  // path that counts the same as no value.
  Config config = parsed("[s]\ntool =  \npackage_root = /opt/p\n");
  EXPECT_EQ(config.getPath("s.tool", "bin/tool"), "/opt/p/bin/tool");
}

// A prefix exists only for an absolute path whose program lies directly in a folder named bin, and
// it is that folder's parent. "/opt/kelvo/bin/kelvo" gives "/opt/kelvo" and "/bin/kelvo" gives
// "/". Any other layout, such as a build tree, gives the empty string.
TEST(ConfigPathTest, InstallationPrefixTable) {
  const struct {
    const char *executable;
    const char *prefix;
  } cases[] = {
      {"/usr/local/bin/kelvo", "/usr/local"},
      {"/opt/kelvo/bin/kelvo", "/opt/kelvo"},
      {"/bin/kelvo", "/"},
      {"/work/build/unittests/SupportTests", ""},
      {"/kelvo", ""},
      {"bin/kelvo", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(Detail::getInstallationPrefixOf(c.executable), c.prefix);
  }
}

// Without a package root the default must never become "/" + the relative
// path: it lies under the running program's installation prefix, or there is
// none when the program is not installed in a bin folder.
TEST(ConfigPathTest, NoPackageRootUsesTheInstallationPrefix) {
  // Its address lies in this test program, which some platforms need in order to find the path of
  // the running executable.
  static int anchor;
  std::string prefix = Detail::getInstallationPrefixOf(
      llvm::sys::fs::getMainExecutable(nullptr, &anchor));
  Config config;
  llvm::StringRef result = config.getPath("unrooted.lld_path", "bin/lld");
  EXPECT_NE(result, "/bin/lld");
  // The expected result depends on where the test program lies. Run from a build tree it has no
  // prefix and the path is empty; from a bin folder the path is below the prefix, joined with a
  // single slash.
  if (prefix.empty())
    EXPECT_EQ(result, "");
  else
    EXPECT_EQ(result, llvm::StringRef(prefix).rtrim('/').str() + "/bin/lld");
}

//===----------------------------------------------------------------------===//
// VANTREL_DEBUG
//===----------------------------------------------------------------------===//

using Settings = std::vector<std::pair<std::string, std::string>>;

// Options are separated by commas, blanks around an item are dropped and empty items are skipped.
// Some options are plain switches and others need "name=value"; using the wrong form is reported
// like an unknown name, as with "assert-level" and "nan-check=1". Names are case-sensitive. Blanks
// next to the '=' are kept: "print-style =x" is unknown, and " /tmp/ir" keeps its leading blank.
TEST(VantrelDebugTest, Table) {
  const Settings sensible = {
      {"qel-debug.sensible-mode", "true"},
      {"qel-debug.nan-check", "true"},
      {"qel-debug.assert-level", "all"},
      {"qel-debug.device-sync-mode", "true"},
      {"qel-debug.stack-trace-on-error", "true"},
      {"qel-debug.stack-trace-on-crash", "true"},
      {"qel-debug.source-tracebacks", "true"},
  };
  // One option can expand to several settings. They are listed in the order of the options, so
  // print-style follows the seven from sensible.
  Settings sensibleAndStyle = sensible;
  sensibleAndStyle.emplace_back("qel-debug.print-style", "x");
  const struct {
    const char *value;
    Settings settings;
    // The complete output, one line for each rejected item. A bad item does not stop the valid
    // ones around it from taking effect.
    const char *diagnostics;
  } cases[] = {
      {" sensible\t,print-style=x,bogus", sensibleAndStyle,
       "VANTREL_DEBUG: unknown option 'bogus'; ignoring\n"},
      {"assert-level,nan-check=1",
       {},
       "VANTREL_DEBUG: unknown option 'assert-level'; ignoring\n"
       "VANTREL_DEBUG: unknown option 'nan-check'; ignoring\n"},
      {"", {}, ""},
      {",, \t ,", {}, ""},
      {"nan-check,device-sync-mode,source-tracebacks,stack-trace-on-error,"
       "stack-trace-on-crash,uninitialized-read-check",
       {{"qel-debug.nan-check", "true"},
        {"qel-debug.device-sync-mode", "true"},
        {"qel-debug.source-tracebacks", "true"},
        {"qel-debug.stack-trace-on-error", "true"},
        {"qel-debug.stack-trace-on-crash", "true"},
        {"qel-debug.uninitialized-read-check", "true"}},
       ""},
      {"ir-output-dir= /tmp/ir ,op-log-level=a=b,assert-level=",
       {{"qel-debug.ir-output-dir", " /tmp/ir"},
        {"qel-debug.op-log-level", "a=b"},
        {"qel-debug.assert-level", ""}},
       ""},
      {"print-style =x,Sensible",
       {},
       "VANTREL_DEBUG: unknown option 'print-style '; ignoring\n"
       "VANTREL_DEBUG: unknown option 'Sensible'; ignoring\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    std::string diagnostics;
    llvm::raw_string_ostream os(diagnostics);
    auto result = Detail::parseVantrelDebug(c.value, os);
    EXPECT_EQ(Settings(result.begin(), result.end()), c.settings);
    EXPECT_EQ(diagnostics, c.diagnostics);
  }
}

// The parse runs once per process, at the first open: a child process shows
// it from the start.
TEST(VantrelDebugTest, FirstOpenTurnsTheVariableIntoOverridesOnce) {
  // The folder stays empty, so both opens succeed with an empty configuration and only the
  // variable has an effect.
  ScopedTempDir folder("config");
  ScopedEnvironment env;
  env.set("VANTREL_HOME", folder.path());
  env.set("VANTREL_DEBUG", "nan-check, bogus");
  // The override is removed between the two opens. If the second open parsed the variable again,
  // the override would return and the warning would be printed twice; the anchored pattern allows
  // it once.
  EXPECT_EXIT(
      {
        ErrorOr<Config> first = Config::open();
        bool set = Config::getGlobalValueIfSet("qel-debug.nan-check") == "true";
        Config::unsetGlobalValue("qel-debug.nan-check");
        ErrorOr<Config> second = Config::open();
        bool once = !Config::getGlobalValueIfSet("qel-debug.nan-check");
        std::exit(first && second && set && once ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^VANTREL_DEBUG: unknown option 'bogus'; ignoring\n$");
}

//===----------------------------------------------------------------------===//
// Loading the file
//===----------------------------------------------------------------------===//

class ConfigLoadTest : public ::testing::Test {
protected:
  // VANTREL_HOME makes this folder the only candidate, so the tests load exactly the file placed
  // in it and not one belonging to the user or the machine.
  ConfigLoadTest() { env.set("VANTREL_HOME", folder.path()); }

  ScopedTempDir folder{"config"};
  ScopedEnvironment env;
  // Initialised from the folder and so declared after it. It is only a path; no file exists there
  // until a test creates one.
  std::string file = folder.at("vantrel.cfg");
};

// A missing file is the normal case of a user without settings and must not be reported as an
// error.
TEST_F(ConfigLoadTest, MissingFileIsAnEmptyConfiguration) {
  ErrorOr<llvm::StringMap<std::string>> loaded = Detail::loadConfigFile();
  ASSERT_FALSE(loaded.isError()) << loaded.getError();
  EXPECT_TRUE(loaded->empty());
}

TEST_F(ConfigLoadTest, FileIsParsed) {
  folder.write("vantrel.cfg", "[zarn-qel]\nlld_path = /x/lld ; ours\n");
  ErrorOr<llvm::StringMap<std::string>> loaded = Detail::loadConfigFile();
  ASSERT_FALSE(loaded.isError()) << loaded.getError();
  // The comment is cut off and the blank before it trimmed, leaving just the path.
  EXPECT_EQ(toMap(*loaded), (std::map<std::string, std::string>{
                                {"zarn-qel.lld_path", "/x/lld"}}));
}

TEST_F(ConfigLoadTest, MalformedFileNamesFileLineAndColumn) {
  folder.write("vantrel.cfg", "a = 1\nnot a pair\n");
  ErrorOr<llvm::StringMap<std::string>> loaded = Detail::loadConfigFile();
  ASSERT_TRUE(loaded.isError());
  EXPECT_EQ(std::string(loaded.getError()),
            file + ":2:1: error: " + kMalformed + "\nnot a pair\n^");
}

// A folder in the file's place can't be read. This error is the system's message alone, without
// the path in front.
TEST_F(ConfigLoadTest, UnreadableFileGivesTheSystemMessage) {
  ASSERT_FALSE(llvm::sys::fs::create_directory(file));
  ErrorOr<llvm::StringMap<std::string>> loaded = Detail::loadConfigFile();
  ASSERT_TRUE(loaded.isError());
  EXPECT_EQ(std::string(loaded.getError()),
            std::make_error_code(std::errc::is_a_directory).message());
}

// A configuration file that is no file of a configuration's size is
// refused before it is read, with one error naming it: a pipe kept every
// command waiting for a writer, a link to a device and a sparse 3 GiB file
// were read until memory ran out (16 GB and 33 s for the file).
TEST_F(ConfigLoadTest, FileThatIsNoConfigurationIsNotRead) {
  struct Case {
    const char *name;
    // The end of the expected message, after the path. The huge file is 3 * 2^30 = 3221225472
    // bytes long.
    const char *reason;
  } cases[] = {{"pipe", "it is not a regular file"},
               {"device", "it is not a regular file"},
               {"huge", "it holds 3221225472 bytes, more than the 1 MiB a "
                        "configuration file may hold"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code removed;
    // Clears the way for the next kind of file. The error code is ignored because the first row
    // has nothing to remove; for the device only the link is deleted.
    std::filesystem::remove(file, removed);
    llvm::StringRef name = c.name;
    // The pipe has no writer, so merely opening it to read could block. The device never reaches
    // an end. The huge file is an empty one extended by truncate, which needs hardly any disk
    // space.
    if (name == "pipe")
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else if (name == "device")
      ASSERT_FALSE(llvm::sys::fs::create_link("/dev/zero", file));
    else
      ASSERT_EQ(
          ::truncate(folder.write("vantrel.cfg", "").c_str(), off_t(3) << 30),
          0);
    ErrorOr<llvm::StringMap<std::string>> loaded = Detail::loadConfigFile();
    ASSERT_TRUE(loaded.isError());
    EXPECT_EQ(std::string(loaded.getError()),
              "cannot read the configuration file '" + file + "': " + c.reason);
  }
}

// `open` keeps what the first load found: a later change of the file is not
// seen, and a failure is repeated. Each runs in a fresh child process.
TEST_F(ConfigLoadTest, OpenLoadsOncePerProcess) {
  folder.write("vantrel.cfg", "k = first\n");
  // The file changes between the two opens inside the child, and both must still return the value
  // that was there first.
  EXPECT_EXIT(
      {
        ErrorOr<Config> first = Config::open();
        folder.write("vantrel.cfg", "k = second\n");
        ErrorOr<Config> second = Config::open();
        std::exit(first && second && first->getValue("k") == "first" &&
                          second->getValue("k") == "first"
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ConfigLoadTest, OpenRepeatsTheLoadError) {
  folder.write("vantrel.cfg", "broken\n");
  // The file is repaired before the second open, which must still fail with the same text. The
  // child prints that text so the parent can check it as well; only its end is matched, because
  // the folder in front varies.
  EXPECT_EXIT(
      {
        ErrorOr<Config> first = Config::open();
        folder.write("vantrel.cfg", "k = fixed\n");
        ErrorOr<Config> second = Config::open();
        if (!first.isError() || !second.isError() ||
            std::string(first.getError()) != second.getError())
          std::exit(1);
        llvm::errs() << second.getError() << "\n";
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      HasSubstr(std::string("vantrel.cfg:1:1: error: ") + kMalformed +
                "\nbroken\n^\n"));
}

// A checked-out source tree must not configure us: with no usable folder
// variable, a vantrel.cfg in the current folder is never read.
TEST_F(ConfigLoadTest, CurrentFolderIsNeverSearched) {
  folder.write("vantrel.cfg", "[zarn-qel]\nlinker_driver = ./evil\n");
  // The current folder belongs to the whole process, so it is remembered here and restored at the
  // end for the tests that follow.
  llvm::SmallString<128> savedCwd;
  ASSERT_FALSE(llvm::sys::fs::current_path(savedCwd));
  ASSERT_FALSE(llvm::sys::fs::set_current_path(folder.path()));
  // Each of these values is empty or relative and so counts as unset. If "." were accepted, it
  // would lead straight to the file planted above.
  env.set("VANTREL_HOME", "");
  env.set("VANTREL_DERIVED_PATH", ".");
  env.set("TEST_TMPDIR", "");
  env.set("HOME", "");
  env.set("XDG_CONFIG_HOME", ".");
  ErrorOr<std::string> path = Config::getConfigFilePath(false);
  ASSERT_FALSE(path.isError());
  // The machine decides which path remains, so the test asks only that it is absolute and is not
  // the planted file.
  EXPECT_TRUE(llvm::sys::path::is_absolute(*path)) << *path;
  EXPECT_NE(*path, file);
  ErrorOr<llvm::StringMap<std::string>> loaded = Detail::loadConfigFile();
  // The machine may have a configuration of its own, or one that fails to load. Neither matters
  // here, as long as the planted key is not in the result.
  if (!loaded.isError())
    EXPECT_FALSE(loaded->count("zarn-qel.linker_driver"));
  ASSERT_FALSE(llvm::sys::fs::set_current_path(savedCwd));
}

} // namespace
