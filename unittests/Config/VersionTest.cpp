//===- VersionTest.cpp ----------------------------------------------------===//

#include "Config/Version.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FormatVariadic.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;

namespace {

struct Product {
  const char *name;
  ProjectVersion (*record)();
  const char *(*text)();
};

const Product kProducts[] = {
    {"Zarn", getZarnVersion, getZarnVersionString},
    {"QEL", getQELVersion, nullptr},
    {"Vantrel", getVantrelVersion, getVantrelVersionString},
};

TEST(VersionTest, RecordsAreWellFormed) {
  for (const Product &product : kProducts) {
    SCOPED_TRACE(product.name);
    ProjectVersion version = product.record();
    EXPECT_GE(version.major, 0);
    EXPECT_GE(version.minor, 0);
    EXPECT_GE(version.patch, 0);
    ASSERT_NE(version.label, nullptr);
    llvm::StringRef label(version.label);
    EXPECT_TRUE(label.empty() || label.starts_with(".")) << label.str();
    ASSERT_NE(version.revision, nullptr);
    EXPECT_STRNE(version.revision, "");
    ASSERT_NE(version.buildType, nullptr);
    EXPECT_STRNE(version.buildType, "");
  }
}

TEST(VersionTest, TextIsNumbersJoinedByDotsThenLabel) {
  for (const Product &product : kProducts) {
    if (!product.text)
      continue;
    SCOPED_TRACE(product.name);
    ProjectVersion version = product.record();
    EXPECT_EQ(product.text(),
              llvm::formatv("{0}.{1}.{2}{3}", version.major, version.minor,
                            version.patch, version.label)
                  .str());
    // A static text: the same address on every call.
    EXPECT_EQ(product.text(), product.text());
  }
}

TEST(VersionTest, DevelopmentBuildCarriesDevelopmentValues) {
  struct Expected {
    const char *name;
    ProjectVersion (*record)();
    int32_t major, minor, patch;
  };
  const Expected expected[] = {
      {"Zarn", getZarnVersion, 1, 1, 0},
      {"QEL", getQELVersion, 26, 6, 0},
      {"Vantrel", getVantrelVersion, 26, 6, 0},
  };
  if (llvm::StringRef(getZarnVersion().buildType) != "dev")
    GTEST_SKIP() << "not a development build";
  for (const Expected &product : expected) {
    SCOPED_TRACE(product.name);
    ProjectVersion version = product.record();
    EXPECT_EQ(version.major, product.major);
    EXPECT_EQ(version.minor, product.minor);
    EXPECT_EQ(version.patch, product.patch);
    EXPECT_STREQ(version.label, ".dev0");
    EXPECT_STREQ(version.revision, "deadbeef");
    EXPECT_STREQ(version.buildType, "dev");
  }
  EXPECT_STREQ(getZarnVersionString(), "1.1.0.dev0");
  EXPECT_STREQ(getVantrelVersionString(), "26.6.0.dev0");
}

} // namespace
