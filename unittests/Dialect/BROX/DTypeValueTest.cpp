//===- DTypeValueTest.cpp -------------------------------------------------===//

#include "Dialect/BROX/IR/DTypeValue.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/DTypeValueSyntax.h"
#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "llvm/ADT/SmallString.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;
using llvm::APFloat;
using llvm::APInt;

namespace {

// Pins down how a DTypeValue stores its payload and how it is read, compared, hashed and spelled;
// the last two tests apply this to whole SIMD constants. Most tests build values directly from
// integers, floats or bools and need no context, while the SIMD tests parse attribute text through
// a fixture. The rule behind them is that the dtype fixes the payload width: 8 bits for bool, 64
// for index-like dtypes and the dtype's own width otherwise. Index-like payloads are resized on
// construction; an si8 payload of another width stops the program.
const BROXDType kIndex = BROXDType::getIndex();
const BROXDType kUIndex = BROXDType::getUIndex();
const BROXDType kAddress = BROXDType::getAddress();

// Uses the stream overload of printDTypeValues, which writes the bracketed spelling with True and
// False, not the attribute syntax. A single DTypeValue converts to a one-element array at the
// call.
std::string spelled(llvm::ArrayRef<DTypeValue> values, BROXDType dtype) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printDTypeValues(os, values, dtype);
  return text;
}

TEST(DTypeValueTest, BoolPayloads) {
  DTypeValue t(true, DType::Bool), f(false, DType::Bool);
  // A bool occupies 8 bits, which leaves room for payloads other than 0 and 1; getBoolVal tests
  // for 1, not for nonzero.
  EXPECT_EQ(t.getData(), APInt(8, 1));
  EXPECT_EQ(f.getData(), APInt(8, 0));
  EXPECT_TRUE(t.getBoolVal());
  EXPECT_FALSE(f.getBoolVal());
  // Only exactly 1 is true.
  EXPECT_FALSE(DTypeValue(APInt(8, 2), DType::Bool).getBoolVal());
  EXPECT_FALSE(DTypeValue(APInt(8, 255), DType::Bool).getBoolVal());
}

TEST(DTypeValueTest, IndexLikePayloadsAre64Bits) {
  struct Case {
    APInt data;
    BROXDType dtype;
    int64_t indexVal;
  };
  // Narrow payloads are widened by the dtype's signedness: a 32-bit -5 stays -5 as index, and an
  // 8-bit 0xFF becomes 255 as uindex or address. Wider payloads are cut to 64 bits when the value
  // fits.
  Case cases[] = {
      {APInt(32, 5), kIndex, 5},          {APInt(32, -5, true), kIndex, -5},
      {APInt(8, 0xFF), kUIndex, 0xFF},    {APInt(8, 0xFF), kAddress, 0xFF},
      {APInt(128, 7), kUIndex, 7},        {APInt(128, -7, true), kIndex, -7},
      {APInt(64, -1, true), kUIndex, -1},
  };
  for (const Case &c : cases) {
    DTypeValue value(c.data, c.dtype);
    EXPECT_EQ(value.getData().getBitWidth(), 64u);
    EXPECT_EQ(value.getIndexVal(), c.indexVal);
  }
  EXPECT_EQ(DTypeValue(int64_t(-3), kIndex).getIndexVal(), -3);
}

TEST(DTypeValueTest, IntValSignedness) {
  struct Case {
    DTypeValue value;
    bool isUnsigned;
  };
  // The sign flag of the result decides how APSInt compares and prints, so the byte 200 is 200 as
  // ui8 and -56 as si8. Bool reads as signed.
  Case cases[] = {
      {DTypeValue(APInt(64, -1, true), kIndex), false},
      {DTypeValue(APInt(64, -1, true), kUIndex), true},
      // An address is unsigned in every reading.
      {DTypeValue(APInt(64, -1, true), kAddress), true},
      {DTypeValue(APInt(8, 1), DType::Bool), false},
      {DTypeValue(APInt(8, 200), DType::UI8), true},
      {DTypeValue(APInt(8, 200), DType::SI8), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.value.getIntVal().isUnsigned(), c.isUnsigned)
        << c.value.getDType().getAsString();
  EXPECT_EQ(DTypeValue(APInt(64, -1, true), kAddress).getIntVal(),
            llvm::APSInt::getMaxValue(64, /*Unsigned=*/true));
}

TEST(DTypeValueTest, FloatPayloadIsTheBitPattern) {
  DTypeValue value(APFloat(1.5f), DType::F32);
  // 1.5 is sign 0, biased exponent 127 and the top fraction bit, which together give 0x3FC00000.
  EXPECT_EQ(value.getData(), APInt(32, 0x3FC00000));
  EXPECT_TRUE(value.getFloatVal().bitwiseIsEqual(APFloat(1.5f)));
  // The number is built in half semantics, so its bit pattern already has the 16 bits of f16.
  DTypeValue half(APFloat(APFloat::IEEEhalf(), "2"), DType::F16);
  EXPECT_EQ(half.getData().getBitWidth(), 16u);
}

TEST(DTypeValueTest, EqualityAndHash) {
  struct Case {
    DTypeValue a, b;
    bool equal;
  };
  // A 32-bit -1 sign-extends to 64 one-bits, which equals the int64_t -1 but not 0xFFFFFFFF. The
  // dtype takes part as well, so equal bits under index and uindex are different values.
  Case cases[] = {
      // Index-like payloads of any width are one value.
      {DTypeValue(APInt(32, 5), kIndex), DTypeValue(APInt(64, 5), kIndex),
       true},
      {DTypeValue(APInt(32, -1, true), kIndex), DTypeValue(int64_t(-1), kIndex),
       true},
      {DTypeValue(APInt(16, 0xFFFF), kUIndex),
       DTypeValue(APInt(64, 0xFFFF), kUIndex), true},
      // No zero extension makes a negative index equal to a large one.
      {DTypeValue(APInt(32, -1, true), kIndex),
       DTypeValue(APInt(64, 0xFFFFFFFF), kIndex), false},
      {DTypeValue(APInt(64, 5), kIndex), DTypeValue(APInt(64, 5), kUIndex),
       false},
      {DTypeValue(APInt(64, 5), kUIndex), DTypeValue(APInt(64, 5), kAddress),
       false},
      {DTypeValue(APInt(8, 5), DType::SI8), DTypeValue(APInt(8, 5), DType::UI8),
       false},
      {DTypeValue(APInt(8, 5), DType::SI8), DTypeValue(APInt(8, 5), DType::SI8),
       true},
      {DTypeValue(APInt(8, 5), DType::SI8), DTypeValue(APInt(8, 6), DType::SI8),
       false},
      {DTypeValue(true, DType::Bool), DTypeValue(APInt(8, 1), DType::Bool),
       true},
      // Floats compare by bits: +0 and -0 differ, a NaN equals itself.
      {DTypeValue(APFloat(0.0), DType::F64),
       DTypeValue(APFloat(-0.0), DType::F64), false},
      {DTypeValue(APFloat::getNaN(APFloat::IEEEdouble()), DType::F64),
       DTypeValue(APFloat::getNaN(APFloat::IEEEdouble()), DType::F64), true},
      // Same bits, other format.
      {DTypeValue(APInt(16, 0x3C00), DType::F16),
       DTypeValue(APInt(16, 0x3C00), DType::BF16), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(spelled(c.a, c.a.getDType()));
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
    // Equal values must hash alike. Unequal ones may collide, so nothing is asked of them here.
    if (c.equal)
      EXPECT_EQ(hash_value(c.a), hash_value(c.b));
  }
  // Unequal values of a dense range rarely share a hash.
  std::vector<llvm::hash_code> hashes;
  for (int64_t i = 0; i < 256; ++i)
    hashes.push_back(hash_value(DTypeValue(i, kIndex)));
  // hash_code has no ordering of its own, so it is sorted as size_t. Sorting puts duplicates side
  // by side, which std::unique needs to find them.
  llvm::sort(hashes, [](llvm::hash_code a, llvm::hash_code b) {
    return size_t(a) < size_t(b);
  });
  EXPECT_EQ(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

TEST(DTypeValueTest, LanguageSpelling) {
  struct Case {
    std::vector<DTypeValue> values;
    BROXDType dtype;
    std::string text;
  };
  // One value is spelled bare, while none or several get brackets. The si128 row is -2^127. The
  // float nearest to 1e20 is 100000002004087734272, hence the digits 1.00000002E+20.
  std::vector<Case> cases = {
      {{DTypeValue(APInt(64, -1, true), kIndex)}, kIndex, "-1"},
      {{DTypeValue(APInt(64, -1, true), kUIndex)},
       kUIndex,
       "18446744073709551615"},
      {{DTypeValue(APInt(64, -1, true), kAddress)},
       kAddress,
       "18446744073709551615"},
      {{DTypeValue(APInt(8, 255), DType::UI8)}, DType::UI8, "255"},
      {{DTypeValue(APInt(8, 255), DType::SI8)}, DType::SI8, "-1"},
      {{DTypeValue(APInt::getSignedMinValue(128), DType::SI128)},
       DType::SI128,
       "-170141183460469231731687303715884105728"},
      {{DTypeValue(APFloat(1.5), DType::F64)}, DType::F64, "1.5"},
      {{DTypeValue(APFloat(1e20f), DType::F32)}, DType::F32, "1.00000002E+20"},
      {{}, DType::Bool, "[]"},
      {{DTypeValue(true, DType::Bool)}, DType::Bool, "True"},
      {{DTypeValue(true, DType::Bool), DTypeValue(false, DType::Bool)},
       DType::Bool,
       "[True, False]"},
      {{DTypeValue(int64_t(1), kIndex), DTypeValue(int64_t(1), kIndex)},
       kIndex,
       "[1, 1]"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(spelled(c.values, c.dtype), c.text);
}

TEST(DTypeValueDeathTest, BrokenWidthsStop) {
  // The expected text is a regular expression matched against the child process's error output, so
  // the parentheses of the quoted condition are escaped.
  EXPECT_DEATH(DTypeValue(APInt(16, 1), DType::SI8),
               "this->data.getBitWidth\\(\\) == dtype.getWidthInBits\\(\\)");
  // 2^100 does not fit into 64 bits, so it cannot be cut down as the 128-bit 7 above is.
  EXPECT_DEATH(DTypeValue(APInt(128, 1).shl(100), kUIndex), "64 bits");
  EXPECT_DEATH(DTypeValue(true, DType::SI8), "dtype.isBool\\(\\)");
  EXPECT_DEATH((void)DTypeValue(APInt(32, 1), DType::F32).getIntVal(),
               "dtype.isIntLike\\(\\)");
}

} // namespace

namespace {

using IsAllOneTest = Q::Testing::DialectTestFixture;

TEST_F(IsAllOneTest, IntLikeConstantsOfOnes) {
  struct Case {
    llvm::StringRef text;
    bool allOne;
  };
  // The float row is false although its value is 1, because f32 is not int-like. A vector of no
  // elements counts as all ones, since no element contradicts it.
  Case cases[] = {
      {"#brox.simd<1, 1> : !brox.simd<2, #brox.dtype.constant<si8> : "
       "!brox.dtype>",
       true},
      {"#brox.simd<1, 2> : !brox.simd<2, #brox.dtype.constant<si8> : "
       "!brox.dtype>",
       false},
      // One at the payload's own width: a one-bit signed -1 is 1.
      {"#brox.simd<-1> : !brox.scalar<si1>", true},
      {"#brox.simd<true, true> : !brox.simd<2, "
       "#brox.dtype.constant<bool> : !brox.dtype>",
       true},
      {"#brox.simd<1> : !brox.scalar<index>", true},
      {"#brox.simd<1> : !brox.scalar<address>", true},
      {"#brox.simd<-1> : !brox.scalar<index>", false},
      {"#brox.simd<\"1\"> : !brox.scalar<f32>", false},
      {"#brox.simd<> : !brox.simd<0, #brox.dtype.constant<ui8> : "
       "!brox.dtype>",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.str());
    // Text that fails to parse gives null, which the cast passes on, so the test stops at the
    // ASSERT and does not dereference it.
    auto constant = llvm::dyn_cast_or_null<SIMDAttr>(parseAttr(c.text));
    ASSERT_TRUE(constant);
    EXPECT_EQ(isAllIntLikeOne(constant), c.allOne);
  }
}

} // namespace

namespace {

using SIMDValuesTextTest = Q::Testing::DialectTestFixture;

TEST_F(SIMDValuesTextTest, ValuesPrintWithTheirSIMDTypesDType) {
  auto constant = llvm::dyn_cast_or_null<SIMDAttr>(
      parseAttr("#brox.simd<-1, 0x7F> : !brox.simd<2, "
                "#brox.dtype.constant<si8> : !brox.dtype>"));
  ASSERT_TRUE(constant);
  std::string text;
  llvm::raw_string_ostream os(text);
  StreamAsmPrinter printer(os);
  // This overload takes the SIMD type and finds the element dtype through it. Written to an
  // assembly printer, the two values appear without brackets, and the hex input comes back as
  // decimal 127.
  printDTypeValues(printer, constant.getValues(), constant.getType());
  EXPECT_EQ(text, "-1, 127");
}

} // namespace
