//===- AlignedBytesTest.cpp -----------------------------------------------===//

#include "Dialect/Q/IR/QAttrs.h"

#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/IR/MLIRContext.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace Q;
using namespace mlir;

namespace {

// Checks the attribute that pairs raw bytes with an alignment: where its storage lands, which
// alignments are accepted, how its text form parses, and how it answers through the generic
// elements and aligned-bytes interfaces. The tests build attributes in one shared context, so
// comparing two of them compares uniqued values and covers bytes and alignment together. Rejected
// input goes through verify, which hands back the diagnostic text. The last test puts the same
// aligned-bytes question to dense resource attributes.
class AlignedBytesTest : public Q::Testing::DialectTestFixture {
protected:
  // Goes through getChecked, so a rejected alignment comes back as a null attribute plus a
  // diagnostic. The expectation ties the two together, which lets callers read an empty string as
  // "accepted".
  std::string verify(ArrayRef<uint8_t> data, uint64_t align) {
    AlignedBytesAttr attr;
    std::string message = diagnose([&](auto emitError) {
      attr = AlignedBytesAttr::getChecked(emitError, &context, data, align);
    });
    EXPECT_EQ(!attr, !message.empty());
    return message;
  }

  Type ui8() { return IntegerType::get(&context, 8, IntegerType::Unsigned); }
};

TEST_F(AlignedBytesTest, BytesAreStoredAtTheirAlignment) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  // Doubling visits the 17 powers of two from 1 to 65536, the largest alignment the storage
  // honours.
  for (uint64_t align = 1; align <= kMaxStorageAlignment; align *= 2) {
    // A one-byte attribute first moves the allocator off any alignment.
    AlignedBytesAttr::get(&context, std::vector<uint8_t>{uint8_t(align)}, 1);
    auto attr = AlignedBytesAttr::get(&context, bytes, align);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(attr.getData().data()) % align, 0u)
        << align;
    EXPECT_EQ(attr.getData(), ArrayRef<uint8_t>(bytes));
  }
  // Alignment is part of the identity: equal bytes at 4 and 8 are different attributes, while
  // asking for 8 twice gives the same one.
  EXPECT_NE(AlignedBytesAttr::get(&context, bytes, 4),
            AlignedBytesAttr::get(&context, bytes, 8));
  EXPECT_EQ(AlignedBytesAttr::get(&context, bytes, 8),
            AlignedBytesAttr::get(&context, bytes, 8));
}

TEST_F(AlignedBytesTest, AlignmentMustBeAPowerOfTwoTheStorageHonours) {
  const char *notPowerOfTwo = "alignment must be a power of two.";
  // Zero is not a power of two, and having no data does not excuse it.
  EXPECT_EQ(verify({}, 0), notPowerOfTwo);
  EXPECT_EQ(verify({1}, 3), notPowerOfTwo);
  EXPECT_EQ(verify({1}, 6), notPowerOfTwo);
  // This value also exceeds the maximum, so the message shows that the power-of-two check comes
  // first.
  EXPECT_EQ(verify({}, UINT64_MAX), notPowerOfTwo);
  EXPECT_EQ(verify({1}, 1), "");
  EXPECT_EQ(verify({1}, kMaxStorageAlignment), "");
  // 65536 * 2 = 131072 is a power of two, so it passes the first check and fails on the limit.
  EXPECT_EQ(verify({1}, kMaxStorageAlignment * 2),
            "alignment 131072 is larger than the supported maximum of 65536");
  // The largest power of two in 64 bits has to print as an unsigned number.
  EXPECT_EQ(verify({1}, uint64_t(1) << 63),
            "alignment 9223372036854775808 is larger than the supported "
            "maximum of 65536");
}

TEST_F(AlignedBytesTest, TextSpellsTheBytesInEitherCase) {
  struct Case {
    const char *text;
    std::vector<uint8_t> bytes;
    uint64_t align;
  } cases[] = {
      {"#Q.aligned_bytes<\"0x01ab\", align 4>", {0x01, 0xAB}, 4},
      {"#Q.aligned_bytes<\"0x01AB\", align 4>", {0x01, 0xAB}, 4},
      {"#Q.aligned_bytes<\"\", align 1>", {}, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseAttr(c.text),
              AlignedBytesAttr::get(&context, c.bytes, c.align))
        << c.text;
}

TEST_F(AlignedBytesTest, IsAOneDimensionalArrayOfBytes) {
  auto attr = AlignedBytesAttr::get(&context, std::vector<uint8_t>{9, 8}, 16);
  // The plain type carries the byte count only; the alignment of 16 shows up just in the
  // aligned-bytes type.
  EXPECT_EQ(attr.getType(), ArrayType::get(2, ui8()));
  EXPECT_EQ(attr.getAlignedBytesType(), AlignedBytesType::get(&context, 2, 16));

  auto elements = cast<ElementsAttr>(Attribute(attr));
  EXPECT_EQ(elements.getShapedType(), ArrayType::get(2, ui8()));
  EXPECT_FALSE(elements.isSplat());
  auto values = elements.tryGetValues<uint8_t>();
  ASSERT_TRUE(values);
  EXPECT_EQ(std::vector<uint8_t>(values->begin(), values->end()),
            std::vector<uint8_t>({9, 8}));
  // The bytes are served as uint8_t without conversion, so even the equally wide int8_t is
  // refused.
  EXPECT_FALSE(elements.tryGetValues<int8_t>());
  EXPECT_FALSE(elements.tryGetValues<APInt>());
  EXPECT_FALSE(elements.tryGetValues<Attribute>());
}

TEST_F(AlignedBytesTest, OneByteIsASplatAndNoBytesAreEmpty) {
  auto one = AlignedBytesAttr::get(&context, std::vector<uint8_t>{42}, 1);
  EXPECT_TRUE(one.isSplat());
  auto values = cast<ElementsAttr>(Attribute(one)).getValues<uint8_t>();
  EXPECT_EQ(std::vector<uint8_t>(values.begin(), values.end()),
            std::vector<uint8_t>{42});

  auto none = AlignedBytesAttr::get(&context, {}, 8);
  // With no bytes there is no value to repeat, so an empty attribute is not a splat.
  EXPECT_FALSE(none.isSplat());
  EXPECT_TRUE(none.getData().empty());
  EXPECT_EQ(none.getType(), ArrayType::get(0, ui8()));
  EXPECT_EQ(none.getAlignedBytesType().getSize(), 0u);
  EXPECT_TRUE(cast<ElementsAttr>(Attribute(none)).getValues<uint8_t>().empty());
}

TEST_F(AlignedBytesTest, DenseResourcesDescribeTheirBlob) {
  static const char blobBytes[] = {1, 2, 3, 4, 5};
  auto type = RankedTensorType::get({5}, ui8());
  auto resource = DenseResourceElementsAttr::get(
      type, "bytes",
      HeapAsmResourceBlob::allocateAndCopyWithAlign(blobBytes, 32));
  auto withBlob = dyn_cast<HasAlignedBytesInterface>(Attribute(resource));
  ASSERT_TRUE(withBlob);
  // The tensor type says nothing about alignment; 32 comes from the blob's allocation.
  EXPECT_EQ(withBlob.getAlignedBytesType(),
            AlignedBytesType::get(&context, 5, 32));

  // A resource typed as aligned bytes answers its type, even without a blob.
  auto bytesType = AlignedBytesType::get(&context, 5, 64);
  // Registers a key without giving it a blob, so neither size nor alignment can be read from data.
  DenseResourceElementsHandle unset =
      DenseResourceElementsHandle::getManagerInterface(&context).insert(
          "unset");
  auto blobless = DenseResourceElementsAttr::get(bytesType, unset);
  EXPECT_EQ(
      cast<HasAlignedBytesInterface>(Attribute(blobless)).getAlignedBytesType(),
      bytesType);
}

} // namespace
