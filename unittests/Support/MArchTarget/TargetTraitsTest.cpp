//===- TargetTraitsTest.cpp - Host traits, registry look-up, QEL checks ---===//

#include "Support/MArchTarget/TargetTraits.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/CommandLine.h"
#include "llvm/TargetParser/ARMTargetParser.h"

#include "gtest/gtest.h"

#include <cstdlib>

using namespace Q;
using namespace Q::BROX;

namespace {

/// Shared by the fake targets below.
class FakeTraits : public TargetTraits {
public:
  // The name is kept as a StringRef, which owns no characters. Callers here pass string literals,
  // so the text outlives the objects handed to the registry.
  FakeTraits(llvm::StringRef name, llvm::Triple::ArchType arch, bool base)
      : traitsName(name), arch(arch), base(base) {}
  llvm::StringRef name() const override { return traitsName; }
  // Only the architecture is compared. Vendor, system and environment play no part, so
  // "amdgcn-amd-amdhsa" matches through amdgcn alone.
  bool matches(const llvm::Triple &triple) const override {
    return triple.getArch() == arch;
  }
  llvm::StringRef getAsmExtension() const override { return ".fake.s"; }
  llvm::StringRef getLLVMExtension() const override { return ".fake.ll"; }
  llvm::StringRef getObjectExtension() const override { return ".fake.o"; }
  bool isBaseTarget() const override { return base; }

private:
  llvm::StringRef traitsName;
  llvm::Triple::ArchType arch;
  bool base;
};

/// Answers 32-bit SPIR-V with traits that are not in the registry.
class ForwardingTraits : public FakeTraits {
public:
  ForwardingTraits() : FakeTraits("forwarding", llvm::Triple::spirv32, true) {}
  // Answers with a different object than this one, which is how the look-up can tell a forwarded
  // answer from a self-answer. A triple of another architecture gets null.
  const TargetTraits *resolve(const llvm::Triple &triple) const override {
    // Being static, the object keeps its address after the call. That is needed because resolve
    // hands out a bare pointer and the look-up passes the result on as a reference.
    static const FakeTraits narrow("spirv32-narrow", llvm::Triple::spirv32,
                                   true);
    return matches(triple) ? &narrow : nullptr;
  }
};

/// Matches both SPIR-V widths with itself.
class WideSpirvTraits : public FakeTraits {
public:
  // The spirv64 given to the base class has no influence on matching, since matches is overridden
  // below.
  WideSpirvTraits() : FakeTraits("spirv-wide", llvm::Triple::spirv64, true) {}
  bool matches(const llvm::Triple &triple) const override {
    return triple.isSPIRV();
  }
};

// Registered at load time like every target; the order is the look-up order.
struct RegisterFakeTargets {
  // Ownership of each object moves into the registry. WideSpirvTraits has to come first: for
  // spirv64 it then beats "second-spirv64", and for spirv32 its earlier self-answer has to lose
  // against the object that ForwardingTraits returns.
  RegisterFakeTargets() {
    TargetTraitsRegistry &registry = TargetTraitsRegistry::get();
    registry.add(std::make_unique<WideSpirvTraits>());
    registry.add(std::make_unique<ForwardingTraits>());
    registry.add(std::make_unique<FakeTraits>("second-spirv64",
                                              llvm::Triple::spirv64, true));
    registry.add(std::make_unique<FakeTraits>("fake-accelerator",
                                              llvm::Triple::amdgcn, false));
  }
} registerFakeTargets;

// Folds both outcomes of a look-up into one string, the traits' name or the error text, so that a
// table needs a single result column for successes and failures.
std::string lookupName(llvm::StringRef triple) {
  ErrorOr<const TargetTraits &> traits =
      TargetTraitsRegistry::get().lookup(llvm::Triple(triple));
  return traits ? traits->name().str() : std::string(traits.getError());
}

// Covers matches and resolve together, including big-endian spellings and arm64_32. The wasm and
// PowerPC rows show that a CPU-like triple is not taken for the host unless its family is
// supported.
TEST(TargetTraitsTest, HostMatchesTheCPUFamilies) {
  const struct {
    const char *triple;
    bool host;
  } cases[] = {
      {"x86_64-unknown-linux-gnu", true},
      {"i686-pc-linux-gnu", true},
      {"armv7-unknown-linux-gnueabihf", true},
      {"armebv7-linux", true},
      {"aarch64-linux-gnu", true},
      {"aarch64_be-linux", true},
      {"arm64_32-apple-watchos", true},
      {"riscv32-unknown-elf", true},
      {"riscv64-linux", true},
      {"riscv64be-unknown-elf", true},
      {"nvptx64-nvidia-cuda", false},
      {"amdgcn-amd-amdhsa", false},
      {"spirv64-unknown-unknown", false},
      {"wasm32-unknown-unknown", false},
      {"powerpc64le-linux", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.triple);
    llvm::Triple triple(c.triple);
    EXPECT_EQ(HostTraits::get().matches(triple), c.host);
    // Compares addresses, not contents: the host has to resolve to its own singleton, and a triple
    // it does not match has to give null.
    EXPECT_EQ(HostTraits::get().resolve(triple),
              c.host ? &HostTraits::get() : nullptr);
  }
}

TEST(TargetTraitsTest, HostDescription) {
  const HostTraits &host = HostTraits::get();
  EXPECT_EQ(host.name(), "host");
  EXPECT_TRUE(host.isBaseTarget());
  EXPECT_FALSE(host.isGPU());
  EXPECT_EQ(host.getAsmExtension(), ".s");
  EXPECT_EQ(host.getLLVMExtension(), ".ll");
  EXPECT_EQ(host.getObjectExtension(), ".o");
  EXPECT_TRUE(host.emitsOffloadObjectFile());
  EXPECT_EQ(host.requiredStackAllocationAddressSpace(), std::nullopt);
  EXPECT_EQ(host.forcedBitcodeVersion(), std::nullopt);
  // The host hands the triple back unchanged.
  EXPECT_EQ(host.codegenTriple("x86_64-unknown-linux-gnu"),
            "x86_64-unknown-linux-gnu");
  EXPECT_EQ(host.acceleratorSectionTitle(), "");
  EXPECT_TRUE(host.supportedAcceleratorArchs().empty());
}

TEST(TargetTraitsTest, HostDefaultCPU) {
  llvm::Triple armv7("armv7-unknown-linux-gnueabihf");
  std::string cpu = HostTraits::get().defaultCPU(armv7);
  EXPECT_FALSE(cpu.empty());
  // The expected CPU is asked from LLVM's Arm tables instead of being spelled out, so the test
  // holds if those tables change. The check above rules out that both sides agree on an empty
  // string.
  EXPECT_EQ(cpu, llvm::ARM::getARMCPUForArch(armv7, "armv7").str());
  // The second argument is the architecture part of the triple alone. The big-endian spelling
  // "armebv6" has to reach LLVM in full.
  EXPECT_EQ(
      HostTraits::get().defaultCPU(llvm::Triple("armebv6-linux")),
      llvm::ARM::getARMCPUForArch(llvm::Triple("armebv6-linux"), "armebv6")
          .str());
  // Outside 32-bit Arm there is no default, and an empty string says so.
  EXPECT_EQ(HostTraits::get().defaultCPU(llvm::Triple("x86_64-linux")), "");
  EXPECT_EQ(HostTraits::get().defaultCPU(llvm::Triple("aarch64-linux")), "");
}

// The x86_64 and nvptx64 rows mark the two ends of the look-up: a triple the host answers, and one
// that neither the host nor a fake target matches. The error text quotes the triple as it was
// given.
TEST(TargetTraitsTest, LookupTable) {
  const struct {
    const char *triple;
    const char *result;
  } cases[] = {
      {"x86_64-unknown-linux-gnu", "host"},
      {"nvptx64-nvidia-cuda",
       "target 'nvptx64-nvidia-cuda' is not supported by this build"},
      // A base target: QEL is not asked for.
      {"spirv64-unknown-unknown", "spirv-wide"},
      // Another object's answer wins over an earlier self-answer.
      {"spirv32-unknown-unknown", "spirv32-narrow"},
      // No QEL package root configured: QEL counts as installed.
      {"amdgcn-amd-amdhsa", "fake-accelerator"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.triple);
    EXPECT_EQ(lookupName(c.triple), c.result);
  }
}

TEST(TargetTraitsTest, RequirementsWithQelInstalled) {
  EXPECT_FALSE(requireQelForAccelerator(false).isError());
  EXPECT_FALSE(requireQelForAccelerator(true).isError());
  // These calls return nothing to check. Coming back at all is the expected result, because a
  // refused request ends the process, as the death test below shows.
  requireQelForAcceleratorRequest("");
  requireQelForAcceleratorRequest("gfx90a");
}

// QEL's presence is decided once per process, so the cases without it run in
// child processes whose package root lacks the library.
class NoQelTest : public ::testing::Test {
protected:
  // Set before the test body runs, so the variable is in place when the body starts its child
  // process.
  void SetUp() override { env.set("VANTREL_QEL_PACKAGE_ROOT", root.path()); }

  // Members are destroyed in reverse order, so env goes away before the folder whose path it was
  // given.
  Testing::ScopedTempDir root{"noqel"};
  Testing::ScopedEnvironment env;
};

TEST_F(NoQelTest, AcceleratorLookupFailsBaseTargetsDoNot) {
  // A failed expectation inside the child would not reach the parent's report, so the checks are
  // joined into one flag and carried out through the exit code. The parent also requires the
  // installation message on the child's standard error. The empty accelerator request has to
  // return, or std::exit(ok ? 0 : 1) is not reached.
  EXPECT_EXIT(
      {
        bool ok = lookupName("amdgcn-amd-amdhsa") ==
                      "please install QEL for accelerator support" &&
                  lookupName("x86_64-linux") == "host" &&
                  lookupName("spirv64-unknown-unknown") == "spirv-wide" &&
                  !requireQelForAccelerator(false).isError() &&
                  llvm::StringRef(requireQelForAccelerator(true).getError()) ==
                      "please install QEL for accelerator support";
        requireQelForAcceleratorRequest("");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "isQelInstalled: qel.package_root resolved to");
}

// The same missing library that is harmless for an empty request is fatal once an accelerator is
// named.
TEST_F(NoQelTest, AcceleratorRequestStopsTheProcess) {
  EXPECT_DEATH(requireQelForAcceleratorRequest("gfx90a"),
               "please install QEL for accelerator support");
}

TEST(RegisterCommandFlagsTest, CompilerOwnsTheTargetOptions) {
  registerCommandFlags();
  // The second call has to do nothing: LLVM's command line treats a second registration of the
  // same option name as a fatal error.
  registerCommandFlags();
  // The map is keyed by option name without leading dashes.
  auto &options = llvm::cl::getRegisteredOptions();
  for (const char *removed :
       {"march", "mcpu", "mattr", "large-data-threshold", "relocation-model"})
    EXPECT_FALSE(options.count(removed)) << removed;
  // The rest of the code-generation options are registered.
  EXPECT_TRUE(options.count("code-model"));
  EXPECT_TRUE(options.count("filetype"));
}

} // namespace
