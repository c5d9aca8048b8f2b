//===- DTypeValueSyntaxTest.cpp -------------------------------------------===//
//
// Element values read and written through a small test dialect whose
// attribute parser hands its parser to the code under test:
//   #dvtest.one<VALUE>      one value through the optional form
//   #dvtest.list<V, V, ...> `count` values through the list form
//   #dvtest.sugar<KIND>     a sugar kind
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/DTypeValueSyntax.h"
#include "Dialect/BROX/IR/BROXEnums.h"

#include "Dialect/Q/IR/StreamAsmPrinter.h"
#include "ValueTestDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/APFloat.h"

#include "gtest/gtest.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;
using llvm::APFloat;
using llvm::APInt;
using Q::Testing::ValueTestDialect;

// Feeds element values as text to the parser and printer for DTypeValue and compares payloads,
// spellings and diagnostics. A test calls read(), which installs a hook on ValueTestDialect and
// then parses a `#dvtest` attribute, so the dialect hands its parser to the hook, and the hook
// fills a Reading. print() goes the other way, and expectRoundTrip() joins the two. The hook is
// static and captures locals of whoever installed it, so each parse has to install its own hook
// first.
MLIR_DEFINE_EXPLICIT_TYPE_ID(Q::Testing::ValueTestDialect)

namespace {

/// The outcome of reading one text.
struct Reading {
  // Holds one entry from the single form and `count` entries from the list form. The single form
  // stores its value before the closing `>` is checked, so an entry here does not imply `ok`.
  std::vector<DTypeValue> values;
  /// The optional form found no value and consumed nothing.
  bool noValue = false;
  // Diagnostics in the order they were emitted; the tables compare the first one.
  std::vector<std::string> errors;
  // Whether parseAttribute returned an attribute. This can hold together with `noValue`, because
  // the hook then reads the leftover token itself.
  bool ok = false;
};

class DTypeValueSyntaxTest : public ::testing::Test {
protected:
  // Without threading, the hook and the diagnostic handler run on the calling thread and can write
  // to plain locals.
  DTypeValueSyntaxTest() : context(mlir::MLIRContext::Threading::DISABLED) {
    context.getOrLoadDialect<ValueTestDialect>();
  }

  // `count` also picks the form: 1 goes through parseDTypeValue, while every other count, 0
  // included, goes through parseDTypeValues. A list of one element therefore cannot be read with
  // this helper.
  Reading read(llvm::StringRef text, BROXDType dtype, uint64_t count = 1) {
    Reading reading;
    ValueTestDialect::hook = [&](llvm::StringRef mnemonic,
                                 mlir::AsmParser &parser) {
      // This branch does not read the closing `>` itself, unlike the single form below, whose
      // successful paths end in parseGreater.
      if (mnemonic == "list") {
        llvm::SmallVector<DTypeValue> values;
        if (mlir::failed(parseDTypeValues(parser, values, dtype, count)))
          return false;
        // Copied only after the whole list parsed, so a failed list leaves `reading.values` empty.
        reading.values.assign(values.begin(), values.end());
        return true;
      }
      // Three outcomes are packed in here: failure with a diagnostic, success without a value, and
      // success with a value. Hence the double dereference further down.
      mlir::FailureOr<std::optional<DTypeValue>> value =
          parseDTypeValue(parser, dtype);
      if (mlir::failed(value))
        return false;
      if (!*value) {
        reading.noValue = true;
        // Skip whatever token is there, so that the test only sees whether
        // the optional form left it in place.
        std::string rest;
        APInt literal;
        // Had the optional form consumed the token, the next one would be `>`, which is neither an
        // integer nor a keyword or string. Both attempts would then miss, the hook would return
        // false, and `ok` would expose the lost token.
        if (parser.parseOptionalInteger(literal).has_value() ||
            mlir::succeeded(parser.parseOptionalKeywordOrString(&rest)))
          return mlir::succeeded(parser.parseGreater());
        return false;
      }
      reading.values.push_back(**value);
      // Requiring `>` here rejects text that goes on after the first value.
      return mlir::succeeded(parser.parseGreater());
    };
    // Returning success marks the diagnostic as handled, so expected errors are recorded here and
    // not passed on to an outer handler.
    mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
      reading.errors.push_back(d.str());
      return mlir::success();
    });
    // The text is spliced in unchanged, so float values must bring their own quotes. With count 3,
    // `1, 2, 3` becomes `#dvtest.list<1, 2, 3>`.
    std::string attrText = (llvm::Twine("#dvtest.") +
                            (count == 1 ? "one" : "list") + "<" + text + ">")
                               .str();
    reading.ok = static_cast<bool>(mlir::parseAttribute(attrText, &context));
    return reading;
  }

  std::string print(const DTypeValue &value, BROXDType dtype) {
    std::string text;
    llvm::raw_string_ostream os(text);
    StreamAsmPrinter printer(os);
    printDTypeValue(printer, value, dtype);
    // The string stream writes straight into `text`, so nothing has to be flushed before the
    // return.
    return text;
  }

  /// Prints `value` and reads it back; the payload must survive.
  void expectRoundTrip(const DTypeValue &value) {
    std::string text = print(value, value.getDType());
    Reading reading = read(text, value.getDType());
    // A failing ASSERT leaves this helper but not the calling test, which is why the long loops
    // below check HasFailure() themselves.
    ASSERT_TRUE(reading.ok)
        << text << ": " << (reading.errors.empty() ? "" : reading.errors[0]);
    ASSERT_EQ(reading.values.size(), 1u);
    // Equality compares dtype and bits, so a NaN can equal itself here, and a lost sign of zero or
    // NaN payload counts as a mismatch.
    EXPECT_EQ(reading.values[0], value)
        << text << " read back as "
        << print(reading.values[0], value.getDType());
  }

  mlir::MLIRContext context;
};

TEST_F(DTypeValueSyntaxTest, IntegerLiterals) {
  struct Case {
    llvm::StringRef text;
    BROXDType dtype;
    // No payload means the literal must be refused with `error` as the first diagnostic.
    std::optional<APInt> payload;
    llvm::StringRef error;
  };
  // Hex digits give a number, not a bit pattern: 0xFF is 255, which ui8 holds and si8 refuses. An
  // si1 ranges from -1 to 0, so -1 is stored as bit 1 while the literal 1 is out of range. The
  // long positive literal is 2^255, one above the si256 maximum.
  Case cases[] = {
      {"127", DType::SI8, APInt(8, 127), ""},
      {"-128", DType::SI8, APInt(8, -128, true), ""},
      {"128", DType::SI8, std::nullopt,
       "integer value doesn't fit into 8 bits: 128"},
      {"-129", DType::SI8, std::nullopt,
       "integer value doesn't fit into 8 bits: -129"},
      {"255", DType::UI8, APInt(8, 255), ""},
      {"256", DType::UI8, std::nullopt,
       "integer value doesn't fit into 8 bits: 256"},
      {"0xFF", DType::UI8, APInt(8, 255), ""},
      {"0xFF", DType::SI8, std::nullopt,
       "integer value doesn't fit into 8 bits: 255"},
      // Negative literals name no unsigned value, whatever their length.
      {"-1", DType::UI8, std::nullopt,
       "integer value doesn't fit into 8 bits: -1"},
      {"-12", DType::UI8, std::nullopt,
       "integer value doesn't fit into 8 bits: -12"},
      {"-255", DType::UI8, std::nullopt,
       "integer value doesn't fit into 8 bits: -255"},
      {"-0", DType::UI8, APInt(8, 0), ""},
      {"-1", DType::SI1, APInt(1, 1), ""},
      {"1", DType::SI1, std::nullopt,
       "integer value doesn't fit into 1 bits: 1"},
      {"1", DType::UI1, APInt(1, 1), ""},
      {"-1", DType::UI1, std::nullopt,
       "integer value doesn't fit into 1 bits: -1"},
      {"57896044618658097711785492504343953926634992332820282019728792003956"
       "564819968",
       DType::SI256, std::nullopt,
       "integer value doesn't fit into 256 bits: "
       "57896044618658097711785492504343953926634992332820282019728792003956"
       "564819968"},
      {"-57896044618658097711785492504343953926634992332820282019728792003956"
       "564819966",
       DType::SI256, APInt::getSignedMinValue(256) + 2, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.str() + " as " + c.dtype.getAsString());
    Reading reading = read(c.text, c.dtype);
    if (c.payload) {
      ASSERT_TRUE(reading.ok) << reading.errors.front();
      ASSERT_EQ(reading.values.size(), 1u);
      EXPECT_EQ(reading.values[0], DTypeValue(*c.payload, c.dtype));
    } else {
      EXPECT_FALSE(reading.ok);
      ASSERT_FALSE(reading.errors.empty());
      EXPECT_EQ(reading.errors.front(), c.error);
    }
  }
  // Zero at every width.
  for (unsigned log = 0; log <= 8; ++log)
    for (bool isSigned : {false, true}) {
      // getInt takes the base-2 logarithm of the width, so 0 to 8 cover 1, 2, 4 and so on up to
      // 256 bits.
      BROXDType dtype = DType::getInt(log, isSigned);
      Reading reading = read("0", dtype);
      ASSERT_TRUE(reading.ok) << dtype.getAsString();
      EXPECT_EQ(reading.values[0], DTypeValue(APInt(1u << log, 0), dtype));
    }
}

TEST_F(DTypeValueSyntaxTest, IndexLikeLiterals) {
  struct Case {
    llvm::StringRef text;
    BROXDType dtype;
    // The signed reading of the 64 payload bits, so the largest uindex, 2^64 - 1, is listed as -1.
    std::optional<int64_t> value;
    llvm::StringRef error;
  };
  BROXDType index = BROXDType::getIndex(), uindex = BROXDType::getUIndex(),
            address = BROXDType::getAddress();
  // Two different refusals occur. A magnitude beyond the dtype's range is "too large", such as
  // 2^63 for index or 2^64 for uindex, while a negative literal for an unsigned dtype gets the
  // message that names the width.
  Case cases[] = {
      {"-1", index, -1, ""},
      {"9223372036854775807", index, INT64_MAX, ""},
      {"9223372036854775808", index, std::nullopt, "integer value too large"},
      {"-9223372036854775808", index, INT64_MIN, ""},
      {"18446744073709551615", uindex, -1, ""},
      {"18446744073709551616", uindex, std::nullopt, "integer value too large"},
      {"0xFFFFFFFFFFFFFFFF", address, -1, ""},
      {"-1", uindex, std::nullopt,
       "integer value doesn't fit into 64 bits: -1"},
      {"-5", address, std::nullopt,
       "integer value doesn't fit into 64 bits: -5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.str() + " as " + c.dtype.getAsString());
    Reading reading = read(c.text, c.dtype);
    if (c.value) {
      ASSERT_TRUE(reading.ok) << reading.errors.front();
      EXPECT_EQ(reading.values[0].getIndexVal(), *c.value);
      EXPECT_EQ(reading.values[0].getData().getBitWidth(), 64u);
    } else {
      EXPECT_FALSE(reading.ok);
      ASSERT_FALSE(reading.errors.empty());
      EXPECT_EQ(reading.errors.front(), c.error);
    }
  }
  // The same 64 one-bits print as -1 or as 2^64 - 1, depending on the signedness of the dtype.
  EXPECT_EQ(print(DTypeValue(int64_t(-1), index), index), "-1");
  EXPECT_EQ(print(DTypeValue(int64_t(-1), uindex), uindex),
            "18446744073709551615");
  EXPECT_EQ(print(DTypeValue(int64_t(-1), address), address),
            "18446744073709551615");
}

TEST_F(DTypeValueSyntaxTest, OptionalFormLeavesOtherTokens) {
  struct Case {
    llvm::StringRef text;
    BROXDType dtype;
    llvm::StringRef elementError;
  };
  // Each text is a well-formed token of the wrong kind for its dtype. Floats are read from quoted
  // strings, so a bare `1` or `nan` is no f32 value.
  Case cases[] = {
      {"1", DType::Bool, "expected 'true' or 'false' for bool literal"},
      {"\"1.5\"", DType::SI32, "expected integer value"},
      {"\"1\"", BROXDType::getIndex(), "expected integer value"},
      {"1", DType::F32, "expected string"},
      {"nan", DType::F32, "expected string"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.str() + " as " + c.dtype.getAsString());
    Reading reading = read(c.text, c.dtype);
    EXPECT_TRUE(reading.noValue);
    EXPECT_TRUE(reading.ok);
    EXPECT_TRUE(reading.errors.empty());
    // The element step of the list form reports it.
    Reading list = read((c.text + ", " + c.text).str(), c.dtype, 2);
    EXPECT_FALSE(list.ok);
    ASSERT_FALSE(list.errors.empty());
    EXPECT_EQ(list.errors.front(), c.elementError);
  }
}

TEST_F(DTypeValueSyntaxTest, DTypesWithoutValues) {
  // The text `1` would suit an integer dtype, so the refusal comes from the dtype. Complex dtypes
  // are refused even though si8 and f32 have literals of their own. Unlike a wrong token, this is
  // an error in the optional form too.
  for (BROXDType dtype :
       {BROXDType(DType::Invalid), BROXDType(DType::getComplex(DType::SI8)),
        BROXDType(DType::getComplex(DType::F32)), BROXDType(uint8_t(5)),
        BROXDType(uint8_t(70))}) {
    Reading reading = read("1", dtype);
    EXPECT_FALSE(reading.ok);
    ASSERT_FALSE(reading.errors.empty());
    EXPECT_EQ(reading.errors.front(),
              "only integer, float, bool, and index dtype constants can be "
              "parsed");
  }
}

TEST_F(DTypeValueSyntaxTest, FloatTexts) {
  struct Case {
    llvm::StringRef text;
    BROXDType dtype;
    llvm::StringRef printed; // empty: an error is expected
    llvm::StringRef error;
  };
  // 1e10 exceeds the largest f16, 65504, and becomes infinity. The nearest bf16 to 0.1 is
  // 0.10009765625, printed as 0.1001. A hex float needs its exponent: `0x1.8p1` is 1.5 * 2 = 3,
  // but `0x1.8` is refused. Hex digits without point or exponent are a bit pattern, and 0x1FFFF
  // needs 17 bits.
  Case cases[] = {
      {"\"1.5\"", DType::F32, "\"1.5\"", ""},
      {"\"-0.0\"", DType::F64, "\"-0\"", ""},
      {"\"0x1.8p1\"", DType::F64, "\"3\"", ""},
      {"\"1e10\"", DType::F16, "\"+Inf\"", ""},
      {"\"+Inf\"", DType::F16, "\"+Inf\"", ""},
      {"\"-inf\"", DType::F32, "\"-Inf\"", ""},
      {"\"NaN\"", DType::F32, "\"NaN\"", ""},
      {"\"0.1\"", DType::BF16, "\"0.1001\"", ""},
      {"\"abc\"", DType::F32, "", "failed to parse floating point value"},
      {"\"\"", DType::F32, "", "failed to parse floating point value"},
      {"\"0x1.8\"", DType::F32, "", "failed to parse floating point value"},
      // Specials the format cannot hold are refused before LLVM sees them.
      {"\"NaN\"", DType::F4E2M1FN, "",
       "cannot convert NaN to f4e2m1fn: the format has no infinity and no NaN"},
      {"\"-inf\"", DType::F6E3M2FN, "",
       "cannot convert -inf to f6e3m2fn: the format has no infinity and no "
       "NaN"},
      {"\"-1\"", DType::F8E8M0FNU, "",
       "cannot convert -1 to f8e8m0fnu: the format has no negative values"},
      {"\"snan\"", DType::F8E4M3FN, "",
       "cannot convert snan to f8e4m3fn: the format has only one NaN"},
      // A bit pattern that is wider than the format.
      {"\"0x1FFFF\"", DType::F16, "",
       "float bit pattern doesn't fit into 16 bits: 0x1FFFF"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.str() + " as " + c.dtype.getAsString());
    Reading reading = read(c.text, c.dtype);
    // An empty `printed` can mark the error rows because every printed float carries at least its
    // quotes.
    if (c.printed.empty()) {
      EXPECT_FALSE(reading.ok);
      ASSERT_FALSE(reading.errors.empty());
      EXPECT_EQ(reading.errors.front(), c.error);
      continue;
    }
    ASSERT_TRUE(reading.ok) << reading.errors.front();
    EXPECT_EQ(print(reading.values[0], c.dtype), c.printed);
    // Starts from the rounded value, so the shortened text, such as 0.1001, has to lead back to
    // the same bits.
    expectRoundTrip(reading.values[0]);
  }
}

TEST_F(DTypeValueSyntaxTest, NaNPayloadsAndSignsSurvive) {
  struct Case {
    APInt bits;
    BROXDType dtype;
    llvm::StringRef printed;
  };
  // The plain spelling NaN is kept for one pattern per format, 0x7FC00000 in f32. A NaN with
  // another sign or payload prints its full bit pattern, since reading NaN back would lose the
  // difference.
  Case cases[] = {
      {APInt(32, 0x7FC00000), DType::F32, "\"NaN\""},
      {APInt(32, 0xFFC00000), DType::F32, "\"0xFFC00000\""},
      {APInt(32, 0x7FC00001), DType::F32, "\"0x7FC00001\""},
      {APInt(32, 0x7F800001), DType::F32, "\"0x7F800001\""},
      {APInt(16, 0x7C01), DType::F16, "\"0x7C01\""},
      {APInt(64, 0x7FF0000000000001), DType::F64, "\"0x7FF0000000000001\""},
      {APInt(16, 0xFFC1), DType::BF16, "\"0xFFC1\""},
      {APInt(8, 0xFF), DType::F8E4M3FN, "\"0xFF\""},
  };
  for (const Case &c : cases) {
    // Built from raw bits, so no float conversion can alter a signalling NaN before it is printed.
    DTypeValue value(c.bits, c.dtype);
    EXPECT_EQ(print(value, c.dtype), c.printed);
    expectRoundTrip(value);
  }
}

TEST_F(DTypeValueSyntaxTest, EveryNarrowFloatRoundTrips) {
  for (DType::Code code :
       {DType::F4E2M1FN, DType::F6E2M3FN, DType::F6E3M2FN, DType::F8E8M0FNU,
        DType::F8E3M4, DType::F8E4M3FN, DType::F8E4M3FNUZ, DType::F8E5M2,
        DType::F8E5M2FNUZ, DType::F16, DType::BF16}) {
    BROXDType dtype(code);
    SCOPED_TRACE(dtype.getAsString());
    unsigned width = dtype.getWidthInBits();
    // Tries each bit pattern of the format, NaNs and infinities included: 65536 for each of the
    // two 16-bit formats.
    for (uint64_t bits = 0; bits < (uint64_t(1) << width); ++bits) {
      expectRoundTrip(DTypeValue(APInt(width, bits), dtype));
      // Stops at the first mismatch; otherwise one broken format could report thousands of
      // failures.
      if (HasFailure())
        return;
    }
  }
}

TEST_F(DTypeValueSyntaxTest, WideFloatsRoundTrip) {
  // The fixed seed makes each run draw the same patterns, so a failure can be reproduced.
  std::mt19937_64 random(13);
  for (int i = 0; i < 4000; ++i) {
    // The mask keeps the draw within the 32 bits of the payload. About one f32 pattern in 256 has
    // an all-ones exponent, so roughly 16 of the 4000 draws are NaNs.
    expectRoundTrip(DTypeValue(APInt(32, random() & 0xFFFFFFFF), DType::F32));
    expectRoundTrip(DTypeValue(APInt(64, random()), DType::F64));
    if (HasFailure())
      return;
  }
}

TEST_F(DTypeValueSyntaxTest, IntegersRoundTrip) {
  std::mt19937_64 random(7);
  for (unsigned log = 0; log <= 8; ++log)
    for (bool isSigned : {false, true}) {
      BROXDType dtype = DType::getInt(log, isSigned);
      unsigned width = 1u << log;
      for (int i = 0; i < 50; ++i) {
        // APInt takes its value as 64-bit words, rounded up: one word for widths 1 to 64, two for
        // 128 and four for 256. Surplus high bits are dropped, so a 1-bit value keeps the lowest
        // random bit.
        llvm::SmallVector<uint64_t, 4> words;
        for (unsigned w = 0; w < (width + 63) / 64; ++w)
          words.push_back(random());
        expectRoundTrip(DTypeValue(APInt(width, words), dtype));
      }
      // For an unsigned dtype this is just the top bit, 128 for ui8; the all-ones value below is
      // then the maximum, 255.
      expectRoundTrip(DTypeValue(APInt::getSignedMinValue(width), dtype));
      expectRoundTrip(DTypeValue(APInt::getAllOnes(width), dtype));
    }
  // For uindex and address, -1 and INT64_MIN stand for 2^64 - 1 and 2^63, so the upper half of the
  // unsigned range is covered too.
  for (BROXDType dtype :
       {BROXDType::getIndex(), BROXDType::getUIndex(), BROXDType::getAddress()})
    for (int64_t v : {int64_t(0), int64_t(-1), INT64_MIN, INT64_MAX})
      expectRoundTrip(DTypeValue(v, dtype));
  for (bool b : {false, true})
    expectRoundTrip(DTypeValue(b, DType::Bool));
}

TEST_F(DTypeValueSyntaxTest, Lists) {
  struct Case {
    llvm::StringRef text;
    uint64_t count;
    bool ok;
  };
  // The count must match exactly: too few, too many and a missing comma all fail. A count of 0
  // accepts an empty body and refuses an element.
  Case cases[] = {
      {"1, 2, 3", 3, true}, {"1, 2", 3, false}, {"1, 2, 3, 4", 3, false},
      {"1 2, 3", 3, false}, {"", 0, true},      {"1", 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.str());
    Reading reading = read(c.text, DType::SI32, c.count);
    EXPECT_EQ(reading.ok, c.ok);
    if (c.ok) {
      ASSERT_EQ(reading.values.size(), c.count);
      for (uint64_t i = 0; i < c.count; ++i)
        EXPECT_EQ(reading.values[i], DTypeValue(APInt(32, i + 1), DType::SI32));
    } else {
      EXPECT_FALSE(reading.errors.empty());
    }
  }
  // A huge count from the input costs nothing up front.
  Reading huge = read("1, 2", DType::SI32, uint64_t(1) << 60);
  // The elements run out after two, which is an ordinary parse error; reserving room for 2^60
  // values first would not get that far.
  EXPECT_FALSE(huge.ok);

  std::string text;
  llvm::raw_string_ostream os(text);
  StreamAsmPrinter printer(os);
  DTypeValue one(APInt(32, 1), DType::SI32);
  // The bars written between the calls show where each list ends: commas appear only between
  // elements, and an empty list prints nothing.
  printDTypeValues(printer, {one}, DType::SI32);
  os << '|';
  printDTypeValues(printer, {one, one}, DType::SI32);
  os << '|';
  printDTypeValues(printer, {}, DType::SI32);
  EXPECT_EQ(text, "1|1, 1|");
}

TEST_F(DTypeValueSyntaxTest, SugarKindField) {
  struct Case {
    llvm::StringRef text;
    std::optional<SugarKind> kind;
    llvm::StringRef error;
  };
  // A bare keyword and a quoted string are both accepted. Matching is exact, so the prefix
  // `member` and the capitalized `Alias` are refused with the list of choices, while `1` fails
  // earlier because it is no keyword.
  Case cases[] = {
      {"alias", SugarKind::alias, ""},
      {"\"member_alias\"", SugarKind::member_alias, ""},
      {"aibuiltin", SugarKind::aibuiltin, ""},
      {"preserved", SugarKind::preserved, ""},
      {"member", std::nullopt,
       "expected one of [aibuiltin, preserved, member_alias, alias] for What "
       "kind of sugar a SugarAttr was formed from, got: member"},
      {"Alias", std::nullopt,
       "expected one of [aibuiltin, preserved, member_alias, alias] for What "
       "kind of sugar a SugarAttr was formed from, got: Alias"},
      {"1", std::nullopt,
       "expected keyword for What kind of sugar a SugarAttr was formed from"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.str());
    std::optional<SugarKind> kind;
    std::vector<std::string> errors;
    // Replaces whatever hook an earlier read() left behind. The mnemonic is ignored because this
    // test sends just one.
    ValueTestDialect::hook = [&](llvm::StringRef, mlir::AsmParser &parser) {
      mlir::FailureOr<SugarKind> parsed =
          mlir::FieldParser<SugarKind>::parse(parser);
      if (mlir::failed(parsed))
        return false;
      kind = *parsed;
      return mlir::succeeded(parser.parseGreater());
    };
    mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
      errors.push_back(d.str());
      return mlir::success();
    });
    mlir::parseAttribute(("#dvtest.sugar<" + c.text + ">").str(), &context);
    // Compares optionals, so a refused row also proves that the parser stored no kind.
    EXPECT_EQ(kind, c.kind);
    if (!c.kind) {
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors.front(), c.error);
    }
  }
}

} // namespace
