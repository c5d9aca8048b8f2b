//===- CABIUtilsTest.cpp --------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/CABILowering.h"

#include "CABITestSupport.h"
#include "TargetFixture.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// Checks the helpers that the C ABI classifiers can share: integer widths by size, struct sizes,
// the test for homogeneous float aggregates, and the flattening of nested types into leaves with
// offsets. Most of the tests are tables or direct calls on types built by the base fixture, and
// those that need sizes or offsets use the x86-64 layout. The death tests fix the upper bound of
// the integer helpers at eight bytes.
class CABIUtilsTest : public Q::Testing::TargetFixture {};

// Sizes round up to the next of 8, 16, 32 and 64 bits, so 3 bytes give i32 and 5 give i64. Zero
// and negative sizes give i32 instead of failing, which is how an empty struct gets a register
// type.
TEST_F(CABIUtilsTest, IntegerRegistersBySize) {
  struct Case {
    int64_t bytes;
    unsigned width;
  } cases[] = {{-1, 32}, {0, 32}, {1, 8},  {2, 16}, {3, 32},
               {4, 32},  {5, 64}, {6, 64}, {7, 64}, {8, 64}};
  for (const Case &c : cases) {
    EXPECT_EQ(CabiUtils::getIntegerTypeForSize(c.bytes, &context), i(c.width))
        << c.bytes;
    // The struct helper has to choose the same width as the plain one, so both are checked against
    // one table.
    EXPECT_EQ(Q::Testing::describe(
                  CabiUtils::classifySmallIntegerStruct(c.bytes, &context)),
              "Integer(i" + std::to_string(c.width) + ")")
        << c.bytes;
  }
}

// {f64, f32} ends at byte 12 and is padded to 16 for its alignment of 8. Three i8 need no padding
// and stay at 3.
TEST_F(CABIUtilsTest, StructSizeCountsTailPadding) {
  LLVMDataLayout layout(getX86_64());
  EXPECT_EQ(CabiUtils::getStructSize(st({f64(), f32()}), layout), 16);
  EXPECT_EQ(CabiUtils::getStructSize(st({i(8), i(8), i(8)}), layout), 3);
  EXPECT_EQ(CabiUtils::getStructSize(st({}), layout), 0);
}

// A struct qualifies with one to four leaves of a single float or vector type, counted after
// nested structs and arrays are flattened. {[2 x {f64, f64}]} has 2 * 2 = 4 leaves and passes, {[3
// x {f32, f32}]} has 6 and fails, and a struct with no leaves fails too.
TEST_F(CABIUtilsTest, FloatAggregatesCountFlattenedLeaves) {
  mlir::Type f16 = builder.getF16Type();
  mlir::Type v4f32 = vec(4, f32());
  struct Case {
    const char *name;
    mlir::LLVM::LLVMStructType type;
    bool expected;
  } cases[] = {
      {"{f32, {f32, f32}}", st({f32(), st({f32(), f32()})}), true},
      {"{f32 x 4}", st({f32(), f32(), f32(), f32()}), true},
      {"{f16 x 3}", st({f16, f16, f16}), true},
      {"{<4 x f32>, <4 x f32>}", st({v4f32, v4f32}), true},
      {"{[4 x f32]}", st({arr(f32(), 4)}), true},
      {"{[2 x {f64, f64}]}", st({arr(st({f64(), f64()}), 2)}), true},
      {"{f32, [0 x f32]}", st({f32(), arr(f32(), 0)}), true},
      {"{f32, i32}", st({f32(), i(32)}), false},
      {"{}", st({}), false},
      {"{[0 x f32]}", st({arr(f32(), 0)}), false},
      {"{f32 x 5}", st({f32(), f32(), f32(), f32(), f32()}), false},
      {"{{f32 x 4}, f32}", st({st({f32(), f32(), f32(), f32()}), f32()}),
       false},
      {"{[3 x {f32, f32}]}", st({arr(st({f32(), f32()}), 3)}), false},
      {"{[2^31 x f32]}", st({arr(f32(), 1u << 31)}), false},
      {"{f32, f64}", st({f32(), f64()}), false},
      // Homogeneous means one leaf type, not one element width.
      {"{<2 x f32>, f32}", st({vec(2, f32()), f32()}), false},
      {"{<4 x i32>}", st({vec(4, i(32))}), false},
      {"{ptr}", st({ptr()}), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CabiUtils::isAllFloatStruct(c.type), c.expected) << c.name;
}

TEST_F(CABIUtilsTest, LeavesSitWhereTheLayoutPutsThem) {
  LLVMDataLayout layout(getX86_64());
  // {i8, [2 x {i24}], {}, i0, f64}: i24 strides by its allocation size and
  // leaves without bytes are dropped.
  auto type = st({i(8), arr(st({i(24)}), 2), st({}), i(0), f64()});
  llvm::SmallVector<CabiUtils::Leaf> leaves;
  // The last argument is the most leaves the caller accepts. The i8 sits at 0 and the array starts
  // at 4; its i24 elements hold 3 bytes each but lie 4 apart, at 4 and 8. The array ends at 12, so
  // the f64 moves up to 16.
  ASSERT_TRUE(CabiUtils::collectLeaves(type, layout, leaves, 8));
  ASSERT_EQ(leaves.size(), 4u);
  EXPECT_EQ(leaves[0].type, i(8));
  EXPECT_EQ(leaves[0].offset, 0);
  EXPECT_EQ(leaves[1].type, i(24));
  EXPECT_EQ(leaves[1].offset, 4);
  EXPECT_EQ(leaves[1].size, 3);
  EXPECT_EQ(leaves[2].offset, 8);
  EXPECT_EQ(leaves[3].type, f64());
  EXPECT_EQ(leaves[3].offset, 16);

  llvm::SmallVector<CabiUtils::Leaf> few;
  // The same type has four leaves, one over this limit, so the call reports failure.
  EXPECT_FALSE(CabiUtils::collectLeaves(type, layout, few, 3));
  // A vast array of empty elements holds nothing and is not walked.
  llvm::SmallVector<CabiUtils::Leaf> none;
  EXPECT_TRUE(
      CabiUtils::collectLeaves(st({arr(st({}), 1u << 31)}), layout, none, 1));
  EXPECT_TRUE(none.empty());
}

// A field starts at the next multiple of its alignment after the allocation size of the one
// before. In {i24, i8} the i24 takes 4 bytes, not 3, so the i8 is at 4; in {i8, {i8, i16}} the
// inner struct is aligned to 2.
TEST_F(CABIUtilsTest, StructFieldOffsetsFollowTheSizeRule) {
  LLVMDataLayout layout(getX86_64());
  using Offsets = llvm::SmallVector<int64_t>;
  EXPECT_EQ(layout.getStructFieldOffsets(st({i(8), st({i(8), i(16)})})),
            (Offsets{0, 2}));
  EXPECT_EQ(layout.getStructFieldOffsets(st({i(24), i(8)})), (Offsets{0, 4}));
  EXPECT_EQ(layout.getStructFieldOffsets(st({f64(), f32(), i(64)})),
            (Offsets{0, 8, 16}));
  EXPECT_EQ(layout.getStructFieldOffsets(st({})), Offsets{});
}

using CABIUtilsDeathTest = CABIUtilsTest;

// Nine is the first size without a register type. The struct helper must refuse large sizes in the
// same way.
TEST_F(CABIUtilsDeathTest, NoIntegerRegisterAboveEightBytes) {
  EXPECT_DEATH(CabiUtils::getIntegerTypeForSize(9, &context),
               "Invalid size for integer type");
  EXPECT_DEATH(CabiUtils::classifySmallIntegerStruct(16, &context),
               "Invalid size for integer type");
}

} // namespace
