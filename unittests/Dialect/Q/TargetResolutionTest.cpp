//===- TargetResolutionTest.cpp -------------------------------------------===//

#include "Dialect/Q/IR/TargetResolution.h"

#include "Dialect/Q/IR/QDialect.h"
#include "Support/MArchTarget/TargetInfo.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/TargetSelect.h"

#include "TestUtils/DialectTestFixture.h"
#include "gmock/gmock.h"

#include "gtest/gtest.h"

using namespace Q;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Checks how a triple, a CPU and a feature string become a TargetInfoAttr: its data layout,
// features, vector and index widths, relocation model and error texts. Most checks go through
// resolve, which adds fixed tuning, accelerator and ABI words, and then split the feature string
// with items to compare single entries. Cases that expect an error, or that start from -march
// text, call the resolving functions directly. LLVM's targets have to be registered by the suite's
// set-up before the first lookup.
class TargetResolutionTest : public Q::Testing::DialectTestFixture {
protected:
  // Runs once, before the first test. LLVM finds a target through a global registry that is empty
  // until these calls; the AArch64 and RISC-V cases need more than the host's target.
  static void SetUpTestSuite() {
    llvm::InitializeAllTargetInfos();
    llvm::InitializeAllTargets();
    // Registers the subtarget tables, from which LLVM knows the CPUs and features of a target.
    llvm::InitializeAllTargetMCs();
  }

  // A failed resolution is recorded as a test failure and handed back as a null attribute, so
  // callers assert on the result before they read from it.
  TargetInfoAttr resolve(llvm::StringRef triple, llvm::StringRef cpu,
                         llvm::StringRef features,
                         llvm::Reloc::Model model = llvm::Reloc::Static) {
    ErrorOr<TargetInfoAttr> target = getTargetInfoFor(
        &context, triple, cpu, features, "tune", "accel", model, "abi");
    EXPECT_TRUE(target) << target.getError();
    return target ? *target : TargetInfoAttr();
  }

  static std::vector<std::string> items(llvm::StringRef features) {
    llvm::SmallVector<llvm::StringRef> parts;
    // Without empty parts, "" gives an empty list instead of a list with one empty entry.
    features.split(parts, ',', -1, /*KeepEmpty=*/false);
    return std::vector<std::string>(parts.begin(), parts.end());
  }

  // getFeatures lists bare names while the attribute holds signed entries: "avx2" becomes "+avx2".
  static std::vector<std::string>
  enabled(const std::vector<std::string> &names) {
    std::vector<std::string> result;
    for (const std::string &name : names)
      result.push_back("+" + name);
    return result;
  }
};

TEST_F(TargetResolutionTest, X86TargetTakesLLVMsLayoutAndTheCPUsFeatures) {
  TargetInfoAttr target = resolve("x86_64-unknown-linux-gnu", "skylake", "");
  ASSERT_TRUE(target);
  EXPECT_EQ(target.getTriple().str(), "x86_64-unknown-linux-gnu");
  EXPECT_EQ(target.getArch(), "skylake");
  EXPECT_EQ(target.getStdlibPlugin(), "default");
  EXPECT_THAT(target.getDataLayout().getLayoutString().str(),
              StartsWith("e-m:e-p270:32:32"));
  // Needs a 64-bit integer entry in the layout: under the bare layout "e" the ABI alignment of i64
  // is 4 bytes.
  EXPECT_EQ(target.getDataLayout().getIntegerABIAlign(64), 8);
  EXPECT_EQ(target.getIndexBitWidth(), 64);
  EXPECT_EQ(target.getRelocationModel(), llvm::Reloc::Static);
  EXPECT_EQ(target.getTuneCpu(), "tune");
  EXPECT_EQ(target.getAcceleratorArch(), "accel");
  EXPECT_EQ(target.getAbi(), "abi");

  // With nothing given, the features are the CPU's defaults, in order.
  ErrorOr<std::vector<std::string>> defaults =
      getFeatures("x86_64-unknown-linux-gnu", "skylake");
  ASSERT_TRUE(defaults) << defaults.getError();
  EXPECT_THAT(items(target.getFeatures()),
              ElementsAreArray(enabled(*defaults)));
  EXPECT_THAT(items(target.getFeatures()), Contains("+avx2"));
  // Skylake has AVX2 but not AVX-512, hence 256 and not 512.
  EXPECT_EQ(target.getSimdBitWidth(), 256);
}

TEST_F(TargetResolutionTest, GivenFeaturesComeFirstAndOverrideDefaults) {
  TargetInfoAttr target =
      resolve("x86_64-unknown-linux-gnu", "haswell", "+avx2,-fma");
  ASSERT_TRUE(target);
  std::vector<std::string> features = items(target.getFeatures());
  // The two given entries and at least one CPU default. This also keeps front() and back() off an
  // empty vector.
  ASSERT_GE(features.size(), 3u);
  EXPECT_EQ(features.front(), "+avx2");
  // The disabled entry ends the list, so the defaults, such as "+sse4.2", stand between the two
  // given ones.
  EXPECT_EQ(features.back(), "-fma");
  EXPECT_THAT(features, Contains("+sse4.2"));
  // Haswell has FMA by default; the given "-fma" must displace that entry, not merely stand beside
  // it.
  EXPECT_THAT(features, Not(Contains("+fma")));
  // "+avx2" is both given and a default, and must not be listed twice.
  EXPECT_EQ(llvm::count(features, "+avx2"), 1);
}

TEST_F(TargetResolutionTest, WithoutACPUTheFeaturesStayAsGiven) {
  // The vector width has to come from the features alone here. In "-avx512f,+avx2" the disabled
  // entry must not count, which leaves 256, and an empty string falls back to 128.
  struct Case {
    const char *features;
    int64_t simdBitWidth;
  } cases[] = {
      {"+avx512f", 512}, {"+avx2", 256}, {"-avx512f,+avx2", 256},
      {"+sse4.2", 128},  {"", 128},
  };
  for (const Case &c : cases) {
    TargetInfoAttr target = resolve("x86_64-unknown-linux-gnu", "", c.features);
    ASSERT_TRUE(target) << c.features;
    EXPECT_EQ(target.getArch(), "");
    EXPECT_EQ(target.getFeatures(), c.features);
    EXPECT_EQ(target.getSimdBitWidth(), c.simdBitWidth) << c.features;
  }
}

TEST_F(TargetResolutionTest, UndecodableFeaturesAreKept) {
  // A sign without a name. Skylake would otherwise bring its defaults, yet the string comes back
  // as it was, with nothing merged in.
  TargetInfoAttr target = resolve("x86_64-unknown-linux-gnu", "skylake", "+");
  ASSERT_TRUE(target);
  EXPECT_EQ(target.getFeatures(), "+");
}

TEST_F(TargetResolutionTest, OtherArchitectures) {
  // The index width follows the pointers of address space 0: "p:32:32" gives 32, and the AArch64
  // layout, which has no such entry, gets the default of 64. Layouts are compared whole, so a
  // change to them in LLVM shows up here.
  struct Case {
    const char *triple;
    const char *cpu;
    const char *layout;
    int64_t indexBitWidth;
  } cases[] = {
      {"aarch64-unknown-linux-gnu", "cortex-a57",
       "e-m:e-p270:32:32-p271:32:32-p272:64:64-i8:8:32-i16:16:32-i64:64-"
       "i128:128-n32:64-S128-Fn32",
       64},
      {"riscv64-unknown-linux-gnu", "",
       "e-m:e-p:64:64-i64:64-i128:128-n32:64-S128", 64},
      {"riscv32-unknown-linux-gnu", "", "e-m:e-p:32:32-i64:64-n32-S128", 32},
  };
  for (const Case &c : cases) {
    TargetInfoAttr target = resolve(c.triple, c.cpu, "");
    ASSERT_TRUE(target) << c.triple;
    EXPECT_EQ(target.getDataLayout().getLayoutString(), c.layout) << c.triple;
    EXPECT_EQ(target.getIndexBitWidth(), c.indexBitWidth) << c.triple;
    EXPECT_EQ(target.getSimdBitWidth(), 128) << c.triple;
  }
}

TEST_F(TargetResolutionTest, RelocationModelIsTheMachines) {
  // resolve defaults to Static, so a different model is needed to show that the argument arrives.
  TargetInfoAttr target =
      resolve("x86_64-unknown-linux-gnu", "", "", llvm::Reloc::PIC_);
  ASSERT_TRUE(target);
  EXPECT_EQ(target.getRelocationModel(), llvm::Reloc::PIC_);
}

TEST_F(TargetResolutionTest, UnknownTargetIsAnError) {
  // Called directly because resolve would record the expected error as a failure.
  ErrorOr<TargetInfoAttr> target =
      getTargetInfoFor(&context, "nonsense-unknown-unknown", "", "", "", "",
                       llvm::Reloc::Static, "");
  ASSERT_FALSE(target);
  EXPECT_THAT(target.getError(),
              StartsWith("could not construct host target info: "));
}

TEST_F(TargetResolutionTest, MArchOptionsResolveThroughTheCPUsFeatures) {
  // The -march text is empty here; the CPU and the tuning CPU follow it. Features must come from
  // the first of these, not from the one tuned for.
  ErrorOr<TargetInfoAttr> target =
      getMArchFeatures(&context, "x86_64-unknown-linux-gnu", "",
                       "skylake-avx512", "znver4", "", llvm::Reloc::Static, "");
  ASSERT_TRUE(target) << target.getError();
  EXPECT_EQ(target->getArch(), "skylake-avx512");
  EXPECT_EQ(target->getTuneCpu(), "znver4");
  EXPECT_THAT(items(target->getFeatures()), Contains("+avx512f"));
  EXPECT_EQ(target->getSimdBitWidth(), 512);

  // The final "v" of "rv64gcv" is the vector extension, expected back as "+v" although no CPU is
  // named.
  ErrorOr<TargetInfoAttr> riscv =
      getMArchFeatures(&context, "riscv64-unknown-linux-gnu", "rv64gcv", "", "",
                       "", llvm::Reloc::Static, "");
  ASSERT_TRUE(riscv) << riscv.getError();
  EXPECT_THAT(items(riscv->getFeatures()), Contains("+v"));
}

TEST_F(TargetResolutionTest, MArchErrorsPassThrough) {
  ErrorOr<TargetInfoAttr> target =
      getMArchFeatures(&context, "riscv64-unknown-linux-gnu", "rv64qqq", "", "",
                       "", llvm::Reloc::Static, "");
  ASSERT_FALSE(target);
  // The -march error keeps its own wording, without the "could not construct host target info: "
  // prefix.
  EXPECT_THAT(target.getError(),
              StartsWith("invalid RISC-V -march 'rv64qqq': "));
}

TEST_F(TargetResolutionTest, KnownFeaturesComeFromAnyBaseTarget) {
  // The triple does not limit the answer: "sve" belongs to AArch64 but is known for an x86-64
  // triple, and even for one that names no target.
  struct Case {
    const char *feature;
    const char *triple;
    bool known;
  } cases[] = {
      {"avx2", "x86_64-unknown-linux-gnu", true},
      {"sve", "x86_64-unknown-linux-gnu", true},
      {"zba", "x86_64-unknown-linux-gnu", true},
      {"sve", "nonsense-unknown-unknown", true},
      {"made-up-feature", "x86_64-unknown-linux-gnu", false},
      {"made-up-feature", "nonsense-unknown-unknown", false},
      {"", "x86_64-unknown-linux-gnu", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isKnownTargetFeature(c.feature, c.triple), c.known)
        << c.feature << " on " << c.triple;
}

} // namespace
