//===- StampTest.cpp - Version records stamped from unusual settings ------===//
//
// Built together with the version records' source, stamped from the settings
// in CMakeLists.txt beside this file.
//
//===----------------------------------------------------------------------===//

#include "Config/Version.h"

#include "gtest/gtest.h"

using namespace Q;

namespace {

TEST(StampTest, SettingsBecomeRecords) {
  struct Expected {
    const char *name;
    ProjectVersion (*record)();
    int32_t major, minor, patch;
    const char *label;
  };
  const Expected products[] = {
      // Leading zeros are dropped (they would make octal literals); the
      // largest 32-bit number survives.
      {"Zarn", getZarnVersion, 7, 0, 2147483647, ""},
      {"QEL", getQELVersion, 0, 0, 0, ".rc-1+x_y"},
      {"Vantrel", getVantrelVersion, 10, 20, 30, ".dev0"},
  };
  for (const Expected &product : products) {
    SCOPED_TRACE(product.name);
    ProjectVersion version = product.record();
    EXPECT_EQ(version.major, product.major);
    EXPECT_EQ(version.minor, product.minor);
    EXPECT_EQ(version.patch, product.patch);
    EXPECT_STREQ(version.label, product.label);
    EXPECT_STREQ(version.revision, "0123abc");
    EXPECT_STREQ(version.buildType, "release");
  }
}

TEST(StampTest, TextsAreStaticNumbersThenLabel) {
  EXPECT_STREQ(getZarnVersionString(), "7.0.2147483647");
  EXPECT_STREQ(getVantrelVersionString(), "10.20.30.dev0");
  // Literals made by the preprocessor: the same address on every call.
  EXPECT_EQ(getZarnVersionString(), getZarnVersionString());
}

} // namespace
