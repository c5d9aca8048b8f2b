//===- SharedObjectTest.cpp - Objects linked into shared libraries --------===//

#include "BROX/Compiler/SharedObject.h"

#include "CompilerTestUtils.h"
#include "SplitTestUtils.h"

#include "BROX/Compiler/LlcPasses.h"
#include "BROX/Compiler/SaveAsmOutput.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Program.h"
#include "llvm/Target/TargetMachine.h"

#include "gtest/gtest.h"

#include <dlfcn.h>
#include <filesystem>

using namespace Q;
using namespace Q::BROX;

namespace {

// Runs createSharedObject against a shell script that takes the linker's place, and finally
// against a real linker. The script records its arguments and then either writes a tiny library or
// fails, which lets the tests check the command line for ELF and Mach-O triples, the error texts,
// the save-temps copy and the removal of temporary files. The fixture points TMPDIR at a folder of
// its own, so leftovers are found by listing it. The last test compiles IR to an object, links it
// and calls the result through dlopen; it is skipped when ld.lld-22 is not found.
CompilationOptions optionsFor(std::string triple = "x86_64-unknown-linux-gnu") {
  return CompilerTesting::hostOptions(2, std::move(triple), "");
}
using CompilerTesting::listFolder;

// Two folders keep the checks apart: tmp must be empty after a link, while bin holds the script
// and its recorded arguments. env is declared last, so it is destroyed before the folder its
// variable names.
class SharedObjectTest : public ::testing::Test {
protected:
  SharedObjectTest() {
    // Every temporary file of a link lands in a folder of this test.
    env.set("TMPDIR", tmp.path());
  }

  /// A shell script standing in for the linker: it records its arguments,
  /// one a line, writes "LIB" to the output or fails as told.
  std::string fakeLinker(llvm::StringRef failure = "") {
    // The path is the same on every call, so a new script replaces the previous one. A test that
    // needs two scripts has to run the first before it makes the second.
    std::string path = bin.path().str() + "/fake-lld";
    std::error_code error;
    llvm::raw_fd_ostream out(path, error);
    // The arguments are recorded before the script fails or succeeds. The redirection truncates,
    // so the file describes the latest run only.
    out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << bin.path() << "/args\n";
    if (!failure.empty()) {
      out << failure << "\n";
    } else {
      // Scans for -o and writes to the argument after it. printf adds no newline, so the library
      // is exactly the three bytes "LIB".
      out << "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then printf LIB > "
             "\"$2\"; fi; shift; done\n";
    }
    // Flushes the script and closes it before it is run; Linux refuses to execute a file that is
    // still open for writing.
    out.close();
    // The stream creates a file without execute permission, so it has to be added here.
    llvm::sys::fs::setPermissions(path, llvm::sys::fs::all_exe |
                                            llvm::sys::fs::owner_all);
    return path;
  }

  // Returns an empty list when no run was recorded, so callers check the size before they index.
  std::vector<std::string> recordedArgs() {
    auto text = llvm::MemoryBuffer::getFile(bin.path().str() + "/args");
    std::vector<std::string> out;
    if (!text)
      return out;
    // The limit of -1 means no limit. Dropping empty pieces removes the one after the last
    // newline, but an empty argument would vanish as well.
    llvm::SmallVector<llvm::StringRef> lines;
    (*text)->getBuffer().split(lines, '\n', -1, false);
    // The pieces point into text, which is freed on return, so each is copied.
    for (llvm::StringRef line : lines)
      out.push_back(line.str());
    return out;
  }

  // Not a real object file; the script never reads its input.
  RCRef<Buffer> object = RCRef<Buffer>::create("OBJECT");
  HostBackend host;
  Testing::ScopedTempDir tmp{"solink-tmp"};
  Testing::ScopedTempDir bin{"solink-bin"};
  Testing::ScopedEnvironment env;
};

TEST_F(SharedObjectTest, ElfArguments) {
  std::string linker = fakeLinker();
  auto linked =
      createSharedObject(object, optionsFor(), "cell.zarn", linker, host);
  ASSERT_TRUE(linked) << linked.getError();
  EXPECT_EQ((*linked)->getBuffer(), "LIB");
  std::vector<std::string> args = recordedArgs();
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], "-flavor");
  EXPECT_EQ(args[1], "gnu");
  EXPECT_EQ(args[2], "-shared");
  llvm::StringRef objectPath = args[3];
  EXPECT_TRUE(objectPath.starts_with(tmp.path().str() + "/cell.zarn-"));
  EXPECT_TRUE(objectPath.ends_with(".o"));
  // Only the length can be compared, because the seven characters between "cell.zarn-" and ".o"
  // differ from run to run.
  EXPECT_EQ(llvm::sys::path::filename(objectPath).size(),
            llvm::StringRef("cell.zarn-1234567.o").size());
  EXPECT_EQ(args[4], "-o");
  // The library reuses the object's unique stem: ".o" is cut off and ".so" appended, so
  // "cell.zarn-1234567.o" pairs with "cell.zarn-1234567.so".
  EXPECT_EQ(args[5], (objectPath.drop_back(2) + ".so").str());
  // Object, log and library are all gone; the buffer still maps the bytes.
  EXPECT_TRUE(listFolder(tmp.path()).empty());
}

TEST_F(SharedObjectTest, MachOArgumentsAndLinkOptions) {
  std::string linker = fakeLinker();
  CompilationOptions options = optionsFor("arm64-apple-macosx14.2.0");
  // Holds a space and a comma to show that the text reaches the linker as one argument, without
  // being split.
  options.emissionLinkOptions = "-foo bar,baz";
  ASSERT_TRUE(createSharedObject(object, options, "", linker, host));
  std::vector<std::string> args = recordedArgs();
  // Twelve leading arguments, then the object, "-o" and the library.
  ASSERT_EQ(args.size(), 15u);
  std::vector<std::string> head(args.begin(), args.begin() + 12);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "-flavor", "darwin", "-platform_version", "macos",
                      "14.2.0", "14.2.0", "-arch", "arm64", "-undefined",
                      "dynamic_lookup", "-dylib", "-foo bar,baz"}));
  // An empty module name leaves just the dash in front of the unique part.
  EXPECT_TRUE(llvm::StringRef(args[12]).starts_with(tmp.path().str() + "/-"));
  EXPECT_EQ(args[13], "-o");

  // The version is passed as the triple spells it, "10.15" without a padded third part, and i386
  // is given as the architecture "unknown".
  ASSERT_TRUE(createSharedObject(object, optionsFor("i386-apple-macosx10.15"),
                                 "x", linker, host));
  args = recordedArgs();
  ASSERT_GE(args.size(), 8u);
  EXPECT_EQ(args[1], "darwin");
  EXPECT_EQ(args[4], "10.15");
  EXPECT_EQ(args[7], "unknown");
}

TEST_F(SharedObjectTest, FailingLinker) {
  // What the linker prints to stderr is appended after a colon and a line break, its own trailing
  // newline included.
  std::string loud = fakeLinker("echo 'undefined symbol: f' >&2; exit 1");
  auto failed = createSharedObject(object, optionsFor(), "m", loud, host);
  ASSERT_FALSE(failed);
  EXPECT_STREQ(failed.getError(),
               "failed to generate host shared object binary:\n"
               "undefined symbol: f\n");
  // With nothing printed, the message ends without a colon and does not mention the exit status.
  std::string quiet = fakeLinker("exit 3");
  failed = createSharedObject(object, optionsFor(), "m", quiet, host);
  ASSERT_FALSE(failed);
  EXPECT_STREQ(failed.getError(),
               "failed to generate host shared object binary");
  EXPECT_TRUE(listFolder(tmp.path()).empty());

  // A linker that cannot be started puts its reason on the same line. Only the start is compared,
  // as the rest is left open.
  failed = createSharedObject(object, optionsFor(), "m",
                              bin.path().str() + "/no-such-linker", host);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(
      llvm::StringRef(failed.getError())
          .starts_with("failed to generate host shared object binary: "))
      << failed.getError();
}

TEST_F(SharedObjectTest, SaveTempsCopy) {
  std::string linker = fakeLinker();
  Testing::ScopedTempDir saved{"solink-save"};
  CompilationOptions options = optionsFor();
  options.saveTempsPrefix = saved.path().str() + "/P";
  ASSERT_TRUE(createSharedObject(object, options, "lib", linker, host));
  std::vector<std::string> names = listFolder(saved.path());
  ASSERT_EQ(names.size(), 1u);
  llvm::StringRef name = names[0];
  // The hash is taken over the library's bytes, not the object's, and the library's own file name
  // follows it, as in "P.<32 digits>.lib-1234567.so".
  EXPECT_TRUE(name.starts_with("P." + hashTextForTemp("LIB") + ".lib-"));
  EXPECT_TRUE(name.ends_with(".so"));

  // The link itself still works here; failing to save the copy is enough to fail the whole call.
  options.saveTempsPrefix = saved.path().str() + "/missing/P";
  auto failed = createSharedObject(object, options, "lib", linker, host);
  ASSERT_FALSE(failed);
  EXPECT_STREQ(failed.getError(),
               "failed to write shared object binary to saveTemps");
}

TEST_F(SharedObjectTest, RealLinkIsCallable) {
  auto lld = llvm::sys::findProgramByName("ld.lld-22");
  if (!lld)
    GTEST_SKIP() << "ld.lld-22 is not installed";
  // answer loads an internal global, so the linker has to place the data and the code's reference
  // to it correctly for 40 + 2 to come out as 42.
  LLVMModuleAndContext module = SplitTesting::parseHeld(R"(
target triple = "x86_64-unknown-linux-gnu"
@base = internal global i64 40
define i64 @answer() {
  %b = load i64, ptr @base
  %r = add i64 %b, 2
  ret i64 %r
})");
  CompilationOptions options = optionsFor();
  auto tm = defaultCreateTargetMachine(options, false);
  ASSERT_TRUE(tm);
  // The IR text names only a triple, so the layout is taken from the target machine before code
  // generation relies on it.
  module->setDataLayout((*tm)->createDataLayout());
  RCRef<WriteableBuffer> objectBytes = RCRef<WriteableBuffer>::create();
  std::unique_ptr<llvm::MachineModuleInfo> mmi;
  std::unique_ptr<llvm::MCContext> mc;
  ASSERT_TRUE(runLlcPasses(*module, options, **tm, *objectBytes, mmi, mc,
                           llvm::CodeGenFileType::ObjectFile, false, 0,
                           nullptr));
  auto linked =
      createSharedObject(std::move(objectBytes), options, "answer", *lld, host);
  ASSERT_TRUE(linked) << linked.getError();
  std::string path = bin.path().str() + "/answer.so";
  {
    // dlopen needs a path, so the bytes are written to bin, which leaves the final check on tmp
    // meaningful. The block ends the stream's life and so flushes the file before it is loaded.
    std::error_code error;
    llvm::raw_fd_ostream out(path, error);
    out << (*linked)->getBuffer();
  }
  // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here and not at the
  // call.
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(handle) << dlerror();
  auto *answer = reinterpret_cast<int64_t (*)()>(dlsym(handle, "answer"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer(), 42);
  // answer points into the library and must not be called after this.
  dlclose(handle);
  EXPECT_TRUE(listFolder(tmp.path()).empty());
}

} // namespace
