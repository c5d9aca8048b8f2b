//===- DTypeTest.cpp ------------------------------------------------------===//

#include "Support/ML/DType.h"

#include "llvm/ADT/APFloat.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <optional>
#include <string>

using namespace Q;

namespace Q {
// Readable failure messages.
static void PrintTo(DType dtype, std::ostream *os) {
  *os << dtype.getAsString();
}
} // namespace Q

namespace {

// Gives the size tables a typed "no size" that compares directly with the optional returned by
// getSizeInBytesChecked.
constexpr std::optional<uint64_t> kNone = std::nullopt;

// Builds a dtype from a raw code, which also reaches codes without a named constant, such as 70 or
// 113. The cast keeps the low 8 bits, so values have to stay below 256.
DType code(unsigned value) { return DType(static_cast<uint8_t>(value)); }

//===----------------------------------------------------------------------===//
// Every named dtype: code, name, width, sizes
//===----------------------------------------------------------------------===//

struct NamedDType {
  unsigned code;
  const char *name;
  // Signed because -1 stands for "no width", as in the row for "invalid". The sizes below use the
  // same marker.
  int64_t width;
  // Sizes of 1, 3 and 9 packed elements.
  int64_t size1, size3, size9;
};

// Sizes are the packed bits rounded up to whole bytes: nine ui2 take 18 bits, hence 3 bytes, and
// nine 6-bit floats take 54 bits, hence 7. Bool is stored as a full byte, so nine of them take 9.
// A complex code is the element's code plus 32 (f32 is 81, complex<f32> is 113; ui8 is 0x86,
// complex<ui8> is 0xA6), and its width is twice the element's.
const NamedDType kNamedDTypes[] = {
    {0, "invalid", -1, -1, -1, -1},
    {1, "bool", 8, 1, 3, 9},
    {0x80, "ui1", 1, 1, 1, 2},
    {0x81, "si1", 1, 1, 1, 2},
    {0x82, "ui2", 2, 1, 1, 3},
    {0x83, "si2", 2, 1, 1, 3},
    {0x84, "ui4", 4, 1, 2, 5},
    {0x85, "si4", 4, 1, 2, 5},
    {0x86, "ui8", 8, 1, 3, 9},
    {0x87, "si8", 8, 1, 3, 9},
    {0x88, "ui16", 16, 2, 6, 18},
    {0x89, "si16", 16, 2, 6, 18},
    {0x8A, "ui32", 32, 4, 12, 36},
    {0x8B, "si32", 32, 4, 12, 36},
    {0x8C, "ui64", 64, 8, 24, 72},
    {0x8D, "si64", 64, 8, 24, 72},
    {0x8E, "ui128", 128, 16, 48, 144},
    {0x8F, "si128", 128, 16, 48, 144},
    {0x90, "ui256", 256, 32, 96, 288},
    {0x91, "si256", 256, 32, 96, 288},
    {64, "f4e2m1fn", 4, 1, 2, 5},
    {65, "f6e2m3fn", 6, 1, 3, 7},
    {66, "f6e3m2fn", 6, 1, 3, 7},
    {73, "f8e8m0fnu", 8, 1, 3, 9},
    {74, "f8e3m4", 8, 1, 3, 9},
    {75, "f8e4m3fn", 8, 1, 3, 9},
    {76, "f8e4m3fnuz", 8, 1, 3, 9},
    {77, "f8e5m2", 8, 1, 3, 9},
    {78, "f8e5m2fnuz", 8, 1, 3, 9},
    {79, "f16", 16, 2, 6, 18},
    {80, "bf16", 16, 2, 6, 18},
    {81, "f32", 32, 4, 12, 36},
    {82, "f64", 64, 8, 24, 72},
    {33, "complex<bool>", 16, 2, 6, 18},
    {0xA6, "complex<ui8>", 16, 2, 6, 18},
    {0xA7, "complex<si8>", 16, 2, 6, 18},
    {0xAD, "complex<si64>", 128, 16, 48, 144},
    {0xB1, "complex<si256>", 512, 64, 192, 576},
    {105, "complex<f8e8m0fnu>", 16, 2, 6, 18},
    {107, "complex<f8e4m3fn>", 16, 2, 6, 18},
    {111, "complex<f16>", 32, 4, 12, 36},
    {112, "complex<bf16>", 32, 4, 12, 36},
    {113, "complex<f32>", 64, 8, 24, 72},
    {114, "complex<f64>", 128, 16, 48, 144},
};

// Checks each row in both directions, code to name and name to code, so a slip in either
// conversion shows up even if the other one is right.
TEST(DTypeTest, NamedTypesParsePrintAndSize) {
  for (const NamedDType &row : kNamedDTypes) {
    SCOPED_TRACE(row.name);
    DType dtype = code(row.code);
    EXPECT_EQ(dtype.getAsString(), row.name);
    std::optional<DType> parsed = DType::getFromString(row.name);
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->getCode(), row.code);
    EXPECT_EQ(dtype.getWidthInBits(), row.width);
    EXPECT_EQ(dtype.getSizeInBytes(1), row.size1);
    EXPECT_EQ(dtype.getSizeInBytes(3), row.size3);
    EXPECT_EQ(dtype.getSizeInBytes(9), row.size9);
    // No elements take 0 bytes, but only for a type that has a width. "invalid" gives -1 even for
    // a count of zero.
    EXPECT_EQ(dtype.getSizeInBytes(0), row.width == -1 ? -1 : 0);
    // The checked form reports a missing size as an empty optional where the plain form gives -1.
    EXPECT_EQ(dtype.getSizeInBytesChecked(9).has_value(), row.size9 != -1);
  }
}

TEST(DTypeTest, CodeLayoutMatchesNamedConstants) {
  EXPECT_EQ(DType(DType::SI8).getCode(), 0x87);
  EXPECT_EQ(DType(DType::UI32).getCode(), 0x8A);
  EXPECT_EQ(DType(DType::SI64).getCode(), 0x8D);
  EXPECT_EQ(DType(DType::SI256).getCode(), 0x91);
  // An integer code is 0x80 plus twice the base-2 logarithm of the width, plus 1 if signed. For k
  // = 3 and signed that is 0x81 + 6 = 0x87, si8, with 1 << 3 = 8 bits. The last step, k = 8, gives
  // 0x90 and 0x91 for 256 bits.
  for (unsigned k = 0; k <= 8; ++k) {
    EXPECT_EQ(DType::getInt(k, false).getCode(), 0x80 + 2 * k);
    EXPECT_EQ(DType::getInt(k, true).getCode(), 0x81 + 2 * k);
    EXPECT_EQ(DType::getInt(k, true).getIntegerWidthInLogBits(), k);
    EXPECT_EQ(DType::getInt(k, true).getIntegerWidthInBits(), 1u << k);
  }
  EXPECT_TRUE(DType(DType::SI8).isSignedInt());
  EXPECT_TRUE(DType(DType::UI8).isUnsignedInt());
  // Bool is 8 bits wide and still not an integer, so width alone must not be used to tell them
  // apart.
  EXPECT_FALSE(DType(DType::Bool).isInt());
  // 0xA7 is 0x87 with the complex bit 0x20 set. The integer predicate has to look at that bit too,
  // or a complex of integers would pass for an integer.
  EXPECT_FALSE(code(0xA7).isInt()); // complex<si8>
  EXPECT_TRUE(code(0xA7).isComplex());
  EXPECT_EQ(code(0xA7).getComplexElementType(), DType::SI8);
  EXPECT_TRUE(DType(DType::F32).isFloat());
  // Code 70 has no name and no semantics, yet it counts as a float. A caller that needs semantics
  // therefore has to test the pointer from getFloatSemantics and not rely on isFloat.
  EXPECT_TRUE(code(70).isFloat());
  // 113 is complex<f32>: a complex of floats is not a float.
  EXPECT_FALSE(code(113).isFloat());
}

//===----------------------------------------------------------------------===//
// Float semantics
//===----------------------------------------------------------------------===//

TEST(DTypeTest, FloatSemantics) {
  using llvm::APFloatBase;
  struct Row {
    DType::Code code;
    // Held by reference so that the address of LLVM's own object is kept for the comparison below.
    const llvm::fltSemantics &semantics;
  } rows[] = {
      {DType::F4E2M1FN, APFloatBase::Float4E2M1FN()},
      {DType::F6E2M3FN, APFloatBase::Float6E2M3FN()},
      {DType::F6E3M2FN, APFloatBase::Float6E3M2FN()},
      {DType::F8E8M0FNU, APFloatBase::Float8E8M0FNU()},
      {DType::F8E3M4, APFloatBase::Float8E3M4()},
      {DType::F8E4M3FN, APFloatBase::Float8E4M3FN()},
      {DType::F8E4M3FNUZ, APFloatBase::Float8E4M3FNUZ()},
      {DType::F8E5M2, APFloatBase::Float8E5M2()},
      {DType::F8E5M2FNUZ, APFloatBase::Float8E5M2FNUZ()},
      {DType::F16, APFloatBase::IEEEhalf()},
      {DType::BF16, APFloatBase::BFloat()},
      {DType::F32, APFloatBase::IEEEsingle()},
      {DType::F64, APFloatBase::IEEEdouble()},
  };
  for (const Row &row : rows) {
    DType dtype(row.code);
    SCOPED_TRACE(dtype.getAsString());
    // LLVM identifies semantics by address, so the pointer has to be the very same object and not
    // an equal copy.
    EXPECT_EQ(dtype.getFloatSemantics(), &row.semantics);
    EXPECT_EQ(dtype.getWidthInBits(),
              APFloatBase::getSizeInBits(row.semantics));
  }
  // The null cases: invalid, bool, an integer, unnamed codes around and between the named floats,
  // and two complex types whose elements do have semantics.
  for (unsigned value :
       {0u, 1u, 0x87u, 67u, 68u, 69u, 70u, 71u, 72u, 83u, 95u, 113u, 105u})
    EXPECT_EQ(code(value).getFloatSemantics(), nullptr) << value;
}

//===----------------------------------------------------------------------===//
// Parsing
//===----------------------------------------------------------------------===//

TEST(DTypeTest, ParsesAlternativeSpellings) {
  struct Row {
    const char *text;
    unsigned code;
    // What the parsed type prints as. It differs from the input where the spelling had leading
    // zeros: "si0001" reads as width 1, gives 0x81 and prints "si1".
    const char *printed;
  } rows[] = {
      {"ui008", 0x86, "ui8"},
      {"si0001", 0x81, "si1"},
      {"ui256", 0x90, "ui256"},
      {"si00000000000000000000000000000000064", 0x8D, "si64"},
      {"complex<ui008>", 0xA6, "complex<ui8>"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    std::optional<DType> parsed = DType::getFromString(row.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->getCode(), row.code);
    EXPECT_EQ(parsed->getAsString(), row.printed);
  }
}

TEST(DTypeTest, BadNamesGiveNoResult) {
  // Several rows target number parsing. 4294967296 and 4294967297 are 2^32 and 2^32 + 1, which a
  // wrapping 32-bit parse would read as 0 and 1, turning the second into a valid si1. The row of
  // nines does not fit 64 bits either. Other rows show that case and blanks matter, that a complex
  // needs an element of at least 8 bits that is not itself complex, and that the printed form of
  // an unknown code is not accepted as input.
  const char *names[] = {
      "",
      "si",
      "ui",
      "si0",
      "ui3",
      "ui24",
      "si512",
      "ui1024",
      "si4294967296",
      "si4294967297",
      "si99999999999999999999999999999999",
      "si-8",
      "si+8",
      "si 8",
      " si8",
      "si8 ",
      "si8x",
      "Si8",
      "SI8",
      "i32",
      "u8",
      "F32",
      "f32 ",
      "float",
      "f128",
      "f80",
      "Bool",
      "Invalid",
      "complex",
      "complex<",
      "complex<>",
      "complex<f32",
      "complex<f32>>",
      "complex< f32>",
      "complex<invalid>",
      "complex<ui1>",
      "complex<si2>",
      "complex<ui4>",
      "complex<f4e2m1fn>",
      "complex<f6e2m3fn>",
      "complex<f6e3m2fn>",
      "complex<complex<f32>>",
      "complex<eltType<unknown70>>",
      "eltType<unknown70>",
      "complex(f32)",
      "\xff",
  };
  for (const char *name : names)
    EXPECT_FALSE(DType::getFromString(name).has_value()) << "'" << name << "'";
  // An embedded NUL is part of the name, not its end.
  EXPECT_FALSE(DType::getFromString(llvm::StringRef("si8\0", 4)).has_value());
  // The explicit length of 4 takes in the NUL. Built from the literal alone, the StringRef would
  // end before it and hold the valid name "f32".
  EXPECT_FALSE(DType::getFromString(llvm::StringRef("f32\0", 4)).has_value());
}

// Parsing "invalid" succeeds and yields the invalid dtype, so a non-empty result does not mean a
// usable type. Callers have to check isInvalid separately.
TEST(DTypeTest, InvalidParsesAsAValue) {
  std::optional<DType> parsed = DType::getFromString("invalid");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->isInvalid());
}

TEST(DTypeTest, EveryCodeRoundTripsOrRefusesItsName) {
  // The counter is wider than 8 bits so that it can reach 256 and end the loop.
  for (unsigned value = 0; value < 256; ++value) {
    DType dtype = code(value);
    std::string name = dtype.getAsString();
    std::optional<DType> parsed = DType::getFromString(name);
    // Not every printed name can be read back: code 70 prints "eltType<unknown70>", which the
    // parser refuses. What must not happen is a name that reads back as a different code.
    if (parsed)
      EXPECT_EQ(parsed->getCode(), value) << name;
    // A code that has no width has no size either.
    if (dtype.getWidthInBits() == -1)
      EXPECT_FALSE(dtype.getSizeInBytesChecked(1).has_value()) << name;
  }
}

//===----------------------------------------------------------------------===//
// Unknown codes
//===----------------------------------------------------------------------===//

TEST(DTypeTest, UnknownCodes) {
  // The rows take codes from gaps in the layout. 0x92 is the first one after si256 (0x91);
  // continuing the integer pattern it would mean 512 bits, which is not supported. The number in
  // the name is the code in decimal, so 0x92 prints as 146.
  struct Row {
    unsigned code;
    const char *name;
  } rows[] = {
      {2, "eltType<unknown2>"},      {31, "eltType<unknown31>"},
      {67, "eltType<unknown67>"},    {70, "eltType<unknown70>"},
      {72, "eltType<unknown72>"},    {83, "eltType<unknown83>"},
      {95, "eltType<unknown95>"},    {0x92, "eltType<unknown146>"},
      {0x9F, "eltType<unknown159>"}, {0xC7, "eltType<unknown199>"},
  };
  for (const Row &row : rows) {
    DType dtype = code(row.code);
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dtype.getAsString(), row.name);
    EXPECT_EQ(dtype.getWidthInBits(), -1);
    EXPECT_EQ(dtype.getFloatSemantics(), nullptr);
    // Even zero elements have no size here, unlike a known type, for which the answer would be 0.
    EXPECT_FALSE(dtype.getSizeInBytesChecked(0).has_value());
    EXPECT_EQ(dtype.getSizeInBytes(4), -1);
    // An element without a width cannot be wrapped in a complex through the checked constructor.
    // The codes below that carry such an element are reached only by building them from raw
    // values.
    EXPECT_FALSE(DType::getComplexChecked(dtype).has_value());
  }
  // Bit 5 over an element without a width: a complex without a width.
  EXPECT_EQ(code(102).getAsString(), "complex<eltType<unknown70>>");
  // The element's -1 has to be passed on as it is. Doubling it like an ordinary width would give
  // -2.
  EXPECT_EQ(code(102).getWidthInBits(), -1);
  // 32 is the complex bit over code 0, "invalid", and so has no width either.
  EXPECT_EQ(code(32).getWidthInBits(), -1);
  // 0xE7 is 0xC7 (199) with the complex bit set. The element is named by its own code, not by the
  // full one.
  EXPECT_EQ(code(0xE7).getAsString(), "complex<eltType<unknown199>>");
  EXPECT_FALSE(code(32).getSizeInBytesChecked(1).has_value());
}

TEST(DTypeTest, PrintsToAStream) {
  std::string text;
  llvm::raw_string_ostream os(text);
  // Streaming gives the same text as getAsString for a named, a complex and an unknown code. The
  // string is read without a flush because raw_string_ostream writes straight into it.
  os << DType(DType::SI8) << ' ' << code(113) << ' ' << code(70);
  EXPECT_EQ(text, "si8 complex<f32> eltType<unknown70>");
}

//===----------------------------------------------------------------------===//
// Complex construction
//===----------------------------------------------------------------------===//

TEST(DTypeTest, ComplexChecked) {
  struct Row {
    unsigned element;
    // Empty where the element is refused: no width, narrower than 8 bits, or already complex, as
    // in the rows for 113 and 33.
    std::optional<unsigned> complex;
  } rows[] = {
      {DType::Invalid, std::nullopt},
      {DType::Bool, 33u},
      {DType::UI1, std::nullopt},
      {DType::SI1, std::nullopt},
      {DType::UI2, std::nullopt},
      {DType::SI2, std::nullopt},
      {DType::UI4, std::nullopt},
      {DType::SI4, std::nullopt},
      {DType::UI8, 0xA6u},
      {DType::SI8, 0xA7u},
      {DType::SI256, 0xB1u},
      {DType::F4E2M1FN, std::nullopt},
      {DType::F6E2M3FN, std::nullopt},
      {DType::F6E3M2FN, std::nullopt},
      {DType::F8E8M0FNU, 105u},
      {DType::F16, 111u},
      {DType::BF16, 112u},
      {DType::F32, 113u},
      {DType::F64, 114u},
      {113, std::nullopt},
      {33, std::nullopt},
      {70, std::nullopt},
  };
  for (const Row &row : rows) {
    DType element = code(row.element);
    SCOPED_TRACE(element.getAsString());
    std::optional<DType> complex = DType::getComplexChecked(element);
    // Has to stop the test on a mismatch, since both optionals are dereferenced below.
    ASSERT_EQ(complex.has_value(), row.complex.has_value());
    if (!complex)
      continue;
    EXPECT_EQ(complex->getCode(), *row.complex);
    // The unchecked form is called only for accepted elements. For a refused one it ends the
    // process, which the death tests at the end cover.
    EXPECT_EQ(DType::getComplex(element), *complex);
    // Undoes the construction: taking the element out of the complex has to give back the code
    // that went in.
    EXPECT_EQ(complex->getComplexElementType(), element);
    EXPECT_EQ(complex->getWidthInBits(), 2 * element.getWidthInBits());
  }
}

//===----------------------------------------------------------------------===//
// Sizes at the limits
//===----------------------------------------------------------------------===//

TEST(DTypeTest, SizesAtTheLimits) {
  constexpr uint64_t kMax = UINT64_MAX;
  // Two separate limits are probed. From 16 bits up, the byte size must not exceed 2^63 - 1: (2^60
  // - 1) si64 take 2^63 - 8 bytes, while 2^60 would take 2^63. Up to 8 bits, the bit count must
  // fit 64 unsigned bits: 2^61 si8 would fit as bytes but make 2^64 bits, so they are refused.
  // UINT64_MAX elements of ui1 are allowed and give 2^61 bytes, which means that rounding up must
  // not add 7 to the bit count first, as that would wrap.
  struct Row {
    unsigned code;
    uint64_t count;
    std::optional<uint64_t> size;
  } rows[] = {
      // Whole bytes: the size must stay within the signed 64-bit range.
      {DType::SI64, uint64_t(1) << 60, kNone},
      {DType::SI64, (uint64_t(1) << 60) - 1, (uint64_t(1) << 63) - 8},
      {DType::UI16, (uint64_t(1) << 62) - 1, (uint64_t(1) << 63) - 2},
      {DType::UI16, uint64_t(1) << 62, kNone},
      {DType::SI256, (uint64_t(1) << 58) - 1, (uint64_t(1) << 63) - 32},
      {DType::SI256, uint64_t(1) << 58, kNone},
      {DType::F64, (uint64_t(1) << 60) - 1, (uint64_t(1) << 63) - 8},
      {DType::F64, uint64_t(1) << 60, kNone},
      {DType::SI64, kMax, kNone},
      // Up to one byte: the bit count must fit 64 unsigned bits.
      {DType::UI1, kMax, uint64_t(1) << 61},
      {DType::UI2, (uint64_t(1) << 63) - 1, uint64_t(1) << 61},
      {DType::UI2, uint64_t(1) << 63, kNone},
      {DType::SI4, (uint64_t(1) << 62) - 1, uint64_t(1) << 61},
      {DType::SI4, uint64_t(1) << 62, kNone},
      {DType::SI8, (uint64_t(1) << 61) - 1, (uint64_t(1) << 61) - 1},
      {DType::SI8, uint64_t(1) << 61, kNone},
      {DType::Bool, (uint64_t(1) << 61) - 1, (uint64_t(1) << 61) - 1},
      {DType::Bool, uint64_t(1) << 61, kNone},
      {DType::F4E2M1FN, 3, 2},
      {DType::F4E2M1FN, (uint64_t(1) << 62) - 1, uint64_t(1) << 61},
      {DType::F4E2M1FN, uint64_t(1) << 62, kNone},
      {DType::F8E5M2, 7, 7},
      // 6-bit floats: count * 6 bits must not overflow.
      {DType::F6E2M3FN, 4, 3},
      {DType::F6E3M2FN, 5, 4},
      {DType::F6E2M3FN, kMax / 6, 2305843009213693952u},
      {DType::F6E2M3FN, kMax / 6 + 1, kNone},
      // Complex: 2 * count elements, and never 2^62 of them.
      {113, 3, 24},
      {113, (uint64_t(1) << 62) - 1, kNone},
      {113, (uint64_t(1) << 59) - 1, (uint64_t(1) << 62) - 8},
      {33, uint64_t(1) << 62, kNone},
      {0xA6, uint64_t(1) << 62, kNone},
      {0xA6, (uint64_t(1) << 60) - 1, (uint64_t(1) << 61) - 2},
      {0xA6, uint64_t(1) << 60, kNone},
      {0xB1, 1, 64},
      // No size at all.
      {DType::Invalid, 0, kNone},
      {DType::Invalid, 1, kNone},
      {70, 1, kNone},
  };
  for (const Row &row : rows) {
    DType dtype = code(row.code);
    SCOPED_TRACE(dtype.getAsString() + " x " + std::to_string(row.count));
    EXPECT_EQ(dtype.getSizeInBytesChecked(row.count), row.size);
    // The plain form turns a refused size into -1. The cast is exact because accepted sizes stay
    // within the signed range.
    EXPECT_EQ(dtype.getSizeInBytes(row.count),
              row.size ? static_cast<int64_t>(*row.size) : -1);
  }
  // Runs over the complex codes, with or without a usable element. 2^62 pairs are 2^63 elements,
  // and at one byte or more each they exceed the signed 64-bit limit.
  for (unsigned value = 0; value < 256; ++value) {
    DType dtype = code(value);
    if (dtype.isComplex())
      EXPECT_FALSE(dtype.getSizeInBytesChecked(uint64_t(1) << 62).has_value())
          << dtype.getAsString();
  }
}

//===----------------------------------------------------------------------===//
// Broken invariants
//===----------------------------------------------------------------------===//

using DTypeDeathTest = ::testing::Test;

// Asking a non-integer for its integer width ends the process instead of returning a value, so
// callers have to check isInt first. Bool is included because its width of 8 could suggest
// otherwise.
TEST(DTypeDeathTest, IntegerWidthOfANonInteger) {
  EXPECT_DEATH((void)DType(DType::F32).getIntegerWidthInBits(),
               "Can only get the width of an integer type");
  EXPECT_DEATH((void)DType(DType::Bool).getIntegerWidthInLogBits(),
               "Can only get the width of an integer type");
}

// One element for each kind of refusal: narrower than a byte, invalid, and already complex (113 is
// complex<f32>). Where refusal is a normal outcome, getComplexChecked is the form to call.
TEST(DTypeDeathTest, ComplexOfARefusedElement) {
  EXPECT_DEATH((void)DType::getComplex(DType::UI4),
               "invalid element type for complex");
  EXPECT_DEATH((void)DType::getComplex(DType::Invalid),
               "invalid element type for complex");
  EXPECT_DEATH((void)DType::getComplex(code(113)),
               "invalid element type for complex");
}

} // namespace
