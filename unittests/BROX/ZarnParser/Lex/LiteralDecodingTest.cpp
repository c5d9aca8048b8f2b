//===- LiteralDecodingTest.cpp - Values of literal spellings --------------===//

#include "BROX/ZarnParser/Lex/Lexer.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q::BROX::LIT;

namespace {

// Checks the static functions of Lexer that turn literal spellings into values, with no lexer,
// buffer or shared state involved. Most tests run a table of spellings against expected numbers or
// bytes and print the failing entry. Integers are checked for their bit width as well as their
// value, floats as exact rationals, and strings as UTF-8 bytes.
TEST(LiteralDecodingTest, Integers) {
  struct Case {
    const char *spelling;
    uint64_t value;
    // The width is the count of digits left after the prefix, underscores and leading zeros, times
    // 1, 3 or 4 bits, with 4 for decimal digits. So "1_000" has 4 x 4 = 16 bits, and the 20-digit
    // number has 80. A zero has no digits left and gets 64.
    unsigned width;
  } cases[] = {
      {"0x_ff", 255, 8},
      {"0b1_0", 2, 2},
      {"0o17", 15, 6},
      {"1_000", 1000, 16},
      {"0", 0, 64},
      {"00", 0, 64},
      {"0x0", 0, 64},
      {"0b0001", 1, 1},
      {"18446744073709551615", ~uint64_t(0), 80},
  };
  for (const Case &c : cases) {
    llvm::APInt value = Lexer::getIntegerLiteralValue(c.spelling);
    EXPECT_EQ(value.getZExtValue(), c.value) << c.spelling;
    EXPECT_EQ(value.getBitWidth(), c.width) << c.spelling;
  }
  // Wider than 64 bits: 2^100 in hex.
  llvm::APInt big =
      Lexer::getIntegerLiteralValue("0x10000000000000000000000000");
  EXPECT_EQ(big.getActiveBits(), 101u);
  EXPECT_TRUE(big.lshr(100).isOne());
}

TEST(LiteralDecodingTest, FloatsAreExactRationals) {
  struct Case {
    const char *spelling;
    uint64_t numerator, denominator;
  } cases[] = {
      {"0.1", 1, 10},   {".5", 1, 2},         {"5.", 5, 1},
      {"1e-2", 1, 100}, {"1_0.5E+1", 105, 1}, {"1.25e1", 25, 2},
      {"0e5", 0, 1},    {"1e0", 1, 1},        {"2.50", 5, 2},
  };
  for (const Case &c : cases) {
    // "1_0.5E+1" is 10.5 times 10, which is 105, and "1.25e1" is 12.5, or 25/2. An exact
    // comparison works because no binary floating point takes part.
    Q::IPRational value = Lexer::getFloatLiteralValue(c.spelling);
    EXPECT_EQ(value,
              Q::IPRational(Q::IPInt(c.numerator), Q::IPInt(c.denominator)))
        << c.spelling << " gave " << value.toString();
  }
  // Large exponents stay exact: 1e30 is ten to the 30th, and 3e-25 is three
  // over ten to the 25th.
  Q::IPInt ten(10);
  EXPECT_EQ(Lexer::getFloatLiteralValue("1e30"),
            Q::IPRational(ten.exponentiate(Q::IPInt(30))));
  EXPECT_EQ(Lexer::getFloatLiteralValue("3e-25"),
            Q::IPRational(Q::IPInt(3), ten.exponentiate(Q::IPInt(25))));
  // A mantissa longer than one machine word.
  EXPECT_EQ(Lexer::getFloatLiteralValue("123456789012345678901234567890.0"),
            Q::IPRational(Q::IPInt(1234567890) * Q::IPInt(10000000000) *
                              Q::IPInt(10000000000) +
                          Q::IPInt(12345678901234567) * Q::IPInt(1000) +
                          Q::IPInt(890)));
}

TEST(LiteralDecodingTest, StringBytes) {
  struct Case {
    const char *spelling;
    // A std::string can hold the zero byte that '\0' decodes to. Hex and octal escapes name code
    // points, not bytes, so '\xe9' and '\377' each become two bytes of UTF-8.
    std::string bytes;
  } cases[] = {
      {"'a\\x41'", "aA"},
      {"'\\xe9'", "\xC3\xA9"},
      {"'\\xff'", "\xC3\xBF"},
      {"'\\101'", "A"},
      {"'\\0'", std::string(1, '\0')},
      {"'\\377'", "\xC3\xBF"},
      {"r'a\\nb'", "a\\nb"},
      {"R\"\\d\"", "\\d"},
      {"'''a\nb'''", "a\nb"},
      {"'a\\\nb'", "ab"},
      {"'a\\\r\nb'", "ab"},
      {"'\\u00e9'", "\xC3\xA9"},
      {"'\\u20ac'", "\xE2\x82\xAC"},
      {"'\\U0001F600'", "\xF0\x9F\x98\x80"},
      {"'\\a\\b\\f\\n\\r\\t\\v'", "\a\b\f\n\r\t\v"},
      {"'\\\\\\'\\\"'", "\\'\""},
      {"''", ""},
      {"\"\"\"\"\"\"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Lexer::getStringLiteralValue(c.spelling), c.bytes) << c.spelling;
}

TEST(LiteralDecodingTest, TStringPiecesKeepTheirBraces) {
  EXPECT_EQ(Lexer::getTStringLiteralValue("a {{b}} \\n", false), "a {{b}} \n");
  // An unknown escape loses its backslash, so "\d" gives "d". With the last argument true the
  // piece is raw and nothing in it is decoded.
  EXPECT_EQ(Lexer::getTStringLiteralValue("\\d\\x41", false), "dA");
  EXPECT_EQ(Lexer::getTStringLiteralValue("\\d\\x41", true), "\\d\\x41");
}

TEST(LiteralDecodingTest, StringContentsStart) {
  llvm::StringRef plain = "'abc'", raw = "r'abc'", triple = "'''abc'''";
  // The result points into the spelling that was passed in, past the prefix and the opening
  // quotes: 1 character for a plain string, 2 with the "r" and 3 for triple quotes.
  EXPECT_EQ(Lexer::getStringLiteralStartLoc(plain), plain.data() + 1);
  EXPECT_EQ(Lexer::getStringLiteralStartLoc(raw), raw.data() + 2);
  EXPECT_EQ(Lexer::getStringLiteralStartLoc(triple), triple.data() + 3);
}

TEST(LiteralDecodingTest, Utf8Lengths) {
  struct Case {
    // The rows stand on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800,
    // 0xFFFF and 0x10000, and then the last code point. For example, 0x80 splits into the bits
    // 00010 and 000000, which gives C2 80.
    uint32_t codePoint;
    std::string bytes;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case &c : cases) {
    std::string out;
    Lexer::appendUtf8(out, c.codePoint);
    EXPECT_EQ(out, c.bytes) << c.codePoint;
  }
}

} // namespace
