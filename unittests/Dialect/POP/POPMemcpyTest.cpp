//===- POPMemcpyTest.cpp - Memory copies of the compile-time interpreter --===//

#include "Dialect/POP/Utils/POPUtils.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/InterpreterStandIns.h"
#include "Dialect/Interp/MemoryTestState.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

#include <cstring>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX::POP;

namespace {

// Runs interpretMemcpy on an interpreter memory state and checks the bytes, the pointer and symbol
// marks and the error text that result. The helpers wrap raw addresses and lengths as attributes,
// fill heap blobs through the state's own access calls, and read bytes and marks back the same
// way. The usual path is to allocate blobs, plant a pointer with storePointer, copy, then compare.
// The setup order matters: allocate writes its whole blob as data, so a pointer has to be stored
// afterwards. The last test runs the same copy on a parametric evaluator in place of the fixture's
// state.
class POPMemcpyTest : public Q::Testing::DialectTestFixture {
protected:
  // The layout string asks for little-endian memory and 64-bit pointers, which is why the tests
  // store pointers with storeLittleEndian in slots of 8 bytes.
  POPMemcpyTest()
      : state(Q::Testing::makeLayoutTarget(context,
                                           "e-m:e-p:64:64-i64:64-n32:64-S128")),
        loc(UnknownLoc::get(&context)) {}

  // No memory is looked up here, so a test can also build pointers to freed or out-of-range
  // addresses.
  PointerAttr pointer(int64_t address) {
    return PointerAttr::get(&context, address,
                            LLVM::LLVMPointerType::get(&context));
  }

  // The length is signed here, but the copy treats it as unsigned: -1 shows up as
  // 18446744073709551615 in the error text.
  IntegerAttr count(int64_t bytes) {
    return Builder(&context).getI64IntegerAttr(bytes);
  }

  /// New heap memory of `size` bytes holding `first`, `first` + 1, ...
  int64_t allocate(uint64_t size, uint8_t first = 0) {
    ErrorOr<int64_t> address = state.allocateHeapMemory(size, 8);
    EXPECT_TRUE(address) << address.getError();
    // Asking for the range as RegionMark::Data leaves the new blob without marks, so a mark found
    // later comes from storePointer or from a copy.
    ErrorOr<uint8_t *> bytes =
        state.getWritableMemory(*address, size, RegionMark::Data, 0);
    EXPECT_TRUE(bytes);
    // Consecutive values make a shifted or short copy visible: allocate(16, 100) holds 100 to 115.
    for (uint64_t i = 0; i < size; ++i)
      (*bytes)[i] = static_cast<uint8_t>(first + i);
    return *address;
  }

  /// Stores a pointer (or symbol slot) to `target` at `address`.
  void storePointer(int64_t address, int64_t target,
                    RegionMark mark = RegionMark::Pointer) {
    // The mark is set by this access request, not by the store below, which only writes bytes.
    ErrorOr<uint8_t *> bytes = state.getWritableMemory(address, 8, mark, 0);
    // The fatal form needs a function returning void, so it works here but not in the helpers that
    // return a value.
    ASSERT_TRUE(bytes) << bytes.getError();
    storeLittleEndian(*bytes, static_cast<uint64_t>(target), 8);
  }

  std::vector<uint8_t> bytesAt(int64_t address, uint64_t size) {
    // The bytes are copied into the vector, so a snapshot taken before a memcpy keeps the old
    // contents.
    ErrorOr<const uint8_t *> bytes = state.getReadableMemory(address, size);
    EXPECT_TRUE(bytes);
    return std::vector<uint8_t>(*bytes, *bytes + size);
  }

  /// The offsets of the marks of one kind in the blob holding `address`.
  std::vector<int> marks(int64_t address, bool symbols = false) {
    // A size of 0 is enough to find the blob. The offsets returned count from the start of that
    // blob, not from `address`.
    ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(address, 0);
    EXPECT_TRUE(access);
    // The mark sets are optional, and an absent one reads as no marks. A slot has one bit, at its
    // first byte: a pointer in bytes 8 to 15 gives {8}.
    const std::optional<llvm::BitVector> &bits =
        symbols ? access->blob->symbolMarks : access->blob->pointerMarks;
    std::vector<int> offsets;
    if (bits)
      for (int i : bits->set_bits())
        offsets.push_back(i);
    return offsets;
  }

  /// "success", or the message and the messages of the causes.
  static std::string describe(ErrorTreeOrSuccess result) {
    if (result)
      return "success";
    ErrorTree error = result.takeError();
    std::string text = error.getMessage().str();
    // Only the direct causes are added, not their own causes in turn.
    for (const ErrorTree &cause : error.getChildren())
      text += " <- " + cause.getMessage().str();
    return text;
  }

  // GoogleTest builds a new fixture for each test, so no blob or mark carries over from one test
  // to the next.
  Q::Testing::MemoryTestState state;
  Location loc;
};

TEST_F(POPMemcpyTest, CopiesBytesAndWholePointers) {
  int64_t pointee = allocate(4);
  int64_t source = allocate(16, 100);
  // Replaces bytes 100 to 107 of the pattern, leaving one whole pointer followed by 8 bytes of
  // plain data.
  storePointer(source, pointee);
  int64_t destination = allocate(16);
  EXPECT_EQ(describe(interpretMemcpy(pointer(destination), pointer(source),
                                     count(16), loc, state)),
            "success");
  EXPECT_EQ(bytesAt(destination, 16), bytesAt(source, 16));
  // Equal bytes are not enough: without the mark the interpreter would no longer know that the
  // copy holds a pointer.
  EXPECT_EQ(marks(destination), std::vector<int>{0});
  ErrorOr<InterpreterState::BlobAccess> access =
      state.getMemory(destination, 8);
  ASSERT_TRUE(access);
  EXPECT_EQ(state.readStoredAddress(*access->blob, access->offset), pointee);

  // Half a pointer is plain data.
  int64_t half = allocate(16);
  EXPECT_EQ(describe(interpretMemcpy(pointer(half), pointer(source), count(4),
                                     loc, state)),
            "success");
  EXPECT_TRUE(marks(half).empty());
  EXPECT_EQ(bytesAt(half, 4), bytesAt(source, 4));
}

TEST_F(POPMemcpyTest, CopiesSymbolSlots) {
  int64_t source = allocate(24, 7);
  // The slot lies between data on both sides, bytes 0 to 7 and 16 to 23, so its mark has to move
  // with the right offset.
  storePointer(source + 8, 3, RegionMark::Symbol);
  int64_t destination = allocate(24);
  ASSERT_EQ(describe(interpretMemcpy(pointer(destination), pointer(source),
                                     count(24), loc, state)),
            "success");
  EXPECT_EQ(marks(destination, /*symbols=*/true), std::vector<int>{8});
  // Symbol and pointer marks are separate sets, and a copied symbol slot must not turn into a
  // pointer.
  EXPECT_TRUE(marks(destination).empty());
}

TEST_F(POPMemcpyTest, OverlappingCopiesMoveAsMemmove) {
  int64_t pointee = allocate(4);
  int64_t blob = allocate(32, 10);
  storePointer(blob, pointee);
  // Source bytes 0 to 15 and destination bytes 8 to 23 share 8 to 15, so the copy changes its own
  // source. The expected bytes have to be saved first.
  std::vector<uint8_t> before = bytesAt(blob, 16);
  ASSERT_EQ(describe(interpretMemcpy(pointer(blob + 8), pointer(blob),
                                     count(16), loc, state)),
            "success");
  EXPECT_EQ(bytesAt(blob + 8, 16), before);
  // The source's pointer stays, and its copy starts the destination.
  EXPECT_EQ(marks(blob), (std::vector<int>{0, 8}));

  // Backwards: the pointer at 8 lands at 0 and the one at 0 is overwritten.
  int64_t other = allocate(32);
  storePointer(other + 8, pointee);
  before = bytesAt(other + 8, 16);
  ASSERT_EQ(describe(interpretMemcpy(pointer(other), pointer(other + 8),
                                     count(16), loc, state)),
            "success");
  EXPECT_EQ(bytesAt(other, 16), before);
  // Offset 8 loses its mark because the plain data from bytes 16 to 23 lands on the old pointer
  // there.
  EXPECT_EQ(marks(other), std::vector<int>{0});
}

TEST_F(POPMemcpyTest, ZeroBytesTouchNothing) {
  // The same attribute is rejected with a length of 4 in OperandErrors, so success here shows that
  // a zero length ends the copy before the addresses are examined.
  Attribute notPointer = StringAttr::get(&context, "x");
  EXPECT_EQ(
      describe(interpretMemcpy(notPointer, notPointer, count(0), loc, state)),
      "success");
  // Null addresses pass as well, and the zero may have index type instead of i64.
  EXPECT_EQ(
      describe(interpretMemcpy(Attribute(), Attribute(),
                               Builder(&context).getIndexAttr(0), loc, state)),
      "success");
}

TEST_F(POPMemcpyTest, OperandErrors) {
  int64_t blob = allocate(8);
  Attribute notPointer = StringAttr::get(&context, "x");
  // Two elements do not make one length. The one-element form is accepted in ScalarIndexCounts.
  auto vector =
      cast<TypedAttr>(parseAttr("#brox.simd<1, 2> : !brox.simd<2, index>"));
  // The messages are compared as whole strings, so a change of wording in the interpreter has to
  // be repeated here.
  const char *len = "interpreting memcpy 3nd operand len is not interpreted "
                    "correctly";
  const char *dst = "interpreting memcpy 1st operand dst addr is not "
                    "interpreted correctly";
  const char *src = "interpreting memcpy 2nd operand src addr is not "
                    "interpreted correctly";
  // The last case has two bad addresses and expects the destination's message, which fixes the
  // order of the checks.
  struct Case {
    Attribute destination, source, count;
    const char *expected;
  } cases[] = {
      {pointer(blob), pointer(blob), vector, len},
      {pointer(blob), pointer(blob), StringAttr::get(&context, "8"), len},
      {pointer(blob), pointer(blob), Attribute(), len},
      {notPointer, pointer(blob), count(4), dst},
      {pointer(blob), notPointer, count(4), src},
      {notPointer, notPointer, count(4), dst},
  };
  for (const Case &c : cases)
    EXPECT_EQ(
        describe(interpretMemcpy(c.destination, c.source, c.count, loc, state)),
        c.expected);
}

TEST_F(POPMemcpyTest, MemoryErrorsChangeNothing) {
  int64_t pointee = allocate(4);
  int64_t source = allocate(16);
  storePointer(source, pointee);
  int64_t destination = allocate(16);
  storePointer(destination + 8, pointee);
  int64_t freed = allocate(16);
  ASSERT_TRUE(bool(state.freeHeapMemory(freed)));
  // The constant has four bytes and its case copies four, so the write fails on ownership and not
  // on size.
  MemoryHandleAttr handle =
      MemoryHandleAttr::get(&context, 8, llvm::ArrayRef<uint8_t>{1, 2, 3, 4});
  ErrorOr<int64_t> constant = state.mapConstGlobalMemory(handle);
  ASSERT_TRUE(constant);
  // Past the end of the last heap blob.
  int64_t beyond = allocate(8) + 64;

  const std::string dstError =
      "interpreting memcpy can't get dst memory from the interpreter <- ";
  const std::string srcError =
      "interpreting memcpy can't get src memory from the interpreter <- ";
  // Each row fails for one reason. For example, 8 bytes from source + 12 would end at 20, past the
  // 16 bytes of the blob.
  struct Case {
    int64_t destination, source, count;
    std::string expected;
  } cases[] = {
      {freed, source, 8, dstError + "accessing memory that was freed"},
      {*constant, source, 4,
       dstError + "cannot write to memory blob that is not owned"},
      {destination, source + 12, 8,
       srcError + "memory access size 8 is out-of-bounds"},
      {destination, beyond, 4,
       srcError + "address is out-of-bounds: " + std::to_string(beyond)},
      {destination, source, -1,
       dstError + "memory access size 18446744073709551615 is out-of-bounds"},
      // Four bytes into the stored pointer at 8 would cut it.
      {destination + 4, source, 8,
       dstError + "write clobbers a pointer region"},
      // The destination error wins when both ranges fail.
      {freed, beyond, 4, dstError + "accessing memory that was freed"},
  };
  // One snapshot serves all rows, because each failed copy must leave both blobs as they were.
  std::vector<uint8_t> dstBytes = bytesAt(destination, 16);
  std::vector<uint8_t> srcBytes = bytesAt(source, 16);
  for (const Case &c : cases) {
    EXPECT_EQ(
        describe(interpretMemcpy(pointer(c.destination), pointer(c.source),
                                 count(c.count), loc, state)),
        c.expected);
    EXPECT_EQ(bytesAt(destination, 16), dstBytes) << c.expected;
    EXPECT_EQ(bytesAt(source, 16), srcBytes) << c.expected;
    // When only the source is bad, the destination range has already been found valid, so the
    // marks are checked as well as the bytes.
    EXPECT_EQ(marks(destination), std::vector<int>{8}) << c.expected;
    EXPECT_EQ(marks(source), std::vector<int>{0}) << c.expected;
  }
}

TEST_F(POPMemcpyTest, ScalarIndexCounts) {
  int64_t source = allocate(8, 50);
  int64_t destination = allocate(8);
  auto three =
      cast<TypedAttr>(parseAttr("#brox.simd<3> : !brox.scalar<index>"));
  ASSERT_EQ(describe(interpretMemcpy(pointer(destination), pointer(source),
                                     three, loc, state)),
            "success");
  // Reads one byte more than was copied: 50, 51, 52 come from the source, and the 3 is the
  // destination's own pattern, untouched.
  std::vector<uint8_t> copied = bytesAt(destination, 4);
  EXPECT_EQ(copied, (std::vector<uint8_t>{50, 51, 52, 3}));
}

TEST_F(POPMemcpyTest, TheParametricStateCopiesThroughItsMemory) {
  // Declared before the evaluator that refers to it, so it is destroyed after it.
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  Q::Testing::TestParametricEvaluator parametric(
      *module,
      Q::Testing::makeLayoutTarget(context, "e-m:e-p:64:64-i64:64-n32:64-S128"),
      10);
  ErrorOr<int64_t> source = parametric.allocateHeapMemory(16, 8);
  ErrorOr<int64_t> destination = parametric.allocateHeapMemory(16, 8);
  ASSERT_TRUE(source && destination);
  ErrorOr<uint8_t *> bytes =
      parametric.getWritableMemory(*source, 8, RegionMark::Pointer, 0);
  ASSERT_TRUE(bytes);
  // The stored pointer refers to the destination blob itself, which saves a third allocation.
  storeLittleEndian(*bytes, static_cast<uint64_t>(*destination), 8);
  EXPECT_EQ(describe(interpretMemcpy(pointer(*destination), pointer(*source),
                                     count(16), loc, parametric)),
            "success");
  ErrorOr<InterpreterState::BlobAccess> copied =
      parametric.getMemory(*destination, 16);
  ASSERT_TRUE(copied);
  // The mark set is optional, so it is tested for presence before its bit is read.
  EXPECT_TRUE(copied->blob->pointerMarks &&
              copied->blob->pointerMarks->test(0));
  EXPECT_EQ(parametric.readStoredAddress(*copied->blob, 0), *destination);
  // 17 bytes exceed both blobs of 16, and again the destination is reported.
  EXPECT_EQ(describe(interpretMemcpy(pointer(*destination), pointer(*source),
                                     count(17), loc, parametric)),
            "interpreting memcpy can't get dst memory from the interpreter <- "
            "memory access size 17 is out-of-bounds");
}

} // namespace
