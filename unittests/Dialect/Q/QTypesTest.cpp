//===- QTypesTest.cpp -----------------------------------------------------===//

#include "Dialect/Q/IR/QTypes.h"

#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <limits>
#include <string>

using namespace Q;
using namespace mlir;

namespace {

using QTypesTest = Q::Testing::DialectTestFixture;

// getChecked reports an invalid size through emitError and returns a null type, where get would
// treat it as a programming error. An empty text from diagnose therefore goes with a usable type.
TEST_F(QTypesTest, ArraySizeIsNeverNegative) {
  Type f32 = Float32Type::get(&context);
  // Starts as a null handle, so the later check for true proves that size 0 produced a type.
  ArrayType empty;
  EXPECT_EQ(diagnose([&](auto emitError) {
              empty = ArrayType::getChecked(emitError, 0, f32);
            }),
            "");
  EXPECT_TRUE(empty);
  ArrayType negative;
  EXPECT_EQ(diagnose([&](auto emitError) {
              negative = ArrayType::getChecked(emitError, -1, f32);
            }),
            "invalid array size: -1");
  EXPECT_FALSE(negative);
  // The dynamic marker is negative too, so an array never has one.
  EXPECT_EQ(diagnose([&](auto emitError) {
              // The expected text is built from the constant, so it follows MLIR's choice of
              // marker value.
              ArrayType::getChecked(emitError, ShapedType::kDynamic, f32);
            }),
            "invalid array size: " + std::to_string(ShapedType::kDynamic));
}

TEST_F(QTypesTest, ArrayIsAOneDimensionalShape) {
  Type i8 = IntegerType::get(&context, 8);
  Type f64 = Float64Type::get(&context);
  auto array = ArrayType::get(5, i8);
  EXPECT_EQ(array, ArrayType::get(5, i8));
  EXPECT_NE(array, ArrayType::get(5, f64));

  auto shaped = cast<ShapedType>(array);
  EXPECT_TRUE(shaped.hasRank());
  EXPECT_EQ(shaped.getShape(), ArrayRef<int64_t>{5});
  EXPECT_EQ(shaped.getElementType(), i8);
  EXPECT_EQ(shaped.getNumElements(), 5);

  // Cloning with an element type keeps the shape: 5 x i8 becomes 5 x f64. Giving a shape as well
  // replaces both, hence 7 x f64.
  EXPECT_EQ(shaped.clone(f64), ArrayType::get(5, f64));
  EXPECT_EQ(shaped.clone({7}, f64), ArrayType::get(7, f64));

  // Any element type, another array included.
  auto nested = ArrayType::get(2, array);
  EXPECT_EQ(nested.getElementType(), array);
}

TEST_F(QTypesTest, AlignedBytesAreUnsignedBytesOfAnyAlignment) {
  Type ui8 = IntegerType::get(&context, 8, IntegerType::Unsigned);
  // Alignment is stored as given: 0 and 3 are accepted although neither is a power of two.
  for (uint64_t align : {0, 1, 3, 4096}) {
    auto type = AlignedBytesType::get(&context, 12, align);
    EXPECT_EQ(type.getAlign(), align);
    auto shaped = cast<ShapedType>(type);
    EXPECT_TRUE(shaped.hasRank());
    EXPECT_EQ(shaped.getShape(), ArrayRef<int64_t>{12});
    EXPECT_EQ(shaped.getElementType(), ui8);
    // Holds only if clone carries the alignment over, since it is part of the type.
    EXPECT_EQ(shaped.clone(ui8), type);
  }
}

TEST_F(QTypesTest, AlignedBytesSizeMustFitAShape) {
  // Kept unsigned so that kLargest + 1 below is 9223372036854775808 and not a signed overflow.
  constexpr uint64_t kLargest = std::numeric_limits<int64_t>::max();
  AlignedBytesType largest;
  EXPECT_EQ(diagnose([&](auto emitError) {
              largest = AlignedBytesType::getChecked(emitError, &context,
                                                     kLargest, uint64_t(1));
            }),
            "");
  // Stops the test here on failure, because getShape needs a non-null type.
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest.getShape(), ArrayRef<int64_t>{INT64_MAX});
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_FALSE(AlignedBytesType::getChecked(
                  emitError, &context, kLargest + 1, uint64_t(1)));
            }),
            "aligned bytes size 9223372036854775808 is larger than the "
            "largest dimension 9223372036854775807");
}

} // namespace
