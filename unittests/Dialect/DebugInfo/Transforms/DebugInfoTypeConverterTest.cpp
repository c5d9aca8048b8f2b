//===- DebugInfoTypeConverterTest.cpp - IR types to debug types -----------===//

#include "Dialect/DebugInfo/Transforms/DebugInfoTypeConverter.h"

#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

using namespace mlir;

namespace Q::DebugInfo {
namespace {

// Checks the conversion of IR types to debug types: scalars, vectors, types with no debug
// equivalent, and placeholders nested in other debug types. Types that cannot be converted are
// wrapped in a placeholder that keeps the original type, and a later conversion may resolve it.
// The tests run the converter in both template variants where the results must agree, and the last
// one adds the LLVM type converter as a further way to resolve placeholders.
class DebugInfoTypeConverterTest : public Testing::DialectTestFixture {};

struct ScalarCase {
  const char *type;
  const char *name;
  unsigned encoding;
  uint64_t size;
  uint32_t align;
};

TEST_F(DebugInfoTypeConverterTest, ScalarsBecomeBasicTypes) {
  // Sizes are rounded up to a power of two of at least 8 bits: i1 takes 8, i9 takes 16, ui24 takes
  // 32 and f80 takes 128. Alignment follows the size but stops at 64, as i128 and i256 show.
  // Signless integers share the encoding of unsigned ones, so only si32 has 5.
  const ScalarCase cases[] = {
      {"si32", "si32", 5, 32, 32},  {"i1", "i1", 7, 8, 8},
      {"ui24", "ui24", 7, 32, 32},  {"i64", "i64", 7, 64, 64},
      {"i9", "i9", 7, 16, 16},      {"i128", "i128", 7, 128, 64},
      {"i256", "i256", 7, 256, 64}, {"bf16", "bf16", 4, 16, 16},
      {"f32", "f32", 4, 32, 32},    {"f80", "f80", 4, 128, 64},
  };
  DebugInfoTypeConverterBase<false> plain;
  DebugInfoTypeConverterBase<true> cyclic;
  for (const ScalarCase &c : cases) {
    SCOPED_TRACE(c.type);
    Type type = parseType(c.type);
    for (DIType converted :
         {plain.convertDebugType(type), cyclic.convertDebugType(type)}) {
      auto basic = dyn_cast_or_null<DIBasicType>(converted);
      ASSERT_TRUE(basic);
      EXPECT_EQ(basic.getName().getValue(), c.name);
      EXPECT_EQ(basic.getEncoding(), c.encoding);
      EXPECT_EQ(basic.getSizeInBits(), c.size);
      EXPECT_EQ(basic.getAlignInBits(), c.align);
    }
  }
}

TEST_F(DebugInfoTypeConverterTest, VectorsCountAllElements) {
  DebugInfoTypeConverterBase<true> converter;
  auto vector = dyn_cast_or_null<DIVectorType>(
      converter.convertDebugType(parseType("vector<4x2xf32>")));
  ASSERT_TRUE(vector);
  // The dimensions are multiplied into one count, 4 * 2 = 8, so the shape is not kept.
  EXPECT_EQ(vector.getElementCount(), 8u);
  EXPECT_FALSE(vector.getName());
  EXPECT_EQ(vector.getElementType(),
            DIBasicFloatType::get(&context, "f32", 32, 32));
}

TEST_F(DebugInfoTypeConverterTest, UnknownTypesBecomeStablePlaceholders) {
  DebugInfoTypeConverterBase<true> converter;
  Type index = IndexType::get(&context);
  auto placeholder =
      dyn_cast_or_null<DIUnresolvedMLIRType>(converter.convertDebugType(index));
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder.getType(), index);
  // Converting a placeholder again returns it unchanged instead of wrapping it twice. The fresh
  // converter below shows that this does not depend on earlier conversions or on the template
  // variant.
  EXPECT_EQ(converter.convertDebugType(placeholder), placeholder);
  DebugInfoTypeConverterBase<false> fresh;
  EXPECT_EQ(fresh.convertDebugType(placeholder), placeholder);
  // A null type gives a null result, not a placeholder around null.
  EXPECT_FALSE(converter.convertDebugType(Type()));
}

TEST_F(DebugInfoTypeConverterTest, PlaceholdersInsideDebugTypesResolve) {
  DebugInfoTypeConverterBase<true> converter;
  Type i32 = IntegerType::get(&context, 32);
  auto array = DIArrayType::get(DIUnresolvedMLIRType::get(i32), 4);
  auto converted =
      dyn_cast_or_null<DIArrayType>(converter.convertDebugType(array));
  ASSERT_TRUE(converted);
  // The placeholder is replaced inside the array, whose count stays 4, and the signless i32
  // becomes an unsigned basic type.
  EXPECT_EQ(converted.getElementType(),
            DIBasicUIntType::get(&context, "i32", 32, 32));
  EXPECT_EQ(converted.getElementCount(), 4u);
}

TEST_F(DebugInfoTypeConverterTest, UnresolvedConverterResolvesThroughLowering) {
  LowerToLLVMOptions options(&context);
  LLVMTypeConverter llvmTypes(&context, options);
  DebugInfoTypeConverterBase<true> converter;
  // This call makes the difference: without it, the index placeholder converts to itself, as in
  // the test above. With it, index is lowered to i64, which then becomes a 64-bit basic type.
  converter.addUnresolvedConverter(llvmTypes);
  Type index = IndexType::get(&context);
  EXPECT_EQ(converter.convertDebugType(DIUnresolvedMLIRType::get(index)),
            DIBasicUIntType::get(&context, "i64", 64, 64));
}

} // namespace
} // namespace Q::DebugInfo
