//===- TargetBackendTest.cpp - Back ends, registry, target machines -------===//

#include "BROX/Compiler/TargetBackend.h"

#include "BROX/Compiler/SaveAsmOutput.h"

#include "CompilerTestUtils.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Host.h"

#include "gtest/gtest.h"

#include <filesystem>

using namespace Q;
using namespace Q::BROX;

namespace {

// Drives the path from a target triple to emitted code: the registry picks a back end, options are
// turned into a target machine, and a back end adds sanitizer passes and emits buffers. Registry
// and shared-memory tests use a hand-made back end whose answers are fixed by its constructor,
// while the target machine tests create real LLVM machines. The emit tests replace code generation
// and the output sink with callbacks held in a fixture, so names, contents and error texts can be
// compared exactly. Most tests start from the options built here and change just the fields they
// are about.
CompilationOptions hostOptions(std::string triple = "x86_64-unknown-linux-gnu",
                               std::string cpu = "x86-64") {
  return CompilerTesting::hostOptions(2, std::move(triple), std::move(cpu));
}

/// A back end for one architecture that answers with itself or, when given
/// one, with another back end.
class FakeBackend : public TargetBackend {
public:
  // With the defaults the back end answers for itself, has no shared memory space and counts as a
  // base target. `redirect` is kept as a bare pointer, so the back end it names must outlive this
  // one.
  FakeBackend(llvm::Triple::ArchType arch,
              const TargetBackend *redirect = nullptr,
              std::optional<unsigned> shared = std::nullopt, bool base = true)
      : arch(arch), redirect(redirect), shared(shared), base(base) {}
  const TargetTraits *traits() const override { return nullptr; }
  bool matches(const llvm::Triple &triple) const override {
    return triple.getArch() == arch;
  }
  // The architecture is checked before the redirect, so a redirecting back end still answers null
  // for triples of another architecture. Returning `this` is what makes an answer a self-match.
  const TargetBackend *resolve(const llvm::Triple &triple) const override {
    if (!matches(triple))
      return nullptr;
    return redirect ? redirect : this;
  }
  SplitStrategy splitStrategy(const CompilationOptions &) const override {
    return kNoSplit;
  }
  std::optional<unsigned> sharedMemoryAddressSpace() const override {
    return shared;
  }
  bool isBaseTarget() const override { return base; }
  ErrorOr<RCRef<Buffer>> emitAssembly(llvm::Module &,
                                      EmitContext &) const override {
    // The three emit methods are here to complete the interface; each fails with a fixed text
    // instead of returning an empty buffer.
    return Error("unused");
  }
  ErrorOr<RCRef<Buffer>> emitObject(llvm::Module &,
                                    EmitContext &) const override {
    return Error("unused");
  }
  ErrorOr<RCRef<Buffer>> createArchive(llvm::MutableArrayRef<RCRef<Buffer>>,
                                       llvm::StringRef,
                                       EmitContext &) const override {
    return Error("unused");
  }

private:
  llvm::Triple::ArchType arch;
  const TargetBackend *redirect;
  std::optional<unsigned> shared;
  bool base;
};

TEST(TargetBackendRegistryTest, Order) {
  const llvm::Triple x86("x86_64-unknown-linux-gnu");
  {
    // With nothing registered the lookup returns an error, not a null back end, and the message
    // spells the triple as it was given.
    TargetBackendRegistry registry;
    auto found = registry.lookup(x86);
    ASSERT_FALSE(found);
    EXPECT_EQ(
        std::string(found.getError()),
        "target 'x86_64-unknown-linux-gnu' is not supported by this build");
  }
  {
    // Two self-matches: the first registered wins.
    TargetBackendRegistry registry;
    auto first = std::make_unique<FakeBackend>(llvm::Triple::x86_64);
    // The address is taken before the pointer is moved into the registry, because `first` is null
    // afterwards and the winner is recognised by identity.
    const TargetBackend *firstPtr = first.get();
    registry.add(std::move(first));
    registry.add(std::make_unique<FakeBackend>(llvm::Triple::x86_64));
    auto found = registry.lookup(x86);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, firstPtr);
  }
  {
    // A later back end that answers with another one wins over an earlier
    // self-match.
    FakeBackend elsewhere(llvm::Triple::x86_64);
    // The registry comes after `elsewhere` so that it is destroyed first; one of its entries
    // points at that back end.
    TargetBackendRegistry registry;
    registry.add(std::make_unique<FakeBackend>(llvm::Triple::x86_64));
    // This entry answers null for the x86 triple, so the search has to go on past it to reach the
    // redirecting one.
    registry.add(std::make_unique<FakeBackend>(llvm::Triple::aarch64));
    registry.add(
        std::make_unique<FakeBackend>(llvm::Triple::x86_64, &elsewhere));
    auto found = registry.lookup(x86);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, &elsewhere);
  }
}

TEST(TargetBackendRegistryTest, HostIsRegistered) {
  // One back end named "host" has to answer for all three architectures. The lookups go through
  // the process-wide registry, so they depend on what the build registers there.
  for (const char *triple : {"x86_64-unknown-linux-gnu", "aarch64-linux-gnu",
                             "riscv64-unknown-linux-gnu"}) {
    auto found = TargetBackendRegistry::get().lookup(llvm::Triple(triple));
    ASSERT_TRUE(found) << triple;
    EXPECT_EQ((*found)->name(), "host");
    EXPECT_TRUE((*found)->isBaseTarget());
  }
  auto none = TargetBackendRegistry::get().lookup(llvm::Triple("wasm32"));
  ASSERT_FALSE(none);
  EXPECT_EQ(std::string(none.getError()),
            "target 'wasm32' is not supported by this build");
}

TEST(HostBackendTest, Strategy) {
  HostBackend host;
  CompilationOptions options = hostOptions();
  // The split follows a single option: per exported symbol while per-function splitting is off,
  // per function once it is on.
  EXPECT_EQ(host.splitStrategy(options), kSplitPerExportedSymbol);
  options.enableLLVMPerFunctionSplitting = true;
  EXPECT_EQ(host.splitStrategy(options), kSplitPerFunction);
  EXPECT_FALSE(host.isCodegenInterprocedural());
  EXPECT_FALSE(host.isOffload());
  EXPECT_TRUE(host.onlyLinkExternFunctionsInBitcodeLibs(options));
}

TEST(TargetBackendTest, SharedMemoryGlobals) {
  llvm::LLVMContext context;
  llvm::Module module("m", context);
  auto *i32 = llvm::Type::getInt32Ty(context);
  // Each global is inserted into `module`, which then owns it, so the bare `new` needs no matching
  // delete. The name, linkage and address space are what the cases vary.
  auto global = [&](llvm::StringRef name, llvm::GlobalValue::LinkageTypes l,
                    unsigned space) {
    return new llvm::GlobalVariable(
        module, i32, false, l, llvm::ConstantInt::get(i32, 0), name, nullptr,
        llvm::GlobalValue::NotThreadLocal, space);
  };
  // Both back ends have the same architecture; the shared space, 3 here and absent for `cpu`, is
  // what tells them apart.
  FakeBackend gpu(llvm::Triple::x86_64, nullptr, 3);
  FakeBackend cpu(llvm::Triple::x86_64);
  auto *plain = global("plain", llvm::GlobalValue::InternalLinkage, 3);
  auto *named =
      global("k._gpu_shared_mem.1", llvm::GlobalValue::InternalLinkage, 3);
  auto *external = global("ext", llvm::GlobalValue::ExternalLinkage, 3);
  auto *otherSpace =
      global("k._gpu_shared_mem.2", llvm::GlobalValue::ExternalLinkage, 1);
  // The four globals separate the conditions. In space 3 an internal global needs the marker in
  // its name: `plain` is refused and `named` accepted. An external one in space 3 is accepted
  // without the marker. `otherSpace` has both the marker and external linkage, yet space 1 rules
  // it out.
  EXPECT_FALSE(gpu.isSharedMemoryGlobal(*plain));
  EXPECT_TRUE(gpu.isSharedMemoryGlobal(*named));
  EXPECT_TRUE(gpu.isSharedMemoryGlobal(*external));
  EXPECT_FALSE(gpu.isSharedMemoryGlobal(*otherSpace));
  // Without a shared memory space no marker helps: the same global that `gpu` accepts is refused.
  EXPECT_FALSE(cpu.isSharedMemoryGlobal(*named));
}

// The callback returns each class name unchanged, so the text holds names such as
// AddressSanitizerPass and not the short names used in textual pipelines.
std::string pipelineText(llvm::ModulePassManager &mpm) {
  std::string text;
  llvm::raw_string_ostream os(text);
  mpm.printPipeline(os, [](llvm::StringRef name) { return name; });
  return text;
}

TEST(TargetBackendTest, SanitizerPasses) {
  HostBackend host;
  CompilationOptions options = hostOptions();
  struct Case {
    Sanitizers set;
    std::vector<const char *> passes;
  };
  const Case cases[] = {
      {Sanitizers::None, {}},
      {Sanitizers::Address, {"AddressSanitizerPass"}},
      {Sanitizers::Thread,
       {"ModuleThreadSanitizerPass", "ThreadSanitizerPass"}},
      {Sanitizers::Address | Sanitizers::Thread,
       {"AddressSanitizerPass", "ModuleThreadSanitizerPass",
        "ThreadSanitizerPass"}},
  };
  for (const Case &c : cases) {
    options.sanitizers = c.set;
    // A pass manager accumulates what is added to it, so each case needs a fresh one.
    llvm::ModulePassManager mpm;
    host.addSanitizers(mpm, options);
    std::string text = pipelineText(mpm);
    size_t at = 0;
    for (const char *pass : c.passes) {
      size_t found = text.find(pass, at);
      ASSERT_NE(found, std::string::npos) << pass << " in " << text;
      at = found + 1;
    }
    // With no names to look for, the loop above would accept whatever text there is; the empty set
    // must add no pass at all.
    if (c.passes.empty())
      EXPECT_EQ(text, "");
  }
}

TEST(TargetMachineTest, Errors) {
  CompilationOptions options = hostOptions("wasm99-unknown-unknown", "");
  auto made = defaultCreateTargetMachine(options, false);
  ASSERT_FALSE(made);
  // The message is a fixed prefix followed by a reason. Only the prefix is compared word for word.
  EXPECT_TRUE(
      llvm::StringRef(made.getError())
          .starts_with("no target exists for 'wasm99-unknown-unknown': "))
      << made.getError();
  // Checks that a reason does follow the prefix, without tying the test to its wording.
  EXPECT_GT(llvm::StringRef(made.getError()).size(),
            llvm::StringRef("no target exists for 'wasm99-unknown-unknown': ")
                .size());
}

TEST(TargetMachineTest, FromTheOptions) {
  CompilationOptions options = hostOptions();
  options.relocModel = llvm::Reloc::Static;
  // The medium model is needed for the threshold to matter: in the small model LLVM does not class
  // a global as large by its size.
  options.codeModel = llvm::CodeModel::Medium;
  options.largeDataThreshold = 4096;
  options.targetABI = "ignored";
  options.emissionTargetABI = "";
  auto made = defaultCreateTargetMachine(options, true);
  ASSERT_TRUE(made) << made.getError();
  // The machine is owned through `made`, which is assigned again further down, so `tm` must not be
  // used after that.
  llvm::TargetMachine &tm = **made;
  EXPECT_EQ(tm.getTargetTriple().str(), "x86_64-unknown-linux-gnu");
  EXPECT_EQ(tm.getTargetCPU(), "x86-64");
  EXPECT_EQ(tm.getRelocationModel(), llvm::Reloc::Static);
  EXPECT_EQ(tm.getCodeModel(), llvm::CodeModel::Medium);
  EXPECT_EQ(tm.getOptLevel(), llvm::CodeGenOptLevel::Default);
  // The threshold shows in which globals count as large.
  llvm::LLVMContext context;
  llvm::Module module("m", context);
  // The size of a global is computed from its module's data layout, so this has to be set before
  // asking whether one is large.
  module.setDataLayout(tm.createDataLayout());
  auto global = [&](const char *name, uint64_t bytes) {
    auto *type = llvm::ArrayType::get(llvm::Type::getInt8Ty(context), bytes);
    return new llvm::GlobalVariable(module, type, false,
                                    llvm::GlobalValue::ExternalLinkage,
                                    llvm::Constant::getNullValue(type), name);
  };
  // The two byte arrays lie on either side of the 4096 threshold: 4000 bytes stay small and 4200
  // count as large.
  EXPECT_FALSE(tm.isLargeGlobalValue(global("small", 4000)));
  EXPECT_TRUE(tm.isLargeGlobalValue(global("large", 4200)));
  // An empty `emissionTargetABI` lets `targetABI` through. Once it is set to "wins" below, it
  // takes precedence although `targetABI` still holds its old value.
  EXPECT_EQ(tm.Options.MCOptions.ABIName, "ignored");
  options.emissionTargetABI = "wins";
  made = defaultCreateTargetMachine(options, false);
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)->Options.MCOptions.ABIName, "wins");
}

// QEL's presence is decided once per process: the cases without it run in a
// child whose package root lacks the library.
TEST(TargetBackendNoQelTest, AcceleratorsAreRefusedNotFatal) {
  Testing::ScopedTempDir root{"noqel"};
  Testing::ScopedEnvironment env;
  // Set before the child starts, so that the child sees this package root from its beginning.
  env.set("VANTREL_QEL_PACKAGE_ROOT", root.path());
  // The body runs in a child process, whose only report to the parent is its exit code, so all
  // conditions are joined into one flag. Zero means that a machine with an accelerator and a
  // lookup yielding a back end that is not a base target were both refused with the same text, and
  // that clearing the accelerator made machine creation succeed again.
  EXPECT_EXIT(
      {
        const llvm::StringRef needsQel =
            "please install QEL for accelerator support";
        CompilationOptions options = hostOptions();
        options.targetAccelerator = "gfx90a";
        auto made = defaultCreateTargetMachine(options, false);
        TargetBackendRegistry registry;
        registry.add(std::make_unique<FakeBackend>(llvm::Triple::x86_64,
                                                   nullptr, std::nullopt,
                                                   /*base=*/false));
        auto found = registry.lookup(llvm::Triple("x86_64-linux"));
        options.targetAccelerator = "";
        bool ok = !made && made.getError() == needsQel && !found &&
                  found.getError() == needsQel &&
                  bool(defaultCreateTargetMachine(options, false));
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

class EmitTest : public ::testing::Test {
protected:
  // The module is built from `llvmContext`, which is declared before it and so is constructed
  // earlier and destroyed later. Swapping the two members would break both.
  EmitTest() : module("m", llvmContext), options(hostOptions()) {}

  /// The callbacks live in the fixture: the context only refers to them.
  EmitContext emitContext(mlir::Location location, uint64_t index) {
    // The options go in by address, so a context already made sees later changes to them; the
    // save-temps test relies on this.
    return EmitContext{&options, location, index, codegen, sink};
  }

  std::function<ErrorOrSuccess(llvm::Module &, WriteableBuffer &, bool)>
      codegen = [this](llvm::Module &, WriteableBuffer &buffer,
                       bool object) -> ErrorOrSuccess {
    // Read at call time through `this`, so a test can switch to failure after the fixture is
    // built.
    if (failCodegen)
      return Error("bad module");
    buffer << (object ? "OBJECT" : "ASSEMBLY");
    return SuccessType();
  };
  std::function<ErrorOr<RCRef<Buffer>>(RCRef<Buffer>, llvm::StringRef)> sink =
      [this](RCRef<Buffer> buffer,
             llvm::StringRef name) -> ErrorOr<RCRef<Buffer>> {
    // Records the name the back end chose and hands the buffer back unchanged, so tests can check
    // both.
    sunk.push_back(name.str());
    return buffer;
  };

  mlir::MLIRContext mlirContext;
  llvm::LLVMContext llvmContext;
  llvm::Module module;
  CompilationOptions options;
  bool failCodegen = false;
  std::vector<std::string> sunk;
};

TEST_F(EmitTest, ObjectNames) {
  HostBackend host;
  mlir::Location unknown = mlir::UnknownLoc::get(&mlirContext);
  EmitContext a = emitContext(unknown, 3);
  auto object = host.emitObject(module, a);
  ASSERT_TRUE(object);
  EXPECT_EQ((*object)->getBuffer(), "OBJECT");
  // The fused location lists an unknown location first and two files after it; the name location
  // below wraps it once more. The name has to be found through both layers.
  mlir::Location file = mlir::FusedLoc::get(
      &mlirContext,
      {unknown,
       mlir::FileLineColLoc::get(&mlirContext, "/src/dir/cell.zarn", 4, 2),
       mlir::FileLineColLoc::get(&mlirContext, "other.zarn", 1, 1)});
  EmitContext b = emitContext(
      mlir::NameLoc::get(mlir::StringAttr::get(&mlirContext, "n"), file), 12);
  ASSERT_TRUE(host.emitObject(module, b));
  // A name is a stem followed by the index. The unknown location gives the fallback stem, so index
  // 3 yields "zarn-object3". For the nested one the first file wins and its directory is dropped:
  // "/src/dir/cell.zarn" with index 12 yields "cell.zarn12".
  EXPECT_EQ(sunk, (std::vector<std::string>{"zarn-object3", "cell.zarn12"}));
}

TEST_F(EmitTest, FailuresAndArchive) {
  HostBackend host;
  failCodegen = true;
  EmitContext context = emitContext(mlir::UnknownLoc::get(&mlirContext), 0);
  // Object and assembly emission must both append the same text to the error of the code
  // generator.
  for (bool object : {false, true}) {
    auto result = object ? host.emitObject(module, context)
                         : host.emitAssembly(module, context);
    ASSERT_FALSE(result);
    EXPECT_EQ(std::string(result.getError()),
              "bad module, llc failed to codegen LLVM IR to object code");
  }
  // The sink is not reached when code generation fails.
  EXPECT_TRUE(sunk.empty());
  auto archive = host.createArchive({}, "a", context);
  ASSERT_FALSE(archive);
  EXPECT_EQ(std::string(archive.getError()),
            "HostBackend::createArchive is not wired");
}

TEST_F(EmitTest, AssemblyIsSavedUnderTheTempsPrefix) {
  HostBackend host;
  Testing::ScopedTempDir dir{"asm"};
  EmitContext context = emitContext(mlir::UnknownLoc::get(&mlirContext), 0);
  auto plain = host.emitAssembly(module, context);
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)->getBuffer(), "ASSEMBLY");
  // Without a prefix the assembly is returned and nothing is written to the directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path().str()));

  options.saveTempsPrefix = dir.path().str() + "/save";
  ASSERT_TRUE(host.emitAssembly(module, context));
  // The file name is the prefix, a hash of the assembly text and "s", joined by dots, so it can be
  // computed here from the known contents.
  auto saved = llvm::MemoryBuffer::getFile(options.saveTempsPrefix + "." +
                                           hashTextForTemp("ASSEMBLY") + ".s");
  ASSERT_TRUE(bool(saved));
  EXPECT_EQ((*saved)->getBuffer(), "ASSEMBLY");

  // The directory "missing" does not exist, so the file cannot be opened. A failed save fails the
  // whole emission and does not just lose the copy.
  options.saveTempsPrefix = dir.path().str() + "/missing/save";
  auto failed = host.emitAssembly(module, context);
  ASSERT_FALSE(failed);
  EXPECT_EQ(std::string(failed.getError()),
            "failed to save asm to saveTempsPrefix");

  // Going back to a usable prefix leaves the triple as the one cause of failure. The error reads
  // the same as that of a failed registry lookup.
  options.saveTempsPrefix = dir.path().str() + "/save";
  options.targetTriple = "wasm32";
  auto untraited = host.emitAssembly(module, context);
  ASSERT_FALSE(untraited);
  EXPECT_EQ(std::string(untraited.getError()),
            "target 'wasm32' is not supported by this build");
}

} // namespace
