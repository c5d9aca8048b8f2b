//===- TargetListingsTest.cpp - What build can target ---------------------===//

#include "BROX/ZarnDriver/TargetListings.h"
#include "Support/MArchTarget/TargetTraits.h"

#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <utility>
#include <vector>

using namespace Q;
using ::testing::HasSubstr;

namespace {

/// Traits that only describe an accelerator section.
class SectionTraits final : public BROX::TargetTraits {
public:
  // Both strings and the arch list are taken by value and moved in, so the test can pass
  // temporaries and braced lists.
  SectionTraits(std::string name, std::string title,
                std::vector<std::pair<std::string, std::string>> archs)
      : traitsName(std::move(name)), title(std::move(title)),
        archs(std::move(archs)) {}

  // This is the key the sections are ordered by in the listing; the title is only what gets
  // printed.
  llvm::StringRef name() const override { return traitsName; }
  // No triple selects these traits, so the listing is the one place where they can have an effect.
  bool matches(const llvm::Triple &) const override { return false; }
  llvm::StringRef getAsmExtension() const override { return ".s"; }
  llvm::StringRef getLLVMExtension() const override { return ".ll"; }
  llvm::StringRef getObjectExtension() const override { return ".o"; }
  // An empty title means there is no accelerator section, whatever supportedAcceleratorArchs()
  // returns.
  llvm::StringRef acceleratorSectionTitle() const override { return title; }
  std::vector<std::pair<std::string, std::string>>
  supportedAcceleratorArchs() const override {
    return archs;
  }
  bool isBaseTarget() const override { return false; }

private:
  // The accessors hand out StringRef views of these strings, so an instance must outlive each use
  // of its name or title.
  std::string traitsName, title;
  std::vector<std::pair<std::string, std::string>> archs;
};

std::string
listAccelerators(llvm::ArrayRef<const BROX::TargetTraits *> traits) {
  // The stream writes into this string, which is returned without an explicit flush because
  // raw_string_ostream does not buffer.
  std::string text;
  llvm::raw_string_ostream os(text);
  printSupportedAccelerators(os, traits);
  return text;
}

// Padding is worked out for each section by itself. In Zeta the 16-character arch puts both dashes
// after 18 columns, while "sm_90" in Beta is padded to 12, so a long name in one section does not
// widen another.
TEST(TargetListingsTest, AcceleratorSectionsSortedByNameAndAligned) {
  SectionTraits zeta(
      "zeta", "Zeta GPUs:", {{"z1", "first"}, {"a-very-long-arch", "second"}});
  SectionTraits alpha("alpha", "Alpha:", {});
  SectionTraits beta("beta", "Beta:", {{"sm_90", "H100"}});
  // By name this would sort first, so a section for it would appear right after the opening "#" if
  // the empty title were not honoured.
  SectionTraits none("aaa-none", "", {{"hidden", "never shown"}});
  // The traits go in out of order to show the sort. Alpha has no archs but still prints its title,
  // and a blank line separates sections without following the last one.
  EXPECT_EQ(listAccelerators({&zeta, &none, &alpha, &beta}),
            "Supported Accelerator Architectures:\n"
            "\n"
            "#\n"
            "Alpha:\n"
            "\n"
            "Beta:\n"
            "  sm_90       - H100\n"
            "\n"
            "Zeta GPUs:\n"
            "  z1                - first\n"
            "  a-very-long-arch  - second\n"
            "#\n"
            "\n"
            "Usage: zarn build --target-accelerator <arch> file.zarn\n");
}

// With no section to print, the two "#" lines stand directly next to each other.
TEST(TargetListingsTest, WithoutAcceleratorsOnlyTheFrame) {
  EXPECT_EQ(listAccelerators({&BROX::HostTraits::get()}),
            "Supported Accelerator Architectures:\n\n#\n#\n\n"
            "Usage: zarn build --target-accelerator <arch> file.zarn\n");
}

TEST(TargetListingsTest, NormalizedTriplesNameEveryPart) {
  // Parts are recognised by meaning and not by position: in "x86_64-linux-gnu" the second part is
  // an OS, so "unknown" is inserted as the vendor. A missing environment is not filled in, as
  // "x86_64-linux" shows.
  const std::pair<const char *, const char *> cases[] = {
      {"x86_64-linux-gnu", "x86_64-unknown-linux-gnu"},
      {"aarch64", "aarch64-unknown-unknown"},
      {"riscv64-unknown-linux-gnu", "riscv64-unknown-linux-gnu"},
      {"x86_64-pc-windows-msvc", "x86_64-pc-windows-msvc"},
      {"arm64-apple-macosx14.0", "arm64-apple-macosx14.0"},
      {"x86_64-linux", "x86_64-unknown-linux"},
  };
  for (const auto &[triple, expected] : cases)
    EXPECT_EQ(normalizeTriple(triple), expected) << triple;
}

TEST(TargetListingsTest, CpuListingErrorsGoToStderr) {
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  // The two failing calls share one capture, so their order fixes the order of the messages
  // checked below.
  EXPECT_EQ(printSupportedCpus(""), 1);
  EXPECT_EQ(printSupportedCpus("nonsense-triple-x"), 1);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  const char *hint =
      "Use --print-supported-targets to see available architectures.\n";
  // The prefix ends with the start of the second message, which proves that the hint follows the
  // first error and that nothing is printed between the two.
  EXPECT_THAT(err, ::testing::StartsWith(
                       std::string("error: --print-supported-cpus requires "
                                   "--target-triple to be specified\n") +
                       hint + "error: "));
  EXPECT_THAT(err, HasSubstr("nonsense-triple-x"));
  EXPECT_THAT(err, ::testing::EndsWith(hint));
}

TEST(TargetListingsTest, ClangDiagnosticsBelowErrorsAreDropped) {
  // The consumer and the options are declared before the engine, which refers to both, so they are
  // destroyed after it. The engine must not own the consumer, since deleting a stack object would
  // be undefined.
  StderrDiagConsumer consumer;
  clang::DiagnosticOptions options;
  clang::DiagnosticsEngine diags(clang::DiagnosticIDs::create(), options,
                                 &consumer, /*ShouldOwnClient=*/false);
  unsigned warning =
      diags.getCustomDiagID(clang::DiagnosticsEngine::Warning, "a warning %0");
  unsigned error =
      diags.getCustomDiagID(clang::DiagnosticsEngine::Error, "an error %0");
  ::testing::internal::CaptureStderr();
  // Report() returns a builder that emits when it is destroyed at the end of the statement, so the
  // warning is fully handled before the error is reported.
  diags.Report(warning) << "w";
  diags.Report(error) << "e";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error: an error e\n");
}

} // namespace
