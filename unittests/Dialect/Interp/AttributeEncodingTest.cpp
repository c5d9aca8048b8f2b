//===- AttributeEncodingTest.cpp ------------------------------------------===//
//
// Values written into interpreter memory and read back, on a target with
// 64-bit and one with 32-bit pointers: the bytes of every directly encoded
// value, the dispatch to `MemoryableTypeInterface`, reads through pointers
// and constants in constant global memory.
//
//===----------------------------------------------------------------------===//

#include "MemoryTestSupport.h"

#include "llvm/ADT/StringExtras.h"

using namespace mlir;
using namespace Q;
using namespace Q::Testing;

namespace {

// Gives the tests below a suite name of their own. The parameter is a memory target, and `heap`,
// `write`, `read` and `bytesAt` come from the base and work on its `state`.
class AttributeEncodingTest : public MemoryTest {};

// Every test runs once per entry of `kMemoryTargets`, so expectations must either hold for both
// pointer widths or be derived from `ptrSize()`.
INSTANTIATE_TEST_SUITE_P(Targets, AttributeEncodingTest,
                         ::testing::ValuesIn(kMemoryTargets),
                         [](const auto &info) { return info.param.name; });

// Two hex digits make one byte, and the bytes stay in the order written, which is address order:
// "3412" gives 0x34 at the lower address, then 0x12.
std::vector<uint8_t> fromHex(llvm::StringRef hex) {
  std::string bytes = llvm::fromHex(hex);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST_P(AttributeEncodingTest, DirectValuesAreTheirBitsLeastSignificantFirst) {
  // The bytes are listed from the lowest address up: 4660 is 0x1234 and is stored as 34 12. A
  // width that is no multiple of eight fills its last byte with zero bits, so `-1 : i7` is 7F and
  // not FF, while `i24` takes exactly three bytes.
  struct Case {
    const char *value;
    const char *bytes;
  } cases[] = {
      {"true", "01"},
      {"-1 : i8", "FF"},
      {"4660 : i16", "3412"},
      {"7 : i32", "07000000"},
      {"-2 : si32", "FEFFFFFF"},
      {"200 : ui8", "C8"},
      {"-2 : i24", "FEFFFF"},
      {"5 : i7", "05"},
      {"-1 : i7", "7F"},
      {"81985529216486895 : i64", "EFCDAB8967452301"},
      {"-2 : i128", "FEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {"1.0 : f16", "003C"},
      {"1.0 : bf16", "803F"},
      {"1.0 : f32", "0000803F"},
      {"-2.5 : f32", "000020C0"},
      {"1.0 : f64", "000000000000F03F"},
      {"1.0 : f8E5M2", "3C"},
      {"1.0 : f8E4M3FN", "38"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    auto value = cast<TypedAttr>(parseAttr(c.value));
    std::vector<uint8_t> expected = fromHex(c.bytes);
    // One byte more than the value: the write must not reach it.
    int64_t address = heap(expected.size() + 1);
    write(address, value);
    // Heap memory starts as zeros, so the extra byte must still read 0. A write rounded up to a
    // wider size would show here, as `-2 : i24` stored in four bytes would leave FF in the tail.
    EXPECT_EQ(bytesAt(address, expected.size() + 1), [&] {
      std::vector<uint8_t> withTail = expected;
      withTail.push_back(0);
      return withTail;
    }());
    // Attributes compare with their type, so the read has to restore signedness and float format
    // as well as the bits: `200 : ui8` must not come back as an `i8`.
    EXPECT_EQ(read(address, value.getType()), value);
  }
}

TEST_P(AttributeEncodingTest, IndexValuesTakeTheIndexWidth) {
  auto index = IndexType::get(&context);
  struct Case {
    int64_t value;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // 1 << 40 sets only the sixth byte, so it shows that all eight bytes are stored. It would be
  // lost in four, which is why the narrower targets get values around the sign bit instead.
  if (ptrSize() == 8) {
    cases = {{-1, fromHex("FFFFFFFFFFFFFFFF")},
             {int64_t(1) << 40, fromHex("0000000000010000")}};
  } else {
    // The low four bytes are stored; reading sign-extends them.
    cases = {{-1, fromHex("FFFFFFFF")},
             {int64_t(0x7FFFFFFF), fromHex("FFFFFF7F")},
             {int64_t(0x80000000), fromHex("00000080")}};
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    int64_t address = heap(8);
    write(address, IntegerAttr::get(index, c.value));
    EXPECT_EQ(bytesAt(address, c.bytes.size()), c.bytes);
    // With four stored bytes, 0x80000000 has its top bit set and reads back as -2147483648, while
    // 0x7FFFFFFF comes back unchanged.
    int64_t expected =
        c.bytes.size() == 4 ? int64_t(int32_t(c.value)) : c.value;
    EXPECT_EQ(read(address, index), IntegerAttr::get(index, expected));
  }

  // An explicit index width wins over the pointer width.
  MemoryTestState narrowIndex(makeTarget(context, GetParam().layout, 32));
  ErrorOr<int64_t> address = narrowIndex.allocateHeapMemory(8, 8);
  ASSERT_TRUE(address) << address.getError();
  ASSERT_TRUE(bool(narrowIndex.writeAttributeToMemory(
      *address, IntegerAttr::get(index, -1))));
  // Looks at all eight bytes although the index is 32 bits wide: the upper four must still be
  // zero. On the target with 64-bit pointers, a write that followed the pointer width would have
  // filled them with FF.
  const uint8_t *bytes = *narrowIndex.getReadableMemory(*address, 8);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
            fromHex("FFFFFFFF00000000"));
  ErrorOr<TypedAttr> back =
      narrowIndex.readAttributeFromMemory(*address, index);
  ASSERT_TRUE(back) << back.getError();
  EXPECT_EQ(*back, IntegerAttr::get(index, -1));
}

TEST_P(AttributeEncodingTest, UninitializedMemoryKeepsItsBytes) {
  int64_t address = heap(4);
  write(address, i32(0x01020304));
  // Writing an uninitialized value succeeds but stores nothing, so the four bytes of the integer
  // before it remain.
  write(address, UninitMemAttr::get(IntegerType::get(&context, 32)));
  EXPECT_EQ(bytesAt(address, 4), fromHex("04030201"));

  // With no earlier write, the bytes seen are the zeros the allocation started with.
  int64_t fresh = heap(4);
  write(fresh, UninitMemAttr::get(IntegerType::get(&context, 32)));
  EXPECT_EQ(bytesAt(fresh, 4), fromHex("00000000"));
}

TEST_P(AttributeEncodingTest, PointersGoThroughTheirTypeWithTheirMark) {
  int64_t target = heap(16);
  int64_t holder = heap(16);
  // The stored pointer aims four bytes into its blob, so reading it back also checks that the
  // offset within the target survives.
  write(holder, pointer(target + 4));

  ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(holder, 0);
  ASSERT_TRUE(access);
  // The marks are optional, so their presence is asserted before they are dereferenced. They are
  // indexed by byte offset in the blob, and the pointer was written at offset 0.
  ASSERT_TRUE(access->blob->pointerMarks);
  EXPECT_TRUE(access->blob->pointerMarks->test(0));
  EXPECT_EQ(read(holder, ptrType()), pointer(target + 4));

  // An integer read of a stored pointer yields its address.
  Type addressType = IntegerType::get(&context, unsigned(ptrSize() * 8));
  EXPECT_EQ(read(holder, addressType),
            IntegerAttr::get(addressType, target + 4));
}

TEST_P(AttributeEncodingTest, FunctionValuesAreSymbolSlots) {
  int64_t address = heap(2 * ptrSize());
  write(address, function("first"));
  write(address + int64_t(ptrSize()), function("second"));
  // Writing `first` again must reuse its entry. The symbol table therefore ends with two entries
  // after three writes, and the slots hold the indices 0 and 1 in the order the symbols were first
  // written.
  write(address, function("first"));

  ASSERT_EQ(state.symbolTable.size(), 2u);
  std::vector<uint8_t> slots = bytesAt(address, 2 * ptrSize());
  EXPECT_EQ(loadLittleEndian(slots.data(), ptrSize()), 0u);
  EXPECT_EQ(loadLittleEndian(slots.data() + ptrSize(), ptrSize()), 1u);
  ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(address, 0);
  ASSERT_TRUE(access && access->blob->symbolMarks);
  EXPECT_TRUE(access->blob->symbolMarks->test(0));
  // One mark is set per stored value, at its first byte: the second function sits at byte 4 or 8,
  // depending on the pointer width.
  EXPECT_TRUE(access->blob->symbolMarks->test(unsigned(ptrSize())));

  Type type = function("first").getType();
  EXPECT_EQ(read(address, type), function("first"));
  EXPECT_EQ(read(address + int64_t(ptrSize()), type), function("second"));
}

TEST_P(AttributeEncodingTest, FailuresNameTheirCause) {
  int64_t address = heap(8);
  auto vectorType = VectorType::get({2}, IntegerType::get(&context, 32));
  TypedAttr vectorValue =
      DenseElementsAttr::get(vectorType, ArrayRef<int32_t>{1, 2});
  // Writing and reading report the same text, since both turn to the type's interface when the
  // type has no direct encoding.
  const char *notMemoryable =
      "vector<2xi32> does not implement MemoryableTypeInterface";
  EXPECT_EQ(errorOf(state.writeAttributeToMemory(address, vectorValue)),
            notMemoryable);
  EXPECT_EQ(errorOf(state.readAttributeFromMemory(address, vectorType)),
            notMemoryable);

  // The checks of the memory model pass through unchanged.
  EXPECT_EQ(errorOf(state.writeAttributeToMemory(address + 4, i64(1))),
            "memory access size 8 is out-of-bounds");
  EXPECT_EQ(
      errorOf(state.readAttributeFromMemory(0, IntegerType::get(&context, 8))),
      "null address");
  // Memory mapped from a handle belongs to the handle and not to the state, so writes to it are
  // refused.
  ErrorOr<int64_t> constant =
      state.mapConstGlobalMemory(MemoryHandleAttr::get(&context, "text"));
  ASSERT_TRUE(constant);
  EXPECT_EQ(errorOf(state.writeAttributeToMemory(*constant, i32(1))),
            "cannot write to memory blob that is not owned");
  // `errorOf` gives "<success>" when the call worked. This is the counterpart to the failures
  // around it: a pointer fits in the 8-byte blob at either width.
  EXPECT_EQ(errorOf(state.writeAttributeToMemory(address, pointer(address))),
            "<success>");
  EXPECT_EQ(errorOf(state.writeAttributeToMemory(address, TypedAttr())),
            "attribute write has no value");

  // A pointer write must not cut into a stored function value.
  int64_t slots = heap(2 * ptrSize());
  write(slots, function("f"));
  // The blob has room for two pointers, so a write at offset 1 stays in bounds. What refuses it is
  // the overlap with the function value, which occupies the bytes from offset 0.
  EXPECT_EQ(errorOf(state.writeAttributeToMemory(slots + 1, pointer(slots))),
            "write clobbers a pointer region");
}

TEST_P(AttributeEncodingTest, StatesWithoutAUsableTargetRefuse) {
  // Nothing is allocated in this state. The messages name the target and not the address, so the
  // target has to be checked before the address is looked up.
  MemoryTestState noTarget(&context, TargetInfoAttr());
  EXPECT_EQ(errorOf(noTarget.writeAttributeToMemory(1000000000, i32(7))),
            "attribute write requires a target model");
  EXPECT_EQ(errorOf(noTarget.readAttributeFromMemory(
                1000000000, IntegerType::get(&context, 32))),
            "attribute read requires a target model");

  // A target without a data layout describes no type.
  MemoryTestState noLayout(makeTarget(context, ""));
  // The allocation is given its size and alignment directly and needs no type layout, so it
  // succeeds. The failures below come from asking for the size of `i32`.
  ErrorOr<int64_t> address = noLayout.allocateHeapMemory(8, 8);
  ASSERT_TRUE(address) << address.getError();
  const char *noSize = "type 'i32' has no size on the target; give the target "
                       "a data layout that describes it";
  EXPECT_EQ(errorOf(noLayout.writeAttributeToMemory(*address, i32(7))), noSize);
  EXPECT_EQ(errorOf(noLayout.readAttributeFromMemory(
                *address, IntegerType::get(&context, 32))),
            noSize);
}

TEST_P(AttributeEncodingTest, ReadsThroughPointerConstants) {
  int64_t address = heap(8);
  write(address, i64(-5));
  ErrorOr<TypedAttr> value =
      state.readAttributeFromPointer(pointer(address), i64(0).getType());
  ASSERT_TRUE(value) << value.getError();
  EXPECT_EQ(*value, i64(-5));
  // An integer attribute is refused even though its value is a valid address, and a null attribute
  // gives the same error instead of being dereferenced.
  for (Attribute notPointer : {Attribute(i64(address)), Attribute()})
    EXPECT_EQ(
        errorOf(state.readAttributeFromPointer(notPointer, i64(0).getType())),
        "not a pointer constant");
}

TEST_P(AttributeEncodingTest, ConstantsBecomeSharedConstantMemory) {
  // The arguments after the value are the blob's size and alignment. The `i32` fills four of the
  // eight bytes and the rest stay zero, which gives the 0700000000000000 expected below.
  ErrorOr<int64_t> first =
      state.writeAttributeToConstantGlobalMemory(i32(7), 8, 4);
  ErrorOr<int64_t> second =
      state.writeAttributeToConstantGlobalMemory(i32(7), 8, 4);
  ASSERT_TRUE(first) << first.getError();
  ASSERT_TRUE(second) << second.getError();
  EXPECT_EQ(*first, rangeStart(MemoryKind::ConstGlobal));
  // Equal constants are not merged: each call places a blob at an address of its own, even though
  // the contents are shared through one handle.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(bytesAt(*first, 8), fromHex("0700000000000000"));
  EXPECT_EQ(errorOf(state.writeAttributeToMemory(*first, i32(8))),
            "cannot write to memory blob that is not owned");

  // Both blobs hold the same handle; the handle map keeps the first.
  auto handle = MemoryHandleAttr::get(&context, 4, fromHex("0700000000000000"));
  ASSERT_EQ(state.constGlobalTable.blobs.size(), 2u);
  // `std::get` also checks the kind of storage: once the constant is written, the blob must hold a
  // handle in place of its own buffer. That is why the write above was refused.
  for (const InterpreterState::MemoryBlob &blob : state.constGlobalTable.blobs)
    EXPECT_EQ(std::get<MemoryHandleAttr>(blob.storage), handle);
  ErrorOr<int64_t> mapped = state.mapConstGlobalMemory(handle);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(*mapped, *first);
}

TEST_P(AttributeEncodingTest, ConstantsHoldingPointersOrSymbolsStayOwned) {
  int64_t target = heap(8);
  struct Case {
    const char *name;
    TypedAttr value;
  } cases[] = {{"pointer", pointer(target)}, {"function", function("f")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ErrorOr<int64_t> address = state.writeAttributeToConstantGlobalMemory(
        c.value, ptrSize(), ptrSize());
    ASSERT_TRUE(address) << address.getError();
    ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(*address, 0);
    ASSERT_TRUE(access);
    EXPECT_TRUE(access->blob->isOwned());
    // No handle may be registered for these bytes. A function slot, for one, is only an index into
    // this state's symbol table, so the bytes alone do not say which function is meant.
    EXPECT_FALSE(
        state.constGlobalTable.handleAddresses.count(MemoryHandleAttr::get(
            &context, ptrSize(), bytesAt(*address, ptrSize()))));
    EXPECT_EQ(read(*address, c.value.getType()), c.value);
  }
}

TEST_P(AttributeEncodingTest, FailedConstantsStayOwnedAndPlaced) {
  auto vectorType = VectorType::get({2}, IntegerType::get(&context, 32));
  TypedAttr vectorValue =
      DenseElementsAttr::get(vectorType, ArrayRef<int32_t>{1, 2});
  EXPECT_EQ(
      errorOf(state.writeAttributeToConstantGlobalMemory(vectorValue, 8, 8)),
      "vector<2xi32> does not implement MemoryableTypeInterface");
  // The blob is placed before the value is written, and a failed write does not remove it. It
  // stays owned because it is turned into a handle only after a successful write.
  ASSERT_EQ(state.constGlobalTable.blobs.size(), 1u);
  EXPECT_TRUE(state.constGlobalTable.blobs.front().isOwned());

  // The size given is not widened to fit the value: an `i64` needs eight bytes and the blob has
  // four. In the next call the size fits and only the alignment is wrong.
  EXPECT_EQ(errorOf(state.writeAttributeToConstantGlobalMemory(i64(1), 4, 4)),
            "memory access size 8 is out-of-bounds");
  EXPECT_EQ(errorOf(state.writeAttributeToConstantGlobalMemory(i64(1), 8, 3)),
            "invalid memory alignment 3; expected a power of two up to 4096");
}

} // namespace
