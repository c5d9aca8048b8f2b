//===- XXHash128Test.cpp - XXH3-128 digests in their stored form ----------===//

#include "Support/XXHash128.h"

#include "llvm/ADT/StringExtras.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;

namespace {

TEST(XXHash128Test, LowHalfFirstEachLeastSignificantByteFirst) {
  XXH128Digest digest =
      getXXH128Digest(0x0011223344556677ULL, 0x8899aabbccddeeffULL);
  EXPECT_EQ(llvm::toHex(digest, /*LowerCase=*/true),
            "7766554433221100ffeeddccbbaa9988");
}

TEST(XXHash128Test, DigestsMatchTheReferenceImplementation) {
  // XXH3-128 (seed 0) from xxHash's own implementation, in the stored form;
  // the inputs reach each of its length classes.
  std::string counting;
  for (int i = 0; i < 200; ++i)
    counting += char(i);
  const std::string large(3 << 20, 'z');
  struct Case {
    const char *name;
    llvm::StringRef input;
    const char *digest;
  };
  const Case cases[] = {
      {"empty", "", "7f498d4624c30160d8984701d306aa99"},
      {"abc", "abc", "50392f89945faf7885613a73b65ab006"},
      {"path", "/opt/ptx/bin/ptxas", "71177aa24d66f47e6d3c219e1738d3c5"},
      {"200 bytes", counting, "f5d90936afe997dd0eba4306319503cb"},
      {"3 MiB", large, "251ce6c0a97dd3faf6a208f007cc7dc0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(computeXXH128HexDigest(c.input), c.digest);
    EXPECT_EQ(
        llvm::toHex(computeXXH128Digest(llvm::arrayRefFromStringRef(c.input)),
                    /*LowerCase=*/true),
        c.digest);
  }
}

} // namespace
