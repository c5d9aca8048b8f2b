//===- SymbolSanitizerTest.cpp --------------------------------------------===//

#include "BROX/Support/SymbolSanitizer.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Support/xxhash.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <limits>
#include <string>

using namespace Q::BROX;

namespace {

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

/// "<H>" in an expected text stands for the XXH3-64 hash of the whole name in
/// 16 lower-case hexadecimal digits.
std::string expand(llvm::StringRef pattern, llvm::StringRef name) {
  std::string hash;
  llvm::raw_string_ostream(hash)
      << llvm::format_hex_no_prefix(llvm::xxh3_64bits(name), 16);
  std::string result = pattern.str();
  size_t at = result.find("<H>");
  if (at != std::string::npos)
    result.replace(at, 3, hash);
  return result;
}

struct SanitizeCase {
  std::string name;
  size_t maxLength;
  const char *underscores;
  const char *alnum;
};

const SanitizeCase kSanitizeCases[] = {
    // Leading digits get an underscore; the empty name stays empty.
    {"9lives", kNoLimit, "_9lives", "_9lives"},
    {"", kNoLimit, "", ""},
    {"", 0, "", ""},
    // One underscore per run, dropped at the end; escapes in order.
    {"a.b", kNoLimit, "a_b", "a_buA"},
    {"a..b", kNoLimit, "a_b", "a_buAuA"},
    {".a", kNoLimit, "_a", "_auA"},
    {"a.", kNoLimit, "a", "auA"},
    {"...", kNoLimit, "", "uAuAuA"},
    {"a-b c", kNoLimit, "a_b_c", "a_b_ctAgA"},
    {"a\xff", kNoLimit, "a", "aDE"},
    {"valid_Name_09", kNoLimit, "valid_Name_09", "valid_Name_09"},
    // A name of exactly the limit is kept; one byte more is cut and hashed.
    {"abcdefgh", 8, "abcdefgh", "abcdefgh"},
    {"abcdefghi", 8, "abcdefgh_<H>", "abcdefgh_<H>"},
    {"x", 0, "_<H>", "_<H>"},
    // The limit counts bytes before replacement; bytes past it are hashed
    // but not escaped.
    {"ab.cd", 2, "ab_<H>", "ab_<H>"},
    {"a.b.c", 3, "a_b_<H>", "a_buA_<H>"},
    // A shortened name that starts with a digit still gets the underscore.
    {"1.2.3.4.5", 4, "_1_2_<H>", "_1_2uAuA_<H>"},
    // Without a limit nothing is ever shortened.
    {std::string(300, 'z'), kNoLimit, nullptr, nullptr},
};

TEST(SymbolSanitizerTest, Table) {
  mlir::MLIRContext context;
  for (const SanitizeCase &c : kSanitizeCases) {
    SCOPED_TRACE("name '" + c.name + "', limit " +
                 (c.maxLength == kNoLimit ? std::string("none")
                                          : std::to_string(c.maxLength)));
    auto symbol = mlir::StringAttr::get(&context, c.name);
    std::string underscores =
        c.underscores ? expand(c.underscores, c.name) : c.name;
    std::string alnum = c.alnum ? expand(c.alnum, c.name) : c.name;

    mlir::StringAttr toUnderscores =
        sanitizeSymbolToUnderscores(symbol, c.maxLength);
    EXPECT_EQ(toUnderscores.getValue(), underscores);
    EXPECT_EQ(toUnderscores.getContext(), &context);
    mlir::StringAttr toAlnum = sanitizeSymbolToAlnum(symbol, c.maxLength);
    EXPECT_EQ(toAlnum.getValue(), alnum);
    EXPECT_EQ(toAlnum.getContext(), &context);
  }
}

TEST(SymbolSanitizerTest, EscapeOfEveryKindOfByte) {
  // The first character is the value modulo 63 in A-Z a-z 0-9 _, the second
  // the value divided by 63 as A to E.
  struct Case {
    unsigned char byte;
    const char *escape;
  };
  const Case cases[] = {
      {0, "AA"},   {' ', "gA"},  {'-', "tA"},  {'.', "uA"},  {'>', "_A"},
      {'?', "AB"}, {0x80, "CC"}, {0xfc, "AE"}, {0xff, "DE"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(unsigned(c.byte));
    std::string text = "x";
    text += char(c.byte);
    text += "y";
    EXPECT_EQ(replaceInvalidCharacter(text, /*escapeInvalid=*/true),
              std::string("x_y") + c.escape);
    EXPECT_EQ(replaceInvalidCharacter(text, /*escapeInvalid=*/false), "x_y");
  }
}

TEST(SymbolSanitizerTest, EqualNamesGiveEqualAttributes) {
  mlir::MLIRContext context;
  auto symbol = mlir::StringAttr::get(&context, "some.long-name with spaces");
  EXPECT_EQ(sanitizeSymbolToAlnum(symbol, 8), sanitizeSymbolToAlnum(symbol, 8));
  // Names the underscore form confuses stay apart when escaped.
  auto other = mlir::StringAttr::get(&context, "a-b");
  auto dotted = mlir::StringAttr::get(&context, "a.b");
  EXPECT_EQ(sanitizeSymbolToUnderscores(other, kNoLimit),
            sanitizeSymbolToUnderscores(dotted, kNoLimit));
  EXPECT_NE(sanitizeSymbolToAlnum(other, kNoLimit),
            sanitizeSymbolToAlnum(dotted, kNoLimit));
}

TEST(SymbolSanitizerTest, AutoMangledSuffix) {
  // Reference values of XXH3-64 (seed 0) from xxHash's own implementation:
  // 0x2d06800538d394c2 for no bytes, 0x78af5f94892f3950 for "abc".
  struct Case {
    const char *symbol, *first, *second, *expected;
  };
  const Case cases[] = {
      {"f", "", "", "f_38d394c2"},    {"g", "abc", "", "g_892f3950"},
      {"g", "a", "bc", "g_892f3950"}, {"g", "", "abc", "g_892f3950"},
      {"", "", "", "_38d394c2"},
  };
  mlir::MLIRContext context;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.second);
    auto symbol = mlir::StringAttr::get(&context, c.symbol);
    mlir::StringAttr result =
        appendAutoMangledSuffix(symbol, c.first, c.second);
    EXPECT_EQ(result.getValue(), c.expected);
    EXPECT_EQ(result.getContext(), &context);
  }
}

} // namespace
