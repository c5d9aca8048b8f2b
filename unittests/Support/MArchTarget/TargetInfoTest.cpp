//===- TargetInfoTest.cpp -------------------------------------------------===//

#include "Support/MArchTarget/TargetInfo.h"

#include "clang/Basic/TargetOptions.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/RISCVISAInfo.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <thread>

using namespace Q;
using ::testing::IsSupersetOf;
using ::testing::StartsWith;

namespace {

//===----------------------------------------------------------------------===//
// Feature strings
//===----------------------------------------------------------------------===//

TEST(FeatureStringTest, EncodeSignsEnabledThenDisabled) {
  // Both lists keep the order they were given, so b before a stays "+b,+a", and enabled names come
  // before disabled ones. With nothing enabled the text starts straight at "-a", with no leading
  // comma.
  struct Case {
    std::vector<std::string> enabled, disabled;
    const char *expected;
  } cases[] = {
      {{"sse2", "avx"}, {"avx512f"}, "+sse2,+avx,-avx512f"},
      {{}, {}, ""},
      {{}, {"a", "b"}, "-a,-b"},
      {{"b", "a"}, {}, "+b,+a"},
  };
  for (const Case &c : cases) {
    Q::TargetInfo info;
    info.features = c.enabled;
    info.disabledFeatures = c.disabled;
    EXPECT_EQ(encodeFeatures(info), c.expected);
  }
}

// A name keeps the place of its first mention and the sign of its last. In "+a,-b,c,-a", a takes
// the first place but ends up disabled, so the disabled list reads a, b and only c is enabled. A
// name without a sign counts as enabled, and empty items between commas are skipped.
TEST(FeatureStringTest, DecodeKeepsFirstPlaceAndLastSign) {
  struct Case {
    const char *text;
    std::vector<std::string> enabled, disabled;
  } cases[] = {
      {"+a,-b,c,-a", {"c"}, {"a", "b"}},
      {"", {}, {}},
      {",,+x,,", {"x"}, {}},
      {"-a,+b,+a", {"a", "b"}, {}},
      {"a,+a,a", {"a"}, {}},
  };
  for (const Case &c : cases) {
    ErrorOr<DecodedFeatures> decoded = decodeFeatures(c.text);
    // The assertion leaves the test on an error, so the dereferences below only run on a decoded
    // value.
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.getError();
    EXPECT_EQ(decoded->enabledFeatures, c.enabled) << c.text;
    EXPECT_EQ(decoded->disabledFeatures, c.disabled) << c.text;
  }
}

// A sign with no name after it fails the whole string, even when the other items are well formed,
// whereas an empty item is merely skipped. The message quotes the full input rather than the
// offending item.
TEST(FeatureStringTest, DecodeRejectsBareSigns) {
  for (const char *text : {"+a,-", "+", "-", "a,+,b"}) {
    ErrorOr<DecodedFeatures> decoded = decodeFeatures(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.getError(),
              "ill-formed features: '" + std::string(text) + "'");
  }
}

// The round trip is exact because no name appears twice or in both lists, so decoding has no
// duplicates to merge. The dash inside amx-tile shows that only the leading character of an item
// is read as its sign.
TEST(FeatureStringTest, DecodeInvertsEncode) {
  Q::TargetInfo info;
  info.features = {"sse2", "avx", "fma"};
  info.disabledFeatures = {"avx512f", "amx-tile"};
  ErrorOr<DecodedFeatures> decoded = decodeFeatures(encodeFeatures(info));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->enabledFeatures, info.features);
  EXPECT_EQ(decoded->disabledFeatures, info.disabledFeatures);
}

// A match needs a leading plus and then the complete name. That is stricter than decodeFeatures,
// which takes a bare "avx2" as enabled. In "++avx2" only the first plus is the sign, which leaves
// "+avx2" as a name that differs from "avx2".
TEST(FeatureStringTest, HasFeatureMatchesOnlySignedWholeItems) {
  struct Case {
    const char *text, *name;
    bool expected;
  } cases[] = {
      {"+avx2,+fma", "fma", true},   {"+avx2,+fma", "avx2", true},
      {"avx2", "avx2", false},       {"-avx2", "avx2", false},
      {"+avx512f", "avx512", false}, {"+avx2", "avx", false},
      {"+avx2,,+fma", "fma", true},  {"", "avx2", false},
      {"++avx2", "avx2", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hasFeature(c.text, c.name), c.expected)
        << c.text << " / " << c.name;
}

// The widest enabled feature decides: an avx512 name gives 512, avx2 gives 256, and 128 is the
// floor. Disabled items do not count, so "-avx512f,+avx2" yields 256. Unlike hasFeature, this
// reading accepts a bare "avx2" and even "++avx2".
TEST(FeatureStringTest, SimdWidthOfFeatureString) {
  struct Case {
    const char *text;
    uint64_t expected;
  } cases[] = {
      {"-avx512f,+avx2", 256}, {"", 128},
      {"+avx512bw", 512},      {"+sse4.2,+avx", 128},
      {"avx2", 256},           {"++avx2", 256},
      {",,-avx2,+sse2", 128},  {"+avx2,+avx512vl", 512},
  };
  // The explicit StringRef picks the form that takes comma-separated text. The next test passes a
  // vector of names without signs.
  for (const Case &c : cases)
    EXPECT_EQ(simdWidthFromFeatures(llvm::StringRef(c.text)), c.expected)
        << c.text;
}

// In a list, being present means being enabled, so the names carry no signs. Position does not
// matter: avx512f between avx2 and sse2 still gives 512. Having sve does not raise the result
// above 128.
TEST(FeatureStringTest, SimdWidthOfFeatureList) {
  struct Case {
    std::vector<std::string> names;
    uint64_t expected;
  } cases[] = {
      {{}, 128},
      {{"sse2", "avx"}, 128},
      {{"avx2", "fma"}, 256},
      {{"avx2", "avx512f", "sse2"}, 512},
      {{"neon", "sve"}, 128},
  };
  for (const Case &c : cases)
    EXPECT_EQ(simdWidthFromFeatures(c.names), c.expected);
}

// The second id is the largest 64-bit unsigned value, 2^64 - 1. Printing it through a signed type
// would give -1, so this row pins the unsigned conversion.
TEST(DeviceRefTest, PrintsLabelAndDecimalId) {
  EXPECT_EQ((DeviceRef{"gpu", 1}).toString(), "gpu:1");
  EXPECT_EQ((DeviceRef{"cpu", 18446744073709551615u}).toString(),
            "cpu:18446744073709551615");
}

//===----------------------------------------------------------------------===//
// Resolution through clang
//===----------------------------------------------------------------------===//

bool contains(const std::vector<std::string> &list, llvm::StringRef name) {
  // Compares whole names, so looking for "avx512" would not be satisfied by "avx512f".
  return llvm::is_contained(list, name);
}

// The order check matters for the second one: adjacent_find only sees equal neighbours, and
// reaching the end proves there are no duplicates only when the list is sorted.
void expectSortedUnique(const std::vector<std::string> &features) {
  EXPECT_TRUE(llvm::is_sorted(features));
  EXPECT_EQ(std::adjacent_find(features.begin(), features.end()),
            features.end());
}

TEST(TargetFeaturesTest, FeaturesOfCPUAreSortedAndUnique) {
  ErrorOr<std::vector<std::string>> features =
      getFeatures("x86_64-unknown-linux-gnu", "x86-64-v3");
  ASSERT_TRUE(features) << features.getError();
  expectSortedUnique(*features);
  EXPECT_THAT(*features, IsSupersetOf({"avx2", "fma", "bmi2", "sse2"}));
  EXPECT_FALSE(contains(*features, "avx512f"));
}

// The options object is both input and output. The features asked for in FeaturesAsWritten are
// expanded with the CPU's own, returned as a list, and also left in options->Features for whoever
// holds the same pointer. The x86-64-v2 level has no avx2, so finding it here shows that +avx512f
// pulled it in.
TEST(TargetFeaturesTest, OptionsFeaturesAreResolvedInPlace) {
  auto options = std::make_shared<clang::TargetOptions>();
  options->Triple = "x86_64-unknown-linux-gnu";
  options->CPU = "x86-64-v2";
  options->FeaturesAsWritten = {"+avx512f"};
  ErrorOr<std::vector<std::string>> features =
      getFeaturesFromClang(options, options->CPU);
  ASSERT_TRUE(features) << features.getError();
  // avx512f brings the features it depends on.
  EXPECT_THAT(*features, IsSupersetOf({"avx512f", "avx2", "sse4.2"}));
  // Entries in options->Features keep their sign, while the returned list holds bare names.
  EXPECT_TRUE(llvm::is_contained(options->Features, "+avx512f"));
}

TEST(TargetFeaturesTest, AArch64CPUExtensionsAreListed) {
  ErrorOr<std::vector<std::string>> features =
      getFeatures("aarch64-unknown-linux-gnu", "neoverse-v1");
  ASSERT_TRUE(features) << features.getError();
  expectSortedUnique(*features);
  EXPECT_THAT(*features, IsSupersetOf({"neon", "sve", "v8.4a", "i8mm"}));
}

// The error joins a fixed prefix with clang's own diagnostic text, so a change in clang's wording
// changes these strings. A refused CPU and a refused triple take the same form.
TEST(TargetFeaturesTest, ClangRefusalCarriesItsReason) {
  struct Case {
    const char *triple, *cpu, *expected;
  } cases[] = {
      {"x86_64-unknown-linux-gnu", "not-a-cpu",
       "failed to create target info: unknown target CPU 'not-a-cpu'"},
      {"bogus-unknown-unknown", "",
       "failed to create target info: unknown target triple "
       "'bogus-unknown-unknown'"},
  };
  for (const Case &c : cases) {
    ErrorOr<std::vector<std::string>> features = getFeatures(c.triple, c.cpu);
    ASSERT_FALSE(features) << c.triple;
    // getError() is compared here with another C string, so EXPECT_STREQ is needed; EXPECT_EQ
    // would compare the two pointers instead of the text.
    EXPECT_STREQ(features.getError(), c.expected);
  }
}

/// A command line and what it must resolve to. Features are checked by
/// presence so the table stays valid as LLVM adds features to a CPU.
struct MArchCase {
  // These are the arguments of getMArchTargetInfo, in its parameter order.
  const char *triple, *march, *mcpu, *mtune;
  // The architecture after resolution, which may differ from the one in the triple: an aarch64
  // triple with the CPU x86-64-v3 resolves to x86_64, and an x86_64 triple with neoverse-v1
  // resolves to aarch64.
  llvm::Triple::ArchType arch;
  // On x86 the name in march wins over the one in mcpu, but suffixes of both apply. With march
  // x86-64-v3 and mcpu haswell+noavx2 the CPU is x86-64-v3, yet avx2 is off. A tuning CPU never
  // shows up here: x86-64-v3 tuned for skylake stays x86-64-v3.
  const char *cpu;
  // Names in present must all be found, though others may be there too; names in absent must all
  // be missing. In x86-64-v3+noavx2+avx512f, avx2 is listed as present because enabling avx512f
  // afterwards brings it back.
  std::vector<std::string> present, absent;
  // The width follows from the resolved list rather than from the CPU name. For
  // x86-64-v4+noavx512f the other avx512 features go too while avx2 remains, so 512 falls to 256;
  // x86-64-v3+noavx2 falls to 128.
  uint64_t simdWidth;
};

// clang-format off
const MArchCase kMArchCases[] = {
    // x86-64: levels, explicit CPUs and "+feature"/"+nofeature" suffixes.
    {"x86_64-linux-gnu", "x86-64-v3", "", "", llvm::Triple::x86_64,
     "x86-64-v3", {"avx2", "fma", "bmi2", "movbe"}, {"avx512f"}, 256},
    {"x86_64-linux-gnu", "x86-64-v4", "", "", llvm::Triple::x86_64,
     "x86-64-v4", {"avx512f", "avx512bw", "avx512vl"}, {}, 512},
    {"x86_64-linux-gnu", "x86-64", "", "", llvm::Triple::x86_64, "x86-64",
     {"sse2", "cmov"}, {"avx", "sse4.2"}, 128},
    {"x86_64-linux-gnu", "x86-64+avx2", "", "", llvm::Triple::x86_64, "x86-64",
     {"avx2"}, {}, 256},
    {"x86_64-linux-gnu", "x86-64-v2+avx2+noavx2", "", "", llvm::Triple::x86_64,
     "x86-64-v2", {"sse4.2"}, {"avx2"}, 128},
    // A disabled feature stays off although the CPU has it, and takes along
    // what depends on it; items apply in the order written.
    {"x86_64-linux-gnu", "x86-64-v3+noavx2", "", "", llvm::Triple::x86_64,
     "x86-64-v3", {"avx", "fma", "bmi2"}, {"avx2"}, 128},
    {"x86_64-linux-gnu", "x86-64-v3+avx512f+noavx2", "", "",
     llvm::Triple::x86_64, "x86-64-v3", {"avx", "fma"}, {"avx2", "avx512f"},
     128},
    {"x86_64-linux-gnu", "x86-64-v3+noavx2+avx512f", "", "",
     llvm::Triple::x86_64, "x86-64-v3", {"avx2", "avx512f"}, {}, 512},
    {"x86_64-linux-gnu", "x86-64-v4+noavx512f", "", "", llvm::Triple::x86_64,
     "x86-64-v4", {"avx2", "fma"}, {"avx512f", "avx512bw", "avx512vl"}, 256},
    {"x86_64-linux-gnu", "", "skylake+noavx2", "", llvm::Triple::x86_64,
     "skylake", {"avx", "adx"}, {"avx2"}, 128},
    {"x86_64-linux-gnu", "x86-64-v3", "haswell+noavx2", "",
     llvm::Triple::x86_64, "x86-64-v3", {"fma"}, {"avx2"}, 128},
    {"x86_64-linux-gnu", "", "skylake", "", llvm::Triple::x86_64, "skylake",
     {"avx2", "adx", "clflushopt"}, {"avx512f"}, 256},
    {"x86_64-linux-gnu", "x86-64-v3", "", "skylake", llvm::Triple::x86_64,
     "x86-64-v3", {"avx2"}, {}, 256},
    {"x86_64-linux-gnu", "", "", "", llvm::Triple::x86_64, "", {"sse2"},
     {"avx"}, 128},
    {"x86_64-linux-gnu", "", "generic", "", llvm::Triple::x86_64, "", {"sse2"},
     {"avx"}, 128},
    // An x86 name moves any triple to x86-64.
    {"aarch64-linux-gnu", "", "x86-64-v3", "", llvm::Triple::x86_64,
     "x86-64-v3", {"avx2"}, {"neon"}, 256},
    // AArch64: CPUs bring their extensions; march brings its version's.
    {"aarch64-linux-gnu", "", "apple-m1", "", llvm::Triple::aarch64,
     "apple-m1", {"neon", "aes", "sha3", "v8.4a", "fp16fml"}, {"sve"}, 128},
    {"aarch64-linux-gnu", "", "neoverse-v1", "", llvm::Triple::aarch64,
     "neoverse-v1", {"neon", "sve", "bf16", "i8mm"}, {"sve2"}, 128},
    {"x86_64-linux-gnu", "", "neoverse-v1", "", llvm::Triple::aarch64,
     "neoverse-v1", {"sve"}, {"sse2"}, 128},
    {"aarch64-linux-gnu", "", "", "", llvm::Triple::aarch64, "generic",
     {"neon", "fp-armv8"}, {"sve"}, 128},
    {"aarch64-linux-gnu", "armv9-a", "", "", llvm::Triple::aarch64, "generic",
     {"v9a", "sve2", "neon"}, {}, 128},
    {"aarch64-linux-gnu", "armv8.2-a+sve", "", "", llvm::Triple::aarch64,
     "generic", {"v8.2a", "sve"}, {"v8.3a"}, 128},
    {"aarch64-linux-gnu", "armv9-a+nosve2", "", "", llvm::Triple::aarch64,
     "generic", {"v9a", "neon"}, {"sve2"}, 128},
    {"aarch64-linux-gnu", "", "neoverse-v1+nosve", "", llvm::Triple::aarch64,
     "neoverse-v1", {"neon", "i8mm"}, {"sve"}, 128},
    // Suffixes are extension names, which may differ from the feature's.
    {"aarch64-linux-gnu", "armv8.2-a+fp16", "", "", llvm::Triple::aarch64,
     "generic", {"v8.2a", "fullfp16"}, {}, 128},
    {"aarch64-linux-gnu", "armv8.2-a+fp16+nofp16", "", "",
     llvm::Triple::aarch64, "generic", {"v8.2a"}, {"fullfp16"}, 128},
    // 32-bit ARM: the architecture comes from the CPU or from march.
    {"arm-linux-gnueabihf", "", "cortex-m4", "", llvm::Triple::arm,
     "cortex-m4", {"dsp", "hwdiv"}, {}, 128},
    {"arm-linux-gnueabihf", "armv7-a", "", "", llvm::Triple::arm, "generic",
     {"armv7-a", "dsp"}, {}, 128},
    {"arm-linux-gnueabihf", "armv7-a+nodsp", "", "", llvm::Triple::arm,
     "generic", {"armv7-a"}, {"dsp"}, 128},
    {"arm-linux-gnueabihf", "armv7-a+simd", "", "", llvm::Triple::arm,
     "generic", {"armv7-a", "neon"}, {}, 128},
    // RISC-V: march is an ISA string, mcpu a named core.
    {"riscv64-linux-gnu", "rv64gcv", "", "", llvm::Triple::riscv64, "",
     {"m", "a", "f", "d", "c", "v", "zicsr"}, {}, 128},
    {"riscv64-linux-gnu", "rv64imac", "", "", llvm::Triple::riscv64, "",
     {"m", "a", "c"}, {"f", "v"}, 128},
    {"riscv64-linux-gnu", "", "sifive-u74", "", llvm::Triple::riscv64,
     "sifive-u74", {"m", "a", "f", "d", "c"}, {"v"}, 128},
    {"riscv64-linux-gnu", "", "sifive-u74+nod", "", llvm::Triple::riscv64,
     "sifive-u74", {"m", "a", "f", "c"}, {"d", "v"}, 128},
    {"riscv64-linux-gnu", "rv64gc+zba+nozbb", "", "", llvm::Triple::riscv64,
     "", {"zba", "d"}, {"zbb"}, 128},
};
// clang-format on

TEST(MArchTargetInfoTest, ResolvesCommandLineTable) {
  for (const MArchCase &c : kMArchCases) {
    // The rows share the same assertions, so without this trace a failure would not tell which
    // command line caused it.
    SCOPED_TRACE(std::string(c.triple) + " -march=" + c.march +
                 " -mcpu=" + c.mcpu + " -mtune=" + c.mtune);
    ErrorOr<Q::TargetInfo> info =
        getMArchTargetInfo(c.triple, c.march, c.mcpu, c.mtune);
    // A row that fails to resolve ends the whole test, and the rows after it are not checked.
    ASSERT_TRUE(info) << info.getError();
    EXPECT_EQ(info->triple.getArch(), c.arch) << info->triple.str();
    // Every row names Linux in its triple, and this must survive even when the CPU name moves the
    // triple to another architecture.
    EXPECT_EQ(info->triple.getOS(), llvm::Triple::Linux) << info->triple.str();
    EXPECT_EQ(info->cpu, c.cpu);
    EXPECT_THAT(info->features, IsSupersetOf(c.present));
    for (const std::string &name : c.absent)
      EXPECT_FALSE(contains(info->features, name)) << name;
    // A "+no" suffix takes the name out of features and is not recorded as disabled. Only the host
    // tests below look for entries in disabledFeatures.
    EXPECT_TRUE(info->disabledFeatures.empty());
    expectSortedUnique(info->features);
    EXPECT_EQ(simdWidthFromFeatures(info->features), c.simdWidth);
  }
}

// A bare architecture is completed, so the vendor part reads "unknown" instead of being blank.
TEST(MArchTargetInfoTest, TripleWithoutVendorGainsUnknown) {
  ErrorOr<Q::TargetInfo> info = getMArchTargetInfo("x86_64", "x86-64", "", "");
  ASSERT_TRUE(info) << info.getError();
  EXPECT_EQ(info->triple.getArch(), llvm::Triple::x86_64);
  EXPECT_EQ(info->triple.getVendorName(), "unknown");

  // A triple that already has its vendor must come back unchanged, character for character.
  info = getMArchTargetInfo("x86_64-pc-linux-gnu", "x86-64", "", "");
  ASSERT_TRUE(info) << info.getError();
  EXPECT_EQ(info->triple.str(), "x86_64-pc-linux-gnu");
}

// CPU names are refused by clang, hence the longer prefix, while an unknown march gets a message
// of its own without it. The tuning CPU is validated as well, although it does not affect the
// resolved CPU name.
TEST(MArchTargetInfoTest, BadOptionsGiveClearErrors) {
  struct Case {
    const char *triple, *march, *mcpu, *mtune, *expected;
  } cases[] = {
      {"x86_64-linux-gnu", "", "not-a-cpu", "",
       "failed to create target info: unknown target CPU 'not-a-cpu'"},
      {"aarch64-linux-gnu", "", "not-a-cpu", "",
       "failed to create target info: unknown target CPU 'not-a-cpu'"},
      {"riscv64-linux-gnu", "", "not-a-cpu", "",
       "failed to create target info: unknown target CPU 'not-a-cpu'"},
      {"x86_64-linux-gnu", "x86-64", "", "not-a-cpu",
       "failed to create target info: unknown target CPU 'not-a-cpu'"},
      {"x86_64-linux-gnu", "x86-64-v9", "", "",
       "unknown target architecture 'x86-64-v9'"},
      {"x86_64-linux-gnu", "nonsense", "", "",
       "unknown target architecture 'nonsense'"},
  };
  for (const Case &c : cases) {
    ErrorOr<Q::TargetInfo> info =
        getMArchTargetInfo(c.triple, c.march, c.mcpu, c.mtune);
    ASSERT_FALSE(info) << c.triple << " " << c.march << " " << c.mcpu;
    EXPECT_STREQ(info.getError(), c.expected);
  }
}

// The error quotes the suffix as it was written: "+nosuch" is reported as 'nosuch', not as a
// disabled 'such'. Valid suffixes before the unknown one do not hide it, as in
// skylake+noavx2+nosuch.
TEST(MArchTargetInfoTest, UnknownFeatureSuffixesAreRefused) {
  // Each architecture takes the names its own -march accepts; another
  // architecture's names are as unknown as made-up ones.
  struct Case {
    const char *triple, *march, *mcpu, *expected;
  } cases[] = {
      {"x86_64-linux-gnu", "x86-64+nosuch", "",
       "unknown target feature 'nosuch'"},
      {"x86_64-linux-gnu", "x86-64-v3+avx2+such", "",
       "unknown target feature 'such'"},
      {"x86_64-linux-gnu", "", "skylake+noavx2+nosuch",
       "unknown target feature 'nosuch'"},
      {"x86_64-linux-gnu", "x86-64+sve", "", "unknown target feature 'sve'"},
      {"aarch64-linux-gnu", "armv8.2-a+nosuch", "",
       "unknown target feature 'nosuch'"},
      {"aarch64-linux-gnu", "", "neoverse-v1+such",
       "unknown target feature 'such'"},
      {"aarch64-linux-gnu", "armv9-a+avx2", "",
       "unknown target feature 'avx2'"},
      {"arm-linux-gnueabihf", "armv7-a+nosuch", "",
       "unknown target feature 'nosuch'"},
      {"riscv64-linux-gnu", "rv64gc+nosuch", "",
       "unknown target feature 'nosuch'"},
      {"riscv64-linux-gnu", "", "sifive-u74+avx2",
       "unknown target feature 'avx2'"},
      // The first unknown suffix is the one reported, march before mcpu.
      {"x86_64-linux-gnu", "x86-64+one", "skylake+two",
       "unknown target feature 'one'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.triple) + " -march=" + c.march +
                 " -mcpu=" + c.mcpu);
    ErrorOr<Q::TargetInfo> info =
        getMArchTargetInfo(c.triple, c.march, c.mcpu, "");
    // An accepted row is recorded as a failure and skipped, so the remaining rows still run and
    // getError() is not read from a successful result.
    if (info) {
      ADD_FAILURE() << "accepted";
      continue;
    }
    EXPECT_STREQ(info.getError(), c.expected);
  }
}

/// Every enabled RISC-V extension has what it needs, by LLVM's own
/// implication graph.
void expectRISCVImplicationsHold(const std::vector<std::string> &features) {
  // The list mixes extensions with other target features such as 64bit. Only extensions have
  // entries in the implication graph, so the rest are passed over.
  for (llvm::StringRef feature : features) {
    if (!llvm::RISCVISAInfo::isSupportedExtensionFeature(feature))
      continue;
    // Parsing one extension on its own for a 64-bit target makes LLVM add everything it implies.
    // For d the result also contains f and zicsr, and each of these must then be in the list under
    // test.
    auto isa = llvm::RISCVISAInfo::parseFeatures(64, {("+" + feature).str()});
    // Some features may not parse alone, and they are left out of the check. The error still has
    // to be consumed, because an llvm::Expected destroyed with an unhandled error aborts in builds
    // with those checks enabled.
    if (!isa) {
      llvm::consumeError(isa.takeError());
      continue;
    }
    for (const auto &entry : (*isa)->getExtensions()) {
      // Extension names and feature names can differ, for instance for experimental extensions, so
      // the name is converted before the lookup.
      std::string needed =
          llvm::RISCVISAInfo::getTargetFeatureForExtension(entry.first);
      // The base i is supplied by the parse itself when no other base is given, so finding it says
      // nothing about what this feature depends on.
      if (needed != "i")
        EXPECT_TRUE(contains(features, needed))
            << "'" << feature.str() << "' without '" << needed << "'";
    }
  }
}

// Disabling removes whatever needs the extension, directly or through others, but leaves what it
// needed itself. For rv64gcv+nof, d and v go with f, while zve32x stays because it does not use
// floating point. In rv64gc+nof+d the first suffix removes f and d, then +d restores both.
TEST(MArchTargetInfoTest, DisabledRISCVExtensionTakesItsDependents) {
  struct Case {
    const char *march, *mcpu;
    std::vector<std::string> present, absent;
  } cases[] = {
      // clang-format off
      {"rv64gcv+nof", "", {"m", "a", "c", "zicsr", "zve32x"},
       {"f", "d", "v", "zve32f", "zve64d", "zcd"}},
      {"rv64gcv+nod", "", {"f", "zve32f"}, {"d", "v", "zve64d", "zcd"}},
      {"rv64gc_zfh+nof", "", {"m", "c"}, {"f", "d", "zfh", "zfhmin"}},
      // A minimum vector length goes with the last vector extension.
      {"rv64gcv+nozicsr", "", {"m", "a", "c"},
       {"zicsr", "f", "d", "v", "zve32x", "zvl32b", "zvl128b"}},
      {"rv64gcv+nozve32x", "", {"f", "d"},
       {"v", "zve32x", "zve64d", "zvl32b", "zvl128b"}},
      // Items apply in order: enabling again brings back what is needed.
      {"rv64gc+nof+d", "", {"f", "d"}, {}},
      {"rv64gc+d+nof", "", {"m"}, {"f", "d"}},
      // The CPU's own extensions follow the same rule.
      {"", "sifive-u74+nof", {"m", "a", "c"}, {"f", "d"}},
      {"", "sifive-x280+nozve32f", {"f", "d", "zve64x", "zvl512b"},
       {"v", "zve32f", "zvfh"}},
      {"", "sifive-x280+nozve32x", {"f", "d"}, {"v", "zve32x", "zvl512b"}},
      {"rv64gcv", "sifive-u74+nod", {"f"}, {"d", "v"}},
      // clang-format on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("-march=") + c.march + " -mcpu=" + c.mcpu);
    ErrorOr<Q::TargetInfo> info =
        getMArchTargetInfo("riscv64-linux-gnu", c.march, c.mcpu, "");
    ASSERT_TRUE(info) << info.getError();
    EXPECT_THAT(info->features, IsSupersetOf(c.present));
    for (const std::string &name : c.absent)
      EXPECT_FALSE(contains(info->features, name)) << name;
    // The rows name only some of the affected extensions. This check covers the whole list, so a
    // survivor whose requirement was removed is caught even if no row mentions it.
    expectRISCVImplicationsHold(info->features);
  }
}

// Here the list must match exactly, which also catches leftovers that the subset checks would let
// through. In rv64imf+nozicsr, f falls because it needs zicsr, and zmmul stays because m implies
// it. In rv64imfd+nof, d falls with f but zicsr remains. New implications in LLVM would change
// these lists.
TEST(MArchTargetInfoTest, RISCVFeatureListAfterDisabling) {
  struct Case {
    const char *march;
    std::vector<std::string> expected;
  } cases[] = {
      {"rv64imf+nozicsr", {"64bit", "i", "m", "zmmul"}},
      {"rv64imfd+nof", {"64bit", "i", "m", "zicsr", "zmmul"}},
      {"rv64imfd+nod", {"64bit", "f", "i", "m", "zicsr", "zmmul"}},
  };
  for (const Case &c : cases) {
    ErrorOr<Q::TargetInfo> info =
        getMArchTargetInfo("riscv64-linux-gnu", c.march, "", "");
    ASSERT_TRUE(info) << c.march << ": " << info.getError();
    EXPECT_EQ(info->features, c.expected) << c.march;
  }
}

// The inputs fail for different reasons, such as an unknown extension, a missing base or an
// unsupported version. Only the prefix is pinned, so LLVM may reword its explanation without
// breaking the test.
TEST(MArchTargetInfoTest, MalformedRISCVMarchIsRefused) {
  for (const char *march : {"rv64gcxyz", "rv64", "rv128gc", "rv64gc_zba9p9"}) {
    ErrorOr<Q::TargetInfo> info =
        getMArchTargetInfo("riscv64-linux-gnu", march, "", "");
    ASSERT_FALSE(info) << march;
    std::string prefix = "invalid RISC-V -march '" + std::string(march) + "': ";
    EXPECT_THAT(info.getError(), StartsWith(prefix));
    // LLVM's reason follows.
    EXPECT_GT(strlen(info.getError()), prefix.size());
  }
}

//===----------------------------------------------------------------------===//
// The host
//===----------------------------------------------------------------------===//

TEST(HostTargetInfoTest, DescribesThisMachine) {
  ErrorOr<Q::TargetInfo> info = getHostTargetInfo();
  ASSERT_TRUE(info) << info.getError();
  // The host triple is compared as text, so it must be LLVM's default triple with no rewriting.
  EXPECT_EQ(info->triple.str(), llvm::sys::getDefaultTargetTriple());
  EXPECT_EQ(info->cpu, llvm::sys::getHostCPUName());
  EXPECT_FALSE(info->features.empty());
  // What the host reports absent is moved, never kept on both sides.
  llvm::StringMap<bool> host = llvm::sys::getHostCPUFeatures();
  // Each disabled name must be one the host explicitly reports as false; a name the host does not
  // mention at all is not allowed here.
  for (const std::string &name : info->disabledFeatures) {
    EXPECT_FALSE(contains(info->features, name)) << name;
    auto it = host.find(name);
    // The iterator is dereferenced on the next line, so a missing name has to stop the test.
    ASSERT_NE(it, host.end()) << name;
    EXPECT_FALSE(it->getValue()) << name;
  }
  // This side is looser than the disabled one: an enabled name may be unknown to the host map, but
  // it must not be reported there as false.
  for (const std::string &name : info->features) {
    auto it = host.find(name);
    EXPECT_TRUE(it == host.end() || it->getValue()) << name;
  }
  if (info->triple.getArch() == llvm::Triple::x86_64)
    EXPECT_TRUE(contains(info->features, "sse2"));
  // The unqualified call is the project's function, which returns the encoded text, disabled
  // features included; the one in llvm::sys used above returns a map.
  EXPECT_EQ(getHostCPUFeatures(), encodeFeatures(*info));
}

// The other arguments would fail or select another architecture if they were looked at, so success
// shows that "native" is handled before any of them is validated.
TEST(HostTargetInfoTest, NativeMarchIgnoresTheOtherOptions) {
  ErrorOr<Q::TargetInfo> host = getHostTargetInfo();
  ASSERT_TRUE(host) << host.getError();
  ErrorOr<Q::TargetInfo> native = getMArchTargetInfo(
      "riscv64-linux-gnu", "native", "not-a-cpu", "not-a-cpu-either");
  ASSERT_TRUE(native) << native.getError();
  EXPECT_EQ(native->triple, host->triple);
  EXPECT_EQ(native->cpu, host->cpu);
  EXPECT_EQ(native->features, host->features);
  EXPECT_EQ(native->disabledFeatures, host->disabledFeatures);
}

// The reference result is resolved first on one thread. Eight threads then repeat the same
// resolution four times each and count how often they get the same features.
TEST(MArchTargetInfoTest, ConcurrentResolutionsAgree) {
  ErrorOr<Q::TargetInfo> expected =
      getMArchTargetInfo("aarch64-linux-gnu", "", "neoverse-v1", "");
  ASSERT_TRUE(expected);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed. This relies on int elements: a
  // vector<bool> packs its flags into shared words, and neighbouring threads would race.
  std::vector<int> agreed(8, 0);
  // The index is captured by value because the loop goes on changing it while threads run. The
  // references to agreed and expected stay valid because the threads are joined before the test
  // ends.
  for (size_t t = 0; t < agreed.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        ErrorOr<Q::TargetInfo> info =
            getMArchTargetInfo("aarch64-linux-gnu", "", "neoverse-v1", "");
        // The && keeps a failed resolution from being dereferenced; it adds 0, so the thread's
        // count ends below 4.
        agreed[t] += info && info->features == expected->features;
      }
    });
  // The counts may be read only after every thread has finished.
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_THAT(agreed, ::testing::Each(4));
}

} // namespace
