//===- VersionTest.cpp ----------------------------------------------------===//

#include "Config/Version.h"

#include "llvm/Support/FormatVariadic.h"

#include "gtest/gtest.h"

#include <cstdio>
#include <string>

using namespace Q;

namespace {

// Compares the version records with the version texts configured at build time. The single test
// walks a table of products: it scans the configured text into three numbers and a label, checks
// the record's fields against them, and, where the row has a text function, checks that text
// against the record's fields joined by this helper. Major 1, minor 2, patch 3 and label ".dev0"
// join to "1.2.3.dev0".
std::string format(const ProjectVersion &version) {
  return llvm::formatv("{0}.{1}.{2}{3}", version.major, version.minor,
                       version.patch, version.label)
      .str();
}

TEST(VersionTest, RecordsAreTheConfiguredVersions) {
  struct Product {
    const char *name;
    ProjectVersion (*record)();
    const char *(*text)();
    const char *configured;
  };
  const Product products[] = {
      {"Zarn", getZarnVersion, getZarnVersionString,
       KELVO_CONFIGURED_ZARN_VERSION},
      {"QEL", getQELVersion, nullptr, KELVO_CONFIGURED_QEL_VERSION},
      {"Vantrel", getVantrelVersion, getVantrelVersionString,
       KELVO_CONFIGURED_VANTREL_VERSION},
      {"kelvo", getProgramVersion, getProgramVersionString,
       KELVO_CONFIGURED_PROGRAM_VERSION},
  };
  for (const Product &product : products) {
    SCOPED_TRACE(product.name);
    ProjectVersion version = product.record();
    // The configured text may carry leading zeros; the record never does,
    // so compare numbers, not texts.
    unsigned major, minor, patch;
    // Stays empty when the text ends after the third number: sscanf then returns 3 and leaves the
    // label untouched. The width 63 keeps one byte for the terminator.
    char label[64] = "";
    ASSERT_GE(std::sscanf(product.configured, "%u.%u.%u%63s", &major, &minor,
                          &patch, label),
              3);
    EXPECT_EQ(version.major, static_cast<int32_t>(major));
    EXPECT_EQ(version.minor, static_cast<int32_t>(minor));
    EXPECT_EQ(version.patch, static_cast<int32_t>(patch));
    EXPECT_STREQ(version.label, label);
    EXPECT_STREQ(version.revision, KELVO_CONFIGURED_REVISION);
    EXPECT_STREQ(version.buildType, KELVO_CONFIGURED_BUILD_TYPE);
    // A row without a text function holds null here, as QEL does, and must not be called.
    if (product.text)
      EXPECT_EQ(product.text(), format(version));
  }
}

} // namespace
