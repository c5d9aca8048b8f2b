//===- ObjectCompilerTest.cpp - Creating an object compiler ---------------===//

#include "BROX/Compiler/ObjectCompiler.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/KorvoBridge/MLIRBridgeTestSupport.h"
#include "CompilerTestUtils.h"
#include "ObjectCompilerFixture.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Bitcode/BitcodeReader.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Target/TargetMachine.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <filesystem>

using namespace Q;
using namespace Q::BROX;

namespace {

// Checks what creating an object compiler or a target machine yields: where the cache folder
// lands, which linker path is kept, and which targets and accelerators are refused with which
// message. The fixture's create() fills in a base path under a temporary folder and hands the
// shared MLIR context to ObjectCompiler::create. The fixture has already put a linker path into
// the environment, so a case that wants the search must override that variable before it calls
// create(). Cases that depend on state fixed once per process run in an EXPECT_EXIT child and
// report through its exit code.
CompilationOptions optionsFor(std::string triple = "x86_64-unknown-linux-gnu") {
  return CompilerTesting::hostOptions(3, std::move(triple));
}

using ObjectCompilerTest = CompilerTesting::ObjectCompilerFixture;

TEST_F(ObjectCompilerTest, CacheFolderAndFields) {
  ErrorOr<std::unique_ptr<ObjectCompiler>> made = create(optionsFor());
  ASSERT_TRUE(made) << made.getError();
  ObjectCompiler &compiler = **made;
  // The "zarn" level between the base and "transform" comes from cacheBaseExtra, not from the base
  // path.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path().str() +
                                            "/.zarn_cache/zarn/transform"));
  // No device is passed to create(): it is reached through the process context that the fixture
  // registered on mlirContext.
  EXPECT_EQ(compiler.getCPUDevice(), pool.device.getPointer());
  EXPECT_EQ(compiler.getBackend().name(), "host");
  EXPECT_FALSE(compiler.getIsJIT());
  EXPECT_TRUE(compiler.getBitcodeLibs().empty());
  // The configured linker is taken as given, unchecked.
  EXPECT_EQ(compiler.getLLDPath(), "/opt/none/ld.lld-22");

  CompilationOptions bare = optionsFor();
  bare.cacheBaseExtra = "";
  std::string other = dir.path().str() + "/other";
  // The compiler made here is a temporary and is gone by the next line; the folder it created
  // stays. With cacheBaseExtra replaced, the "zarn" level drops out and the folder is
  // "other/transform".
  ASSERT_TRUE(create(bare, other));
  EXPECT_TRUE(std::filesystem::is_directory(other + "/transform"));
  EXPECT_FALSE(std::filesystem::exists(other + "/zarn"));
}

TEST_F(ObjectCompilerTest, UnsupportedTarget) {
  ErrorOr<std::unique_ptr<ObjectCompiler>> made =
      create(optionsFor("wasm32-unknown-unknown"));
  ASSERT_FALSE(made);
  EXPECT_STREQ(
      made.getError(),
      "target 'wasm32-unknown-unknown' is not supported by this build");
}

TEST_F(ObjectCompilerTest, LinkerSearch) {
  // With no configured linker the search path is asked, for "ld.lld" on ELF
  // and "ld64.lld" on Mach-O targets.
  env.set("VANTREL_ZARN_QEL_LLD_PATH", "");
  std::string bin = dir.path().str() + "/bin";
  // These LLVM file calls return a std::error_code, so false means success.
  ASSERT_FALSE(llvm::sys::fs::create_directories(bin));
  // PATH is replaced, not extended, so a linker installed on the machine cannot be found. The
  // folder holds nothing yet, which is why the first create() has to fail.
  env.set("PATH", bin);
  auto missing = create(optionsFor());
  ASSERT_FALSE(missing);
  EXPECT_STREQ(missing.getError(), "unable to find linker for linking");

  // Both names exist before either target is tried, so a wrong choice shows up as a wrong path and
  // not as a missing linker.
  for (const char *name : {"ld.lld", "ld64.lld"}) {
    std::string path = bin + "/" + name;
    int fd;
    ASSERT_FALSE(llvm::sys::fs::openFileForWrite(path, fd));
    ::close(fd);
    ASSERT_FALSE(llvm::sys::fs::setPermissions(
        path, llvm::sys::fs::all_exe | llvm::sys::fs::owner_all));
  }
  auto elf = create(optionsFor());
  ASSERT_TRUE(elf) << elf.getError();
  EXPECT_EQ((*elf)->getLLDPath(), bin + "/ld.lld");
  auto macho = create(optionsFor("arm64-apple-macosx14.0.0"));
  ASSERT_TRUE(macho) << macho.getError();
  EXPECT_EQ((*macho)->getLLDPath(), bin + "/ld64.lld");
}

TEST_F(ObjectCompilerTest, Bitcode) {
  auto made = create(optionsFor());
  ASSERT_TRUE(made) << made.getError();
  // Declared before both modules so that it is destroyed after them; an LLVM module must not
  // outlive its context.
  llvm::LLVMContext context;
  llvm::Module module("m", context);
  module.setTargetTriple(llvm::Triple("x86_64-unknown-linux-gnu"));
  llvm::SmallString<0> bytes;
  // This stream writes straight through to `bytes`, so the buffer can be read without a flush.
  llvm::raw_svector_ostream os(bytes);
  ASSERT_TRUE((*made)->emitBitcode(module, os));
  auto parsed = llvm::parseBitcodeFile(
      llvm::MemoryBufferRef(llvm::StringRef(bytes.data(), bytes.size()), "b"),
      context);
  ASSERT_TRUE(bool(parsed));
  EXPECT_EQ((*parsed)->getTargetTriple().str(), "x86_64-unknown-linux-gnu");

  // The module's own triple decides, not the options'.
  module.setTargetTriple(llvm::Triple("wasm32-unknown-unknown"));
  ErrorOrSuccess refused = (*made)->emitBitcode(module, os);
  ASSERT_FALSE(refused);
  EXPECT_STREQ(
      refused.getError(),
      "target 'wasm32-unknown-unknown' is not supported by this build");
}

// Runs without the fixture, since createTargetMachine takes only options and the JIT flag and
// needs no MLIR context.
TEST(CreateTargetMachineTest, ThroughTheBackEnd) {
  auto made = createTargetMachine(optionsFor(), /*isJIT=*/true);
  ASSERT_TRUE(made) << made.getError();
  EXPECT_EQ((*made)->getTargetTriple().str(), "x86_64-unknown-linux-gnu");
  auto refused = createTargetMachine(optionsFor("wasm32"), false);
  ASSERT_FALSE(refused);
  EXPECT_STREQ(refused.getError(),
               "target 'wasm32' is not supported by this build");
}

// Cache logging and QEL are decided once per process, at their first use:
// each case runs in a child that sets its variables before anything else.
TEST(ObjectCompilerCacheLogTest, ThreeLinesOnCreate) {
  Testing::ScopedEnvironment env;
  env.set("VANTREL_ENABLE_CACHE_LOGGING", "yes");
  env.set("VANTREL_ZARN_QEL_LLD_PATH", "/opt/none/ld.lld-22");
  Testing::ScopedTempDir dir{"log"};
  // The pattern is matched against the child's stderr, and its three parts also fix the order of
  // the log lines.
  EXPECT_EXIT(
      {
        Korvo::RuntimeTesting::PoolDevice pool(1);
        RCRef<Context> process = Korvo::MLIRBridgeTesting::makeProcessContext(
            pool.device.getPointer());
        mlir::MLIRContext mlirContext(mlir::MLIRContext::Threading::DISABLED);
        registerContext(mlirContext, process, false);
        bool ok = bool(ObjectCompiler::create(dir.path().str() + "/.zarn_cache",
                                              optionsFor(), false, mlirContext,
                                              PassManagerConfigOptions()));
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "\\[vantrel-cache\\]\\[zarn\\] ObjectCompiler::create: basePath=.*"
      "\\[vantrel-cache\\]\\[zarn\\] ObjectCompiler::create: cachePath=.*"
      "/.zarn_cache/zarn/transform cacheBaseExtra=zarn.*"
      "\\[vantrel-cache\\]\\[zarn\\] ObjectCompiler::create: transform cache "
      "created");
}

TEST_F(ObjectCompilerTest, AcceleratorWithoutQelIsAnError) {
  Testing::ScopedTempDir root{"noqel"};
  env.set("VANTREL_QEL_PACKAGE_ROOT", root.path());
  // A failed expectation inside the child would not reach the parent, so both refusals are folded
  // into the exit code. The triple is a supported one, which leaves the accelerator as the reason
  // for the error.
  EXPECT_EXIT(
      {
        CompilationOptions options = optionsFor();
        options.targetAccelerator = "gfx90a";
        auto made = create(options);
        auto machine = createTargetMachine(options, false);
        const llvm::StringRef needsQel =
            "please install QEL for accelerator support";
        std::exit(!made && made.getError() == needsQel && !machine &&
                          machine.getError() == needsQel
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
