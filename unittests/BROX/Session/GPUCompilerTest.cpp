//===- GPUCompilerTest.cpp - GPU kernels of cells through a fake compiler -===//
//
// The standalone compiler is a shell script written here: it logs how it was
// started and what it was given, then builds a small C library that exports
// the two artifact functions, or fails the way a test asks.
//
//===----------------------------------------------------------------------===//

#include "BROX/Session/GPUCompiler.h"

#include "Support/FileUtils.h"

#include "TestUtils/RunInChild.h"
#include "TestUtils/RunTogether.h"
#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/SHA256.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvo;
using Q::Testing::ScopedEnvironment;
using Q::Testing::ScopedTempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file. starts()
// builds on that: before the first run there is no log, and it counts zero.
std::string readText(llvm::StringRef path) {
  auto buffer = llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                            /*RequiresNullTerminator=*/false);
  return buffer ? (*buffer)->getBuffer().str() : std::string();
}

// Gives bare names, sorted because a directory iterator has no set order. A folder that does not
// exist gives an empty list, so the checks for an empty cache hold whether the cache folder was
// left empty or was not created at all.
std::vector<std::string> listFolder(llvm::StringRef folder) {
  std::vector<std::string> names;
  std::error_code error;
  // Both the constructor and increment take the error code, so a failure ends the loop instead of
  // throwing.
  for (std::filesystem::directory_iterator it(folder.str(), error), end;
       !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  llvm::sort(names);
  return names;
}

/// The bytes as a C string literal; octal escapes cannot run into the next
/// character the way hexadecimal ones do.
std::string cString(llvm::StringRef bytes) {
  std::string literal = "\"";
  // With a signed char, 0xff would be widened to a negative number and print as far more than
  // three octal digits. As an unsigned char it becomes \377, and byte 1 becomes \001.
  for (unsigned char c : bytes) {
    char escape[8];
    snprintf(escape, sizeof(escape), "\\%03o", unsigned(c));
    literal += escape;
  }
  return literal + "\"";
}

// Builds the C file that stands for a compiled kernel. The sizes come from sizeof less one, which
// drops only the NUL that C adds to a literal, so NUL bytes inside the data are still counted;
// strlen would stop at the first of them.
std::string artifactLibrarySource(const GPUArtifact &artifact) {
  return "#include <stddef.h>\n"
         "static const char kData[] = " +
         cString(artifact.objectData) +
         ";\n"
         "static const char kName[] = " +
         cString(artifact.functionName) +
         ";\n"
         "const char *__kelvo_gpu_artifact_data(size_t *size) {\n"
         "  *size = sizeof(kData) - 1;\n"
         "  return kData;\n"
         "}\n"
         "const char *__kelvo_gpu_artifact_name(size_t *size) {\n"
         "  *size = sizeof(kName) - 1;\n"
         "  return kName;\n"
         "}\n";
}

// What the independent framing of the hashed fields must look like.
void frame(llvm::SHA256 &hash, llvm::StringRef bytes) {
  // Writes the length in decimal, a colon, then the bytes, so "ab" is hashed as "2:ab". The length
  // marks where a field ends: "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc".
  hash.update(std::to_string(bytes.size()) + ":");
  hash.update(bytes);
}

// Finishing the hash gives 32 bytes, hence 64 lower-case digits. All fields must have been added
// before this call.
std::string hex(llvm::SHA256 &hash) {
  return llvm::toHex(hash.final(), /*LowerCase=*/true);
}

/// How the fake compiler behaves once it has logged its start.
enum class Behaviour {
  Build,        // builds the artifact library
  Fail,         // writes diagnostics to both streams, exits 1
  FailQuietly,  // exits 3 and says nothing
  Crash,        // says something, then dies of SIGSEGV
  NotALibrary,  // leaves a file that is no shared library
  NoExports,    // builds a library without the two exports
  TouchImports, // builds, and changes a source under the import path
};

// Object bytes with a NUL and a byte above 0x7f inside.
constexpr char kObjectBytes[] = "obj\0ect\xff\n";
// The object's length is passed because a string made from the bare pointer would end at the inner
// NUL, after "obj". With it the object has 9 bytes. The function name differs from the names the
// tests ask for, such as "k", so a result that carries it must have come out of the built library.
const GPUArtifact kArtifact{
    "kernel_k\x01", std::string(kObjectBytes, sizeof(kObjectBytes) - 1)};

// Gives each test a folder holding the fake compiler, its logs and the C source of the artifact. A
// test writes a compiler with writeCompiler, runs it through OfficialGPUCompiler, then judges by
// the result, by the logs (starts, loggedArgv, loggedEnvironment) and by what is left in the work
// and cache folders.
class GPUCompilerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(root.path().empty());
    // The search for a real C compiler runs once per process and its answer is kept, with clang-22
    // preferred over cc. An empty answer stops the set-up just below.
    static std::string cc = [] {
      for (const char *name : {"clang-22", "cc"})
        if (llvm::ErrorOr<std::string> found =
                llvm::sys::findProgramByName(name))
          return *found;
      return std::string();
    }();
    ASSERT_FALSE(cc.empty()) << "no C compiler to build the fake artifact";
    // The path that was found is written into the script, which sets a PATH of its own and so
    // might not find the same program by name.
    cCompiler = cc;
    // Work folders go below a folder of this test, so that a left-over one
    // shows.
    tmp = root.at("tmp");
    ASSERT_FALSE(llvm::sys::fs::create_directories(tmp));
    env.set("TMPDIR", tmp);
    env.unset("KELVO_VANTREL_HOME");
    env.unset("KELVO_ZARN_COMPILER");
    env.unset("VANTREL_HOME");
    // No cache unless a test names one.
    env.set("KELVO_GPU_CACHE_DIR", "");
    // The script learns its log folder from this variable, so the logs also depend on the child
    // inheriting the environment. The folder is created here because a shell redirection does not
    // create folders.
    env.set("FAKE_ZARN_LOG", root.at("log"));
    ASSERT_FALSE(llvm::sys::fs::create_directories(root.at("log")));
    setArtifact(kArtifact);
  }

  /// Writes the fake compiler at `relative` below the test's folder.
  std::string writeCompiler(Behaviour behaviour,
                            llvm::StringRef relative = "bin/zarn") {
    // The script sets its own PATH so that it works whatever PATH a test sets. It appends to the
    // start log but overwrites the argument, environment and source logs, which therefore show the
    // latest run. The loop finds the files around "-o": for "in.zarn -o out.so", the argument
    // before "-o" becomes the input and the one after it the output. The source is copied because
    // the work folder is gone once compile returns.
    std::string script = "#!/bin/sh\n"
                         "PATH=/usr/bin:/bin\n"
                         "log=$FAKE_ZARN_LOG\n"
                         "echo started >>\"$log/starts\"\n"
                         "printf '%s\\n' \"$0\" \"$@\" >\"$log/argv\"\n"
                         "env >\"$log/env\"\n"
                         "prev=\n"
                         "for arg; do\n"
                         "  if [ \"$prev\" = -o ]; then out=$arg; fi\n"
                         "  if [ \"$arg\" = -o ]; then in=$prev; fi\n"
                         "  prev=$arg\n"
                         "done\n"
                         "cp \"$in\" \"$log/source\"\n";
    // The C source is read when the script runs, not when it is written, so setArtifact also
    // changes what an existing fake compiler builds. The exit with 9 turns a failed C build into a
    // failed compiler run, and keeps TouchImports from going on after it.
    std::string build = "'" + cCompiler + "' -shared -fPIC -o \"$out\" '" +
                        root.at("artifact.c") + "' || exit 9\n";
    switch (behaviour) {
    case Behaviour::Build:
      script += build;
      break;
    case Behaviour::Fail:
      script += "echo 'note: from the output stream'\n"
                "echo \"error: cannot compile kernel\" >&2\n"
                "exit 1\n";
      break;
    case Behaviour::FailQuietly:
      script += "exit 3\n";
      break;
    case Behaviour::Crash:
      // The signal goes to the shell itself, so the started process is the one that dies by it.
      // The limit of zero keeps a core file from being written.
      script += "echo 'about to crash' >&2\n"
                "ulimit -c 0\n"
                "kill -SEGV $$\n";
      break;
    case Behaviour::NotALibrary:
      // The script ends with status 0 here, so the failure can only show when the file is loaded.
      script += "echo 'not a library' >\"$out\"\n";
      break;
    case Behaviour::NoExports:
      // This library loads, but looking up the two artifact functions in it fails. Its C source is
      // put beside the output, inside the work folder, and is removed with it.
      script += "echo 'int unrelated(void) { return 0; }' >\"$out.c\"\n"
                "'" +
                cCompiler + "' -shared -fPIC -o \"$out\" \"$out.c\"\n";
      break;
    case Behaviour::TouchImports:
      // The change comes after the library is built, so the result is good while the import
      // sources no longer match what was there at the start.
      script += build + "echo changed >>\"$FAKE_ZARN_TOUCH\"\n";
      break;
    }
    std::string path = root.write(relative, script);
    // The file has to be executable to be started. Writing the same path again replaces the
    // behaviour, and with it the bytes that the toolchain fingerprint covers.
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    return path;
  }

  // Replaces only the C source. A library is built from it at the next run of the fake compiler,
  // so a cached result is not affected.
  void setArtifact(const GPUArtifact &artifact) {
    root.write("artifact.c", artifactLibrarySource(artifact));
  }

  // Each run appends one line, so the number of newlines is the number of children started since
  // the test began.
  unsigned starts() const {
    std::string log = readText(root.at("log/starts"));
    return std::count(log.begin(), log.end(), '\n');
  }
  // Empty lines are dropped, so an empty argument would not show up here, and an argument
  // containing a newline would count as two.
  std::vector<std::string> loggedLines(llvm::StringRef log) const {
    std::string text = readText(root.at(log));
    llvm::SmallVector<llvm::StringRef> lines;
    llvm::StringRef(text).split(lines, '\n', -1, /*KeepEmpty=*/false);
    return {lines.begin(), lines.end()};
  }
  std::vector<std::string> loggedArgv() const {
    return loggedLines("log/argv");
  }
  std::vector<std::string> loggedEnvironment() const {
    return loggedLines("log/env");
  }

  /// The entry files of a cache folder, temporaries included.
  std::vector<std::string> cacheFiles(llvm::StringRef folder) const {
    return listFolder(folder);
  }

  // Declared before env, so it is destroyed after it: the folder outlives the object that manages
  // the variables pointing into it.
  ScopedTempDir root{"gpu-compiler-test"};
  // Lists every variable that the tests of this fixture set or unset.
  ScopedEnvironment env{
      {"TMPDIR", "HOME", "XDG_CACHE_HOME", "PATH", "KELVO_GPU_CACHE_DIR",
       "KELVO_VANTREL_HOME", "KELVO_ZARN_COMPILER", "VANTREL_HOME",
       "VANTREL_ZARN_QEL_IMPORT_PATH", "VANTREL_CRASH_REPORTING_ENABLED",
       "FAKE_ZARN_LOG", "FAKE_ZARN_TOUCH"}};
  std::string cCompiler;
  std::string tmp;
};

// The ASSERT leaves only this helper, not the calling test, and keeps a failed result from being
// dereferenced. The comparison is on std::string, so bytes after a NUL count as well.
void expectArtifact(const Q::ErrorOr<GPUArtifact> &result,
                    const GPUArtifact &expected) {
  ASSERT_TRUE(result) << result.getError();
  EXPECT_EQ(result->functionName, expected.functionName);
  EXPECT_EQ(result->objectData, expected.objectData);
}

//===----------------------------------------------------------------------===//
// Construction defaults
//===----------------------------------------------------------------------===//

struct DefaultsCase {
  // One row: the environment, the arguments given to the constructor, and what the getters must
  // then report. In the environment columns null and "" differ, as the variable is either unset or
  // set to nothing.
  const char *name;
  // Unset when null.
  const char *vantrelHome, *cacheDir, *xdgCacheHome, *home;
  // Constructor arguments, where an empty string leaves the choice to the environment.
  const char *givenHome, *givenCache;
  const char *expectedHome, *expectedCache;
};

TEST_F(GPUCompilerTest, ConstructionDefaultsFromTheEnvironment) {
  // The rows fix the order for the cache folder: the argument, then KELVO_GPU_CACHE_DIR, then
  // XDG_CACHE_HOME, then HOME. The first variable counts even when it is empty, and then turns the
  // cache off. An empty or relative value of the other two is passed over, so XDG_CACHE_HOME
  // "cache" with HOME "/home/u" gives "/home/u/.cache/kelvo/gpu".
  const DefaultsCase cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, nullptr, "", "", "", ""},
      {"home variable", "/opt/kelvo", nullptr, nullptr, nullptr, "", "",
       "/opt/kelvo", ""},
      {"given home wins", "/opt/kelvo", nullptr, nullptr, nullptr, "/mine", "",
       "/mine", ""},
      {"explicit cache folder", nullptr, "/c/gpu", "/xdg", "/home/u", "", "",
       "", "/c/gpu"},
      {"set but empty cache folder disables", nullptr, "", "/xdg", "/home/u",
       "", "", "", ""},
      {"xdg before home", nullptr, nullptr, "/xdg", "/home/u", "", "", "",
       "/xdg/kelvo/gpu"},
      {"xdg with a final slash", nullptr, nullptr, "/xdg/", "/home/u", "", "",
       "", "/xdg/kelvo/gpu"},
      {"home alone", nullptr, nullptr, nullptr, "/home/u", "", "", "",
       "/home/u/.cache/kelvo/gpu"},
      {"root home", nullptr, nullptr, nullptr, "/", "", "", "",
       "/.cache/kelvo/gpu"},
      {"empty xdg counts as unset", nullptr, nullptr, "", "/home/u", "", "", "",
       "/home/u/.cache/kelvo/gpu"},
      {"empty home counts as unset", nullptr, nullptr, nullptr, "", "", "", "",
       ""},
      {"both empty", nullptr, nullptr, "", "", "", "", "", ""},
      {"relative xdg counts as unset", nullptr, nullptr, "cache", "/home/u", "",
       "", "", "/home/u/.cache/kelvo/gpu"},
      {"relative home counts as unset", nullptr, nullptr, nullptr, "u", "", "",
       "", ""},
      {"given cache wins", nullptr, "", "/xdg", "/home/u", "", "/given", "",
       "/given"},
  };
  for (const DefaultsCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Unsetting matters as much as setting: each row puts all four variables in place, so nothing
    // carries over from the row before.
    auto set = [&](const char *name, const char *value) {
      if (value)
        env.set(name, llvm::StringRef(value));
      else
        env.unset(name);
    };
    set("KELVO_VANTREL_HOME", c.vantrelHome);
    set("KELVO_GPU_CACHE_DIR", c.cacheDir);
    set("XDG_CACHE_HOME", c.xdgCacheHome);
    set("HOME", c.home);
    // The environment must be in place before this line, as the defaults are chosen from it. Only
    // getters are called afterwards, so the compiler path need not name a real program.
    OfficialGPUCompiler compiler("/bin/zarn", c.givenHome, {"/i"}, "sm_90",
                                 c.givenCache);
    EXPECT_EQ(compiler.getCompilerPath(), "/bin/zarn");
    EXPECT_EQ(compiler.getHomeDirectory(), c.expectedHome);
    EXPECT_THAT(compiler.getImportPaths(), ::testing::ElementsAre("/i"));
    EXPECT_EQ(compiler.getTargetAccelerator(), "sm_90");
    EXPECT_EQ(compiler.getCacheDirectory(), c.expectedCache);
  }
}

//===----------------------------------------------------------------------===//
// The generated source and the child's command line
//===----------------------------------------------------------------------===//

constexpr const char *kFixedText =
    R"(
from std.compile import compile_info as __kelvo_gpu_compile_info
from std.ffi import c_size_t as __kelvo_gpu_size_t
from std.gpu.host import get_gpu_target as __kelvo_gpu_target

@export("__kelvo_gpu_artifact_data")
def __kelvo_gpu_artifact_data(
    size: Pointer[__kelvo_gpu_size_t, MutAnyOrigin],
) abi("C") -> Pointer[Byte, ImmutAnyOrigin]:
    var info = __kelvo_gpu_compile_info[my_kernel,
        target=__kelvo_gpu_target["sm_90a"](),
        emission_kind="object",
    ]()
    size[] = __kelvo_gpu_size_t(info.asm.byte_length())
    return info.asm.as_bytes().unsafe_ptr().unsafe_origin_cast[
        ImmutAnyOrigin
    ]()

@export("__kelvo_gpu_artifact_name")
def __kelvo_gpu_artifact_name(
    size: Pointer[__kelvo_gpu_size_t, MutAnyOrigin],
) abi("C") -> Pointer[Byte, ImmutAnyOrigin]:
    var info = __kelvo_gpu_compile_info[my_kernel,
        target=__kelvo_gpu_target["sm_90a"](),
        emission_kind="object",
    ]()
    size[] = __kelvo_gpu_size_t(info.function_name.byte_length())
    return info.function_name.as_bytes().unsafe_ptr().unsafe_origin_cast[
        ImmutAnyOrigin
    ]()
)";

// The result is the session source, a newline if the source is not empty and lacks one at its end,
// then the fixed text with the function and accelerator put in. A source that already ends in
// newlines keeps them all, so "x = 1\n\n" gains nothing.
TEST(GPUArtifactSourceTest, SessionSourceThenTheThirtyFixedLines) {
  llvm::StringRef fixed(kFixedText);
  // Checks the expected text itself. The raw string starts with a newline directly after its
  // opening parenthesis, and that empty first line is one of the 30.
  EXPECT_EQ(fixed.count('\n'), 30u);
  struct {
    const char *source, *prefix;
  } cases[] = {
      {"def my_kernel():\n    pass", "def my_kernel():\n    pass\n"},
      {"def my_kernel():\n    pass\n", "def my_kernel():\n    pass\n"},
      {"x = 1\n\n", "x = 1\n\n"},
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(detail::makeGPUArtifactSource(c.source, "my_kernel", "sm_90a"),
              c.prefix + fixed.str());
  }
  // An empty session source leaves the fixed text's empty first line first.
  EXPECT_THAT(detail::makeGPUArtifactSource("", "k", "a"),
              StartsWith("\nfrom std.compile"));
}

// An empty home must leave the VANTREL_HOME assignment out altogether, rather than set it to
// nothing.
struct CommandCase {
  const char *name;
  const char *home;
  std::vector<std::string> imports;
  std::vector<std::string> expected;
};

// The compiler is started through env, whose arguments have a fixed order: first the -u option,
// then the assignments, then the program and its own arguments. Import paths are passed in the
// order given and relative ones stay relative. The input, "-o" and the output come last, which
// other code here counts on: ChildSeesItsCommandEnvironmentAndSource takes the input as the third
// argument from the end.
TEST(GPUCompilerCommandTest, ExactArgumentVector) {
  const CommandCase cases[] = {
      {"no home, no imports",
       "",
       {},
       {"/usr/bin/env", "-u", "VANTREL_ZARN_QEL_IMPORT_PATH",
        "VANTREL_CRASH_REPORTING_ENABLED=0", "/c/zarn", "build",
        "--emit=shared-lib", "/w/artifact.zarn", "-o", "/w/libartifact.so"}},
      {"home and imports",
       "/opt/home",
       {"/i/one", "rel/two"},
       {"/usr/bin/env", "-u", "VANTREL_ZARN_QEL_IMPORT_PATH",
        "VANTREL_CRASH_REPORTING_ENABLED=0", "VANTREL_HOME=/opt/home",
        "/c/zarn", "build", "--emit=shared-lib", "-I", "/i/one", "-I",
        "rel/two", "/w/artifact.zarn", "-o", "/w/libartifact.so"}},
  };
  for (const CommandCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Only strings are put together here, so none of these paths has to exist.
    EXPECT_EQ(detail::getGPUCompilerCommand("/c/zarn", c.home, c.imports,
                                            "/w/artifact.zarn",
                                            "/w/libartifact.so"),
              c.expected);
  }
}

// Checks the same command from the other side, by what the started script saw. The logs are
// overwritten on every run, so they are read before the next round of the loop.
TEST_F(GPUCompilerTest, ChildSeesItsCommandEnvironmentAndSource) {
  std::string zarn = writeCompiler(Behaviour::Build);
  std::string imports = root.at("imports");
  ASSERT_FALSE(llvm::sys::fs::create_directories(imports));
  // These two values are set to be overruled. Without the -u option and the assignment in the
  // command, the child would inherit both.
  env.set("VANTREL_ZARN_QEL_IMPORT_PATH", llvm::StringRef("/leaked"));
  env.set("VANTREL_CRASH_REPORTING_ENABLED", llvm::StringRef("1"));
  for (bool withHome : {false, true}) {
    SCOPED_TRACE(withHome ? "with home and imports" : "bare");
    std::vector<std::string> importPaths;
    // The second path does not exist. It is still handed to the compiler and does not make the
    // call fail.
    if (withHome)
      importPaths = {imports, root.at("missing")};
    // The empty cache argument falls back to the variable that SetUp left empty, so there is no
    // cache and both rounds start a child, even where they ask for the same thing.
    OfficialGPUCompiler compiler(zarn, withHome ? "/opt/kelvo-home" : "",
                                 importPaths, "sm_90a", "");
    expectArtifact(compiler.compile("def my_kernel():\n    pass", "my_kernel"),
                   kArtifact);
    std::vector<std::string> argv = loggedArgv();
    // Six is the length of the shortest command the script can log: its own path, "build", the
    // emit option, the input, "-o" and the output. The check also guards the index arithmetic that
    // follows.
    ASSERT_GE(argv.size(), 6u);
    std::string input = argv[argv.size() - 3];
    std::string output = argv.back();
    std::string work(llvm::sys::path::parent_path(input));
    EXPECT_THAT(work, StartsWith(tmp + "/kelvo-gpu."));
    // Each percent sign of the pattern is replaced by one character, so the length is known
    // although the name is not.
    EXPECT_EQ(work.size(), tmp.size() + strlen("/kelvo-gpu.%%%%%%"));
    EXPECT_EQ(input, work + "/artifact.zarn");
    EXPECT_EQ(output, work + "/libartifact.so");
    // The env part of the command is absent, since env consumes its own arguments and then runs
    // the script with the rest.
    std::vector<std::string> expected = {zarn, "build", "--emit=shared-lib"};
    for (const std::string &path : importPaths)
      expected.insert(expected.end(), {"-I", path});
    expected.insert(expected.end(), {input, "-o", output});
    EXPECT_EQ(argv, expected);

    std::vector<std::string> environment = loggedEnvironment();
    EXPECT_THAT(environment,
                ::testing::Contains("VANTREL_CRASH_REPORTING_ENABLED=0"));
    EXPECT_THAT(environment, ::testing::Not(::testing::Contains(
                                 StartsWith("VANTREL_ZARN_QEL_IMPORT_PATH="))));
    if (withHome)
      EXPECT_THAT(environment,
                  ::testing::Contains("VANTREL_HOME=/opt/kelvo-home"));
    else
      EXPECT_THAT(environment, ::testing::Not(::testing::Contains(
                                   StartsWith("VANTREL_HOME="))));
    // The rest of this process's environment goes along.
    EXPECT_THAT(environment,
                ::testing::Contains("FAKE_ZARN_LOG=" + root.at("log")));

    EXPECT_EQ(readText(root.at("log/source")),
              detail::makeGPUArtifactSource("def my_kernel():\n    pass",
                                            "my_kernel", "sm_90a"));
    // The work folder goes with the call.
    EXPECT_THAT(listFolder(tmp), ::testing::IsEmpty());
  }
  EXPECT_EQ(starts(), 2u);
}

//===----------------------------------------------------------------------===//
// Resolving the compiler
//===----------------------------------------------------------------------===//

TEST_F(GPUCompilerTest, CompilerResolutionOrder) {
  // The three scripts behave alike and differ only in their path. Each logs the path it was
  // started by, and that tells which one was chosen.
  std::string field = writeCompiler(Behaviour::Build, "field/zarn");
  std::string fromEnv = writeCompiler(Behaviour::Build, "env/zarn");
  std::string onPath = writeCompiler(Behaviour::Build, "path/zarn");
  ASSERT_FALSE(llvm::sys::fs::create_directories(root.at("empty")));
  // The folder without a compiler comes first, so the search has to go on past it.
  std::string searchPath = root.at("empty") + ":" + root.at("path");
  struct {
    const char *name;
    std::string field;
    // No value means the variable is unset. That is different from an empty one, which is tried at
    // the end of this test.
    std::optional<std::string> variable;
    std::string path;
    std::string expected;
  } cases[] = {
      {"field first", field, fromEnv, searchPath, field},
      {"then the variable", "", fromEnv, searchPath, fromEnv},
      {"then PATH", "", std::nullopt, searchPath, onPath},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.variable)
      env.set("KELVO_ZARN_COMPILER", llvm::StringRef(*c.variable));
    else
      env.unset("KELVO_ZARN_COMPILER");
    env.set("PATH", llvm::StringRef(c.path));
    OfficialGPUCompiler compiler(c.field, "", {}, "sm_90a", "");
    expectArtifact(compiler.compile("", "k"), kArtifact);
    ASSERT_FALSE(loggedArgv().empty());
    EXPECT_EQ(loggedArgv().front(), c.expected);
  }
  EXPECT_EQ(starts(), 3u);

  // Nothing anywhere: no child at all.
  env.unset("KELVO_ZARN_COMPILER");
  // PATH still names a folder, but one with nothing in it, so all three sources come up empty.
  env.set("PATH", llvm::StringRef(root.at("empty")));
  // This object is used again below, after the environment has changed, and gives a different
  // error. The compiler is therefore looked up by compile and not fixed at construction.
  OfficialGPUCompiler none("", "", {}, "sm_90a", "");
  Q::ErrorOr<GPUArtifact> missing = none.compile("", "k");
  ASSERT_FALSE(missing);
  EXPECT_STREQ(missing.getError(),
               "could not find the official 'zarn' compiler on PATH");
  EXPECT_EQ(starts(), 3u);

  // A variable set to nothing is taken as it is, and is no program.
  env.set("KELVO_ZARN_COMPILER", llvm::StringRef(""));
  // PATH now leads to a working compiler again. The call must fail all the same, because a
  // variable that is set ends the search even when it is empty.
  env.set("PATH", llvm::StringRef(searchPath));
  Q::ErrorOr<GPUArtifact> empty = none.compile("", "k");
  ASSERT_FALSE(empty);
  EXPECT_THAT(empty.getError(),
              StartsWith("official Zarn GPU compilation failed:\n"));
  EXPECT_EQ(starts(), 3u);
}

//===----------------------------------------------------------------------===//
// Checks before any child
//===----------------------------------------------------------------------===//

TEST_F(GPUCompilerTest, FunctionNameAndAcceleratorChecks) {
  std::string zarn = writeCompiler(Behaviour::Build);
  std::string cache = root.at("cache");
  // The accepted rows show a leading underscore, digits after the first character, and a dot and
  // dash in the accelerator. The length in the message counts bytes, not characters: "k" followed
  // by the two bytes of an accented letter is reported as 3 bytes.
  struct {
    const char *function, *accelerator;
    const char *error; // null: accepted
  } cases[] = {
      {"k2_", "sm_90a", nullptr},
      {"_k", "a1.b-c", nullptr},
      {"2k", "sm_90a",
       "GPU compilation currently requires a top-level, non-parameterized "
       "function with an ordinary identifier; received '2k' (2 bytes)"},
      {"k-2", "sm_90a",
       "GPU compilation currently requires a top-level, non-parameterized "
       "function with an ordinary identifier; received 'k-2' (3 bytes)"},
      {"k.x", "sm_90a",
       "GPU compilation currently requires a top-level, non-parameterized "
       "function with an ordinary identifier; received 'k.x' (3 bytes)"},
      {"", "sm_90a",
       "GPU compilation currently requires a top-level, non-parameterized "
       "function with an ordinary identifier; received '' (0 bytes)"},
      {"k\xc3\xa9", "sm_90a",
       "GPU compilation currently requires a top-level, non-parameterized "
       "function with an ordinary identifier; received 'k\xc3\xa9' (3 "
       "bytes)"},
      // The name is checked first.
      {"2k", "",
       "GPU compilation currently requires a top-level, non-parameterized "
       "function with an ordinary identifier; received '2k' (2 bytes)"},
      {"k", "", "GPU compilation requires SessionOptions.targetAccelerator"},
      {"k", "sm 90",
       "GPU compilation requires SessionOptions.targetAccelerator"},
      {"k", "sm\"90",
       "GPU compilation requires SessionOptions.targetAccelerator"},
      {"k", "sm/90",
       "GPU compilation requires SessionOptions.targetAccelerator"},
  };
  unsigned expectedStarts = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.function) + " for " + c.accelerator);
    OfficialGPUCompiler compiler(zarn, "", {}, c.accelerator, cache);
    // A valid entry under exactly this request's key must not be read when
    // a check fails.
    Q::ErrorOr<std::string> fingerprint =
        compiler.getToolchainFingerprint(zarn);
    ASSERT_TRUE(fingerprint) << fingerprint.getError();
    // Put together the way compile does it: the fingerprint of the toolchain, then the generated
    // source, which contains both the function and the accelerator. Each accepted row therefore
    // has a key of its own.
    std::string key = detail::getGPUArtifactCacheKey(
        *fingerprint,
        detail::makeGPUArtifactSource("x = 1", c.function, c.accelerator));
    // Differs from what the fake compiler builds, so returning it by mistake would be noticed.
    GPUArtifact cached{"cached", "cached object"};
    // Planted only for the rejected rows. An accepted row must find no entry, or it would be a hit
    // and start no child.
    if (c.error)
      root.write("cache/" + key + ".artifact",
                 detail::encodeGPUCacheEntry(cached));
    Q::ErrorOr<GPUArtifact> result = compiler.compile("x = 1", c.function);
    if (!c.error) {
      expectArtifact(result, kArtifact);
      ++expectedStarts;
    } else {
      ASSERT_FALSE(result);
      EXPECT_STREQ(result.getError(), c.error);
    }
    // Compared in every row, so a rejected request that started a child would fail in its own row
    // and not at the end.
    EXPECT_EQ(starts(), expectedStarts);
  }
}

//===----------------------------------------------------------------------===//
// Failures of the child and of loading
//===----------------------------------------------------------------------===//

TEST_F(GPUCompilerTest, ChildAndLoadFailures) {
  // Each row is a different way to fail, in the order they can occur: a bad exit with or without
  // output, death by a signal, a file that does not load, and a library without the two functions.
  // With nothing captured the message ends without a colon. After a crash, the description of the
  // signal comes before the captured text.
  struct {
    const char *name;
    Behaviour behaviour;
    // The prefix is used where the message goes on with the work folder, whose name is random, and
    // with text from the system's loader.
    std::string exact;  // when not empty
    std::string prefix; // otherwise
  } cases[] = {
      {"diagnostics on both streams", Behaviour::Fail,
       "official Zarn GPU compilation failed:\nnote: from the output "
       "stream\nerror: cannot compile kernel\n",
       ""},
      {"silent failure", Behaviour::FailQuietly,
       "official Zarn GPU compilation failed", ""},
      {"crash", Behaviour::Crash,
       std::string("official Zarn GPU compilation failed:\n") +
           strsignal(SIGSEGV) + "\nabout to crash\n",
       ""},
      {"no library", Behaviour::NotALibrary, "",
       "could not load official Zarn GPU artifact: " + tmp},
      {"no exports", Behaviour::NoExports,
       "official Zarn GPU artifact omitted its metadata exports", ""},
  };
  // A cache is used so that the row can show that a failure is not stored.
  std::string cache = root.at("cache");
  unsigned expectedStarts = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string zarn = writeCompiler(c.behaviour);
    // The same object serves both the failing call and the good one after it, while the script at
    // its path is replaced in between.
    OfficialGPUCompiler compiler(zarn, "", {}, "sm_90a", cache);
    Q::ErrorOr<GPUArtifact> result = compiler.compile("x = 1", "k");
    ++expectedStarts;
    ASSERT_FALSE(result);
    if (!c.exact.empty())
      EXPECT_EQ(result.getError(), c.exact);
    else
      EXPECT_THAT(result.getError(), StartsWith(c.prefix));
    EXPECT_EQ(starts(), expectedStarts);
    // The work folder must also go when the child or the loading fails, not only after a good
    // build.
    EXPECT_THAT(listFolder(tmp), ::testing::IsEmpty());
    EXPECT_THAT(cacheFiles(cache), ::testing::IsEmpty());
    // A failure leaves the compiler as it was: the next call builds.
    writeCompiler(Behaviour::Build);
    expectArtifact(compiler.compile("x = 1", "k"), kArtifact);
    ++expectedStarts;
    ASSERT_EQ(cacheFiles(cache).size(), 1u);
    // The working script has the same bytes in every row and so leads to the same key. With the
    // entry left in place, the next row would not start from an empty cache, and its second call
    // would be a hit without a child.
    llvm::sys::fs::remove_directories(cache);
  }
}

TEST_F(GPUCompilerTest, WorkFolderThatCannotBeMade) {
  std::string zarn = writeCompiler(Behaviour::Build);
  // Nothing can be created below a regular file, whoever runs the test, so this fails for root
  // too, unlike a folder with its permissions taken away.
  std::string blocker = root.write("blocker", "a file");
  env.set("TMPDIR", llvm::StringRef(blocker + "/tmp"));
  // The same failure is provoked directly to obtain the expected text. compile must pass that
  // error on unchanged, without a prefix of its own.
  Q::ErrorOr<Q::TempDir> direct = Q::TempDir::create("kelvo-gpu.%%%%%%");
  ASSERT_FALSE(direct);
  OfficialGPUCompiler compiler(zarn, "", {}, "sm_90a", "");
  Q::ErrorOr<GPUArtifact> result = compiler.compile("", "k");
  ASSERT_FALSE(result);
  EXPECT_STREQ(result.getError(), direct.getError());
  EXPECT_EQ(starts(), 0u);
}

TEST_F(GPUCompilerTest, GeneratedSourceThatCannotBeWritten) {
  std::string zarn = writeCompiler(Behaviour::Build);
  OfficialGPUCompiler compiler(zarn, "", {}, "sm_90a", "");
  // Done in a child process because the limits apply to a whole process, and an ordinary user
  // cannot raise a hard limit again once it has been lowered.
  std::string error = Q::Testing::runInChild([&]() -> std::string {
    // No file may grow, so the generated source cannot be written.
    ::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are zero. As the signal is ignored, a write past the limit
    // fails with an error instead of ending the process.
    struct rlimit limit = {0, 0};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return "setrlimit failed";
    Q::ErrorOr<GPUArtifact> result = compiler.compile("x = 1", "k");
    return result ? "built" : result.getError();
  });
  EXPECT_EQ(error,
            "could not write temporary GPU compilation source: " +
                std::make_error_code(std::errc::file_too_large).message());
  EXPECT_EQ(starts(), 0u);
  EXPECT_THAT(listFolder(tmp), ::testing::IsEmpty());
}

//===----------------------------------------------------------------------===//
// The toolchain fingerprint
//===----------------------------------------------------------------------===//

TEST_F(GPUCompilerTest, FingerprintHashesCompilerAndSortedImportSources) {
  // No script is needed here: the fingerprint reads the bytes of the compiler and does not run it.
  std::string zarn = root.write("bin/zarn", "compiler bytes");
  std::string dir = root.at("imports");
  // Component order puts a/b.zarn before a-b.zarn; a flat string order
  // would not, since '-' sorts before '/'.
  root.write("imports/a-b.zarn", "dash");
  // Of the files under this folder, only the extensions .zarn, .zarnpkg and .zarnc count, in lower
  // case and at the very end of the name. The file named just ".zarn" has no extension and is left
  // out as well.
  root.write("imports/a/b.zarn", "nested");
  root.write("imports/a.zarnpkg", "package");
  root.write("imports/c/d/e.zarnc", "compiled");
  root.write("imports/notes.txt", "ignored");
  root.write("imports/.zarn", "no extension");
  root.write("imports/upper.ZARN", "other case");
  root.write("imports/x.zarn.bak", "other extension");
  std::string single = root.write("single/one.zarn", "single file");
  std::string missing = root.at("missing");
  // The target is created only afterwards, which a symbolic link allows. The file behind the link
  // is missing from the expected hash below, so entering linked folders would change the result.
  ASSERT_EQ(
      ::symlink(root.at("other").c_str(), root.at("imports/linked").c_str()),
      0);
  root.write("other/hidden.zarn", "behind a link");

  // Repeats the hashing by hand: a version tag without a length, the compiler's label and
  // contents, then for each import path its index and the path as given. Under a folder, every
  // source adds its relative name and contents in sorted order; a path that is itself a file adds
  // its file name and contents.
  llvm::SHA256 hash;
  hash.update("kelvo-gpu-toolchain-v1");
  frame(hash, "compiler");
  frame(hash, "compiler bytes");
  frame(hash, "0");
  frame(hash, dir);
  for (auto [name, contents] :
       {std::pair{"a/b.zarn", "nested"}, std::pair{"a-b.zarn", "dash"},
        std::pair{"a.zarnpkg", "package"},
        std::pair{"c/d/e.zarnc", "compiled"}}) {
    frame(hash, name);
    frame(hash, contents);
  }
  frame(hash, "1");
  frame(hash, single);
  frame(hash, "one.zarn");
  frame(hash, "single file");
  // A path that does not exist adds its index and name and nothing else. It is not an error, and
  // the fingerprint changes once files appear there.
  frame(hash, "2");
  frame(hash, missing);

  // The compiler to hash is passed to the call below, so the constructor can do without one.
  OfficialGPUCompiler compiler("", "", {dir, single, missing}, "a", "");
  Q::ErrorOr<std::string> fingerprint = compiler.getToolchainFingerprint(zarn);
  ASSERT_TRUE(fingerprint) << fingerprint.getError();
  EXPECT_EQ(*fingerprint, hex(hash));
  EXPECT_EQ(fingerprint->size(), 64u);
}

TEST_F(GPUCompilerTest, FingerprintChangesWithWhatTheBuildReads) {
  std::string zarn = root.write("bin/zarn", "compiler bytes");
  std::string one = root.at("one"), two = root.at("two");
  root.write("one/m.zarn", "module");
  root.write("one/sub/p.zarnc", "compiled");
  root.write("two/q.zarn", "other");
  // Builds a new object every time, so equal results cannot come from a value kept in memory. An
  // error is recorded and gives an empty string.
  auto fingerprintOf = [&](std::vector<std::string> paths) {
    OfficialGPUCompiler compiler("", "", std::move(paths), "a", "");
    Q::ErrorOr<std::string> result = compiler.getToolchainFingerprint(zarn);
    EXPECT_TRUE(result) << result.getError();
    return result ? *result : std::string();
  };
  std::string base = fingerprintOf({one, two});
  EXPECT_EQ(fingerprintOf({one, two}), base) << "not deterministic";
  // Search order can decide which module an import finds, so the same two paths the other way
  // round must give another value.
  EXPECT_NE(fingerprintOf({two, one}), base) << "import order";

  root.write("one/readme.txt", "notes");
  EXPECT_EQ(fingerprintOf({one, two}), base) << "a .txt file";

  // The new text has the same length as the old one, so a check of file sizes alone would miss the
  // change.
  root.write("one/sub/p.zarnc", "compilee");
  EXPECT_NE(fingerprintOf({one, two}), base) << "one byte of a .zarnc";
  root.write("one/sub/p.zarnc", "compiled");
  // The file has been rewritten with its old contents and the value is back as well, so
  // modification times play no part.
  EXPECT_EQ(fingerprintOf({one, two}), base);

  // Moving the file leaves the set of names and bytes as it was and changes only the import path
  // it belongs to, which is enough to change the value.
  ASSERT_FALSE(
      llvm::sys::fs::rename(root.at("one/m.zarn"), root.at("two/m.zarn")));
  EXPECT_NE(fingerprintOf({one, two}), base) << "a file moved between paths";
  ASSERT_FALSE(
      llvm::sys::fs::rename(root.at("two/m.zarn"), root.at("one/m.zarn")));
  EXPECT_EQ(fingerprintOf({one, two}), base);

  // A link to a source file is followed; a link to a folder is not.
  ASSERT_EQ(::symlink(root.at("two").c_str(), root.at("one/dirlink").c_str()),
            0);
  EXPECT_EQ(fingerprintOf({one, two}), base) << "a link to a folder";
  ASSERT_EQ(::symlink(root.at("two/q.zarn").c_str(),
                      root.at("one/filelink.zarn").c_str()),
            0);
  EXPECT_NE(fingerprintOf({one, two}), base) << "a link to a source";

  // The link made above stays in place, so the base value no longer applies. The comparison of the
  // compiler bytes therefore uses no import paths, and again changes one byte without changing the
  // length.
  root.write("bin/zarn", "compiler bytez");
  EXPECT_NE(fingerprintOf({}), fingerprintOf({one, two}));
  std::string compilerOnly = fingerprintOf({});
  root.write("bin/zarn", "compiler bytes");
  EXPECT_NE(fingerprintOf({}), compilerOnly) << "the compiler file";
}

TEST_F(GPUCompilerTest, FingerprintErrors) {
  std::string zarn = root.write("bin/zarn", "compiler bytes");
  std::string fifo = root.at("fifo");
  // A FIFO is neither a file nor a folder. A plain open for reading would wait until some process
  // opened it for writing, so the test also shows that the kind is found out first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = root.at("folder");
  ASSERT_FALSE(llvm::sys::fs::create_directories(folder));
  // The messages tell the two roles apart, "compiler input" for a file that is read and "import
  // path" for a path of the wrong kind. In the last row a good folder comes first, and the error
  // must name the second path.
  struct {
    const char *name;
    std::string compiler;
    std::vector<std::string> imports;
    std::string error;
  } cases[] = {
      {"missing compiler",
       root.at("nowhere/zarn"),
       {},
       "could not fingerprint GPU compiler input '" + root.at("nowhere/zarn") +
           "': No such file or directory"},
      {"compiler is a folder",
       folder,
       {},
       "could not fingerprint GPU compiler input '" + folder +
           "': Is a directory"},
      {"import path of another kind",
       zarn,
       {folder, fifo},
       "could not fingerprint GPU import path '" + fifo + "': Not a directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OfficialGPUCompiler compiler("", "", c.imports, "a", "");
    Q::ErrorOr<std::string> result =
        compiler.getToolchainFingerprint(c.compiler);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.getError(), c.error);
  }
}

// Checks three degrees of missing access. A closed subfolder is skipped, while a source that is
// listed but cannot be read, or an import folder that cannot be opened, is an error.
TEST_F(GPUCompilerTest, FingerprintOfUnreadableInputs) {
  std::string zarn = root.write("bin/zarn", "compiler bytes");
  std::string imports = root.at("imports");
  std::string locked = root.write("imports/locked.zarn", "secret");
  root.write("imports/open.zarn", "open");
  std::string closed = root.at("imports/closed");
  root.write("imports/closed/inside.zarn", "unseen");
  OfficialGPUCompiler compiler("", "", {imports}, "a", "");
  // Permissions keep root out of nothing: a root run checks them in a child
  // that has become an ordinary user.
  std::string outcome = Q::Testing::runInChild([&]() -> std::string {
    if (::geteuid() == 0) {
      // Only the folders of this test run, never the shared ones above.
      const char *runRoot = std::getenv("KELVO_TEST_ROOT");
      // The loops below change modes and owners, so a folder outside the run's own must stop the
      // test before anything is touched.
      if (!runRoot || !root.path().starts_with(runRoot))
        return "the test folder is not below the run's own folder";
      // Walks up from the test's folder to the run's folder and stops when the path becomes
      // shorter than that. Each folder on the way has to let other users through, or the ordinary
      // user could not reach the files.
      for (llvm::StringRef folder = root.path();
           folder.size() >= strlen(runRoot);
           folder = llvm::sys::path::parent_path(folder))
        ::chmod(folder.str().c_str(), 0755);
      // A process that is not root can change the mode only of files it owns, and the steps below
      // call chmod after root has been given up.
      for (const auto &entry :
           std::filesystem::recursive_directory_iterator(root.path().str()))
        if (::chown(entry.path().c_str(), 65534, 65534) != 0)
          return "chown failed";
      // The group has to change first: once the user is no longer root, the process may not pick a
      // new group.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        return "cannot become an ordinary user";
    }
    std::string text;
    // Collects the outcomes as text, which the child returns in one piece for the parent to
    // compare.
    auto record = [&](llvm::StringRef step) {
      Q::ErrorOr<std::string> result = compiler.getToolchainFingerprint(zarn);
      text += step.str() + ": " + (result ? "ok" : result.getError()) + "\n";
    };
    // The modes add up, so this subfolder stays closed during the later steps as well.
    if (::chmod(closed.c_str(), 0) != 0)
      return "chmod failed";
    record("closed subfolder");
    if (::chmod(locked.c_str(), 0) != 0)
      return "chmod failed";
    record("locked file");
    if (::chmod(imports.c_str(), 0) != 0)
      return "chmod failed";
    // The import folder is closed last, since the files inside could not be changed through a
    // closed folder. For the same reason it is opened again first, before the two entries below
    // it, and the restored modes let the folder be removed.
    record("closed import folder");
    ::chmod(imports.c_str(), 0755);
    ::chmod(closed.c_str(), 0755);
    ::chmod(locked.c_str(), 0644);
    return text;
  });
  // The unreadable source is reported as a "compiler input", like the compiler itself, and "import
  // path" appears only when the folder cannot be opened.
  EXPECT_EQ(outcome, "closed subfolder: ok\n"
                     "locked file: could not fingerprint GPU compiler input '" +
                         locked +
                         "': Permission denied\n"
                         "closed import folder: could not fingerprint GPU "
                         "import path '" +
                         imports + "': Permission denied\n");
}

//===----------------------------------------------------------------------===//
// The cache
//===----------------------------------------------------------------------===//

TEST(GPUArtifactCacheKeyTest, FramedFingerprintThenGeneratedSource) {
  // Works out the key by hand: an unframed tag, then the two framed fields. The two empty strings
  // still add "0:" each.
  for (auto [fingerprint, generated] :
       {std::pair{"", ""}, std::pair{"ab", "c"}, std::pair{"a", "bc"}}) {
    llvm::SHA256 hash;
    hash.update("kelvo-gpu-artifact-v1");
    frame(hash, fingerprint);
    frame(hash, generated);
    EXPECT_EQ(detail::getGPUArtifactCacheKey(fingerprint, generated),
              hex(hash));
  }
  // Framing keeps the boundary between the two fields.
  EXPECT_NE(detail::getGPUArtifactCacheKey("ab", "c"),
            detail::getGPUArtifactCacheKey("a", "bc"));
}

TEST_F(GPUCompilerTest, CacheHitSkipsTheChild) {
  std::string zarn = writeCompiler(Behaviour::Build);
  std::string imports = root.at("imports");
  root.write("imports/m.zarn", "module");
  // Two levels deep, and neither level exists, so storing the first entry has to create the
  // parents too.
  std::string cache = root.at("cache/nested");
  OfficialGPUCompiler compiler(zarn, "", {imports}, "sm_90a", cache);
  expectArtifact(compiler.compile("x = 1", "k"), kArtifact);
  EXPECT_EQ(starts(), 1u);

  Q::ErrorOr<std::string> fingerprint = compiler.getToolchainFingerprint(zarn);
  ASSERT_TRUE(fingerprint) << fingerprint.getError();
  std::string key = detail::getGPUArtifactCacheKey(
      *fingerprint, detail::makeGPUArtifactSource("x = 1", "k", "sm_90a"));
  // Exactly one file named after the key: the entry is where a later call looks for it, and no
  // temporary file is left beside it.
  EXPECT_THAT(cacheFiles(cache), ::testing::ElementsAre(key + ".artifact"));
  EXPECT_EQ(readText(cache + "/" + key + ".artifact"),
            detail::encodeGPUCacheEntry(kArtifact));

  // What the library would now report no longer matters.
  setArtifact({"changed", "changed"});
  // The C source of the artifact is not an input of the key, so this is a hit. The old result
  // shows that it was read from the cache and not built again.
  expectArtifact(compiler.compile("x = 1", "k"), kArtifact);
  EXPECT_EQ(starts(), 1u);

  // Each input of the key misses on its own.
  GPUArtifact changed{"changed", "changed"};
  // From here on each call changes one input: the session source, the function, the accelerator
  // and an imported file. The first three change the generated source, the last one the
  // fingerprint.
  expectArtifact(compiler.compile("x = 2", "k"), changed);
  EXPECT_EQ(starts(), 2u);
  expectArtifact(compiler.compile("x = 1", "k2"), changed);
  EXPECT_EQ(starts(), 3u);
  OfficialGPUCompiler otherTarget(zarn, "", {imports}, "sm_80", cache);
  expectArtifact(otherTarget.compile("x = 1", "k"), changed);
  EXPECT_EQ(starts(), 4u);
  root.write("imports/m.zarn", "module, changed");
  expectArtifact(compiler.compile("x = 1", "k"), changed);
  EXPECT_EQ(starts(), 5u);
  // One entry for the first build and one for each of the four changes. Older entries are kept,
  // not replaced, when the inputs change.
  EXPECT_EQ(cacheFiles(cache).size(), 5u);
  // This source was already stored, but under the fingerprint from before the import changed, so
  // it misses again.
  expectArtifact(compiler.compile("x = 2", "k"), changed);
  EXPECT_EQ(starts(), 6u) << "the source under the import path changed";
}

TEST_F(GPUCompilerTest, DamagedEntriesAreMissesAndReplaced) {
  std::string zarn = writeCompiler(Behaviour::Build);
  std::string cache = root.at("cache");
  OfficialGPUCompiler compiler(zarn, "", {}, "sm_90a", cache);
  Q::ErrorOr<std::string> fingerprint = compiler.getToolchainFingerprint(zarn);
  ASSERT_TRUE(fingerprint) << fingerprint.getError();
  // Worked out in advance, so that damaged bytes can be put exactly where compile will look.
  std::string entry =
      cache + "/" +
      detail::getGPUArtifactCacheKey(
          *fingerprint, detail::makeGPUArtifactSource("", "k", "sm_90a")) +
      ".artifact";
  // An entry is the 9-byte magic, the length of the function name in 8 bytes with the lowest
  // first, the name, and then the object up to the end of the file. The header thus takes 17
  // bytes.
  auto withLength = [](uint64_t length, llvm::StringRef rest) {
    std::string bytes = "KELVOGPU1";
    for (int i = 0; i < 8; ++i)
      bytes.push_back(char(length >> (8 * i)));
    return bytes + rest.str();
  };
  // The wrapping length is the subtle row: 17 plus the largest 64-bit number wraps round to 16,
  // less than the 20 bytes of the file, so a reader that compared the sum with the size would
  // accept it. The 16-byte row is one byte short of a header.
  struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short", withLength(0, "").substr(0, 16)},
      {"bad magic", "KELVOGPU2" + withLength(1, "kx").substr(9)},
      {"name longer than the file", withLength(3, "ab")},
      {"length that wraps", withLength(~uint64_t(0), "abc")},
      {"name without an object", withLength(2, "ab")},
  };
  unsigned expectedStarts = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // write takes a path relative to the test's folder, so that folder and the slash after it are
    // cut off.
    root.write(llvm::StringRef(entry).drop_front(root.path().size() + 1),
               c.bytes);
    expectArtifact(compiler.compile("", "k"), kArtifact);
    EXPECT_EQ(starts(), ++expectedStarts);
    // A damaged entry does not block its key: the rebuilt result takes its place under the same
    // name.
    EXPECT_EQ(readText(entry), detail::encodeGPUCacheEntry(kArtifact));
    EXPECT_THAT(cacheFiles(cache),
                ::testing::ElementsAre(llvm::sys::path::filename(entry)));
  }
  // Exactly the header with N = 0 is the empty artifact, and a hit.
  root.write(llvm::StringRef(entry).drop_front(root.path().size() + 1),
             withLength(0, ""));
  // An empty object is accepted only together with an empty name. The empty result and the
  // unchanged count show that the entry was read and nothing was built.
  expectArtifact(compiler.compile("", "k"), GPUArtifact{});
  EXPECT_EQ(starts(), expectedStarts);
}

TEST(GPUCacheEntryTest, ReaderTable) {
  auto withLength = [](uint64_t length, llvm::StringRef rest) {
    std::string bytes = "KELVOGPU1";
    for (int i = 0; i < 8; ++i)
      bytes.push_back(char(length >> (8 * i)));
    return bytes + rest.str();
  };
  // Unlike the test before it, this one calls the reader directly and can compare what was parsed.
  // The wrapping row is chosen so that the header and the length add up to exactly 2 to the power
  // of 64, which wraps to 0. A name with nothing after it is refused, while an object without a
  // name is accepted.
  struct {
    const char *name;
    std::string bytes;
    std::optional<GPUArtifact> expected;
  } cases[] = {
      {"empty artifact", withLength(0, ""), GPUArtifact{}},
      {"object only", withLength(0, "obj"), GPUArtifact{"", "obj"}},
      {"name and object", withLength(2, "knobj"), GPUArtifact{"kn", "obj"}},
      {"length in every byte", withLength(0x0102030405060708, "x"),
       std::nullopt},
      {"name without object", withLength(3, "abc"), std::nullopt},
      {"name too long", withLength(4, "abc"), std::nullopt},
      {"wrapping length", withLength(~uint64_t(0) - 16, "abc"), std::nullopt},
      {"16 bytes", withLength(0, "").substr(0, 16), std::nullopt},
      {"lower-case magic", "kelvogpu1" + withLength(0, "o").substr(9),
       std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<GPUArtifact> parsed = detail::parseGPUCacheEntry(c.bytes);
    // Must be an ASSERT, since the lines below read both values once one of them is present.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (!parsed)
      continue;
    EXPECT_EQ(parsed->functionName, c.expected->functionName);
    EXPECT_EQ(parsed->objectData, c.expected->objectData);
    // Encoding the parsed entry must give back the very same bytes, so the writer and the reader
    // agree on the format.
    EXPECT_EQ(detail::encodeGPUCacheEntry(*parsed), c.bytes);
  }
}

TEST(GPUCacheEntryTest, EveryTruncationOfAnEntry) {
  std::string whole = detail::encodeGPUCacheEntry(kArtifact);
  // Includes the full length, so the whole entry is checked as well. The header and the 9-byte
  // name end at 26 and the entry at 35: lengths 0 to 26 must be refused, and 27 to 35 give 1 to 9
  // bytes of object.
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    std::optional<GPUArtifact> parsed =
        detail::parseGPUCacheEntry(llvm::StringRef(whole).take_front(length));
    // The object runs to the end of the file, so only a cut inside it can
    // still read; the name must then be whole.
    size_t objectStart = 17 + kArtifact.functionName.size();
    ASSERT_EQ(parsed.has_value(), length > objectStart);
    if (parsed) {
      EXPECT_EQ(parsed->functionName, kArtifact.functionName);
      // A cut inside the object goes unnoticed by the reader and just gives a shorter object.
      // Entries must therefore appear under their final name only when complete.
      EXPECT_EQ(parsed->objectData,
                kArtifact.objectData.substr(0, length - objectStart));
    }
  }
}

TEST_F(GPUCompilerTest, FailedFingerprintBypassesTheCache) {
  std::string zarn = writeCompiler(Behaviour::Build);
  std::string fifo = root.at("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string cache = root.at("cache");
  // The FIFO makes the fingerprint fail. Without a fingerprint there is no key, so the call
  // neither reads nor stores an entry, but it still builds and returns the artifact.
  OfficialGPUCompiler compiler(zarn, "", {fifo}, "sm_90a", cache);
  for (unsigned i = 1; i <= 2; ++i) {
    expectArtifact(compiler.compile("", "k"), kArtifact);
    EXPECT_EQ(starts(), i);
  }
  EXPECT_FALSE(llvm::sys::fs::exists(cache));
}

TEST_F(GPUCompilerTest, NothingStoredWhenInputsChangeDuringTheBuild) {
  std::string zarn = writeCompiler(Behaviour::TouchImports);
  std::string source = root.write("imports/m.zarn", "module");
  // Names the file that the script appends to once it has built the library.
  env.set("FAKE_ZARN_TOUCH", llvm::StringRef(source));
  std::string cache = root.at("cache");
  OfficialGPUCompiler compiler(zarn, "", {root.at("imports")}, "sm_90a", cache);
  // The caller still gets the artifact, but it is not stored: the sources at the end differ from
  // those behind the key, so it is no longer certain which of them the build read.
  expectArtifact(compiler.compile("", "k"), kArtifact);
  EXPECT_THAT(cacheFiles(cache), ::testing::IsEmpty());
}

TEST_F(GPUCompilerTest, CacheFolderThatCannotBeMade) {
  std::string zarn = writeCompiler(Behaviour::Build);
  std::string blocker = root.write("blocker", "a file");
  // The cache would have to lie below a regular file and cannot be created. That does not reach
  // the caller as an error; each call simply builds anew.
  OfficialGPUCompiler compiler(zarn, "", {}, "sm_90a", blocker + "/cache");
  for (unsigned i = 1; i <= 2; ++i) {
    expectArtifact(compiler.compile("", "k"), kArtifact);
    EXPECT_EQ(starts(), i);
  }
}

TEST_F(GPUCompilerTest, DefaultCacheFolderIsUsed) {
  std::string zarn = writeCompiler(Behaviour::Build);
  // SetUp set this variable to an empty value, which turns the cache off. It has to be unset for
  // the default folder to come into play.
  env.unset("KELVO_GPU_CACHE_DIR");
  env.set("XDG_CACHE_HOME", llvm::StringRef(root.at("xdg")));
  OfficialGPUCompiler compiler(zarn, "", {}, "sm_90a", "");
  expectArtifact(compiler.compile("", "k"), kArtifact);
  EXPECT_EQ(cacheFiles(root.at("xdg/kelvo/gpu")).size(), 1u);
  // The second call is a hit, so the default folder is read as well as written.
  expectArtifact(compiler.compile("", "k"), kArtifact);
  EXPECT_EQ(starts(), 1u);
}

//===----------------------------------------------------------------------===//
// Concurrency
//===----------------------------------------------------------------------===//

TEST_F(GPUCompilerTest, ConcurrentCompilesShareOneCache) {
  std::string zarn = writeCompiler(Behaviour::Build);
  std::string cache = root.at("cache");
  // All threads call compile on this one object, so the test covers its shared state as well as
  // the cache folder.
  OfficialGPUCompiler compiler(zarn, "", {}, "sm_90a", cache);
  constexpr unsigned kThreads = 8;
  // Sized in advance with one slot per thread, so each thread writes only its own element and no
  // lock is needed. The checks wait until the threads are done.
  std::vector<std::string> errors(kThreads);
  Q::Testing::runTogether(kThreads, [&](unsigned i) {
    // Two threads per key: both writers of a key must leave a whole entry.
    std::string name = "k" + std::to_string(i / 2);
    // The fake library reports the same artifact whatever function is asked for, so one expected
    // value fits every thread.
    Q::ErrorOr<GPUArtifact> result = compiler.compile("x = 1", name);
    if (!result)
      errors[i] = result.getError();
    else if (result->functionName != kArtifact.functionName ||
             result->objectData != kArtifact.objectData)
      errors[i] = "wrong artifact";
  });
  for (const std::string &error : errors)
    EXPECT_EQ(error, "");
  std::vector<std::string> files = cacheFiles(cache);
  // Eight threads over four names, "k0" to "k3", leave four entries. The number of children is not
  // checked, because two threads with the same key may both miss or one may find the other's
  // entry.
  ASSERT_EQ(files.size(), kThreads / 2);
  for (const std::string &file : files) {
    EXPECT_THAT(file, ::testing::EndsWith(".artifact"));
    EXPECT_EQ(readText(cache + "/" + file),
              detail::encodeGPUCacheEntry(kArtifact));
  }
  EXPECT_THAT(listFolder(tmp), ::testing::IsEmpty());
}

} // namespace
