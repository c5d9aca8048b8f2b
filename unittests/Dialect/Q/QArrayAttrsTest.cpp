//===- QArrayAttrsTest.cpp ------------------------------------------------===//

#include "Dialect/Q/IR/QArrayAttrs.h"

#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace Q;
using namespace mlir;

namespace {

// Checks attributes that keep arrays as packed raw bytes: a flat array of primitive elements, a
// shaped array wrapped around such data, and integer, float and index views that decode it. Values
// enter through typed builders or as ready-made bytes, are stored little-endian at a whole number
// of bytes per element, and come back through iterators. The tests start with widths and
// alignments, go on to the two verifiers and the packing of each kind of value, and finish with
// the generic element and sub-element interfaces. Rejected input is built with getChecked inside
// diagnose, so its message can be compared.
class QArrayAttrsTest : public Q::Testing::DialectTestFixture {
protected:
  // Signless unless the caller asks otherwise. Signedness is part of the type, so an 8-bit
  // signless and an 8-bit signed integer are different element types.
  Type i(unsigned width,
         IntegerType::SignednessSemantics signedness = IntegerType::Signless) {
    return IntegerType::get(&context, width, signedness);
  }

  // An empty shape gives a rank-zero tensor, which holds one element, not none.
  RankedTensorType tensor(ArrayRef<int64_t> shape, Type elementType) {
    return RankedTensorType::get(shape, elementType);
  }
};

// The alignment must not be zero, since it is used as a divisor.
bool isAligned(const void *pointer, uint64_t alignment) {
  return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

TEST_F(QArrayAttrsTest, ElementsAreStoredAtTheirRoundedWidth) {
  // The byte width is the bit width rounded up to whole bytes, and the alignment is that width
  // rounded up to a power of two: i24 takes 3 bytes and aligns to 4, i40 takes 5 and aligns to 8,
  // f80 takes 10 and aligns to 16. Index elements count as 8 bytes on every target.
  struct Case {
    Type type;
    uint64_t byteWidth;
    uint64_t alignment;
  } cases[] = {
      {i(1), 1, 1},
      {i(8), 1, 1},
      {i(16), 2, 2},
      {i(24), 3, 4},
      {i(32), 4, 4},
      {Float32Type::get(&context), 4, 4},
      {i(40), 5, 8},
      {i(64), 8, 8},
      {Float64Type::get(&context), 8, 8},
      {IndexType::get(&context), 8, 8},
      {Float80Type::get(&context), 10, 16},
      {i(128), 16, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.byteWidth) + " bytes");
    EXPECT_EQ(PrimitiveArrayAttr::getElementByteWidth(c.type), c.byteWidth);
    EXPECT_EQ(PrimitiveArrayAttr::getStorageAlignment(c.type), c.alignment);
    // A one-byte attribute first moves the allocator off any alignment.
    PrimitiveArrayAttr::get(std::vector<uint8_t>{1}, i(8));
    // Three elements are packed without gaps, so i24 needs 9 bytes, not 12. The fill value 0x01
    // keeps the i1 case valid, because any higher bit would be rejected as non-zero padding.
    std::vector<uint8_t> bytes(c.byteWidth * 3, 0x01);
    auto attr = PrimitiveArrayAttr::get(bytes, c.type);
    EXPECT_TRUE(isAligned(attr.getData().data(), c.alignment));
    EXPECT_EQ(attr.getData(), ArrayRef<uint8_t>(bytes));
    EXPECT_EQ(attr.getNumElements(), 3);

    auto dense = ArrayElementsAttr::get(bytes, tensor({3}, c.type));
    AlignedBytesType bytesType = dense.getAlignedBytesType();
    // The size covers the whole array, 30 bytes for three f80 elements, while the alignment is
    // that of a single element.
    EXPECT_EQ(bytesType.getSize(), c.byteWidth * 3);
    EXPECT_EQ(bytesType.getAlign(), c.alignment);
  }
}

TEST_F(QArrayAttrsTest, EqualBytesOfDifferentElementTypesAreDifferent) {
  std::vector<uint8_t> bytes = {1, 0, 0, 0};
  auto asInt = PrimitiveArrayAttr::get(bytes, i(32));
  auto asFloat = PrimitiveArrayAttr::get(bytes, Float32Type::get(&context));
  // The element type is part of the identity, so the same four bytes read as i32 and as f32 are
  // two attributes.
  EXPECT_NE(asInt, asFloat);
  EXPECT_EQ(asInt, PrimitiveArrayAttr::get(bytes, i(32)));
}

TEST_F(QArrayAttrsTest, PrimitiveArrayVerification) {
  // An empty message marks data that must be accepted. Seven bytes of i32 leave 7 % 4 = 3 over.
  // For the padding rows, 0x10 has bit 4 set, one above a 4-bit element. The i15 row reads as
  // 0x7FFF and 0xFFFF in little-endian order, so only its second element uses bit 15.
  struct Case {
    std::vector<uint8_t> data;
    Type type;
    const char *message;
  } cases[] = {
      {{},
       ComplexType::get(Float32Type::get(&context)),
       "expected integer, index, or float element type"},
      {{}, i(0), "zero-width element type unsupported"},
      {{1, 2, 3, 4, 5, 6, 7}, i(32), "provided raw data has 3 extra bytes"},
      // Its alignment would be 128 KiB, more than the storage honours.
      {{},
       i(1 << 20),
       "element type 'i1048576' is wider than the largest supported element "
       "of 65536 bytes"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, i(32), ""},
      {{}, IndexType::get(&context), ""},
      // Bits that pad an element to whole bytes are zero, as text and the
      // builders leave them; otherwise equal-looking arrays would differ.
      {{0x01, 0x00}, i(1), ""},
      {{0xC9},
       i(1),
       "element 0 sets bits above the 1-bit width of 'i1'; the bits that pad "
       "an element to whole bytes must be zero"},
      {{0x0F, 0x07, 0x10},
       i(4, IntegerType::Unsigned),
       "element 2 sets bits above the 4-bit width of 'ui4'; the bits that pad "
       "an element to whole bytes must be zero"},
      {{0xFF, 0x7F, 0xFF, 0xFF},
       i(15),
       "element 1 sets bits above the 15-bit width of 'i15'; the bits that "
       "pad an element to whole bytes must be zero"},
      {{0x0F, 0x10},
       Float4E2M1FNType::get(&context),
       "element 1 sets bits above the 4-bit width of 'f4E2M1FN'; the bits "
       "that pad an element to whole bytes must be zero"},
      {{0x0F, 0x07}, Float4E2M1FNType::get(&context), ""},
  };
  for (const Case &c : cases) {
    std::string message = diagnose([&](auto emitError) {
      auto attr = PrimitiveArrayAttr::getChecked(emitError, c.data, c.type);
      // The attribute must be null exactly when a message is expected; the comparison after the
      // lambda then checks the wording.
      EXPECT_EQ(!attr, *c.message != 0) << c.message;
    });
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(QArrayAttrsTest, DenseArrayVerification) {
  auto i32 = i(32);
  // Sixteen zero bytes at four bytes per i32 make the four elements that the shapes below are
  // measured against.
  auto fourInts = PrimitiveArrayAttr::get(std::vector<uint8_t>(16, 0), i32);
  // A dynamic dimension and a missing rank give the same message, since neither has a fixed
  // element count. In the last row 2^32 * 2^32 = 2^64 overflows a 64-bit count, which has to be
  // reported instead of wrapping to zero.
  struct Case {
    PrimitiveArrayAttr data;
    ShapedType type;
    const char *message;
  } cases[] = {
      {fourInts, tensor({2, 2}, i32), ""},
      {fourInts, tensor({3}, i32),
       "attribute type indicates 3 elements, but array has 4"},
      {fourInts, tensor({ShapedType::kDynamic}, i32),
       "shaped type must have static shape"},
      {fourInts, UnrankedTensorType::get(i32),
       "shaped type must have static shape"},
      // Equal byte counts do not make a float array of integer data.
      {fourInts, tensor({4}, Float32Type::get(&context)),
       "element type 'i32' of the data differs from element type 'f32' of "
       "the shaped type"},
      {fourInts, tensor({int64_t(1) << 32, int64_t(1) << 32}, i32),
       "shaped type 'tensor<4294967296x4294967296xi32>' has more elements "
       "than a 64-bit count holds"},
  };
  for (const Case &c : cases) {
    std::string message = diagnose([&](auto emitError) {
      auto attr =
          ArrayElementsAttr::getChecked(emitError, &context, c.data, c.type);
      EXPECT_EQ(!attr, *c.message != 0) << c.message;
    });
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(QArrayAttrsTest, IntegersArePackedLeastSignificantByteFirst) {
  auto i4 = i(4);
  auto narrow = IntArrayElementsAttr::get(
      tensor({2}, i4), {APInt(4, -1, /*isSigned=*/true), APInt(4, 5)});
  // Each i4 takes a byte of its own. The value -1 becomes 0x0F, not 0xFF, because the four padding
  // bits stay zero.
  EXPECT_EQ(narrow.getRawData(), ArrayRef<uint8_t>({0x0F, 0x05}));

  auto wide = IntArrayElementsAttr::get(
      tensor({2}, i(24)), {APInt(24, 0x123456), APInt(24, -2, true)});
  // 0x123456 is written as 56 34 12, and -2 in 24 bits is 0xFFFFFE, written as FE FF FF.
  EXPECT_EQ(wide.getRawData(),
            ArrayRef<uint8_t>({0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF}));

  std::vector<APInt> values;
  for (APInt value : wide.getValues())
    values.push_back(value);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], APInt(24, 0x123456));
  // Values come back at the element width of 24 bits, so sign extension starts from bit 23 and
  // restores -2.
  EXPECT_EQ(values[1].getSExtValue(), -2);
  EXPECT_EQ(values[1].getBitWidth(), 24u);

  // Values wider than the element keep only their low bytes; the carried
  // signedness plays no part.
  auto fromSigned = IntArrayElementsAttr::get(
      tensor({1}, i(8, IntegerType::Unsigned)),
      ArrayRef<llvm::APSInt>(
          llvm::APSInt(APInt(64, -1, true), /*isUnsigned=*/false)));
  // The 64-bit -1 keeps its low byte 0xFF, which reads as 255 when zero-extended.
  EXPECT_EQ(fromSigned.getRawData(), ArrayRef<uint8_t>({0xFF}));
  EXPECT_EQ((*fromSigned.begin()).getZExtValue(), 255u);
}

TEST_F(QArrayAttrsTest, PackingLeavesTheBitsAboveTheElementWidthZero) {
  // Values wider than a 4-bit element keep only its four bits, so the array
  // equals the one text builds and passes verification.
  auto attr = IntArrayElementsAttr::get(tensor({2}, i(4)),
                                        {APInt(8, 0xFF), APInt(8, 0x17)});
  // 0xFF keeps 0x0F and 0x17 keeps 0x07. Without this masking the verifier would reject both
  // bytes.
  EXPECT_EQ(attr.getRawData(), ArrayRef<uint8_t>({0x0F, 0x07}));
  // Four set bits are -1 when read as signed; the attribute view below holds the same bits,
  // compared as 15.
  EXPECT_EQ((*attr.begin()).getSExtValue(), -1);
  EXPECT_EQ((*std::next(attr.begin())).getZExtValue(), 7u);
  auto asAttrs = cast<ElementsAttr>(attr).getValues<IntegerAttr>();
  EXPECT_EQ((*asAttrs.begin()).getValue(), APInt(4, 15));
}

TEST_F(QArrayAttrsTest, CharactersBecomeAnArrayOfBytes) {
  // The byte 0xFF is negative where char is signed, and must still be stored as a single 0xFF.
  std::string text = "hi\xff";
  auto attr = IntArrayElementsAttr::get<char>(
      &context, ArrayRef<char>(text.data(), text.size()), IntegerType::Signed);
  auto type = dyn_cast<ArrayType>(attr.getType());
  ASSERT_TRUE(type);
  // The length is passed explicitly, so the string's terminating zero is not counted. With no
  // shape given, the result is an array type sized by the characters.
  EXPECT_EQ(type.getSize(), 3);
  EXPECT_EQ(type.getElementType(), i(8, IntegerType::Signed));
  EXPECT_EQ(attr.getRawData(), ArrayRef<uint8_t>({'h', 'i', 0xFF}));
}

TEST_F(QArrayAttrsTest, FloatsKeepTheirBitPatterns) {
  // The values include ones that ordinary comparison cannot check: -0.0 equals 0.0, and a NaN does
  // not equal itself. The expectations therefore compare bit patterns.
  struct Case {
    Type type;
    APFloat value;
  } cases[] = {
      {Float32Type::get(&context), APFloat(1.5f)},
      {Float64Type::get(&context), APFloat(-0.0)},
      {BFloat16Type::get(&context), APFloat::getNaN(APFloat::BFloat())},
      {Float80Type::get(&context),
       APFloat(APFloat::x87DoubleExtended(), "3.25")},
  };
  for (const Case &c : cases) {
    // The second element is a zero of the same float semantics, so both values match the element
    // type.
    auto attr = FloatArrayElementsAttr::get(
        tensor({2}, c.type),
        {c.value, APFloat::getZero(c.value.getSemantics())});
    // The size follows the packed width, so two f80 values take 20 bytes, not 32.
    EXPECT_EQ(attr.getRawData().size(),
              2 * PrimitiveArrayAttr::getElementByteWidth(c.type));
    APFloat first = *attr.begin();
    EXPECT_TRUE(first.bitwiseIsEqual(c.value));
    EXPECT_EQ(std::distance(attr.begin(), attr.end()), 2);
    // The same element read as an attribute must keep both its bits and its float type.
    auto asAttr = cast<FloatAttr>(*attr.value_begin<Attribute>());
    EXPECT_TRUE(asAttr.getValue().bitwiseIsEqual(c.value));
    EXPECT_EQ(asAttr.getType(), c.type);
  }
}

TEST_F(QArrayAttrsTest, IndexValuesAreStoredLittleEndian) {
  ShapedType type = tensor({3}, IndexType::get(&context));
  std::vector<int64_t> values = {-2, 0x0102030405060708, INT64_MAX};
  // Each value fills eight bytes in two's complement, lowest byte first. The middle value has
  // eight different bytes, so any mix-up in their order shows.
  std::vector<uint8_t> bytes = {
      0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // -2
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // 0x0102030405060708
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, // INT64_MAX
  };
  // Building writes the stored byte order, and reading decodes it, whatever
  // the host's own order.
  auto built = IndexArrayElementsAttr::get(type, values);
  EXPECT_EQ(built.getRawData(), ArrayRef<uint8_t>(bytes));
  auto fromBytes =
      cast<IndexArrayElementsAttr>(ArrayElementsAttr::get(bytes, type));
  // Raw bytes and typed values lead to the same uniqued attribute, because data and type are
  // equal.
  EXPECT_EQ(fromBytes, built);
  EXPECT_EQ(std::vector<int64_t>(fromBytes.begin(), fromBytes.end()), values);
  // The iterators must support subtraction, not just stepping.
  EXPECT_EQ(fromBytes.end() - fromBytes.begin(), 3);

  auto asAttr = cast<IntegerAttr>(*fromBytes.value_begin<Attribute>());
  EXPECT_EQ(asAttr.getInt(), -2);
  EXPECT_TRUE(asAttr.getType().isIndex());
}

TEST_F(QArrayAttrsTest, ViewsFollowTheElementType) {
  // The data sizes follow the element types: one byte for i8, two for f16 and eight for index.
  auto ints =
      ArrayElementsAttr::get(std::vector<uint8_t>{1}, tensor({1}, i(8)));
  auto floats = ArrayElementsAttr::get(std::vector<uint8_t>{0, 0},
                                       tensor({1}, Float16Type::get(&context)));
  auto indices = ArrayElementsAttr::get(std::vector<uint8_t>(8, 0),
                                        tensor({1}, IndexType::get(&context)));
  // The views are chosen by element type alone, and here exactly one accepts each attribute. Index
  // has its own view and does not count as an integer, although it is stored like a 64-bit one.
  EXPECT_TRUE(isa<IntArrayElementsAttr>(ints));
  EXPECT_FALSE(isa<FloatArrayElementsAttr>(ints));
  EXPECT_FALSE(isa<IndexArrayElementsAttr>(ints));
  EXPECT_TRUE(isa<FloatArrayElementsAttr>(floats));
  EXPECT_FALSE(isa<IntArrayElementsAttr>(floats));
  EXPECT_TRUE(isa<IndexArrayElementsAttr>(indices));
  EXPECT_FALSE(isa<IntArrayElementsAttr>(indices));
}

TEST_F(QArrayAttrsTest, ElementsAreServedAsAttributesOnly) {
  auto one =
      ArrayElementsAttr::get(std::vector<uint8_t>{7, 0}, tensor({}, i(16)));
  auto twoEqual = ArrayElementsAttr::get(std::vector<uint8_t>{7, 0, 7, 0},
                                         tensor({2}, i(16)));
  // A splat here means a single element. Two equal elements do not qualify, even though both hold
  // 7.
  EXPECT_TRUE(one.isSplat());
  EXPECT_FALSE(twoEqual.isSplat());

  auto elements = cast<ElementsAttr>(twoEqual);
  EXPECT_EQ(elements.getShapedType(), tensor({2}, i(16)));
  // Typed requests are refused even when the width fits, as with int16_t on i16 data. Generic
  // callers have to ask for Attribute or cast to one of the views.
  EXPECT_FALSE(elements.tryGetValues<APInt>());
  EXPECT_FALSE(elements.tryGetValues<int16_t>());
  EXPECT_FALSE(elements.tryGetValues<APFloat>());
  auto attrs = elements.tryGetValues<Attribute>();
  ASSERT_TRUE(attrs);
  std::vector<Attribute> values(attrs->begin(), attrs->end());
  // The bytes 7, 0 decode to 7 in little-endian order, once for each element.
  EXPECT_EQ(values, std::vector<Attribute>(2, IntegerAttr::get(i(16), 7)));
}

TEST_F(QArrayAttrsTest, AnAlignedBytesShapeIsItsOwnAnswer) {
  auto type = AlignedBytesType::get(&context, 4, 64);
  auto attr = ArrayElementsAttr::get(std::vector<uint8_t>{1, 2, 3, 4}, type);
  // When the shape is itself an aligned-bytes type, it is returned unchanged, so the requested
  // alignment of 64 is kept and not derived from the element width.
  EXPECT_EQ(attr.getAlignedBytesType(), type);
  auto viaInterface = cast<HasAlignedBytesInterface>(Attribute(attr));
  EXPECT_EQ(viaInterface.getAlignedBytesType(), type);
}

TEST_F(QArrayAttrsTest, SubElementsAreTheDataThenTheType) {
  auto data = PrimitiveArrayAttr::get(std::vector<uint8_t>{1, 2}, i(8));
  auto attr = ArrayElementsAttr::get(&context, data, tensor({2}, i(8)));
  std::vector<Attribute> attrs;
  std::vector<Type> types;
  attr.walkImmediateSubElements([&](Attribute a) { attrs.push_back(a); },
                                [&](Type t) { types.push_back(t); });
  // The walk must report both the data and the type, since generic rewriting reaches nested
  // attributes and types only through it.
  EXPECT_EQ(attrs, std::vector<Attribute>{data});
  EXPECT_EQ(types, std::vector<Type>{tensor({2}, i(8))});

  auto vector = VectorType::get({2}, i(8));
  // Replacements are matched by position within each list, in the order the walk reports them. The
  // vector has the same two i8 elements as the tensor, so the unchanged data still fits the new
  // type.
  auto replaced = cast<ArrayElementsAttr>(
      attr.replaceImmediateSubElements({data}, {vector}));
  EXPECT_EQ(replaced.getData(), data);
  EXPECT_EQ(replaced.getType(), vector);
}

} // namespace
