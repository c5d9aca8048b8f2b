//===- SPIRVTargetTest.cpp - SPIR-V traits, lowering and back end ---------===//
//
// Which triples the target serves, through the three registries the
// program fills at load time; the traits' facts; the back end's answers;
// and emission: the first error a kernel carries, or the context's code
// generation; archives of exactly one kernel.
//
//===----------------------------------------------------------------------===//

#include "BROX/SPIRVTarget/SPIRVTarget.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/SourceMgr.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

// Checks which triples the SPIR-V target claims, what its traits, lowering and back end report,
// and how the back end emits and archives kernels. The first tests ask the objects directly and
// through the registries, where a lookup by triple gives either the target or an error. The
// emission tests hand the back end a context whose code generation is a stub in the fixture. The
// stub logs each call, so a test can tell whether an error came before code generation or out of
// it.
const char *const kSPIRVTriples[] = {
    "spirv-unknown-vulkan1.3", "spirv1.6-unknown-vulkan1.3-compute",
    "spirv32-unknown-unknown", "spirv64-unknown-unknown",
    "spirv64-amd-amdhsa",      "spirv64-intel-linux-gnu",
};

// Near misses: spir64 is one letter short of spirv64, and amdgcn-amd-amdhsa shares vendor and
// system with an accepted triple, so the architecture has to decide.
const char *const kOtherTriples[] = {
    "spir64-unknown-unknown",   "spir-unknown-unknown",
    "x86_64-unknown-linux-gnu", "amdgcn-amd-amdhsa",
    "nvptx64-nvidia-cuda",
};

class SPIRVTargetTest : public ::testing::Test {
protected:
  // gtest builds the fixture for each test, so this call precedes every registry lookup in a test
  // body, also in the fixture derived from this one.
  SPIRVTargetTest() { forceLinkSPIRVTarget(); }

  static CompilationOptions options(bool perFunctionSplitting) {
    CompilationOptions made(
        3, CompilationOptions::DebugInfoLevel::None, std::nullopt,
        Sanitizers::None, "spirv64-unknown-unknown", "", "", "", 20, false,
        CompilationOptions::ErrorVerboseLevel::SimpleParams, UINT_MAX,
        CompilationOptions::DebugInfoLanguage::Zarn, "", {});
    made.enableLLVMPerFunctionSplitting = perFunctionSplitting;
    return made;
  }
};

TEST_F(SPIRVTargetTest, TraitsMatchTheThreeSPIRVArchitecturesOnly) {
  const SPIRVTraits &traits = SPIRVTraits::get();
  for (const char *triple : kSPIRVTriples) {
    EXPECT_TRUE(traits.matches(llvm::Triple(triple))) << triple;
    // Comparing addresses shows that a match resolves to the shared traits object itself, not to
    // an equal copy.
    EXPECT_EQ(traits.resolve(llvm::Triple(triple)), &traits) << triple;
  }
  for (const char *triple : kOtherTriples) {
    EXPECT_FALSE(traits.matches(llvm::Triple(triple))) << triple;
    EXPECT_EQ(traits.resolve(llvm::Triple(triple)), nullptr) << triple;
  }
}

TEST_F(SPIRVTargetTest, RegistriesFindTheTargetForSPIRVTriples) {
  for (const char *triple : kSPIRVTriples) {
    llvm::Triple parsed(triple);
    ErrorOr<const TargetTraits &> traits =
        TargetTraitsRegistry::get().lookup(parsed);
    ASSERT_TRUE(traits) << triple << ": " << traits.getError();
    EXPECT_EQ(traits->name(), "kelvo-spirv") << triple;
    // Names alone could agree between classes, so the cast checks the concrete type. The traits
    // result holds a reference, hence &*, while the lowering and back end results hold pointers.
    EXPECT_TRUE(dynamic_cast<const SPIRVTraits *>(&*traits)) << triple;

    ErrorOr<const TargetLowering *> lowering =
        TargetLoweringRegistry::get().lookup(parsed);
    ASSERT_TRUE(lowering) << triple << ": " << lowering.getError();
    EXPECT_TRUE(dynamic_cast<const SPIRVLowering *>(*lowering)) << triple;

    ErrorOr<const TargetBackend *> backend =
        TargetBackendRegistry::get().lookup(parsed);
    ASSERT_TRUE(backend) << triple << ": " << backend.getError();
    EXPECT_TRUE(dynamic_cast<const SPIRVBackend *>(*backend)) << triple;
  }
  // The error quotes the triple as it was asked for. The ASSERT matters because getError is read
  // next.
  ErrorOr<const TargetTraits &> spir = TargetTraitsRegistry::get().lookup(
      llvm::Triple("spir64-unknown-unknown"));
  ASSERT_FALSE(spir);
  EXPECT_STREQ(
      spir.getError(),
      "target 'spir64-unknown-unknown' is not supported by this build");
}

TEST_F(SPIRVTargetTest, TraitsFacts) {
  const SPIRVTraits &traits = SPIRVTraits::get();
  llvm::Triple triple("spirv64-unknown-unknown");
  EXPECT_EQ(traits.name(), "kelvo-spirv");
  EXPECT_TRUE(traits.isGPU());
  EXPECT_TRUE(traits.isBaseTarget());
  EXPECT_EQ(traits.getAsmExtension(), ".spvasm");
  EXPECT_EQ(traits.getLLVMExtension(), ".spirv.ll");
  EXPECT_EQ(traits.getObjectExtension(), ".spv");
  EXPECT_EQ(traits.defaultCPU(triple), "");
  EXPECT_TRUE(traits.emitsOffloadObjectFile());
  // The triple goes to code generation unchanged.
  EXPECT_EQ(traits.codegenTriple("spirv64-unknown-unknown"),
            "spirv64-unknown-unknown");
  EXPECT_FALSE(traits.forcedBitcodeVersion());
  EXPECT_EQ(traits.acceleratorSectionTitle(), "");
  EXPECT_TRUE(traits.supportedAcceleratorArchs().empty());
}

TEST_F(SPIRVTargetTest, LoweringAndBackEndAnswerThroughTheTraits) {
  // These are local objects apart from the registered ones, so resolve must return the very object
  // it was called on, while traits() still leads to the one shared instance.
  SPIRVLowering lowering;
  SPIRVBackend backend;
  llvm::Triple spirv("spirv64-unknown-unknown"), host("x86_64-unknown-linux");
  EXPECT_EQ(lowering.traits(), &SPIRVTraits::get());
  EXPECT_EQ(backend.traits(), &SPIRVTraits::get());
  EXPECT_EQ(lowering.name(), "kelvo-spirv");
  EXPECT_EQ(backend.name(), "kelvo-spirv");
  EXPECT_EQ(lowering.resolve(spirv), &lowering);
  EXPECT_EQ(backend.resolve(spirv), &backend);
  EXPECT_EQ(lowering.resolve(host), nullptr);
  EXPECT_EQ(backend.resolve(host), nullptr);
  EXPECT_TRUE(lowering.isBaseTarget());
  EXPECT_TRUE(backend.isBaseTarget());
  EXPECT_TRUE(backend.isOffload());
  EXPECT_FALSE(backend.isCodegenInterprocedural());
  EXPECT_FALSE(backend.sharedMemoryAddressSpace());
  // The per-function splitting option must not change the answer. Splitting by exported symbol
  // fits createArchive, which accepts a single kernel object.
  for (bool perFunction : {false, true})
    EXPECT_EQ(backend.splitStrategy(options(perFunction)),
              kSplitPerExportedSymbol);
}

/// A buffer holding `text`.
RCRef<Buffer> bufferOf(llvm::StringRef text) {
  RCRef<WriteableBuffer> buffer = RCRef<WriteableBuffer>::create();
  *buffer << text;
  // Moving hands over the one reference instead of taking a second.
  return RCRef<Buffer>(std::move(buffer));
}

// Adds an emission context with stubbed code generation. The stub captures this and reads the
// fixture when it is called, so a test can set failure after the context has been made.
class SPIRVEmitTest : public SPIRVTargetTest {
protected:
  std::unique_ptr<llvm::Module> parse(llvm::StringRef text) {
    llvm::SMDiagnostic diagnostic;
    std::unique_ptr<llvm::Module> module =
        llvm::parseAssemblyString(text, diagnostic, llvmContext);
    EXPECT_TRUE(module) << diagnostic.getMessage().str();
    return module;
  }

  /// A context whose code generation records its calls and writes the
  /// kind asked for, or fails with `failure` when that is set.
  EmitContext makeContext() {
    // The context points at the fixture's options and its location belongs to mlirContext, so it
    // must not outlive the fixture.
    return EmitContext{&compilation, mlir::UnknownLoc::get(&mlirContext), 0,
                       codegen, sink};
  }

  CompilationOptions compilation = options(false);
  mlir::MLIRContext mlirContext;
  llvm::LLVMContext llvmContext;
  SPIRVBackend backend;
  // One entry per code generation call, in order: true for an object, false for assembly.
  std::vector<bool> calls;
  std::string failure;
  std::function<ErrorOrSuccess(llvm::Module &, WriteableBuffer &, bool)>
      codegen = [this](llvm::Module &module, WriteableBuffer &buffer,
                       bool object) -> ErrorOrSuccess {
    // Recorded before the failure check, so a call that fails is logged too.
    calls.push_back(object);
    if (!failure.empty())
      return Error(failure);
    // Kind and module identifier go into the output so that a test can tell from the bytes what
    // was asked for and on which module.
    buffer << (object ? "object of " : "assembly of ")
           << module.getModuleIdentifier();
    return SuccessType();
  };
  // Any use of the sink returns an error, so a back end that passed that error on could not
  // succeed in these tests.
  std::function<ErrorOr<RCRef<Buffer>>(RCRef<Buffer>, llvm::StringRef)> sink =
      [](RCRef<Buffer>, llvm::StringRef) -> ErrorOr<RCRef<Buffer>> {
    return Error("no sink for SPIR-V");
  };
};

TEST_F(SPIRVEmitTest, EmitsThroughTheContextsCodeGeneration) {
  std::unique_ptr<llvm::Module> module = parse("define void @k() {\n"
                                               "  ret void\n"
                                               "}\n");
  ASSERT_TRUE(module);
  module->setModuleIdentifier("m");
  EmitContext context = makeContext();
  ErrorOr<RCRef<Buffer>> assembly = backend.emitAssembly(*module, context);
  ASSERT_TRUE(assembly) << assembly.getError();
  EXPECT_EQ((*assembly)->getBuffer(), "assembly of m");
  ErrorOr<RCRef<Buffer>> object = backend.emitObject(*module, context);
  ASSERT_TRUE(object) << object.getError();
  EXPECT_EQ((*object)->getBuffer(), "object of m");
  // One call for each emission: assembly first, then object.
  EXPECT_EQ(calls, (std::vector<bool>{false, true}));

  // Takes effect through the context made earlier. The message has to reach the caller unchanged.
  failure = "the code generator gave up";
  ErrorOr<RCRef<Buffer>> failed = backend.emitObject(*module, context);
  ASSERT_FALSE(failed);
  EXPECT_STREQ(failed.getError(), "the code generator gave up");
}

TEST_F(SPIRVEmitTest, FirstKernelErrorFailsTheEmission) {
  // Module order decides which error is reported, and a declaration counts as much as a
  // definition. @fine has no error attribute and changes nothing.
  std::unique_ptr<llvm::Module> module = parse(R"(
    declare void @declared() "kelvo.abi.error"="declared first"
    define void @fine() {
      ret void
    }
    define void @first() "kelvo.abi.error"="malformed kelvo kernel ABI" {
      ret void
    }
    define void @second() "kelvo.abi.error"="unsupported kelvo kernel ABI" {
      ret void
    }
  )");
  ASSERT_TRUE(module);
  EmitContext context = makeContext();
  for (bool object : {false, true}) {
    ErrorOr<RCRef<Buffer>> emitted = backend.emit(*module, context, object);
    ASSERT_FALSE(emitted);
    EXPECT_STREQ(emitted.getError(), "declared first");
  }
  // Nothing calls the declaration, so it can be erased. The first marked function is then @first,
  // whose message must win over that of @second.
  module->getFunction("declared")->eraseFromParent();
  ErrorOr<RCRef<Buffer>> emitted = backend.emitAssembly(*module, context);
  ASSERT_FALSE(emitted);
  EXPECT_STREQ(emitted.getError(), "malformed kelvo kernel ABI");
  // After three failed emissions the stub was never reached, so the attribute check comes before
  // code generation.
  EXPECT_TRUE(calls.empty());
}

TEST_F(SPIRVEmitTest, ArchiveHoldsExactlyOneKernel) {
  EmitContext context = makeContext();
  std::vector<RCRef<Buffer>> none;
  std::vector<RCRef<Buffer>> one;
  one.push_back(bufferOf("kernel"));
  std::vector<RCRef<Buffer>> two;
  two.push_back(bufferOf("first"));
  two.push_back(bufferOf("second"));

  ErrorOr<RCRef<Buffer>> single = backend.createArchive(one, "name", context);
  ASSERT_TRUE(single) << single.getError();
  // The same buffer comes back, not a copy or a container around it, so the artifact is the kernel
  // object itself.
  EXPECT_EQ(single->getPointer(), one.front().getPointer());
  // Zero and two objects fall on either side of the only accepted count and give the same error.
  for (std::vector<RCRef<Buffer>> *objects : {&none, &two}) {
    ErrorOr<RCRef<Buffer>> archive =
        backend.createArchive(*objects, "name", context);
    ASSERT_FALSE(archive) << objects->size();
    EXPECT_STREQ(archive.getError(),
                 "kelvo SPIR-V compilation expects one kernel per artifact");
  }
}

} // namespace
