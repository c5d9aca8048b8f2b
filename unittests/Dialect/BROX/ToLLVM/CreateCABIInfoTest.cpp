//===- CreateCABIInfoTest.cpp ---------------------------------------------===//

#include "Dialect/BROX/ToLLVM/CABILowering.h"

#include "CABITestSupport.h"
#include "TargetFixture.h"

#include "llvm/Support/CommandLine.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;
using namespace Q::BROX;
using Q::Testing::describe;

namespace {

// Checks which C ABI classifier createCABIInfo picks for a target triple, and that the hidden
// command-line option turns coercion off. The concrete class is not inspected: conventionOf
// recognises a classifier by how it passes a few probe types. The option is global state of the
// process, so the test that sets it relies on a scoped object to restore it for the tests that
// follow.
class CreateCABIInfoTest : public Q::Testing::TargetFixture {
protected:
  CreateCABIInfoTest()
      : layout(getX86_64()), loc(mlir::UnknownLoc::get(&context)) {}

  /// Which convention the classifier follows, told by how it passes a
  /// 24-byte struct and a variadic floating-point aggregate.
  std::string conventionOf(const CABIInfo &abi) {
    // 24 bytes are too many for two registers, so the ways of passing the struct differ: a byval
    // pointer for System V, a plain pointer for both AAPCS variants, no change for the default
    // classifier. Any other text is returned as it is, so that a failure shows it.
    std::string big = describe(abi.classifyArgumentType(
        st({i(64), i(64), i(64)}), loc, /*isVariadic=*/false));
    if (big == "Indirect indirect byval")
      return "systemv";
    if (big == "Identity")
      return "default";
    if (big != "Indirect indirect")
      return "unknown: " + big;
    // The plain pointer leaves two candidates. Four floats passed as a variadic argument tell them
    // apart: the standard variant leaves them unchanged, and any other answer is taken as the
    // Apple one.
    std::string hfa = describe(abi.classifyArgumentType(
        st({f32(), f32(), f32(), f32()}), loc, /*isVariadic=*/true));
    return hfa == "Identity" ? "aapcs" : "aapcs-apple";
  }

  std::string conventionOf(llvm::StringRef triple) {
    // The x86-64 layout is used for each triple, so differences in the outcome come from the
    // triple alone.
    std::unique_ptr<CABIInfo> abi =
        createCABIInfo(llvm::Triple(triple), &context, layout);
    EXPECT_TRUE(abi);
    // EXPECT_TRUE records a failure but does not stop, so a null result is turned into a text here
    // and never dereferenced.
    return abi ? conventionOf(*abi) : "null";
  }

  LLVMDataLayout layout;
  mlir::Location loc;
};

TEST_F(CreateCABIInfoTest, OneClassifierPerTriple) {
  struct Case {
    const char *triple;
    const char *convention;
  } cases[] = {
      {"x86_64-unknown-linux-gnu", "systemv"},
      {"x86_64-pc-windows-msvc", "systemv"},
      {"aarch64-unknown-linux-gnu", "aapcs"},
      {"aarch64_be-unknown-linux-gnu", "aapcs"},
      {"aarch64-apple-darwin", "aapcs-apple"},
      {"arm64-apple-macosx14.0", "aapcs-apple"},
      {"arm64-apple-ios17", "aapcs-apple"},
      {"arm64-apple-tvos", "aapcs-apple"},
      {"arm64_32-apple-watchos", "aapcs-apple"},
      {"arm64-apple-bridgeos", "aapcs-apple"},
      {"arm64-apple-driverkit", "aapcs-apple"},
      {"arm64-apple-xros", "aapcs-apple"},
      {"aarch64-apple-firmware", "aapcs-apple"},
      // Another vendor's firmware is no Apple target, nor is Apple's Linux.
      {"aarch64-unknown-firmware", "aapcs"},
      {"aarch64-apple-linux-gnu", "aapcs"},
      {"i386-unknown-linux-gnu", "default"},
      {"riscv64-unknown-linux-gnu", "default"},
      {"armv7-unknown-linux-gnueabihf", "default"},
      {"spirv64-unknown-unknown", "default"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(conventionOf(c.triple), c.convention) << c.triple;
}

TEST_F(CreateCABIInfoTest, DefaultClassifierLeavesEverythingUnchanged) {
  // With one fixed argument the array and the last struct count as variadic, so both kinds of
  // argument are covered, as is a large result that other conventions return through memory.
  DefaultCABIInfo abi(&context, layout);
  SignatureClassification signature = abi.computeSignatureInfo(
      {st({i(64), i(64), i(64)}), arr(i(8), 3), st({f32()})},
      st({i(64), i(64), i(64)}), loc, 1);
  EXPECT_EQ(describe(signature),
            (std::vector<std::string>{"Identity", "Identity", "Identity"}));
  EXPECT_EQ(describe(signature.retClass), "Identity");
}

TEST_F(CreateCABIInfoTest, SkipOptionIsOnTheCommandLine) {
  auto &options = llvm::cl::getRegisteredOptions();
  auto it = options.find("skip-c-abi-coercion");
  // The iterator is dereferenced next, so a missing option has to end the test here.
  ASSERT_NE(it, options.end());
  llvm::cl::Option *option = it->second;
  EXPECT_EQ(option->getOptionHiddenFlag(), llvm::cl::Hidden);
  EXPECT_EQ(option->HelpStr, "Disable C ABI struct coercion (for debugging)");

  // Has to live until the classifiers below have been created and used, because its destructor
  // resets the option.
  Q::Testing::SkipCABICoercion skip;
  ASSERT_EQ(skip.errors, "");

  // Every target then passes and returns aggregates unchanged.
  for (const char *triple :
       {"x86_64-unknown-linux-gnu", "aarch64-apple-darwin"}) {
    std::unique_ptr<CABIInfo> abi =
        createCABIInfo(llvm::Triple(triple), &context, layout);
    // Both types are ones that System V would otherwise pass through memory, so Identity shows
    // that the option took effect.
    mlir::Type big = st({i(64), i(64), i(64)});
    SignatureClassification signature =
        abi->computeSignatureInfo({big, arr(i(32), 4)}, big, loc);
    EXPECT_EQ(describe(signature),
              (std::vector<std::string>{"Identity", "Identity"}))
        << triple;
    EXPECT_EQ(describe(signature.retClass), "Identity") << triple;
  }
}

// When this runs after the test above in one process, it also shows that the option was reset.
TEST_F(CreateCABIInfoTest, TheOptionIsOffByDefault) {
  EXPECT_EQ(conventionOf("x86_64-unknown-linux-gnu"), "systemv");
}

} // namespace
