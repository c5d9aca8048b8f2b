//===- IPIntTest.cpp ------------------------------------------------------===//

#include "Support/IPInt.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <optional>
#include <string>

using namespace Q;

namespace Q {
// Readable failure messages.
static void PrintTo(const IPInt &value, std::ostream *os) {
  *os << value.toString() << " (width " << value.getBitWidth() << ")";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must sit in the
// namespace of the types they print.
static void PrintTo(const IPRational &value, std::ostream *os) {
  *os << value.toString();
}
} // namespace Q

namespace {

// Powers of two just past the machine limits: 2^63 is the first positive value outside int64_t,
// and 2^64 the first outside uint64_t. As signed numbers, 2^n needs n + 2 bits, for example 65 for
// 2^63.
const char *const k2p63 = "9223372036854775808";
const char *const k2p64 = "18446744073709551616";
const char *const k2p100 = "1267650600228229401496703205376";
const char *const k2p128 = "340282366920938463463374607431768211456";
// The two big values are tied together by the tables below: kBigB = 8 * kBigA +
// 9000000000900000000090. The remainder also divides kBigA, so it is their greatest common divisor
// as well.
const char *const kBigA = "123456789012345678901234567890";
const char *const kBigB = "987654321098765432109876543210";

/// Parses a value the test itself spells; a typo fails the test.
IPInt N(llvm::StringRef text) {
  ErrorOr<IPInt> value = IPInt::fromString(text);
  EXPECT_TRUE(bool(value)) << text.str() << ": " << value.getError();
  // A failed parse is already recorded by EXPECT_TRUE. Returning 0 lets the test go on without
  // dereferencing a value that is not there.
  return value ? *value : IPInt();
}

// Accepts "numerator|denominator" or a bare integer. The result is already reduced, so "2|4" and
// "1|2" give equal values. A failed parse is recorded and yields 0|1.
IPRational R(llvm::StringRef text) {
  ErrorOr<IPRational> value = IPRational::fromString(text);
  EXPECT_TRUE(bool(value)) << text.str() << ": " << value.getError();
  return value ? *value : IPRational();
}

/// The width is the minimal signed width of the value.
void expectNormalised(const IPInt &value) {
  // getSignificantBits counts the sign bit: 0 and -1 need 1 bit, 127 and -128 need 8, and 128
  // needs 9. A value stored wider than this would break equality, which takes the width into
  // account.
  EXPECT_EQ(value.getBitWidth(), value.getAPInt().getSignificantBits())
      << value.toString();
}

//===----------------------------------------------------------------------===//
// Construction, parsing, printing, widths
//===----------------------------------------------------------------------===//

TEST(IPIntTest, ParsePrintAndWidth) {
  // A width of n bits covers -2^(n-1) to 2^(n-1) - 1, so the rows come in pairs around each edge:
  // 127 takes 8 bits and 128 takes 9, while -128 takes 8 and -129 takes 9. Leading zeros and a
  // minus sign on zero vanish when printed.
  struct Row {
    const char *text;
    const char *printed;
    unsigned width;
  } rows[] = {
      {"0", "0", 1},
      {"-0", "0", 1},
      {"000", "0", 1},
      {"-1", "-1", 1},
      {"1", "1", 2},
      {"-2", "-2", 2},
      {"2", "2", 3},
      {"127", "127", 8},
      {"-128", "-128", 8},
      {"128", "128", 9},
      {"-129", "-129", 9},
      {"00042", "42", 7},
      {"-00042", "-42", 7},
      {"9223372036854775807", "9223372036854775807", 64},
      {"-9223372036854775808", "-9223372036854775808", 64},
      {k2p63, k2p63, 65},
      {"-9223372036854775809", "-9223372036854775809", 65},
      {"18446744073709551615", "18446744073709551615", 65},
      {k2p64, k2p64, 66},
      {k2p100, k2p100, 102},
      {"-340282366920938463463374607431768211456",
       "-340282366920938463463374607431768211456", 129},
      {k2p128, k2p128, 130},
      {kBigA, kBigA, 98},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    ErrorOr<IPInt> value = IPInt::fromString(row.text);
    // ASSERT leaves the test here because the following lines dereference the value.
    ASSERT_TRUE(bool(value)) << value.getError();
    EXPECT_EQ(value->toString(), row.printed);
    EXPECT_EQ(value->getBitWidth(), row.width);
    expectNormalised(*value);
    std::string streamed;
    llvm::raw_string_ostream os(streamed);
    // Streaming must give the same decimal text as toString without an argument.
    os << *value;
    EXPECT_EQ(streamed, row.printed);
  }
}

TEST(IPIntTest, OtherRadixes) {
  // Digits are read in either case and printed in upper case, with no prefix. In base 36, "zz" is
  // 35 * 36 + 35 = 1295. The minus sign is a separate character, not a two's-complement bit
  // pattern, so "-101" in base 2 is -5.
  struct Row {
    const char *text;
    unsigned radix;
    const char *decimal;
    const char *printed; // in the same radix
  } rows[] = {
      {"ff", 16, "255", "FF"},
      {"FF", 16, "255", "FF"},
      {"-101", 2, "-5", "-101"},
      {"777", 8, "511", "777"},
      {"zz", 36, "1295", "ZZ"},
      {"10000000000000000", 16, k2p64, "10000000000000000"},
      {"-8000000000000000", 16, "-9223372036854775808", "-8000000000000000"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    ErrorOr<IPInt> value = IPInt::fromString(row.text, row.radix);
    ASSERT_TRUE(bool(value)) << value.getError();
    EXPECT_EQ(value->toString(), row.decimal);
    // Printing in the radix the text was read in gives the input back, apart from the case of the
    // letters.
    EXPECT_EQ(value->toString(row.radix), row.printed);
  }
}

TEST(IPIntTest, BadTextIsAnError) {
  // Rejected are an empty text or a lone sign, a plus sign, a misplaced or doubled minus, spaces,
  // separators, prefixes, non-ASCII bytes, a digit not below the radix ("2" in base 2), and a
  // radix of 0, 1 or 37. "0x10" fails even in base 16, since 'x' is no digit there, and radix 0
  // does not ask for prefix detection.
  struct Row {
    const char *text;
    unsigned radix;
  } rows[] = {
      {"", 10},      {"-", 10},    {"+1", 10},   {" 1", 10},  {"1 ", 10},
      {"1_000", 10}, {"0x10", 10}, {"0x10", 16}, {"12a", 10}, {"--1", 10},
      {"1-", 10},    {"1.5", 10},  {"1e3", 10},  {"-+1", 10}, {"\xd9\xa1", 10},
      {"2", 2},      {"8", 8},     {"g", 16},    {"1", 1},    {"1", 37},
      {"1", 0},      {"0b1", 0},
  };
  for (const Row &row : rows) {
    ErrorOr<IPInt> value = IPInt::fromString(row.text, row.radix);
    EXPECT_FALSE(bool(value)) << "'" << row.text << "' in base " << row.radix;
  }
  // An embedded NUL is text, not an end.
  EXPECT_FALSE(bool(IPInt::fromString(llvm::StringRef("12\0", 3))));

  // Pins the exact wording, which quotes the offending text and names the base that was used.
  ErrorOr<IPInt> bad = IPInt::fromString("12a");
  ASSERT_FALSE(bool(bad));
  EXPECT_STREQ(bad.getError(),
               "invalid integer '12a'; expected an optional '-' and digits in "
               "base 10");
}

TEST(IPIntTest, FromUnsigned64AndAPInt) {
  // The 64 bits are taken as a signed number even though the parameter is unsigned. UINT64_MAX
  // therefore becomes -1 with width 1, and 2^63 becomes the smallest int64_t. To get the positive
  // 2^63, these tests parse it from text.
  struct Row {
    uint64_t value;
    const char *printed;
    unsigned width;
  } rows[] = {
      {0, "0", 1},
      {5, "5", 4},
      {UINT64_MAX, "-1", 1},
      {uint64_t(1) << 63, "-9223372036854775808", 64},
      {(uint64_t(1) << 63) - 1, "9223372036854775807", 64},
      {uint64_t(-128), "-128", 8},
  };
  for (const Row &row : rows) {
    IPInt value(row.value);
    EXPECT_EQ(value.toString(), row.printed);
    EXPECT_EQ(value.getBitWidth(), row.width);
  }

  // An APInt is likewise read as signed and then trimmed to its minimal width: a 128-bit 5 shrinks
  // to 4 bits, an 8-bit 0xFF is -1, and so is a 1-bit 1.
  EXPECT_EQ(IPInt(llvm::APInt(128, 5)), IPInt(5));
  EXPECT_EQ(IPInt(llvm::APInt(128, 5)).getBitWidth(), 4u);
  EXPECT_EQ(IPInt(llvm::APInt(8, 0xFF)), IPInt(-1));
  EXPECT_EQ(IPInt(llvm::APInt(1, 1)), IPInt(-1));
  EXPECT_EQ(IPInt(llvm::APInt(200, 0)).getBitWidth(), 1u);
  // The smallest 300-bit number uses its full width, so nothing can be trimmed.
  EXPECT_EQ(IPInt(llvm::APInt::getSignedMinValue(300)).getBitWidth(), 300u);
  EXPECT_EQ(IPInt().toString(), "0");

  EXPECT_EQ(IPInt(-7).tryGetInt64(), std::optional<int64_t>(-7));
  // 2^63 is one above the largest int64_t, so the result is empty rather than wrapped to a
  // negative number.
  EXPECT_EQ(N(k2p63).tryGetInt64(), std::nullopt);
}

//===----------------------------------------------------------------------===//
// Comparison
//===----------------------------------------------------------------------===//

TEST(IPIntTest, Comparison) {
  // Many pairs differ in width, so the narrower side has to be sign-extended before comparing. In
  // "-1" against "255", 1 bit meets 9 bits; filling with zeros would turn -1 into 1.
  struct Row {
    const char *a, *b;
    int order; // -1, 0 or 1
  } rows[] = {
      {"1", "2", -1},
      {"-1", "1", -1},
      {"0", "0", 0},
      {"-1", "-1", 0},
      {"128", "127", 1},
      {"-129", "-128", -1},
      {"-1", "255", -1},
      {k2p100, "-1267650600228229401496703205376", 1},
      {k2p100, k2p100, 0},
      {k2p64, "18446744073709551615", 1},
      {"-9223372036854775809", "-9223372036854775808", -1},
      {"0", k2p128, -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    IPInt a = N(row.a), b = N(row.b);
    // Every predicate is derived from the one expected order, first through cmp and then through
    // the operators. Equal rows matter most for GE and LE, which must hold there while GT and LT
    // must not.
    EXPECT_EQ(a.cmp(b, IPInt::GT), row.order > 0);
    EXPECT_EQ(a.cmp(b, IPInt::GE), row.order >= 0);
    EXPECT_EQ(a.cmp(b, IPInt::LT), row.order < 0);
    EXPECT_EQ(a.cmp(b, IPInt::LE), row.order <= 0);
    EXPECT_EQ(a > b, row.order > 0);
    EXPECT_EQ(a >= b, row.order >= 0);
    EXPECT_EQ(a < b, row.order < 0);
    EXPECT_EQ(a <= b, row.order <= 0);
    EXPECT_EQ(a == b, row.order == 0);
    EXPECT_EQ(a != b, row.order != 0);
    // The same comparison read the other way.
    EXPECT_EQ(row.order > 0, b < a);
    EXPECT_EQ(b == a, row.order == 0);
  }
}

//===----------------------------------------------------------------------===//
// Binary operations
//===----------------------------------------------------------------------===//

struct BinRow {
  // One row reads a op b == result, with all numbers as decimal text so that they can exceed 64
  // bits.
  const char *a;
  IPInt::BinOp op;
  const char *b;
  const char *result;
};

// Many rows sit where a result outgrows its operands: 127 + 1 goes from 8 to 9 bits, and -128 / -1
// gives 128, which is wider than either input. Right shift and division differ for negative
// numbers: -7 >> 1 rounds down to -4, while -7 / 2 truncates to -3. Xor with -1 flips every bit,
// so 5 becomes -6.
const BinRow kBinRows[] = {
    // Add, subtract, multiply: exact however large.
    {"1", IPInt::Add, "1", "2"},
    {"-1", IPInt::Add, "1", "0"},
    {"127", IPInt::Add, "1", "128"},
    {"9223372036854775807", IPInt::Add, "1", k2p63},
    {"-9223372036854775808", IPInt::Add, "-1", "-9223372036854775809"},
    {"18446744073709551615", IPInt::Add, "1", k2p64},
    {"170141183460469231731687303715884105728", IPInt::Add,
     "170141183460469231731687303715884105728", k2p128},
    {kBigA, IPInt::Add, kBigB, "1111111110111111111011111111100"},
    {"0", IPInt::Sub, "-9223372036854775808", k2p63},
    {"-1", IPInt::Sub, "1", "-2"},
    {kBigA, IPInt::Sub, kBigA, "0"},
    {kBigA, IPInt::Sub, kBigB, "-864197532086419753208641975320"},
    {"-3", IPInt::Mul, "7", "-21"},
    {k2p64, IPInt::Mul, k2p64, k2p128},
    {"-9223372036854775808", IPInt::Mul, "-9223372036854775808",
     "85070591730234615865843651857942052864"},
    {"0", IPInt::Mul, k2p128, "0"},
    {kBigA, IPInt::Mul, kBigB,
     "121932631137021795226185032733622923332237463801111263526900"},
    // Division truncates toward zero.
    {"7", IPInt::Div, "2", "3"},
    {"7", IPInt::Div, "-2", "-3"},
    {"-7", IPInt::Div, "2", "-3"},
    {"-7", IPInt::Div, "-2", "3"},
    {"1", IPInt::Div, "3", "0"},
    {"-1", IPInt::Div, "3", "0"},
    {"0", IPInt::Div, "5", "0"},
    {"-128", IPInt::Div, "-1", "128"},
    {"-9223372036854775808", IPInt::Div, "-1", k2p63},
    {k2p128, IPInt::Div, k2p64, k2p64},
    {"-1267650600228229401496703205377", IPInt::Div, "1125899906842624",
     "-1125899906842624"},
    {kBigB, IPInt::Div, kBigA, "8"},
    {"-987654321098765432109876543210", IPInt::Div, kBigA, "-8"},
    // The remainder takes the dividend's sign.
    {"7", IPInt::Rem, "2", "1"},
    {"7", IPInt::Rem, "-2", "1"},
    {"-7", IPInt::Rem, "2", "-1"},
    {"-7", IPInt::Rem, "-2", "-1"},
    {"10", IPInt::Rem, "7", "3"},
    {"-128", IPInt::Rem, "-1", "0"},
    {"-9223372036854775808", IPInt::Rem, "-1", "0"},
    {"1267650600228229401496703205377", IPInt::Rem, "1125899906842624", "1"},
    {"-1267650600228229401496703205377", IPInt::Rem, "1125899906842624", "-1"},
    {"340282366920938463463374607431768211461", IPInt::Rem, "10", "1"},
    {"-340282366920938463463374607431768211461", IPInt::Rem, "-10", "-1"},
    {kBigB, IPInt::Rem, kBigA, "9000000000900000000090"},
    {"-987654321098765432109876543210", IPInt::Rem, kBigA,
     "-9000000000900000000090"},
    {"3", IPInt::Rem, k2p100, "3"},
    {"-3", IPInt::Rem, k2p100, "-3"},
    // Shifts: left multiplies, right is arithmetic, a negative amount
    // shifts everything out.
    {"1", IPInt::Shl, "100", k2p100},
    {"3", IPInt::Shl, "0", "3"},
    {"-1", IPInt::Shl, "64", "-18446744073709551616"},
    {"-3", IPInt::Shl, "1", "-6"},
    {"5", IPInt::Shl, "-1", "0"},
    {"-5", IPInt::Shl, "-100", "0"},
    {"0", IPInt::Shl, "1000", "0"},
    {"-1", IPInt::Shr, "5", "-1"},
    {"-5", IPInt::Shr, "-1", "-1"},
    {"5", IPInt::Shr, "-1", "0"},
    {"7", IPInt::Shr, "1", "3"},
    {"-7", IPInt::Shr, "1", "-4"},
    {k2p100, IPInt::Shr, "99", "2"},
    {"-1267650600228229401496703205376", IPInt::Shr, "3",
     "-158456325028528675187087900672"},
    {k2p100, IPInt::Shr, "1000", "0"},
    {"-1267650600228229401496703205376", IPInt::Shr, "1000", "-1"},
    {"5", IPInt::Shr, "18446744073709551615", "0"},
    {"-5", IPInt::Shr, "18446744073709551615", "-1"},
    {"5", IPInt::Shr, "-18446744073709551615", "0"},
    {"-5", IPInt::Shl, "-18446744073709551615", "0"},
    // Bitwise operations act on infinite two's-complement forms.
    {"-1", IPInt::And, "255", "255"},
    {"-256", IPInt::And, "255", "0"},
    {"-1", IPInt::And, k2p100, k2p100},
    {"-18446744073709551616", IPInt::And, "36893488147419103231", k2p64},
    {"-256", IPInt::Or, "255", "-1"},
    {"1", IPInt::Or, "2", "3"},
    {"-18446744073709551616", IPInt::Or, "1", "-18446744073709551615"},
    {"-1", IPInt::Xor, "0", "-1"},
    {"-1", IPInt::Xor, "-1", "0"},
    {"5", IPInt::Xor, "-1", "-6"},
    {k2p100, IPInt::Xor, k2p100, "0"},
};

TEST(IPIntTest, BinaryOperations) {
  for (const BinRow &row : kBinRows) {
    // The operation shows up in a failure message as its enum number, not its name.
    SCOPED_TRACE(std::string(row.a) + " op" + std::to_string(row.op) + " " +
                 row.b);
    IPInt a = N(row.a), b = N(row.b), expected = N(row.result);
    // All operations go through this one entry point; the operators are compared with it in the
    // next test.
    IPInt result = a.binop(b, row.op);
    // Equality includes the width, so this also checks normalisation.
    EXPECT_EQ(result, expected);
    expectNormalised(result);
  }
}

TEST(IPIntTest, OperatorsCallBinop) {
  IPInt a = N(kBigB), b = N("-12345");
  EXPECT_EQ(a + b, a.binop(b, IPInt::Add));
  EXPECT_EQ(a - b, a.binop(b, IPInt::Sub));
  EXPECT_EQ(a * b, a.binop(b, IPInt::Mul));
  EXPECT_EQ(a / b, a.binop(b, IPInt::Div));
  EXPECT_EQ(a % b, a.binop(b, IPInt::Rem));
  // The shift amount is itself an IPInt. The plain 7 passed to binop converts implicitly.
  EXPECT_EQ(a << IPInt(7), a.binop(7, IPInt::Shl));
  EXPECT_EQ(a >> IPInt(7), a.binop(7, IPInt::Shr));
  EXPECT_EQ(a & b, a.binop(b, IPInt::And));
  EXPECT_EQ(a | b, a.binop(b, IPInt::Or));
  EXPECT_EQ(a ^ b, a.binop(b, IPInt::Xor));
  // Negation is checked as 0 - a, since a default-constructed IPInt is 0.
  EXPECT_EQ(-a, IPInt() - a);
  // Division and remainder agree: a == (a / b) * b + a % b.
  for (const char *x : {"7", "-7", kBigA, "-987654321098765432109876543210"})
    for (const char *y : {"2", "-2", "3", k2p64, "-123456789"}) {
      IPInt p = N(x), q = N(y);
      // This identity holds only if both operations round the same way. For -7 and 2 the quotient
      // is -3 and the remainder -1, and -3 * 2 + -1 = -7. With a remainder of +1 the sum would be
      // -5.
      EXPECT_EQ((p / q) * q + p % q, p) << x << " " << y;
    }
}

TEST(IPIntTest, ShiftWidths) {
  IPInt shifted = IPInt(1) << IPInt(100);
  // The value 1 takes 2 bits including the sign, and shifting by 100 adds 100 more.
  EXPECT_EQ(shifted.getBitWidth(), 102u);
  EXPECT_EQ(shifted.toString(), k2p100);
}

TEST(IPIntTest, Abs) {
  // The smallest int64_t is the edge case: its magnitude 2^63 needs 65 bits where the input had
  // 64, so the result must be allowed to widen.
  struct Row {
    const char *value, *abs;
  } rows[] = {
      {"-5", "5"},
      {"5", "5"},
      {"0", "0"},
      {"-1", "1"},
      {"-9223372036854775808", k2p63},
      {"-1267650600228229401496703205376", k2p100},
  };
  for (const Row &row : rows)
    EXPECT_EQ(N(row.value).abs(), N(row.abs)) << row.value;
}

TEST(IPIntTest, Gcd) {
  // The sign of the result is part of the contract and depends on the operand order. It matches
  // Euclid's algorithm with a truncating remainder: 4, -6 steps through (-6, 4), (4, -2) and (-2,
  // 0), giving -2, whereas -4, 6 steps through (6, -4), (-4, 2) and (2, 0), giving 2. With a zero
  // second operand the first comes back unchanged, sign included. Callers that need a positive
  // divisor must take abs.
  struct Row {
    const char *a, *b, *gcd;
  } rows[] = {
      {"4", "-6", "-2"},
      {"-4", "6", "2"},
      {"4", "6", "2"},
      {"12", "0", "12"},
      {"-12", "0", "-12"},
      {"0", "12", "12"},
      {"0", "0", "0"},
      {"17", "5", "1"},
      {"-17", "-5", "-1"},
      {k2p100, "3458764513820540928", "1152921504606846976"},
      {"-18446744073709551616", "12884901888", "-4294967296"},
      {kBigA, kBigB, "9000000000900000000090"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.a) + ", " + row.b);
    EXPECT_EQ(N(row.a).gcd(N(row.b)), N(row.gcd));
  }
}

TEST(IPIntTest, Exponentiate) {
  // A negative exponent means a truncated reciprocal: 2 ** -1 is 0, 1 stays 1, and -1 alternates
  // with the parity of the exponent. The rows around -2^64 show that parity is honoured for
  // exponents beyond 64 bits too. 0 ** 0 is 1; zero to a negative power is fatal and is tested
  // further down.
  struct Row {
    const char *base, *exponent, *result;
  } rows[] = {
      {"2", "10", "1024"},
      {"-1", "-3", "-1"},
      {"-1", "-4", "1"},
      {"1", "-5", "1"},
      {"1", "-18446744073709551616", "1"},
      {"-1", "-18446744073709551617", "-1"},
      {"2", "-1", "0"},
      {"-2", "-1", "0"},
      {k2p100, "-2", "0"},
      {"0", "0", "1"},
      {"0", "5", "0"},
      {"3", "0", "1"},
      {"7", "1", "7"},
      {"-3", "3", "-27"},
      {"10", "30", "1000000000000000000000000000000"},
      {"2", "128", k2p128},
      {"-2", "127", "-170141183460469231731687303715884105728"},
      {"3", "100", "515377520732011331036461129765621272702107522001"},
      {"-3", "101", "-1546132562196033993109383389296863818106322566003"},
      {k2p64, "2", k2p128},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.base) + " ** " + row.exponent);
    IPInt result = N(row.base).exponentiate(N(row.exponent));
    // Equality already covers the width of the expected value, and the next check measures the
    // result's width on its own.
    EXPECT_EQ(result, N(row.result));
    expectNormalised(result);
  }
}

TEST(IPIntTest, Hash) {
  EXPECT_EQ(hash_value(N(kBigA)), hash_value(N(kBigA)));
  // Equal values must hash alike whatever width they were built from. The 128-bit 5 is trimmed on
  // construction, so nothing of its former width may reach the hash.
  EXPECT_EQ(hash_value(IPInt(llvm::APInt(128, 5))), hash_value(IPInt(5)));
}

//===----------------------------------------------------------------------===//
// Broken contracts
//===----------------------------------------------------------------------===//

using IPIntDeathTest = ::testing::Test;

TEST(IPIntDeathTest, DivisionByZero) {
  // The statement runs in a child process, which must die with this text on stderr. Both operators
  // are tried with a small and a multi-word dividend, and each has its own message.
  EXPECT_DEATH((void)(IPInt(1) / IPInt(0)), "Divide by zero");
  EXPECT_DEATH((void)(N(k2p128) / IPInt(0)), "Divide by zero");
  EXPECT_DEATH((void)(IPInt(1) % IPInt(0)), "Remainder by zero");
  EXPECT_DEATH((void)(N(k2p128) % IPInt(0)), "Remainder by zero");
}

TEST(IPIntDeathTest, ZeroToANegativePower) {
  // The pattern is a regular expression, so each literal '*' carries a backslash, doubled for the
  // C++ string.
  EXPECT_DEATH((void)IPInt(0).exponentiate(-1),
               "'0 \\*\\* n' is undefined for negative n");
}

TEST(IPIntDeathTest, ShiftAmountBeyond64Bits) {
  // The limit is on the magnitude of the amount: 2^64 - 1 is still accepted in either direction by
  // the table above, while 2^64 is one too many. The second statement shows that a negative amount
  // meets the same limit, although smaller negative amounts just shift everything out.
  EXPECT_DEATH((void)(IPInt(1) << N(k2p64)), "Too many bits for uint64_t");
  EXPECT_DEATH((void)(IPInt(1) >> N("-18446744073709551616")),
               "Too many bits for uint64_t");
}

TEST(IPIntDeathTest, LeftShiftBeyondTheLargestWidth) {
  // 2^32 fits in uint64_t and so passes the limit tested above, but the result would need 2^32 + 2
  // bits. Only a left shift can grow this way.
  EXPECT_DEATH((void)(IPInt(1) << N("4294967296")),
               "exceeds the largest width");
}

//===----------------------------------------------------------------------===//
// Rationals
//===----------------------------------------------------------------------===//

TEST(IPRationalTest, Normalisation) {
  // Normal form means lowest terms with the sign on the numerator: 2 and -4 share the factor 2 and
  // become -1|2. Zero always becomes 0|1, whatever the denominator was, so it has a single
  // representation.
  struct Row {
    const char *numerator, *denominator, *printed;
  } rows[] = {
      {"2", "-4", "-1|2"},
      {"0", "-5", "0|1"},
      {"0", "7", "0|1"},
      {"6", "3", "2|1"},
      {"-6", "-4", "3|2"},
      {"3", "4", "3|4"},
      {"-3", "4", "-3|4"},
      {"3", "-1", "-3|1"},
      {k2p100, "1901475900342344102245054808064", "2|3"}, // 2^100 / (3 * 2^99)
      {kBigA, kBigB, "13717421|109739369"},
      {"-18446744073709551616", k2p128, "-1|18446744073709551616"},
      {k2p128, "-18446744073709551616", "-18446744073709551616|1"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.numerator) + "/" + row.denominator);
    IPRational value(N(row.numerator), N(row.denominator));
    EXPECT_EQ(value.toString(), row.printed);
    EXPECT_TRUE(value.getDenominator() > 0);
    // abs is needed because gcd may return a negative divisor, as in the Gcd table. Rows with
    // numerator 0 pass as well, since their denominator is 1 and the divisor is then 1.
    EXPECT_EQ(value.getNumerator().gcd(value.getDenominator()).abs(), 1)
        << "unless the numerator is 0";
  }
}

TEST(IPRationalTest, Constructors) {
  EXPECT_EQ(IPRational().toString(), "0|1");
  EXPECT_EQ(IPRational(N("5")).toString(), "5|1");
  // The integer constructor reads its 64 bits as signed, just like IPInt, so UINT64_MAX is -1 here
  // too.
  EXPECT_EQ(IPRational(UINT64_MAX).toString(), "-1|1");
  EXPECT_EQ(IPRational(uint64_t(1) << 63).toString(), "-9223372036854775808|1");
  IPRational copy(IPRational(N("2"), N("-4")));
  // The parts read back are the normalised ones, not the 2 and -4 that were passed in.
  EXPECT_EQ(copy.getNumerator(), -1);
  EXPECT_EQ(copy.getDenominator(), 2);
  IPRational assigned;
  assigned = copy;
  EXPECT_EQ(assigned, copy);
  std::string streamed;
  llvm::raw_string_ostream os(streamed);
  os << copy << ' ' << IPRational(5);
  EXPECT_EQ(streamed, "-1|2 5|1");
}

TEST(IPRationalTest, Parsing) {
  // A bare integer gets the denominator 1. A negative denominator is accepted in text, and its
  // sign moves to the numerator.
  struct Row {
    const char *text, *printed;
  } rows[] = {
      {"3|4", "3|4"},  {"-1|2", "-1|2"},
      {"5", "5|1"},    {"2|-4", "-1|2"},
      {"0|-5", "0|1"}, {"-0|3", "0|1"},
      {"4|2", "2|1"},  {"1|18446744073709551616", "1|18446744073709551616"},
  };
  for (const Row &row : rows) {
    ErrorOr<IPRational> value = IPRational::fromString(row.text);
    ASSERT_TRUE(bool(value)) << row.text << ": " << value.getError();
    EXPECT_EQ(value->toString(), row.printed);
  }
  // These fail for a missing side, a wrong or repeated separator, spaces, letters, a plus sign, or
  // a zero denominator, including one spelled "-0".
  for (const char *bad : {"", "|", "1|", "|2", "1/2", "1|2|3", " 1|2", "1|2 ",
                          "a|b", "1|0", "1|-0", "1||2", "+1|2", "1|+2"})
    EXPECT_FALSE(bool(IPRational::fromString(bad))) << "'" << bad << "'";
  // In text a zero denominator is an ordinary error that the caller can handle, whereas passing
  // one to the constructor ends the process, as the death test below shows.
  ErrorOr<IPRational> zero = IPRational::fromString("1|0");
  EXPECT_STREQ(zero.getError(),
               "invalid rational '1|0': the denominator is zero");
}

TEST(IPRationalTest, Comparison) {
  // Cross-multiplying checks a row by hand: 1|2 against 2|3 compares 1 * 3 with 2 * 2, so the
  // first is smaller. In the last row the products are 2^128 + 1 and 2^128, so the arithmetic must
  // be exact; rounding to a double would make the two sides equal.
  struct Row {
    const char *a, *b;
    int order;
  } rows[] = {
      {"1|2", "2|3", -1},
      {"1|2", "2|4", 0},
      {"-1|2", "1|3", -1},
      {"-1|3", "-1|2", 1},
      {"0", "-0|5", 0},
      {"7", "13|2", 1},
      {"1|18446744073709551616", "1|18446744073709551615", -1},
      {"-1|18446744073709551616", "-1|18446744073709551615", 1},
      {"340282366920938463463374607431768211457|18446744073709551616",
       "18446744073709551616", 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    IPRational a = R(row.a), b = R(row.b);
    EXPECT_EQ(a < b, row.order < 0);
    EXPECT_EQ(a <= b, row.order <= 0);
    EXPECT_EQ(a > b, row.order > 0);
    EXPECT_EQ(a >= b, row.order >= 0);
    EXPECT_EQ(a == b, row.order == 0);
    EXPECT_EQ(a != b, row.order != 0);
    EXPECT_EQ(row.order > 0, b < a);
  }
}

TEST(IPRationalTest, Arithmetic) {
  // These local names only select the operator in the switch below and appear as numbers in the
  // trace.
  enum Op { Add, Sub, Mul, Div };
  struct Row {
    const char *a;
    Op op;
    const char *b, *result;
  } rows[] = {
      {"1|3", Add, "1|6", "1|2"},
      {"1|2", Sub, "1|2", "0|1"},
      {"-1|3", Sub, "1|6", "-1|2"},
      {"2|3", Mul, "3|4", "1|2"},
      {"-2|3", Mul, "-3|2", "1|1"},
      {"0", Mul, "5|7", "0|1"},
      {"1|2", Div, "-1|4", "-2|1"},
      {"-3|5", Div, "-9|10", "2|3"},
      {"1|18446744073709551616", Add, "1|18446744073709551616",
       "1|9223372036854775808"},
      {"18446744073709551616|3", Mul, "3|18446744073709551616", "1|1"},
      {"1|3", Sub, "340282366920938463463374607431768211456",
       "-1020847100762815390390123822295304634367|3"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.a) + " op" + std::to_string(row.op) + " " +
                 row.b);
    // The result starts as 0|1 and is overwritten by whichever case runs.
    IPRational a = R(row.a), b = R(row.b), result;
    switch (row.op) {
    case Add:
      result = a + b;
      break;
    case Sub:
      result = a - b;
      break;
    case Mul:
      result = a * b;
      break;
    case Div:
      // Dividing multiplies by the reciprocal, which can leave a negative denominator to
      // normalise: 1|2 by -1|4 gives 4 over -2, which becomes -2|1.
      result = a / b;
      break;
    }
    // The text check catches a result left unreduced, for example 9|18 instead of 1|2 for 1|3 +
    // 1|6. The next line checks that it also equals a value parsed separately.
    EXPECT_EQ(result.toString(), row.result);
    EXPECT_EQ(result, R(row.result));
  }
}

TEST(IPRationalTest, HashFollowsEquality) {
  // Both are stored as 1|2 because the second is reduced and its signs cancel, so equal values
  // lead to equal hashes.
  IPRational half(1, 2), alsoHalf(N("-2"), N("-4"));
  EXPECT_EQ(hash_value(half), hash_value(alsoHalf));
  // Pins the formula itself: the numerator's hash combined with the denominator's, in that order.
  // Changing how the hash is built fails here even if equal values still hash alike.
  EXPECT_EQ(hash_value(half),
            llvm::hash_combine(llvm::hash_value(IPInt(1).getAPInt()),
                               llvm::hash_value(IPInt(2).getAPInt())));
}

using IPRationalDeathTest = ::testing::Test;

TEST(IPRationalDeathTest, ZeroDenominator) {
  // A nonzero denominator is a precondition of the constructor, so breaking it is fatal rather
  // than reported as an error.
  EXPECT_DEATH(IPRational(1, 0), "denominator should never be zero");
}

TEST(IPRationalDeathTest, DivisionByZero) {
  // The divisor is 0|1, a perfectly valid rational. Its reciprocal would have denominator 0, and
  // the message expected here is the division's own, not the constructor's.
  EXPECT_DEATH((void)(IPRational(1, 2) / IPRational()), "can't divide by zero");
}

} // namespace
