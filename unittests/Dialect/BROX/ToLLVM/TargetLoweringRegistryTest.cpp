//===- TargetLoweringRegistryTest.cpp - Choosing a target's lowering ------===//

#include "Dialect/BROX/ToLLVM/TargetLowering.h"

#include "Support/MArchTarget/TargetTraits.h"
#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

// Checks how a registry picks the lowering for a target triple and which defaults a lowering
// inherits. The fakes give full control over the choice: traits match on the architecture alone,
// and a lowering built on them takes its name and its matching from those traits. One variant
// forwards to an object outside the registry and another has no traits at all. Lookups go through
// `lookupName`, which folds the chosen name and the error into one string so that tables can
// expect either. The case without QEL needs a child process, since that answer is fixed once per
// process.
class FakeTraits : public TargetTraits {
public:
  FakeTraits(llvm::StringRef name, llvm::Triple::ArchType arch)
      : traitsName(name), arch(arch) {}
  llvm::StringRef name() const override { return traitsName; }
  // Vendor, system and environment are ignored, which is why the shortened `x86_64-linux` finds
  // the same lowering as the full triple.
  bool matches(const llvm::Triple &triple) const override {
    return triple.getArch() == arch;
  }
  llvm::StringRef getAsmExtension() const override { return ".s"; }
  llvm::StringRef getLLVMExtension() const override { return ".ll"; }
  llvm::StringRef getObjectExtension() const override { return ".o"; }
  bool isBaseTarget() const override { return true; }

private:
  // Does not own its characters; the tests pass string literals, which outlive every object.
  llvm::StringRef traitsName;
  llvm::Triple::ArchType arch;
};

/// A lowering that keeps every default but `traits` and `isBaseTarget`.
class FakeLowering : public TargetLowering {
public:
  FakeLowering(llvm::StringRef name, llvm::Triple::ArchType arch,
               bool base = true)
      : fakeTraits(name, arch), base(base) {}
  // Points into this object, so the traits are valid only as long as the lowering is.
  const TargetTraits *traits() const override { return &fakeTraits; }
  // Answers from `base` alone; the fake traits report true in any case. Passing false makes the
  // lowering one that depends on QEL.
  bool isBaseTarget() const override { return base; }

private:
  FakeTraits fakeTraits;
  bool base;
};

/// Answers the triples of its traits with another lowering, outside the
/// registry.
class ForwardingLowering : public FakeLowering {
public:
  explicit ForwardingLowering(const TargetLowering &to)
      : FakeLowering("forwarding", llvm::Triple::spirv64), to(to) {}
  // A null answer for other triples lets the registry go on to its other lowerings.
  const TargetLowering *resolve(const llvm::Triple &triple) const override {
    return matches(triple) ? &to : nullptr;
  }

private:
  // Held by reference and not owned: the lowering forwarded to must outlive this one.
  const TargetLowering &to;
};

/// A lowering without traits.
class BareLowering : public TargetLowering {
public:
  bool isBaseTarget() const override { return true; }
};

/// The chosen lowering's name, or the lookup's error.
std::string lookupName(const TargetLoweringRegistry &registry,
                       llvm::StringRef triple) {
  // The error is returned in place of the name, so a test compares one string whichever way the
  // lookup ends.
  ErrorOr<const TargetLowering *> lowering =
      registry.lookup(llvm::Triple(triple));
  return lowering ? (*lowering)->name().str()
                  : std::string(lowering.getError());
}

TEST(TargetLoweringRegistryTest, LookupTable) {
  // Declared before the registry and so destroyed after it, because the forwarding lowering inside
  // the registry refers to it. It is not added itself, so the name `third` can come only from
  // forwarding.
  FakeLowering third("third", llvm::Triple::spirv64);
  TargetLoweringRegistry registry;
  registry.add(std::make_unique<FakeLowering>("x86", llvm::Triple::x86_64));
  // Resolves SPIR-V to itself, but a later lowering forwards it.
  registry.add(
      std::make_unique<FakeLowering>("spirv-self", llvm::Triple::spirv64));
  registry.add(std::make_unique<ForwardingLowering>(third));
  // Two lowerings resolve this architecture to themselves, and the one registered first must win.
  // For SPIR-V the later entry wins instead, because it forwards to a different lowering.
  registry.add(
      std::make_unique<FakeLowering>("aarch64-first", llvm::Triple::aarch64));
  registry.add(
      std::make_unique<FakeLowering>("aarch64-second", llvm::Triple::aarch64));
  // QEL counts as installed when no package root is configured.
  registry.add(std::make_unique<FakeLowering>("accelerator",
                                              llvm::Triple::amdgcn, false));
  const struct {
    const char *triple;
    const char *result;
  } cases[] = {
      {"x86_64-unknown-linux-gnu", "x86"},
      {"spirv64-unknown-unknown", "third"},
      {"aarch64-unknown-linux-gnu", "aarch64-first"},
      {"amdgcn-amd-amdhsa", "accelerator"},
      {"nvptx64-nvidia-cuda",
       "target 'nvptx64-nvidia-cuda' is not supported by this build"},
      {"wasm32-unknown-unknown",
       "target 'wasm32-unknown-unknown' is not supported by this build"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.triple);
    EXPECT_EQ(lookupName(registry, c.triple), c.result);
  }
}

TEST(TargetLoweringRegistryTest, LookupHandsOutTheRegisteredObject) {
  TargetLoweringRegistry registry;
  auto owned = std::make_unique<FakeLowering>("x86", llvm::Triple::x86_64);
  // Taken before the move, which leaves `owned` null.
  const TargetLowering *added = owned.get();
  registry.add(std::move(owned));
  ErrorOr<const TargetLowering *> found =
      registry.lookup(llvm::Triple("x86_64-unknown-linux-gnu"));
  ASSERT_TRUE(found) << found.getError();
  // Compares addresses: the lookup must return the registered object itself, not an equal one.
  EXPECT_EQ(*found, added);
}

TEST(TargetLoweringRegistryTest, EmptyRegistrySupportsNothing) {
  TargetLoweringRegistry registry;
  // An empty registry gives the same error as a registry in which no lowering matches.
  EXPECT_EQ(lookupName(registry, "x86_64-unknown-linux-gnu"),
            "target 'x86_64-unknown-linux-gnu' is not supported by this build");
}

// QEL's presence is decided once per process, so the case without it runs
// in a child process whose package root lacks the library.
class TargetLoweringNoQelTest : public ::testing::Test {
protected:
  // The variable has to be in place before the child asks for QEL the first time, since later
  // changes would not alter the answer.
  void SetUp() override { env.set("VANTREL_QEL_PACKAGE_ROOT", root.path()); }

  // Declared before `env`, so the directory object outlives the environment object.
  Testing::ScopedTempDir root{"noqel"};
  Testing::ScopedEnvironment env;
};

TEST_F(TargetLoweringNoQelTest, AcceleratorLoweringNeedsQel) {
  // The child folds its checks into the exit code, because a failed EXPECT inside it would not
  // reach the parent. The parent requires exit code 0 and also the message on standard error.
  // Asking for x86 as well shows that a base target is still found when QEL is absent.
  EXPECT_EXIT(
      {
        TargetLoweringRegistry registry;
        registry.add(
            std::make_unique<FakeLowering>("x86", llvm::Triple::x86_64));
        registry.add(std::make_unique<FakeLowering>(
            "accelerator", llvm::Triple::amdgcn, false));
        bool ok = lookupName(registry, "amdgcn-amd-amdhsa") ==
                      "please install QEL for accelerator support" &&
                  lookupName(registry, "x86_64-linux") == "x86";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "isQelInstalled: qel.package_root resolved to");
}

TEST(TargetLoweringTest, NameMatchAndResolveFollowTheTraits) {
  FakeLowering lowering("x86", llvm::Triple::x86_64);
  llvm::Triple x86("x86_64-unknown-linux-gnu");
  llvm::Triple arm("aarch64-unknown-linux-gnu");
  EXPECT_EQ(lowering.name(), "x86");
  EXPECT_TRUE(lowering.matches(x86));
  EXPECT_FALSE(lowering.matches(arm));
  // By default a lowering resolves a matching triple to itself and any other triple to null.
  EXPECT_EQ(lowering.resolve(x86), &lowering);
  EXPECT_EQ(lowering.resolve(arm), nullptr);

  // Without traits the defaults must still answer: an empty name, no match, and therefore nothing
  // to resolve.
  BareLowering bare;
  EXPECT_EQ(bare.traits(), nullptr);
  EXPECT_EQ(bare.name(), "");
  EXPECT_FALSE(bare.matches(x86));
  EXPECT_EQ(bare.resolve(x86), nullptr);
}

TEST(TargetLoweringTest, DefaultsLeaveTheSharedLowering) {
  mlir::MLIRContext context;
  BareLowering lowering;
  mlir::PassManager pm(&context);
  lowering.addPostLowerToLLVMPasses(pm);
  // The hook was called on an empty pass manager, so a size of 0 means that the default adds no
  // pass.
  EXPECT_EQ(pm.size(), 0u);
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  EXPECT_FALSE(lowering.lowerKernelArgToMemory(i32));
  EXPECT_FALSE(lowering.getKernelArgIndirectionType(i32, ArgConvention::owned));
  EXPECT_FALSE(lowering.needsVerification());
  // Any operation would do for `verifyOp`; an empty module is the simplest to create.
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
  // The default verification accepts the operation, so calling it does no harm even though
  // `needsVerification` is false.
  EXPECT_TRUE(mlir::succeeded(lowering.verifyOp(*module)));
  // The empty results here and below mean that the target has no debug name or debug type of its
  // own for F32.
  EXPECT_EQ(lowering.getDTypeDebugName(BROXDType(DType::F32)), std::nullopt);
  EXPECT_FALSE(
      lowering.buildDebugTypeForDType(&context, BROXDType(DType::F32)));
}

} // namespace
