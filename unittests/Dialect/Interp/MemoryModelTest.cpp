//===- MemoryModelTest.cpp ------------------------------------------------===//
//
// The interpreter's memory on a target with 64-bit pointers and on one with
// 32-bit pointers: placement, bounds, marks, freeing, the symbol table and
// the end-of-run reset.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/InertInterpreterState.h"

#include "Dialect/Interp/IR/InterpreterDialect.h"
#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;

namespace {

/// A state with no interpreter behind it: the hooks only count the calls
/// the memory model makes.
class TestState : public Testing::InertInterpreterState {
public:
  using InertInterpreterState::InertInterpreterState;

  // The count lets a test tell which allocation calls report to the frame: allocateStackMemory
  // adds one per attempt, while allocateInternalStackFor leaves the count at 0.
  void notifyAllocationOnFrame() override { ++notifications; }
  void resetExecutor() override { ++executorResets; }

  int notifications = 0;
  // Rises by one for each resetAfterRun, so fifty runs must leave exactly 50 here.
  int executorResets = 0;
};

// One parameter of the suite. The four ranges touch, so five numbers describe them: kind k owns
// the addresses from bounds[k] up to, but not including, bounds[k + 1].
struct TargetCase {
  const char *name;
  const char *layout;
  /// Range starts of heap, stack, const_global, persistent, and the end.
  int64_t bounds[5];
  // Counted in bytes, while the layout string counts in bits: p:32:32 goes with 4 here.
  uint64_t pointerSize;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter
// of a failing test. Without it the struct would be shown as raw bytes.
void PrintTo(const TargetCase &target, std::ostream *os) { *os << target.name; }

// The ranges are 1000000000 addresses wide for ptr64 and 500000000 for ptr32. The last ptr32 range
// crosses 2^31 = 2147483648 but stays below 2^32, so its upper addresses fit four bytes only when
// read as unsigned.
const TargetCase kTargets[] = {
    {"ptr64",
     "e-p:64:64-i64:64",
     {1000000000, 2000000000, 3000000000, 4000000000, 5000000000},
     8},
    {"ptr32",
     "e-p:32:32-i64:64",
     {250000000, 750000000, 1250000000, 1750000000, 2250000000},
     4},
};

// Only the layout text varies between targets. The triple stays x86_64 even for the 32-bit case,
// so the pointer width under test must come from the layout and not from the triple.
TargetInfoAttr makeTarget(MLIRContext &context, StringRef layoutText) {
  ErrorOr<Q::DataLayout> layout = Q::DataLayout::parse(layoutText);
  EXPECT_TRUE(layout) << layout.getError();
  return TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"),
                             "", "default", "", layout.takeValue(),
                             llvm::Reloc::Static, 0, std::nullopt, "", "", "");
}

// Folds success and failure into one string, so a table of cases can compare both with a single
// EXPECT_EQ and a failing comparison prints the actual error text.
template <typename T> std::string errorOf(const ErrorOr<T> &result) {
  return result ? std::string("<success>") : std::string(result.getError());
}

// GoogleTest builds a new fixture object for each test and parameter, so every test starts with
// empty tables and counters at 0, and the first blob of a kind lands at start(kind) if its
// alignment allows.
class MemoryModelTest : public Q::Testing::DialectTestFixture,
                        public ::testing::WithParamInterface<TargetCase> {
protected:
  MemoryModelTest()
      : target(makeTarget(context, GetParam().layout)), state(target) {}

  // Uses the enumerator's value as the index, so the order of MemoryKind must match the order of
  // bounds. RangesFollowThePointerWidth checks that pairing against the tables themselves.
  int64_t start(MemoryKind kind) {
    return GetParam().bounds[static_cast<int>(kind)];
  }
  // The end is exclusive and equals the next range's start. Persistent, the last kind, reads the
  // fifth entry.
  int64_t end(MemoryKind kind) {
    return GetParam().bounds[static_cast<int>(kind) + 1];
  }
  uint64_t ptrSize() { return GetParam().pointerSize; }

  // Fatal assertions need a function returning void, so a failure is only recorded here and 0 is
  // returned. As 0 is the null address, a later access through it fails with an error. A
  // successful heap(0) returns 0 as well.
  int64_t heap(uint64_t size, uint64_t alignment = 8) {
    ErrorOr<int64_t> address = state.allocateHeapMemory(size, alignment);
    EXPECT_TRUE(address) << address.getError();
    return address ? *address : 0;
  }
  // Goes through allocateStackMemory, so each call also raises state.notifications; keep that in
  // mind in tests that check the counter.
  int64_t stack(uint64_t size, uint64_t alignment = 8) {
    ErrorOr<int64_t> address = state.allocateStackMemory(size, alignment);
    EXPECT_TRUE(address) << address.getError();
    return address ? *address : 0;
  }

  /// Stores `value` as a pointer at `at`, with its mark.
  void storePointer(int64_t at, uint64_t value) {
    // Asking for writable memory with the Pointer mark is what sets the mark; the value is stored
    // afterwards through the returned bytes. If the request is refused, the assertion leaves only
    // this helper and the calling test goes on.
    ErrorOr<uint8_t *> bytes =
        state.getWritableMemory(at, ptrSize(), RegionMark::Pointer, 0);
    ASSERT_TRUE(bytes) << bytes.getError();
    storeLittleEndian(*bytes, value, ptrSize());
  }

  // Requests the access but stores no bytes. A successful call can still set or clear marks, which
  // is what the callers look at, while the contents stay as they were.
  std::string write(int64_t at, uint64_t size,
                    RegionMark mark = RegionMark::Data) {
    return errorOf(state.getWritableMemory(at, size, mark, 0));
  }

  bool pointerMarkAt(int64_t address) { return markAt(address, false); }
  bool symbolMarkAt(int64_t address) { return markAt(address, true); }
  // Marks are kept per byte offset, and a slot is marked at its first byte, so pass the slot's
  // start: one byte further reads as unmarked.
  bool markAt(int64_t address, bool symbol) {
    // A size of 0 makes this a pure lookup of blob and offset, with no demand on how many bytes
    // follow the address.
    ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(address, 0);
    EXPECT_TRUE(access) << access.getError();
    if (!access)
      return false;
    const std::optional<llvm::BitVector> &marks =
        symbol ? access->blob->symbolMarks : access->blob->pointerMarks;
    // A blob may have no bit vector at all, which counts as unmarked. The offset must lie inside
    // the vector, so do not ask about a blob's end address.
    return marks && marks->test(access->offset);
  }

  // Must stay declared before state: members are initialised in declaration order, and state is
  // constructed from this attribute.
  TargetInfoAttr target;
  TestState state;
};

// The generator puts the target's name into the test name, as in
// PlacementRoundsUpToTheAlignment/ptr64. GoogleTest wants these names unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, MemoryModelTest,
                         ::testing::ValuesIn(kTargets),
                         [](const auto &info) { return info.param.name; });

TEST_P(MemoryModelTest, RangesFollowThePointerWidth) {
  InterpreterState::MemoryTable *tables[] = {
      &state.heapTable, &state.stackTable, &state.constGlobalTable,
      &state.persistentTable};
  // Converts the loop index to a MemoryKind, which ties the enumerator values 0 to 3 to the order
  // of both the tables and the bounds.
  for (int kind = 0; kind < 4; ++kind) {
    EXPECT_EQ(tables[kind]->kind, MemoryKind(kind));
    EXPECT_EQ(tables[kind]->rangeStart, GetParam().bounds[kind]);
    EXPECT_EQ(tables[kind]->rangeEnd, GetParam().bounds[kind + 1]);
  }
  EXPECT_EQ(state.getPointerSize(0), ptrSize());
  // Address spaces the layout does not describe use address space 0.
  EXPECT_EQ(state.getPointerSize(7), ptrSize());
  EXPECT_EQ(state.getPointerSize(uint64_t(1) << 40), ptrSize());
  EXPECT_TRUE(bool(state.getTargetStatus()));
}

TEST_P(MemoryModelTest, PlacementRoundsUpToTheAlignment) {
  int64_t base = start(MemoryKind::Heap);
  struct Case {
    uint64_t size, alignment;
  } cases[] = {{3, 1}, {1, 2}, {5, 8}, {1, 512}, {1, 1024}, {0, 4096}, {7, 16}};
  // Recomputes placement independently of the table. For ptr64 the first four blobs land at base +
  // 0, + 4, + 8 and + 512: three bytes end at base + 3, alignment 2 moves the next to base + 4,
  // and so on.
  int64_t expected = base;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.alignment);
    expected = int64_t(llvm::alignTo(uint64_t(expected), c.alignment));
    ErrorOr<InterpreterState::MemoryBlob &> blob = state.heapTable.addBlob(
        state.arena, c.size, c.alignment, 0, MemoryHandleAttr(), false);
    ASSERT_TRUE(blob) << blob.getError();
    EXPECT_EQ(blob->address, expected);
    EXPECT_EQ(blob->address % int64_t(c.alignment), 0);
    // The host bytes need the alignment too, not just the modelled address; the two are separate
    // numbers, and one being aligned says nothing about the other.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blob->getData()) % c.alignment, 0u);
    EXPECT_EQ(blob->refCount, 1);
    expected += int64_t(c.size);
  }

  // The first blob of a fresh table with a large alignment skips ahead.
  TestState fresh(target);
  ErrorOr<int64_t> aligned = fresh.allocateHeapMemory(1, 1024);
  ASSERT_TRUE(aligned);
  // Neither heap start is a multiple of 1024, so rounding has to apply to an empty table as well.
  // 1000000000 leaves a remainder of 512 and moves to 1000000512; 250000000 leaves 640 and moves
  // to 250000384.
  EXPECT_EQ(*aligned, int64_t(llvm::alignTo(uint64_t(base), 1024)));
}

TEST_P(MemoryModelTest, PlacementStopsBeforeTheRangeEnd) {
  // A blob must end strictly below the range end. One of exactly this size would end on the next
  // range's first address, where its end could not be told from the neighbour's start.
  int64_t room = end(MemoryKind::Stack) - start(MemoryKind::Stack);
  // The huge sizes guard against wrapping sums. Adding 2^64 - 4096 to the ptr64 stack start
  // 2000000000 wraps to 1999995904, which a plain comparison with the range end would accept.
  struct Case {
    const char *name;
    uint64_t size;
    uint64_t alignment;
    std::string error;
  } cases[] = {
      {"ends at the range end", uint64_t(room), 1,
       "interpreter is out of memory!"},
      {"size 2^63", uint64_t(1) << 63, 1, "interpreter is out of memory!"},
      {"size 2^64 - 1", std::numeric_limits<uint64_t>::max(), 8,
       "interpreter is out of memory!"},
      {"size 2^64 - 4096", std::numeric_limits<uint64_t>::max() - 4095, 4096,
       "interpreter is out of memory!"},
      {"alignment 0", 8, 0,
       "invalid memory alignment 0; expected a power of two up to 4096"},
      {"alignment 24", 8, 24,
       "invalid memory alignment 24; expected a power of two up to 4096"},
      {"alignment 8192", 8, 8192,
       "invalid memory alignment 8192; expected a power of two up to 4096"},
      {"alignment 2^63", 8, uint64_t(1) << 63,
       "invalid memory alignment 9223372036854775808; expected a power of "
       "two up to 4096"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(state.allocateStackMemory(c.size, c.alignment)), c.error);
    // A refused allocation must leave no blob behind, or the next case would be placed after it
    // and no longer start from an empty range.
    EXPECT_TRUE(state.stackTable.blobs.empty());
  }
  // The frame hears of every attempt, also of those that fail.
  EXPECT_EQ(state.notifications, int(std::size(cases)));

  // One byte less than the room fits; then nothing more does.
  ErrorOr<InterpreterState::MemoryBlob &> big =
      state.stackTable.addBlob(state.arena, 0, 1, 0, MemoryHandleAttr(), false);
  ASSERT_TRUE(big);
  // Placing a blob this big for real would allocate its bytes; a freed blob
  // of that size takes the room without them.
  state.stackTable.blobs.back().size = uint64_t(room - 1);
  state.stackTable.blobs.back().storage = std::monostate();
  // The edited blob ends at the range end minus 1. One more byte would end on the range end and is
  // refused, while an empty blob ends where it starts and still fits.
  EXPECT_EQ(errorOf(state.allocateStackMemory(1, 1)),
            "interpreter is out of memory!");
  // Unlike a heap allocation of size 0, an empty stack allocation gets a real address and a place
  // in the table.
  ErrorOr<int64_t> last = state.allocateStackMemory(0, 1);
  ASSERT_TRUE(last) << last.getError();
  EXPECT_EQ(*last, end(MemoryKind::Stack) - 1);
}

TEST_P(MemoryModelTest, AllocationsAreZeroFilledInTheirRanges) {
  int64_t h = heap(16);
  int64_t s = stack(16);
  ErrorOr<int64_t> p = state.allocatePersistentMemory(16, 8, 3);
  ASSERT_TRUE(p);
  EXPECT_TRUE(state.heapTable.contains(h));
  EXPECT_TRUE(state.stackTable.contains(s));
  EXPECT_TRUE(state.persistentTable.contains(*p));
  // The address space passed as the third argument is recorded on the blob; it plays no part in
  // choosing the address.
  EXPECT_EQ(state.persistentTable.blobs.back().addressSpace, 3u);
  for (int64_t address : {h, s, *p}) {
    ErrorOr<const uint8_t *> bytes = state.getReadableMemory(address, 16);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::vector<uint8_t>(*bytes, *bytes + 16),
              std::vector<uint8_t>(16, 0));
  }
  // A heap allocation of size 0 is the null address and places nothing.
  EXPECT_EQ(heap(0), 0);
  EXPECT_EQ(state.heapTable.blobs.size(), 1u);
  // Freeing the null address succeeds and does nothing, so the result of an empty heap allocation
  // can be freed like any other.
  EXPECT_TRUE(bool(state.freeHeapMemory(0)));
}

TEST_P(MemoryModelTest, AccessesAreCheckedWithoutOverflow) {
  // For both targets a is a multiple of 64, so b lands at a + 64 and the addresses after a's end
  // up to b belong to no blob.
  int64_t a = heap(8, 8);
  int64_t b = heap(8, 64); // leaves a gap after a
  int64_t gap = a + 8;
  ASSERT_LT(gap, b);
  uint64_t max = std::numeric_limits<uint64_t>::max();
  auto oob = [](int64_t address) {
    return "address is out-of-bounds: " + std::to_string(address);
  };
  // The address is resolved before the size is checked, so an empty access at b + 9 still fails.
  // For a + 1 with size 2^64 - 1, offset plus size wraps to 0; the size has to be compared with
  // the bytes left, here 7.
  struct Case {
    const char *name;
    int64_t address;
    uint64_t size;
    std::string error;
  } cases[] = {
      {"whole blob", a, 8, "<success>"},
      {"last byte", a + 7, 1, "<success>"},
      {"two bytes from the last", a + 7, 2,
       "memory access size 2 is out-of-bounds"},
      {"empty access at the end", a + 8, 0, "<success>"},
      {"empty access at the last blob's end", b + 8, 0, "<success>"},
      {"size 2^64 - 1", a + 1, max,
       "memory access size " + std::to_string(max) + " is out-of-bounds"},
      {"size 2^64 - 1 at the start", a, max,
       "memory access size " + std::to_string(max) + " is out-of-bounds"},
      {"size 2^63", a + 4, uint64_t(1) << 63,
       "memory access size 9223372036854775808 is out-of-bounds"},
      {"alignment gap", gap + 1, 1, oob(gap + 1)},
      {"null", 0, 1, "null address"},
      {"below every range", 5, 1, oob(5)},
      {"negative", -8, 1, oob(-8)},
      {"int64 min", std::numeric_limits<int64_t>::min(), 1,
       oob(std::numeric_limits<int64_t>::min())},
      {"past the last blob", b + 8 + 1, 0, oob(b + 9)},
      {"above every range", end(MemoryKind::Persistent), 1,
       oob(end(MemoryKind::Persistent))},
      {"int64 max", std::numeric_limits<int64_t>::max(), 0,
       oob(std::numeric_limits<int64_t>::max())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Reading and writing must agree on each case, so both paths are held to the same expected
    // text.
    EXPECT_EQ(errorOf(state.getReadableMemory(c.address, c.size)), c.error);
    EXPECT_EQ(errorOf(state.getWritableMemory(c.address, c.size,
                                              RegionMark::Data, 0)),
              c.error);
  }
}

TEST_P(MemoryModelTest, EndAddressesNameTheBlobTheyEnd) {
  // A zero-size blob at the start of the table.
  ErrorOr<InterpreterState::MemoryBlob &> first =
      state.heapTable.addBlob(state.arena, 0, 8, 0, MemoryHandleAttr(), false);
  ASSERT_TRUE(first);
  int64_t firstAddress = first->address;
  ErrorOr<InterpreterState::BlobAccess> access =
      state.getMemory(firstAddress, 0);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->blob, &state.heapTable.blobs[0]);

  // A following blob at the same address takes the lookup over.
  int64_t next = heap(8, 8);
  // An empty blob takes no room, so the next blob starts at the same address. Two blobs then claim
  // it, and the lookup must choose the later one, which is the one with bytes.
  EXPECT_EQ(next, firstAddress);
  access = state.getMemory(next, 0);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->blob, &state.heapTable.blobs[1]);

  // A zero-size blob followed by a gap is still found, as is the end of the
  // blob before a gap; the gap itself is out of bounds.
  ASSERT_TRUE(bool(state.heapTable.addBlob(state.arena, 0, 8, 0,
                                           MemoryHandleAttr(), false)));
  int64_t empty = state.heapTable.blobs.back().address;
  // The empty blob sits at firstAddress + 8, which is also the end of blobs[1], and this one goes
  // to firstAddress + 64. The lookup at + 8 must name the empty blob that starts there, not the
  // one that ends there.
  int64_t after = heap(8, 64);
  ASSERT_GT(after, empty + 1);
  access = state.getMemory(empty, 0);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->blob, &state.heapTable.blobs[2]);
  EXPECT_EQ(errorOf(state.getMemory(empty + 1, 0)),
            "address is out-of-bounds: " + std::to_string(empty + 1));
  access = state.getMemory(after + 8, 0);
  ASSERT_TRUE(access);
  // An offset equal to the blob's size is a valid result for an empty access, so callers must not
  // read a byte at the returned offset without asking for its size.
  EXPECT_EQ(access->offset, 8);
  EXPECT_EQ(errorOf(state.getMemory(after + 8, 1)),
            "memory access size 1 is out-of-bounds");
}

TEST_P(MemoryModelTest, FreeingReleasesOnlyBlobStarts) {
  int64_t a = heap(16, 8);
  int64_t b = heap(16, 64);
  ASSERT_LT(a + 16, b);
  // Inside the heap range, an address that starts no blob gets the cannot-free message, even in a
  // gap that a read would call out of bounds. The stack address fails earlier, as it lies outside
  // the heap range. It is the first stack blob, so its address is the range start.
  struct Case {
    const char *name;
    int64_t address;
    std::string error;
  } cases[] = {
      {"inside a blob", a + 4,
       "cannot free address " + std::to_string(a + 4) +
           ": it is not the start of a heap allocation"},
      {"in the gap before a blob", b - 8,
       "cannot free address " + std::to_string(b - 8) +
           ": it is not the start of a heap allocation"},
      {"at a blob's end", b + 16,
       "cannot free address " + std::to_string(b + 16) +
           ": it is not the start of a heap allocation"},
      {"stack memory", stack(8),
       "address is out-of-bounds: " + std::to_string(start(MemoryKind::Stack))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(state.freeHeapMemory(c.address)), c.error);
  }
  // Nothing was released by the failed frees.
  EXPECT_TRUE(bool(state.getReadableMemory(a, 16)));
  EXPECT_TRUE(bool(state.getReadableMemory(b, 16)));

  ASSERT_TRUE(bool(state.freeHeapMemory(b)));
  // A freed blob stays in the table without its bytes. That is why a late access or a second free
  // gets this message instead of an out-of-bounds one.
  EXPECT_EQ(errorOf(state.getReadableMemory(b, 1)),
            "accessing memory that was freed");
  EXPECT_EQ(errorOf(state.freeHeapMemory(b)),
            "accessing memory that was freed");
  // The freed blob keeps its place: the next blob follows it.
  int64_t c = heap(8, 8);
  // Addresses are not handed out again before the reset, so a pointer kept to the freed blob
  // cannot silently refer to a newer one.
  EXPECT_GE(c, b + 16);
}

TEST_P(MemoryModelTest, ReferenceCountsKeepBlobsAlive) {
  int64_t a = heap(8);
  // Sets a second reference by hand. The first free then takes the count from 2 to 1 and the bytes
  // stay; the second takes it to 0 and releases them.
  state.heapTable.blobs.back().refCount = 2;
  ASSERT_TRUE(bool(state.freeHeapMemory(a)));
  EXPECT_TRUE(bool(state.getReadableMemory(a, 8)));
  ASSERT_TRUE(bool(state.freeHeapMemory(a)));
  EXPECT_EQ(errorOf(state.getReadableMemory(a, 8)),
            "accessing memory that was freed");

  // An interned blob that nothing references starts at 0; a free moves it
  // below 0 and never releases it.
  ErrorOr<InterpreterState::MemoryBlob &> interned = state.heapTable.addBlob(
      state.arena, 8, 8, 0, MemoryHandleAttr(), /*interned=*/true);
  ASSERT_TRUE(interned);
  // Interned blobs start at 0, others at 1. The free below moves the count to -1, so release has
  // to depend on arriving at exactly 0, not on being at or below it.
  EXPECT_EQ(interned->refCount, 0);
  int64_t address = interned->address;
  ASSERT_TRUE(bool(state.freeHeapMemory(address)));
  EXPECT_TRUE(bool(state.getReadableMemory(address, 8)));
}

TEST_P(MemoryModelTest, DataWritesOverPointers) {
  // Four slots, with the tested pointer in the second one, so that writes starting one byte before
  // it or running past its end still stay inside the blob.
  int64_t holder = stack(4 * ptrSize());
  int64_t target = heap(8);
  int64_t p = int64_t(ptrSize());
  // A data write that covers a whole pointer removes its mark; one that cuts into a live pointer
  // is refused. With 8-byte pointers the slot is bytes 8 to 15: offset -1 with size 10 covers
  // bytes 7 to 16 and passes, while offset 7 with size 2 touches bytes 15 and 16 and fails.
  struct Case {
    const char *name;
    // Decides whether a partial overwrite is refused. Null resolves to no blob, and neither does
    // target + 4096, since the heap holds only the 8 bytes at target; such pointers lose their
    // mark and the write goes through.
    uint64_t stored; // the address the pointer holds
    int64_t offset;  // of the write, from the pointer
    uint64_t size;
    std::string error;
    bool markStays;
  } cases[] = {
      {"exactly over a live pointer", uint64_t(target), 0, uint64_t(p),
       "<success>", false},
      {"whole and more", uint64_t(target), -1, uint64_t(p + 2), "<success>",
       false},
      {"into the middle of a live pointer", uint64_t(target), p / 2, 1,
       "write clobbers a pointer region", true},
      {"over its start only", uint64_t(target), -1, 2,
       "write clobbers a pointer region", true},
      {"over its end only", uint64_t(target), p - 1, 2,
       "write clobbers a pointer region", true},
      {"into a null pointer", 0, p / 2, 1, "<success>", false},
      {"into a dangling pointer", uint64_t(target + 4096), 1, 1, "<success>",
       false},
      {"next to a live pointer", uint64_t(target), p, 4, "<success>", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int64_t at = holder + p;
    storePointer(at, c.stored);
    ASSERT_TRUE(pointerMarkAt(at));
    EXPECT_EQ(write(at + c.offset, c.size), c.error);
    // A refused write must leave the mark in place, otherwise a second attempt at the same write
    // would succeed.
    EXPECT_EQ(pointerMarkAt(at), c.markStays);
    // Leave no mark behind for the next case.
    state.getMemory(holder, 0)->blob->pointerMarks.reset();
  }
}

TEST_P(MemoryModelTest, PointerAndSymbolWritesMarkTheirSlot) {
  int64_t holder = stack(4 * ptrSize());
  int64_t p = int64_t(ptrSize());

  // Pointer and symbol slots both have exactly the pointer's size; half of it and twice of it fail
  // with the same message.
  EXPECT_EQ(write(holder, ptrSize() / 2, RegionMark::Pointer),
            "pointer write size is not equal to pointer bitwidth");
  EXPECT_EQ(write(holder, ptrSize() * 2, RegionMark::Symbol),
            "pointer write size is not equal to pointer bitwidth");

  // A symbol slot, then a pointer over it: one kind of thing per slot.
  ASSERT_EQ(write(holder, ptrSize(), RegionMark::Symbol), "<success>");
  EXPECT_TRUE(symbolMarkAt(holder));
  ASSERT_EQ(write(holder, ptrSize(), RegionMark::Pointer), "<success>");
  // Both marks are checked because a slot with two would be ambiguous to whoever reads it: setting
  // one kind has to clear the other.
  EXPECT_TRUE(pointerMarkAt(holder));
  EXPECT_FALSE(symbolMarkAt(holder));
  // And a symbol slot over that pointer.
  ASSERT_EQ(write(holder, ptrSize(), RegionMark::Symbol), "<success>");
  EXPECT_TRUE(symbolMarkAt(holder));
  EXPECT_FALSE(pointerMarkAt(holder));

  // Data cutting into a symbol slot fails; data covering it clears it.
  EXPECT_EQ(write(holder + 1, 1), "write clobbers a pointer region");
  EXPECT_TRUE(symbolMarkAt(holder));
  EXPECT_EQ(write(holder, ptrSize()), "<success>");
  EXPECT_FALSE(symbolMarkAt(holder));

  // A pointer slot that would overlap the next stored slot is refused.
  ASSERT_EQ(write(holder + p, ptrSize(), RegionMark::Symbol), "<success>");
  // With 8-byte pointers the symbol occupies bytes 8 to 15, and a slot at offset 1 would need
  // bytes 1 to 8, sharing byte 8. Covering only part of another slot is refused for pointers and
  // symbols as it is for data.
  EXPECT_EQ(write(holder + 1, ptrSize(), RegionMark::Pointer),
            "write clobbers a pointer region");
  EXPECT_EQ(write(holder + 1, ptrSize(), RegionMark::Symbol),
            "write clobbers a pointer region");
  EXPECT_FALSE(pointerMarkAt(holder + 1));
}

TEST_P(MemoryModelTest, MarksStayInsideTheirBlob) {
  stack(16);
  // The reference is used until the end of the test, so place no further stack blob in between:
  // adding to the table could move its blobs.
  InterpreterState::MemoryBlob &blob = state.stackTable.blobs.back();
  uint64_t p = ptrSize();
  // Pointer and symbol regions take their length from the pointer size and ignore the size given,
  // hence the -1. With 8-byte pointers, offset 8 ends at 16 and fits, while 9 ends at 17 and does
  // not. The largest offset would overflow if the length were simply added to it.
  struct Case {
    const char *name;
    int64_t offset, size;
    RegionMark mark;
    bool fits;
  } cases[] = {
      {"pointer at the last slot", int64_t(16 - p), -1, RegionMark::Pointer,
       true},
      {"pointer one byte further", int64_t(17 - p), -1, RegionMark::Pointer,
       false},
      {"symbol at a negative offset", -1, -1, RegionMark::Symbol, false},
      {"symbol at the end", 16, -1, RegionMark::Symbol, false},
      {"symbol far out", std::numeric_limits<int64_t>::max(), -1,
       RegionMark::Symbol, false},
      {"data up to the end", 8, 8, RegionMark::Data, true},
      {"data past the end", 8, 9, RegionMark::Data, false},
      {"empty data at the end", 16, 0, RegionMark::Data, true},
      {"data at a negative offset", -4, 2, RegionMark::Data, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ErrorOrSuccess marked = blob.setMarkedRegion(c.offset, c.size, p, c.mark);
    EXPECT_EQ(bool(marked), c.fits);
    if (!c.fits)
      EXPECT_EQ(std::string(marked.getError()),
                "region at offset " + std::to_string(c.offset) +
                    " does not fit in the blob's 16 bytes");
  }
}

TEST_P(MemoryModelTest, ConstantMemoryIsReadOnly) {
  auto handle =
      MemoryHandleAttr::get(&context, 4, llvm::ArrayRef<uint8_t>{1, 2, 3, 4});
  ErrorOr<int64_t> address = state.mapConstGlobalMemory(handle);
  ASSERT_TRUE(address);
  EXPECT_EQ(*address, start(MemoryKind::ConstGlobal));
  ErrorOr<const uint8_t *> bytes = state.getReadableMemory(*address + 1, 3);
  ASSERT_TRUE(bytes);
  EXPECT_EQ((*bytes)[0], 2);
  // The blob refers to the handle's own bytes and does not copy them. Writing through it would
  // change the attribute's data, which is why the write below is refused.
  EXPECT_EQ(*bytes, handle.getMemory().data + 1);
  EXPECT_EQ(write(*address, 1),
            "cannot write to memory blob that is not owned");

  // Mapped once until the reset, then placed anew.
  ErrorOr<int64_t> again = state.mapConstGlobalMemory(handle);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *address);
  // The second mapping finds the first and adds no blob. The reset has to forget that link
  // together with the blobs, or the next mapping would return an address whose blob is gone.
  EXPECT_EQ(state.constGlobalTable.blobs.size(), 1u);
  state.resetAfterRun();
  ErrorOr<int64_t> anew = state.mapConstGlobalMemory(handle);
  ASSERT_TRUE(anew);
  EXPECT_EQ(*anew, start(MemoryKind::ConstGlobal));
  EXPECT_EQ(state.constGlobalTable.blobs.size(), 1u);
}

TEST_P(MemoryModelTest, StoredAddressesReadBackZeroExtended) {
  // A freed blob takes the persistent range up to 2^31 without bytes, so the
  // next blob lies at or above 2^31.
  int64_t high = int64_t(1) << 31;
  int64_t base = start(MemoryKind::Persistent);
  // Neither current target takes this branch: the persistent range ends at 5000000000 and at
  // 2250000000, both above 2147483648. It matters only for targets added with lower ranges.
  if (end(MemoryKind::Persistent) <= high)
    GTEST_SKIP() << "the persistent range lies below 2^31";
  // True for ptr32 only, where the filler takes 2147483648 - 1750000000 = 397483648 bytes of
  // address room. The ptr64 range already starts above 2^31.
  if (base < high) {
    state.persistentTable.blobs.push_back(InterpreterState::MemoryBlob{
        base, uint64_t(high - base), 1, 0, std::monostate(), 0, std::nullopt,
        std::nullopt});
  }
  ErrorOr<int64_t> persistent = state.allocatePersistentMemory(8, 8, 0);
  ASSERT_TRUE(persistent) << persistent.getError();
  ASSERT_GE(*persistent, high);

  int64_t holder = stack(2 * ptrSize());
  storePointer(holder, uint64_t(*persistent));
  ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(holder, 0);
  ASSERT_TRUE(access);
  // For ptr32 the four stored bytes hold 2147483648. Sign extension would give -2147483648, which
  // resolves to no blob; the pointer would then look dangling and lose its protection against
  // partial writes.
  EXPECT_EQ(state.readStoredAddress(*access->blob, access->offset),
            *persistent);
  // The stored pointer resolves, so it still guards its bytes.
  EXPECT_EQ(write(holder + 1, 1), "write clobbers a pointer region");
  EXPECT_TRUE(pointerMarkAt(holder));
}

TEST_P(MemoryModelTest, CopyingMarksCopiesWholeSlotsOnly) {
  int64_t p = int64_t(ptrSize());
  int64_t target = heap(8);
  int64_t source = stack(uint64_t(2 * p + 8));
  int64_t destination = stack(uint64_t(2 * p + 8));
  // Pointers at 0 and at 1.5p of a 2p-byte range (0 and 12 of 16 bytes for
  // 8-byte pointers): the second one runs past the range's end and is not
  // copied.
  int64_t second = 2 * p - p / 2;
  // The source blob is 8 bytes longer than two pointers so that the second pointer fits in it
  // completely. For 8-byte pointers it covers bytes 12 to 19 of 24, crossing the end of the
  // 16-byte range copied first.
  storePointer(source, uint64_t(target));
  storePointer(source + second, uint64_t(target));
  ASSERT_TRUE(bool(state.copyMarkedRegions(source, destination, 2 * p)));
  EXPECT_TRUE(pointerMarkAt(destination));
  // Copying this mark would claim a full pointer at the destination although its last half lies
  // beyond the copied range.
  EXPECT_FALSE(pointerMarkAt(destination + second));
  // A range that holds both copies both.
  int64_t wide = stack(uint64_t(2 * p + 8));
  ASSERT_TRUE(bool(state.copyMarkedRegions(source, wide, 2 * p + 8)));
  EXPECT_TRUE(pointerMarkAt(wide));
  EXPECT_TRUE(pointerMarkAt(wide + second));

  // Symbol marks travel the same way.
  int64_t symbols = stack(uint64_t(p));
  ASSERT_EQ(write(symbols, ptrSize(), RegionMark::Symbol), "<success>");
  int64_t copy = stack(uint64_t(p));
  ASSERT_TRUE(bool(state.copyMarkedRegions(symbols, copy, uint64_t(p))));
  EXPECT_TRUE(symbolMarkAt(copy));

  // A range shorter than a pointer copies none; size 0 checks nothing.
  int64_t shortCopy = stack(uint64_t(p));
  ASSERT_TRUE(
      bool(state.copyMarkedRegions(source, shortCopy, uint64_t(p - 1))));
  EXPECT_FALSE(pointerMarkAt(shortCopy));
  // Two null addresses pass because a copy of size 0 looks up neither side; with size 1 the same
  // null destination is an error.
  EXPECT_TRUE(bool(state.copyMarkedRegions(0, 0, 0)));
  EXPECT_EQ(errorOf(state.copyMarkedRegions(source, 0, 1)), "null address");
  EXPECT_EQ(errorOf(state.copyMarkedRegions(
                source, destination, std::numeric_limits<uint64_t>::max())),
            "memory access size 18446744073709551615 is out-of-bounds");
}

TEST_P(MemoryModelTest, SymbolTableKeepsDistinctValues) {
  Builder b(&context);
  TypedAttr one = b.getI32IntegerAttr(1);
  TypedAttr two = b.getI64IntegerAttr(2);
  // Slots are numbered in order of first use. MLIR uniques attributes within a context, so an
  // equal value is the same attribute and gets its earlier slot back.
  EXPECT_EQ(state.addSymbolToSymbolTable(one), 0u);
  EXPECT_EQ(state.addSymbolToSymbolTable(two), 1u);
  EXPECT_EQ(state.addSymbolToSymbolTable(one), 0u);
  ErrorOr<TypedAttr &> symbol = state.getSymbol(1);
  ASSERT_TRUE(symbol);
  EXPECT_EQ(*symbol, two);
  EXPECT_EQ(errorOf(state.getSymbol(2)),
            "symbolic memory slot is out-of-bounds: 2");
  // The largest index must be compared as it stands: adding 1 to it first would wrap to 0 and look
  // valid.
  EXPECT_EQ(errorOf(state.getSymbol(std::numeric_limits<uint64_t>::max())),
            "symbolic memory slot is out-of-bounds: 18446744073709551615");
}

TEST_P(MemoryModelTest, InternalStackSlotsAreSizedByTheTarget) {
  Builder b(&context);
  Type pointerType = b.getIndexType();
  ErrorOr<PointerAttr> slot =
      state.allocateInternalStackFor(b.getI64Type(), pointerType);
  ASSERT_TRUE(slot) << slot.getError();
  EXPECT_TRUE(state.stackTable.contains(slot->getAddr()));
  EXPECT_EQ(slot->getType(), pointerType);
  EXPECT_EQ(state.stackTable.blobs.back().size, 8u);
  // Internal slots live in the ordinary stack table but do not notify the frame, unlike
  // allocateStackMemory.
  EXPECT_EQ(state.notifications, 0);
  // The none type has no size, so there is nothing to reserve, and the failure comes back as an
  // error instead of a blob of size 0.
  EXPECT_EQ(
      errorOf(state.allocateInternalStackFor(b.getNoneType(), pointerType)),
      "could not get result slot type size or alignment");
}

TEST_P(MemoryModelTest, EndOfRunResetReleasesEverything) {
  Builder b(&context);
  state.compilerGlobals[b.getStringAttr("g")] = b.getI32IntegerAttr(3);
  size_t settled = 0;
  for (int run = 0; run < 50; ++run) {
    for (int i = 0; i < 20; ++i) {
      heap(1000);
      stack(1000);
    }
    // Each run adds a different value, so a symbol table that survived the reset would grow with
    // every run.
    state.addSymbolToSymbolTable(b.getI32IntegerAttr(run));
    state.resetAfterRun();
    EXPECT_TRUE(state.heapTable.blobs.empty());
    EXPECT_TRUE(state.stackTable.blobs.empty());
    EXPECT_TRUE(state.symbolTable.empty());
    // Each run asks for 20 * 2 * 1000 = 40000 bytes. The arena must count none of them after the
    // reset, though it may hold on to memory for reuse, which is checked separately.
    EXPECT_EQ(state.arena.getBytesAllocated(), 0u);
    if (run == 0)
      settled = state.arena.getTotalMemory();
    // Memory does not grow with the number of runs.
    EXPECT_LE(state.arena.getTotalMemory(), settled);
  }
  EXPECT_EQ(state.executorResets, 50);
  // Placement starts over, and the compile-time globals stay.
  EXPECT_EQ(heap(8), start(MemoryKind::Heap));
  EXPECT_EQ(state.compilerGlobals.lookup(b.getStringAttr("g")),
            b.getI32IntegerAttr(3));
}

//===----------------------------------------------------------------------===//
// Targets the address scheme cannot model
//===----------------------------------------------------------------------===//

class NarrowTargetTest : public Q::Testing::DialectTestFixture {};

TEST_F(NarrowTargetTest, NarrowPointersAreAnErrorNotAStop) {
  const char *kMessage = "target index bitwidth smaller than 32 support TBD.";
  // 31 bits sits directly below the limit of 32. Its alignment of 32 does not help, because the
  // width alone decides.
  for (const char *layout : {"e-p:16:16", "e-p:31:32", "e-p:8:8"}) {
    SCOPED_TRACE(layout);
    TargetInfoAttr target = makeTarget(context, layout);
    EXPECT_EQ(errorOf(InterpreterState::checkTarget(target)), kMessage);
    EXPECT_EQ(errorOf(InterpreterState::getScaledAddress(target, 1000000000)),
              kMessage);
    // Constructing a state for such a target must work; the problem is kept in the target status,
    // and each allocation and mapping call returns it as an ordinary error.
    TestState state(target);
    EXPECT_EQ(errorOf(state.getTargetStatus()), kMessage);
    EXPECT_EQ(errorOf(state.allocateHeapMemory(8, 8)), kMessage);
    EXPECT_EQ(errorOf(state.allocateStackMemory(8, 8)), kMessage);
    EXPECT_EQ(errorOf(state.allocatePersistentMemory(8, 8, 0)), kMessage);
    EXPECT_EQ(errorOf(state.mapConstGlobalMemory(
                  MemoryHandleAttr::get(&context, "text"))),
              kMessage);
    // No range holds an address for this target, so a lookup reports a plain out-of-bounds address
    // and not the target's message, even for the usual 64-bit heap start.
    EXPECT_EQ(errorOf(state.getReadableMemory(1000000000, 1)),
              "address is out-of-bounds: 1000000000");
  }
  // Wide pointers outside address space 0 do not matter, nor does a missing
  // target or layout: those take 64-bit pointers.
  EXPECT_TRUE(bool(InterpreterState::checkTarget(
      makeTarget(context, "e-p:64:64-p1:16:16"))));
  EXPECT_TRUE(bool(InterpreterState::checkTarget(TargetInfoAttr())));
  // The context is passed separately because a null attribute has none to offer.
  TestState noTarget(&context, TargetInfoAttr());
  EXPECT_EQ(noTarget.heapTable.rangeStart, 1000000000);
  EXPECT_EQ(noTarget.getPointerSize(0), 8u);
}

TEST_F(NarrowTargetTest, PointerSizesFollowTheirAddressSpace) {
  TestState state(makeTarget(context, "e-p:64:64-p1:32:32-p2:20:32"));
  EXPECT_EQ(state.getPointerSize(0), 8u);
  EXPECT_EQ(state.getPointerSize(1), 4u);
  // Sizes round up to whole bytes: 20 bits need 3.
  EXPECT_EQ(state.getPointerSize(2), 3u);
  EXPECT_EQ(state.getPointerSize(3), 8u);
  ErrorOr<int64_t> holder = state.allocateStackMemory(16, 8);
  ASSERT_TRUE(holder);
  // The last argument selects the address space that sets the expected size: 4 bytes are right for
  // space 1 and wrong for space 0 below. The -1 further down matches no described space and takes
  // the 8 bytes of space 0.
  EXPECT_TRUE(
      bool(state.getWritableMemory(*holder, 4, RegionMark::Pointer, 1)));
  EXPECT_EQ(
      errorOf(state.getWritableMemory(*holder + 8, 4, RegionMark::Pointer, 0)),
      "pointer write size is not equal to pointer bitwidth");
  EXPECT_TRUE(
      bool(state.getWritableMemory(*holder + 8, 8, RegionMark::Pointer, -1)));
}

class IndexValueTest : public Q::Testing::DialectTestFixture {};

/// Index values read from attributes: 64-bit integers of any type, whatever
/// was read before, and nothing else.
TEST_F(IndexValueTest, ComeFromSixtyFourBitIntegers) {
  TestState state(makeTarget(context, "e-p:64:64-i64:64"));
  Builder b(&context);
  // The width of the type decides, not the value: a 32-bit 5 would fit but yields nothing. An
  // index counts as 64 bits wide.
  struct Case {
    Attribute attr;
    std::optional<int64_t> value;
  } cases[] = {
      {b.getIndexAttr(7), 7},
      {b.getI64IntegerAttr(-3), -3},
      {b.getIntegerAttr(b.getIndexType(), INT64_MIN), INT64_MIN},
      {b.getI32IntegerAttr(5), std::nullopt},
      {b.getBoolAttr(true), std::nullopt},
      {b.getF64FloatAttr(1.0), std::nullopt},
      {b.getStringAttr("7"), std::nullopt},
      {state.getIndexAttr(42), 42},
      {state.getIndexAttr(-42), -42},
  };
  // Twice over, so that the second pass reads what the first remembered,
  // with other attributes read in between.
  for (int pass = 0; pass < 2; ++pass)
    for (const Case &c : cases) {
      SCOPED_TRACE(pass);
      EXPECT_EQ(state.getIndexValue(c.attr), c.value);
    }
  // Many distinct values share the remembered entries; each still reads as
  // itself.
  std::vector<Attribute> many;
  for (int64_t i = 0; i < 2000; ++i)
    many.push_back(b.getIndexAttr(i * 7919));
  // The second pass comes after 2000 values have competed for the entries. A value whose entry was
  // taken over must be read from its attribute again, not answered with the one that replaced it.
  for (int pass = 0; pass < 2; ++pass)
    for (int64_t i = 0; i < 2000; ++i)
      ASSERT_EQ(state.getIndexValue(many[i]), i * 7919);
}

} // namespace

/// A remembered conversion answers only for its own input and type, however
/// many others share its entries, and survives the end-of-run reset.
TEST_F(IndexValueTest, RememberedConversionsAnswerTheirOwnKey) {
  TestState state(makeTarget(context, "e-p:64:64-i64:64"));
  Builder b(&context);
  Type types[] = {b.getI1Type(), b.getI8Type(), b.getIndexType()};
  std::vector<Attribute> inputs;
  for (int64_t i = 0; i < 300; ++i)
    inputs.push_back(b.getIndexAttr(i));
  // The result of (input i, type t) names both, so a mix-up shows.
  auto resultOf = [&](size_t i, size_t t) -> Attribute {
    // Input 12 with the third type gives "12:2", so a wrong answer shows in the failure message
    // which pair it belongs to.
    return b.getStringAttr(std::to_string(i) + ":" + std::to_string(t));
  };
  EXPECT_FALSE(state.lookupConversion(inputs[0], types[0]));
  for (size_t i = 0; i < inputs.size(); ++i)
    for (size_t t = 0; t < std::size(types); ++t) {
      state.rememberConversion(inputs[i], types[t], resultOf(i, t));
      // A conversion must be found directly after it was remembered, so a new one has to displace
      // an older one and not be dropped when its entry is taken.
      ASSERT_EQ(state.lookupConversion(inputs[i], types[t]), resultOf(i, t));
      // The same input to another type was not what was remembered.
      size_t other = (t + 1) % std::size(types);
      Attribute found = state.lookupConversion(inputs[i], types[other]);
      // Both outcomes are valid. For t = 2 the other type is 0, remembered two steps earlier and
      // possibly still there; for t = 0 it is type 1, not remembered yet. Only another key's
      // result would be wrong.
      ASSERT_TRUE(!found || found == resultOf(i, other));
    }
  // Every entry still found answers for its own key only.
  for (size_t i = 0; i < inputs.size(); ++i)
    for (size_t t = 0; t < std::size(types); ++t)
      if (Attribute found = state.lookupConversion(inputs[i], types[t]))
        ASSERT_EQ(found, resultOf(i, t));
  // Remembered afresh because some of the 900 pairs above may have displaced it. Without this, a
  // miss after the reset would not show whether the reset was the cause.
  state.rememberConversion(inputs[5], types[1], resultOf(5, 1));
  state.resetAfterRun();
  EXPECT_EQ(state.lookupConversion(inputs[5], types[1]), resultOf(5, 1));
}
