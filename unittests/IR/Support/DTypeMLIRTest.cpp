//===- DTypeMLIRTest.cpp --------------------------------------------------===//

#include "IR/Support/DTypeMLIR.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <functional>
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

// Builds a dtype from a raw code, so tests can reach codes that have no named constant. The cast
// keeps the low eight bits, so callers must stay within 0 to 255.
DType code(unsigned value) { return DType(static_cast<uint8_t>(value)); }

std::string str(mlir::Type type) {
  // A null type gets its own text, because this helper runs while a failure message is being built
  // and has to give something printable for any input.
  if (!type)
    return "<null>";
  std::string text;
  llvm::raw_string_ostream os(text);
  type.print(os);
  return text;
}

// GoogleTest builds a fresh fixture for each test. MLIR types are uniqued within a context, so the
// equality checks below only work because the expected types and the context handed to the
// conversions belong to the same fixture.
class DTypeMLIRTest : public ::testing::Test {
protected:
  // With threading disabled the context starts no thread pool, so the death test at the end does
  // not fork a process with pool threads running.
  mlir::MLIRContext context{mlir::MLIRContext::Threading::DISABLED};
  // Must stay below the context: members are initialised in declaration order, and the builder
  // keeps a pointer to it.
  mlir::Builder b{&context};

  // Signedness is part of an MLIR integer type, so si(8), ui(8) and i(8) are three different types
  // and the tests can tell them apart.
  mlir::IntegerType si(unsigned width) {
    return mlir::IntegerType::get(&context, width, mlir::IntegerType::Signed);
  }
  mlir::IntegerType ui(unsigned width) {
    return mlir::IntegerType::get(&context, width, mlir::IntegerType::Unsigned);
  }
  // Leaving out the signedness gives a signless integer. Of these, the tests expect a dtype only
  // for i(1), which pairs with Bool.
  mlir::IntegerType i(unsigned width) {
    return mlir::IntegerType::get(&context, width);
  }

  /// Every float row of the mapping: dtype and builtin type.
  std::vector<std::pair<DType, mlir::FloatType>> floatRows() {
    // Tests walk these rows in both directions and also cross every row with every other, so a
    // dtype or type listed twice would break the diagonal check.
    return {
        {DType::F4E2M1FN, b.getType<mlir::Float4E2M1FNType>()},
        {DType::F6E2M3FN, b.getType<mlir::Float6E2M3FNType>()},
        {DType::F6E3M2FN, b.getType<mlir::Float6E3M2FNType>()},
        {DType::F8E8M0FNU, b.getType<mlir::Float8E8M0FNUType>()},
        {DType::F8E3M4, b.getType<mlir::Float8E3M4Type>()},
        {DType::F8E4M3FN, b.getType<mlir::Float8E4M3FNType>()},
        {DType::F8E4M3FNUZ, b.getType<mlir::Float8E4M3FNUZType>()},
        {DType::F8E5M2, b.getType<mlir::Float8E5M2Type>()},
        {DType::F8E5M2FNUZ, b.getType<mlir::Float8E5M2FNUZType>()},
        {DType::F16, b.getF16Type()},
        {DType::BF16, b.getBF16Type()},
        {DType::F32, b.getF32Type()},
        {DType::F64, b.getF64Type()},
    };
  }

  /// Float types outside the table.
  std::vector<mlir::FloatType> otherFloats() {
    // The last two are eight bits wide, like several rows of the table, so a lookup that went by
    // width alone would wrongly find a dtype for them.
    return {b.getF80Type(), b.getF128Type(), b.getTF32Type(),
            b.getType<mlir::Float8E4M3Type>(),
            b.getType<mlir::Float8E4M3B11FNUZType>()};
  }
};

//===----------------------------------------------------------------------===//
// Floats, both ways
//===----------------------------------------------------------------------===//

TEST_F(DTypeMLIRTest, FloatTableBothWays) {
  for (auto [dtype, floatType] : floatRows()) {
    SCOPED_TRACE(dtype.getAsString());
    EXPECT_EQ(getEquivalentFloatType(&context, dtype), floatType);
    EXPECT_EQ(getEquivalentDType(floatType), dtype);
    // Wrapping the value in mlir::Type selects the overload for any type, which returns a dtype
    // together with an element count. The FloatType overload called just before returns the bare
    // dtype.
    auto [fromType, count] = getEquivalentDType(mlir::Type(floatType));
    EXPECT_EQ(fromType, dtype);
    // An empty count marks a scalar. It differs from a count of 1, which a one-element vector
    // gives.
    EXPECT_FALSE(count.has_value());
    EXPECT_EQ(getEquivalentIntegerType(&context, dtype), mlir::IntegerType());
    // The dtype's width is the builtin type's.
    EXPECT_EQ(dtype.getWidthInBits(), int64_t(floatType.getWidth()));
    // The addresses are compared, not the contents: LLVM keeps one static object for each float
    // format, so both sides must point at the same one.
    EXPECT_EQ(dtype.getFloatSemantics(), &floatType.getFloatSemantics());
  }
}

TEST_F(DTypeMLIRTest, AreEquivalentFloatTypesIsTheDiagonal) {
  // Thirteen rows crossed with themselves make 169 pairs, and exactly the 13 that pair a dtype
  // with its own type may be equivalent. F16 and BF16 share a width, yet must not match.
  auto rows = floatRows();
  for (auto [dtype, unused] : rows)
    for (auto [otherDType, floatType] : rows)
      EXPECT_EQ(areEquivalentFloatTypes(dtype, floatType), dtype == otherDType)
          << dtype.getAsString() << " vs " << str(floatType);
  for (auto [dtype, unused] : rows)
    for (mlir::FloatType floatType : otherFloats())
      EXPECT_FALSE(areEquivalentFloatTypes(dtype, floatType));
  EXPECT_FALSE(areEquivalentFloatTypes(DType::BF16, b.getF16Type()));
  EXPECT_TRUE(areEquivalentFloatTypes(DType::BF16, b.getBF16Type()));
  // Float codes without a row, including complex floats.
  for (unsigned value : {67u, 70u, 72u, 83u, 95u, 96u, 113u, 127u})
    for (auto [dtype, floatType] : rows)
      EXPECT_FALSE(areEquivalentFloatTypes(code(value), floatType)) << value;
}

TEST_F(DTypeMLIRTest, FloatTypesOutsideTheTable) {
  for (mlir::FloatType floatType : otherFloats()) {
    SCOPED_TRACE(str(floatType));
    EXPECT_TRUE(getEquivalentDType(floatType).isInvalid());
    auto [dtype, count] = getEquivalentDType(mlir::Type(floatType));
    EXPECT_TRUE(dtype.isInvalid());
    EXPECT_FALSE(count.has_value());
  }
  // A null type has no dtype either.
  EXPECT_TRUE(getEquivalentDType(mlir::FloatType()).isInvalid());
  // The general overload must accept null as well, and reports it as an invalid dtype with no
  // count, just as it does for an unsupported scalar.
  EXPECT_TRUE(getEquivalentDType(mlir::Type()).first.isInvalid());
  EXPECT_FALSE(getEquivalentDType(mlir::Type()).second.has_value());
  EXPECT_FALSE(areEquivalentFloatTypes(DType::F32, mlir::FloatType()));
}

TEST_F(DTypeMLIRTest, NoFloatTypeForOtherCodes) {
  // The counter is wider than eight bits on purpose: a uint8_t would wrap from 255 to 0 and the
  // loop would not end.
  for (unsigned value = 0; value < 256; ++value) {
    DType dtype = code(value);
    // The table's dtypes have float semantics, so they are skipped here. For a code without any,
    // the lookup must return a null type and not fail.
    if (dtype.getFloatSemantics())
      continue;
    EXPECT_EQ(getEquivalentFloatType(&context, dtype), mlir::FloatType())
        << dtype.getAsString();
  }
}

//===----------------------------------------------------------------------===//
// Integers, both ways
//===----------------------------------------------------------------------===//

TEST_F(DTypeMLIRTest, IntegerTableBothWays) {
  // One bit has three forms: signless i1 is Bool, while ui1 and si1 have dtypes of their own. From
  // two bits up, only signed and unsigned types appear.
  std::vector<std::pair<DType, mlir::IntegerType>> rows = {
      {DType::Bool, i(1)},     {DType::UI1, ui(1)},     {DType::SI1, si(1)},
      {DType::UI2, ui(2)},     {DType::SI2, si(2)},     {DType::UI4, ui(4)},
      {DType::SI4, si(4)},     {DType::UI8, ui(8)},     {DType::SI8, si(8)},
      {DType::UI16, ui(16)},   {DType::SI16, si(16)},   {DType::UI32, ui(32)},
      {DType::SI32, si(32)},   {DType::UI64, ui(64)},   {DType::SI64, si(64)},
      {DType::UI128, ui(128)}, {DType::SI128, si(128)}, {DType::UI256, ui(256)},
      {DType::SI256, si(256)},
  };
  for (auto [dtype, integerType] : rows) {
    SCOPED_TRACE(dtype.getAsString());
    EXPECT_EQ(getEquivalentIntegerType(&context, dtype), integerType);
    auto [fromType, count] = getEquivalentDType(mlir::Type(integerType));
    EXPECT_EQ(fromType, dtype);
    EXPECT_FALSE(count.has_value());
    EXPECT_EQ(getEquivalentFloatType(&context, dtype), mlir::FloatType());
  }
  // These pin the raw codes, not just the round trip. The values fit 0x80 plus twice the log2 of
  // the width, plus one when signed: for si32 that is 0x80 + 2 * 5 + 1 = 0x8B.
  EXPECT_EQ(getEquivalentDType(si(32)).first.getCode(), 0x8B);
  EXPECT_EQ(getEquivalentDType(ui(32)).first.getCode(), 0x8A);
  EXPECT_EQ(getEquivalentDType(ui(1)).first.getCode(), 0x80);
  EXPECT_EQ(getEquivalentDType(si(1)).first.getCode(), 0x81);
}

TEST_F(DTypeMLIRTest, IntegerTypesWithoutADType) {
  // Covers signless integers wider than one bit, widths that are not powers of two, widths above
  // 256, and types that are not integers. The tensor gives no count even though its shape is
  // static, unlike a vector.
  for (mlir::Type type :
       {mlir::Type(i(8)), mlir::Type(i(32)), mlir::Type(i(2)),
        mlir::Type(si(512)), mlir::Type(ui(24)), mlir::Type(si(3)),
        mlir::Type(ui(1024)), mlir::Type(b.getIndexType()),
        mlir::Type(b.getNoneType()),
        mlir::Type(mlir::ComplexType::get(b.getF32Type())),
        mlir::Type(mlir::RankedTensorType::get({4}, b.getF32Type()))}) {
    auto [dtype, count] = getEquivalentDType(type);
    EXPECT_TRUE(dtype.isInvalid()) << str(type);
    EXPECT_FALSE(count.has_value()) << str(type);
  }
}

TEST_F(DTypeMLIRTest, NoIntegerTypeForOtherCodes) {
  for (unsigned value = 0; value < 256; ++value) {
    DType dtype = code(value);
    // Bool is tested apart from isInt because it also maps to an integer type, the signless i1.
    if (dtype.isInt() || dtype.isBool())
      continue;
    EXPECT_EQ(getEquivalentIntegerType(&context, dtype), mlir::IntegerType())
        << dtype.getAsString();
  }
}

//===----------------------------------------------------------------------===//
// Vectors
//===----------------------------------------------------------------------===//

TEST_F(DTypeMLIRTest, Vectors) {
  struct Row {
    mlir::Type type;
    DType dtype;
    // The count is the product of the vector's dimensions, so {2, 3} gives 6 and {2, 2, 2} gives
    // 8. It is present even when the element type has no dtype: sixteen i32 elements give Invalid
    // with 16, so a count alone does not mean the conversion worked.
    std::optional<int64_t> count;
  } rows[] = {
      {mlir::VectorType::get({4}, b.getF32Type()), DType::F32, 4},
      {mlir::VectorType::get({2, 3}, si(8)), DType::SI8, 6},
      {mlir::VectorType::get({4}, b.getIndexType()), DType::Invalid, 4},
      {mlir::VectorType::get({8}, i(1)), DType::Bool, 8},
      {mlir::VectorType::get({16}, i(32)), DType::Invalid, 16},
      {mlir::VectorType::get({2, 2, 2}, b.getBF16Type()), DType::BF16, 8},
      {mlir::VectorType::get({1}, ui(256)), DType::UI256, 1},
      {mlir::VectorType::get({3}, b.getF80Type()), DType::Invalid, 3},
      {mlir::VectorType::get({4}, b.getType<mlir::Float4E2M1FNType>()),
       DType::F4E2M1FN, 4},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(str(row.type));
    auto [dtype, count] = getEquivalentDType(row.type);
    EXPECT_EQ(dtype, row.dtype);
    EXPECT_EQ(count, row.count);
  }
}

//===----------------------------------------------------------------------===//
// Broken contract
//===----------------------------------------------------------------------===//

using DTypeMLIRDeathTest = DTypeMLIRTest;

// Codes that are not floats break a precondition and end the process, whereas float codes without
// a row just compare as false. Among the values, 0x8B is SI32 and 128 is UI1. The suite name ends
// in DeathTest, which makes GoogleTest run it before other suites.
TEST_F(DTypeMLIRDeathTest, AreEquivalentFloatTypesNeedsAFloatCode) {
  mlir::FloatType f32 = b.getF32Type();
  for (unsigned value : {0u, 1u, 0x8Bu, 33u, 63u, 128u})
    EXPECT_DEATH((void)areEquivalentFloatTypes(code(value), f32),
                 "expected a float dtype")
        << value;
}

} // namespace
