//===- LinkOutputTest.cpp - Objects, executables and shared libraries -----===//

#include "BROX/Support/ZarnConfig.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnDriver/Build.h"
#include "Support/Config.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using Q::Testing::ScopedEnvironment;
using Q::Testing::ScopedTempDir;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

/// Compilation options as the shared front makes them for `triple`.
BROX::CompilationOptions optionsFor(llvm::StringRef triple) {
  // The arguments are positional and only the triple varies. Callers that need sanitizers or an
  // ASan library assign those fields on the returned object.
  return BROX::CompilationOptions(
      3, BROX::CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, triple.str(), "", "", "", 20, false,
      BROX::CompilationOptions::ErrorVerboseLevel::SimpleParams, ~0u,
      BROX::CompilationOptions::DebugInfoLanguage::Zarn, "", {});
}

/// Process overrides of configuration keys, undone when the test ends.
class ConfigOverrides {
public:
  // Keys are unset, not put back to an earlier value, so an override made before the test is lost.
  // A key set twice is recorded twice and unset twice.
  ~ConfigOverrides() {
    for (const std::string &key : keys)
      Config::unsetGlobalValue(key);
  }
  void set(llvm::StringRef key, llvm::StringRef value) {
    // The key is stored as an owned string because the StringRef may point at text that is gone by
    // the time the destructor runs.
    keys.push_back(key.str());
    Config::setGlobalValue(key, value);
  }

private:
  std::vector<std::string> keys;
};

/// A parsed `build` command line that keeps its argument texts alive.
class BuildArgs {
public:
  explicit BuildArgs(std::vector<std::string> words) : words(std::move(words)) {
    // The parameter hides the member of the same name and has been moved from, so the loop must go
    // through this->words. The pointers in argv refer to those strings, which must not change
    // afterwards.
    for (const std::string &word : this->words)
      argv.push_back(word.c_str());
    unsigned missingIndex = 0, missingCount = 0;
    args = table.ParseArgs(argv, missingIndex, missingCount);
  }
  const llvm::opt::InputArgList &get() const { return args; }

private:
  // The declaration order matters: args is destroyed first, while the option table and the
  // argument texts it refers to still exist.
  std::vector<std::string> words;
  std::vector<const char *> argv;
  BuildOptTable table;
  llvm::opt::InputArgList args;
};

// Gives the absolute path a default output should have. The folder is read at the time of the
// call, and current_path returns an error code that converts to false on success.
std::string inCurrentFolder(llvm::StringRef name) {
  llvm::SmallString<256> path;
  EXPECT_FALSE(llvm::sys::fs::current_path(path));
  llvm::sys::path::append(path, name);
  return std::string(path);
}

// One row of the table below. The linkerArgs are bare words, while argv spells out the "-Xlinker"
// expected before each of them.
struct LinkCase {
  const char *name;
  OutputType kind;
  const char *triple;
  Sanitizers sanitizers;
  const char *externalLibasan;
  bool sharedLibasan;
  std::vector<std::string> linkerArgs;
  const char *sharedLibs;        // "zarn-qel.shared_libs", null when unset
  const char *systemLibs;        // "zarn-qel.system_libs", null when unset
  std::vector<std::string> argv; // after the driver itself
};

class LinkArgumentsTest : public ::testing::TestWithParam<LinkCase> {};

// Compares the whole vector, so a wrong order, a repeated argument or an extra one fails as well
// as a missing one.
TEST_P(LinkArgumentsTest, BuildsTheDriverArgumentVector) {
  const LinkCase &test = GetParam();
  ConfigOverrides overrides;
  // This folder must stay the same as the one in kRpath, which the cases without configured shared
  // libraries expect.
  overrides.set("zarn-qel.shared_libs_lib", "/opt/kelvo/lib");
  overrides.set("zarn-qel.shared_libs_kvb", "/opt/none/libkorvobindings.so");
  // A null pointer leaves the key without an override, which is not the same as overriding it with
  // some text.
  if (test.sharedLibs)
    overrides.set("zarn-qel.shared_libs", test.sharedLibs);
  if (test.systemLibs)
    overrides.set("zarn-qel.system_libs", test.systemLibs);
  // Opened only after the overrides are in place, so that the configuration reflects them.
  ErrorOr<BROX::ZarnConfig> config = BROX::ZarnConfig::open();
  ASSERT_TRUE(config) << config.getError();

  BROX::CompilationOptions options = optionsFor(test.triple);
  options.sanitizers = test.sanitizers;
  options.externalLibasan = test.externalLibasan;
  options.sharedLibasan = test.sharedLibasan;
  // These paths appear again in kExeHead, kOutput and the shared library case, so a change here
  // has to be made there too.
  LinkInputs inputs{"/usr/bin/cc", "/tmp/zarn_archive-0123abc.a",
                    "/opt/kelvo/lib/libtoskrt.so", "out/prog", test.linkerArgs};

  std::vector<std::string> expected = {"/usr/bin/cc"};
  expected.insert(expected.end(), test.argv.begin(), test.argv.end());
  EXPECT_THAT(buildLinkArguments(test.kind, inputs, options, *config),
              ElementsAreArray(expected));
}

const char *const kLinux = "x86_64-unknown-linux-gnu";
// "-Xlinker" hands exactly one word to the linker, so the option and its folder each need their
// own.
const std::vector<std::string> kRpath = {"-Xlinker", "-rpath", "-Xlinker",
                                         "/opt/kelvo/lib"};

// Joins the parts in order and keeps duplicates, which the shared library case relies on for its
// second "-o". An empty part adds nothing.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<std::string> kExeHead = {"/tmp/zarn_archive-0123abc.a",
                                           "/opt/kelvo/lib/libtoskrt.so"};
const std::vector<std::string> kOutput = {"-o", "out/prog"};

// The first case is the baseline: two inputs, four search path words, two output words and two
// closing flags make ten arguments after the driver. The Windows and Darwin cases change only the
// triple and end up with nine. In the configured case the shared library text splits into six
// pieces at its commas, one of them empty, so five arrive. The linker arguments "b", "a" are
// deliberately out of alphabetical order, so sorting them would fail.
INSTANTIATE_TEST_SUITE_P(
    LinkOutput, LinkArgumentsTest,
    ::testing::Values(
        LinkCase{
            "Executable",
            OutputType::Exe,
            kLinux,
            Sanitizers::None,
            "",
            false,
            {},
            nullptr,
            nullptr,
            concat({kExeHead, kRpath, kOutput, {"-Wl,--gc-sections", "-lm"}})},
        // "-o" stands right after the runtime and again after the
        // shared-library arguments.
        LinkCase{
            "SharedLibraryNamesTheOutputTwice",
            OutputType::SharedLib,
            kLinux,
            Sanitizers::None,
            "",
            false,
            {},
            nullptr,
            nullptr,
            concat({{"-shared", "-Wl,--whole-archive",
                     "/tmp/zarn_archive-0123abc.a", "-Wl,--no-whole-archive",
                     "/opt/kelvo/lib/libtoskrt.so", "-o", "out/prog"},
                    kRpath,
                    kOutput,
                    {"-Wl,--gc-sections", "-lm"}})},
        LinkCase{"Sanitizers",
                 OutputType::Exe,
                 kLinux,
                 Sanitizers::Address | Sanitizers::Thread,
                 "",
                 true,
                 {},
                 nullptr,
                 nullptr,
                 concat({kExeHead,
                         kRpath,
                         kOutput,
                         {"-fsanitize=address", "-shared-libasan",
                          "-fsanitize=thread", "-Wl,--gc-sections", "-lm"}})},
        // The external library replaces both sanitizer flags.
        LinkCase{
            "ExternalLibasan",
            OutputType::Exe,
            kLinux,
            Sanitizers::Address,
            "/opt/asan/libasan.so",
            true,
            {},
            nullptr,
            nullptr,
            concat({kExeHead,
                    kRpath,
                    kOutput,
                    {"/opt/asan/libasan.so", "-Wl,--gc-sections", "-lm"}})},
        LinkCase{"WindowsHasNoLibm",
                 OutputType::Exe,
                 "x86_64-pc-windows-msvc",
                 Sanitizers::None,
                 "",
                 false,
                 {},
                 nullptr,
                 nullptr,
                 concat({kExeHead, kRpath, kOutput, {"-Wl,--gc-sections"}})},
        LinkCase{"DarwinHasNoLibm",
                 OutputType::Exe,
                 "arm64-apple-macosx14.0",
                 Sanitizers::None,
                 "",
                 false,
                 {},
                 nullptr,
                 nullptr,
                 concat({kExeHead, kRpath, kOutput, {"-Wl,--gc-sections"}})},
        LinkCase{"LinkerArgumentsComeLastInOrder",
                 OutputType::Exe,
                 kLinux,
                 Sanitizers::None,
                 "",
                 false,
                 {"b", "a"},
                 nullptr,
                 nullptr,
                 concat({kExeHead,
                         kRpath,
                         kOutput,
                         {"-Wl,--gc-sections", "-lm", "-Xlinker", "b",
                          "-Xlinker", "a"}})},
        // Configured shared-library arguments replace the run-time search
        // path; system libraries follow "-lm", empty pieces dropped.
        LinkCase{"ConfiguredLibraries",
                 OutputType::Exe,
                 kLinux,
                 Sanitizers::None,
                 "",
                 false,
                 {"-z"},
                 "-Xlinker,-rpath,-Xlinker,/p/lib,,-lfoo",
                 "-lpthread,,-ldl",
                 concat({kExeHead,
                         {"-Xlinker", "-rpath", "-Xlinker", "/p/lib", "-lfoo"},
                         kOutput,
                         {"-Wl,--gc-sections", "-lm", "-lpthread", "-ldl",
                          "-Xlinker", "-z"}})}),
    [](const ::testing::TestParamInfo<LinkCase> &info) {
      // GoogleTest needs these names to be unique within the suite and made of letters, digits or
      // underscores, so a new case must not use spaces or dashes.
      return std::string(info.param.name);
    });

TEST(LinkOutputTest, LinkerArgumentsKeepCommandLineOrder) {
  // Mixes the separate and the "=" spelling with an input between them. The input is not
  // collected, and the joined form yields "b" without its equals sign.
  BuildArgs args({"-Xlinker", "a", "app.zarn", "-Xlinker=b", "-Xlinker", "c"});
  EXPECT_THAT(collectLinkerArguments(args.get()),
              ElementsAreArray({"a", "b", "c"}));
}

struct DefaultPathCase {
  OutputType kind;
  const char *input;
  const char *expected; // in the current folder
};

// Only the last extension of the file name goes, so "a.b.zarn" becomes "a.b", and the dot in
// "dir.old/app" is left out of account. The input's folder is dropped too, even an absolute one:
// the result lies in the current folder. A shared library gets its prefix and suffix after that,
// so "x/a.b.zarn" gives "liba.b.so".
TEST(LinkOutputTest, DefaultOutputsDropOnlyTheFileNameExtension) {
  const DefaultPathCase cases[] = {
      {OutputType::Exe, "src/app.zarn", "app"},
      {OutputType::SharedLib, "src/app.zarn", "libapp.so"},
      {OutputType::Object, "src/app.zarn", "app.o"},
      {OutputType::SharedLib, "app.zarn", "libapp.so"},
      {OutputType::Exe, "dir.old/app", "app"},
      {OutputType::Exe, "a.b.zarn", "a.b"},
      {OutputType::SharedLib, "x/a.b.zarn", "liba.b.so"},
      {OutputType::Object, "/abs/dir.v2/prog.zarn", "prog.o"},
  };
  for (const DefaultPathCase &test : cases)
    EXPECT_EQ(defaultLinkOutputPath(test.kind, test.input),
              inCurrentFolder(test.expected))
        << test.input;
}

// A given path comes back as written: it is not made absolute and gets no "lib" or ".so", although
// the kind is a shared library.
TEST(LinkOutputTest, OutputOptionWinsOverTheDefault) {
  BuildArgs given({"src/app.zarn", "-o=out/x"});
  EXPECT_EQ(getLinkOutputPath(OutputType::SharedLib, given.get()), "out/x");
  BuildArgs absent({"src/app.zarn"});
  EXPECT_EQ(getLinkOutputPath(OutputType::SharedLib, absent.get()),
            inCurrentFolder("libapp.so"));
}

// Unlike the default link outputs, these keep the input's folder and stay relative, so
// "src/a.zarn" with ".ll" gives "src/a.ll". An explicit "-o" again wins unchanged.
TEST(LinkOutputTest, DerivedOutputsStayBesideTheInput) {
  struct {
    std::vector<std::string> argv;
    const char *extension;
    const char *expected;
  } cases[] = {
      {{"src/a.zarn"}, ".ll", "src/a.ll"},
      {{"a.b.zarn"}, ".s", "a.b.s"},
      {{"dir.old/app"}, ".ll", "dir.old/app.ll"},
      {{"dir.old/app.zarn"}, ".bc", "dir.old/app.bc"},
      {{"a.zarn", "-o", "out/k.s"}, ".s", "out/k.s"},
  };
  for (const auto &test : cases) {
    // BuildArgs takes its words by value, so the case keeps its own copy for the failure message
    // below.
    BuildArgs args(test.argv);
    EXPECT_EQ(deriveOutputPath(args.get(), test.extension), test.expected)
        << test.argv.front();
  }
}

TEST(LinkOutputTest, TheInputIsNeverTheOutput) {
  ScopedTempDir folder("link-input");
  std::string input = folder.write("prog", "def main(): pass\n");
  State state("kelvo", "build", {});

  ::testing::internal::CaptureStderr();
  // A result of 1 means refused with a message, and 0 means the caller may go on.
  EXPECT_EQ(refuseOverwritingInput(state, input, input), 1);
  // Another spelling of the same file is caught as well.
  std::string dotted = folder.at("./x/../prog");
  // The message has to quote the path as it was passed in, not a normalized form, so the expected
  // text below uses the dotted spelling.
  EXPECT_EQ(refuseOverwritingInput(state, dotted, input), 1);
  // A name that merely begins with the input's path is a different file and must be accepted.
  EXPECT_EQ(refuseOverwritingInput(state, folder.at("prog2"), input), 0);
  // One capture spans all three calls, so the exact match also proves that the accepted path
  // printed nothing.
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "kelvo: error: output path '" + input +
                     "' is the input file; choose another with -o\n"
                     "kelvo: error: output path '" +
                     dotted + "' is the input file; choose another with -o\n");
}

/// `linkOutput` with a driver that logs its arguments, one per line, and
/// copies the archive it was given.
class LinkOutputRunTest : public ::testing::Test {
protected:
  // Points every tool and library path at files inside the temporary folder, so that these tests
  // run the script below instead of a real compiler.
  void SetUp() override {
    tmp = folder.at("tmp");
    ASSERT_FALSE(llvm::sys::fs::create_directories(tmp));
    // The temporary archive is expected in this folder, which starts empty so that a test can tell
    // whether anything was left behind.
    env.set("TMPDIR", tmp);
    // The copy is needed because the archive is removed once the link is over. The first argument
    // is the archive only for executables. For a shared library it is "-shared", so cp fails, its
    // message is discarded and the last line still decides the exit status. That status is 0
    // unless FAKE_DRIVER_EXIT says otherwise.
    driver = folder.write("driver.sh",
                          "#!/bin/sh\n"
                          "for a in \"$@\"; do echo \"$a\"; done > \"" +
                              folder.at("argv.log") +
                              "\"\n"
                              "cp \"$1\" \"" +
                              folder.at("archive.copy") + "\" 2>/dev/null\n" +
                              "exit ${FAKE_DRIVER_EXIT:-0}\n");
    // The script has to be executable to be run as the driver. These bits amount to mode 0544.
    ASSERT_FALSE(llvm::sys::fs::setPermissions(
        driver, llvm::sys::fs::perms::all_read | llvm::sys::fs::owner_exe));
    // The file only has to exist, since the script never reads it. FailuresAreReported covers a
    // missing one.
    runtime = folder.write("lib/libtoskrt.so");
    overrides.set("zarn-qel.linker_driver", driver);
    overrides.set("zarn-qel.compilerrt_path", runtime);
    // Adds exactly four words to the command line, which the argument count in the first test
    // depends on.
    overrides.set("zarn-qel.shared_libs",
                  "-Xlinker,-rpath,-Xlinker," + folder.at("lib"));
    overrides.set("zarn-qel.shared_libs_kvb", folder.at("none/libkvb.so"));
  }

  // The marker text lets a test tell a file that was never written from one that is empty.
  std::string readFile(llvm::StringRef name) {
    auto buffer = llvm::MemoryBuffer::getFile(folder.at(name));
    return buffer ? (*buffer)->getBuffer().str() : "<missing>";
  }

  // Runs one link from a fixed buffer instead of compiled code and returns its status. Each call
  // replaces err, so a test can reuse one string for several links.
  int link(OutputType kind, std::vector<std::string> words, std::string &err) {
    BuildArgs args(std::move(words));
    State state("kelvo", "build", {});
    // The tests look for this text in the copied archive and in the object file.
    RCRef<Buffer> buffer = RCRef<Buffer>::create("machine code");
    ::testing::internal::CaptureStderr();
    int result =
        linkOutput(kind, state, args.get(), optionsFor(kLinux), buffer);
    // GoogleTest allows one stderr capture at a time, so it must end here before a test links
    // again.
    err = ::testing::internal::GetCapturedStderr();
    return result;
  }

  // Declared first and so destroyed last, after the environment and the overrides whose values
  // point into it.
  ScopedTempDir folder{"link-output"};
  ScopedEnvironment env;
  ConfigOverrides overrides;
  std::string tmp, driver, runtime;
};

TEST_F(LinkOutputRunTest, LinksThroughTheDriverAndRemovesTheArchive) {
  std::string out = folder.at("prog");
  std::string err;
  ASSERT_EQ(link(OutputType::Exe,
                 {"app.zarn", "-o", out, "-Xlinker", "--as-needed"}, err),
            0)
      << err;
  EXPECT_EQ(err, "");
  llvm::SmallVector<llvm::StringRef> argv;
  std::string log = readFile("argv.log");
  // Every echo ends its line, so the log finishes with a newline. Dropping empty pieces avoids a
  // false last argument.
  llvm::StringRef(log).split(argv, '\n', -1, /*KeepEmpty=*/false);
  // Twelve words: the archive, the runtime, four for the shared libraries, "-o" and its path,
  // "-Wl,--gc-sections", "-lm", then "-Xlinker" and "--as-needed".
  ASSERT_EQ(argv.size(), 12u) << log;
  EXPECT_TRUE(argv[0].starts_with(tmp + "/zarn_archive-")) << argv[0].str();
  EXPECT_TRUE(argv[0].ends_with(".a"));
  // The name has seven characters between the dash and the two of ".a", as in
  // "zarn_archive-0123abc.a".
  EXPECT_EQ(argv[0].size(), tmp.size() + strlen("/zarn_archive-") + 7 + 2);
  EXPECT_EQ(argv[1], runtime);
  EXPECT_EQ(argv.back(), "--as-needed");
  EXPECT_EQ(readFile("archive.copy"), "machine code");

  std::error_code ec;
  llvm::sys::fs::directory_iterator it(tmp, ec);
  // A default constructed iterator marks the end, so equality means the folder holds no entry and
  // the archive is gone.
  EXPECT_EQ(it, llvm::sys::fs::directory_iterator()) << "left behind";
}

TEST_F(LinkOutputRunTest, ObjectsAreWrittenUnchanged) {
  std::string out = folder.at("k.o");
  std::string err;
  ASSERT_EQ(link(OutputType::Object, {"app.zarn", "-o", out}, err), 0) << err;
  EXPECT_EQ(readFile("k.o"), "machine code");
  // No log means the driver was not run for an object; the buffer went straight to the output
  // path.
  EXPECT_EQ(readFile("argv.log"), "<missing>");
}

// The settings add up from step to step, because nothing is reset between the links. The order of
// the blocks therefore matters.
TEST_F(LinkOutputRunTest, FailuresAreReported) {
  std::string err;
  std::string missing = folder.at("none/prog");
  EXPECT_EQ(link(OutputType::Exe, {"app.zarn", "-o", missing}, err), 1);
  // The message names the folder that does not exist, not the output file inside it.
  EXPECT_EQ(err, "kelvo: error: unable to write file. The path '" +
                     folder.at("none") + "' does not exist.\n");

  env.set("FAKE_DRIVER_EXIT", "3");
  std::string out = folder.at("prog");
  // The driver's own status of 3 is not passed on: the result is 1, and the wording depends on the
  // output kind.
  EXPECT_EQ(link(OutputType::Exe, {"app.zarn", "-o", out}, err), 1);
  EXPECT_EQ(err, "kelvo: error: failed to link executable\n");
  EXPECT_EQ(link(OutputType::SharedLib, {"app.zarn", "-o", out}, err), 1);
  EXPECT_EQ(err, "kelvo: error: failed to produce dynamic library\n");

  // The script would still exit with 3 here, so this different message shows that the missing
  // runtime is noticed before the driver's failure could be reported.
  overrides.set("zarn-qel.compilerrt_path", folder.at("none/libtoskrt.so"));
  EXPECT_EQ(link(OutputType::Exe, {"app.zarn", "-o", out}, err), 1);
  EXPECT_EQ(err, "kelvo: error: unable to locate Zarn CompilerRT library\n");

  // Without a configured driver and no "cc" on the search path, objects
  // fail too.
  overrides.set("zarn-qel.linker_driver", "");
  // Nothing is put into this folder, so the search for "cc" finds no program. An object does not
  // run the driver, yet the lookup still has to succeed.
  env.set("PATH", folder.at("empty-bin"));
  EXPECT_EQ(link(OutputType::Object, {"app.zarn", "-o", out}, err), 1);
  EXPECT_EQ(err,
            "kelvo: error: unable to find suitable c compiler for linking\n");
}

TEST_F(LinkOutputRunTest, ADefaultOutputEqualToTheInputIsRefused) {
  // "prog" without an extension, in the current folder, would be its own
  // executable.
  llvm::SmallString<256> cwd;
  // The current folder belongs to the whole process, so it is saved here to be put back for later
  // tests.
  ASSERT_FALSE(llvm::sys::fs::current_path(cwd));
  ASSERT_FALSE(llvm::sys::fs::set_current_path(folder.path()));
  std::string input = folder.write("prog", "def main(): pass\n");
  std::string err;
  int result = link(OutputType::Exe, {"prog"}, err);
  // Restored before the results are checked, so that a failed check cannot leave the process in
  // the temporary folder.
  ASSERT_FALSE(llvm::sys::fs::set_current_path(cwd));
  EXPECT_EQ(result, 1);
  EXPECT_THAT(err, HasSubstr("' is the input file; choose another with -o"));
  // The source must survive untouched, and the missing log below shows that the refusal came
  // before the driver was started.
  EXPECT_EQ(readFile("prog"), "def main(): pass\n");
  EXPECT_EQ(readFile("argv.log"), "<missing>");
}

} // namespace

namespace {

TEST(LinkOutputTest, UnsetLinkerPathsGetLLDOfTheSameLLVM) {
  ConfigOverrides overrides;
  // Whatever the function sets is undone with the other overrides.
  overrides.set("zarn-qel.lld_path", "");
  // The override is dropped again so that the function meets an unset key, while the key stays
  // recorded for the destructor.
  Config::unsetGlobalValue("zarn-qel.lld_path");
  useMatchingLLDWhenUnset();
  // Opened after the call, because the path the function chose is read back through the
  // configuration.
  ErrorOr<BROX::ZarnConfig> config = BROX::ZarnConfig::open();
  ASSERT_TRUE(config) << config.getError();
  std::string lld = config->getLLDPath();
  // The program may be installed under its plain name or with a version suffix, so either ending
  // is accepted.
  EXPECT_TRUE(llvm::StringRef(lld).ends_with("/ld.lld") ||
              llvm::StringRef(lld).ends_with("/ld.lld-22"))
      << lld;
  // This needs a real LLD on the machine that runs the tests, not just a plausible path.
  EXPECT_TRUE(llvm::sys::fs::can_execute(lld)) << lld;
  EXPECT_NE(lld, "/usr/bin/ld.lld");

  // A configured path is left alone.
  overrides.set("zarn-qel.lld_path", "/opt/tools/ld.lld");
  useMatchingLLDWhenUnset();
  ErrorOr<BROX::ZarnConfig> configured = BROX::ZarnConfig::open();
  ASSERT_TRUE(configured) << configured.getError();
  // Nothing here creates this file, so the configured path must come back as set, whether or not a
  // program exists there.
  EXPECT_EQ(configured->getLLDPath(), "/opt/tools/ld.lld");
}

} // namespace
