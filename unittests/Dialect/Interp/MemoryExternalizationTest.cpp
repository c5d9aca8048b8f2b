//===- MemoryExternalizationTest.cpp --------------------------------------===//
//
// Memory images on a target with 64-bit and one with 32-bit pointers:
// pointers carried out of a run and back in (twice), the numbering and
// sharing of blobs, reference counts, constant memory, store-to-memory
// constants, and images that are damaged or crafted.
//
//===----------------------------------------------------------------------===//

#include "MemoryTestSupport.h"

#include "llvm/ADT/StringExtras.h"

#include <limits>

using namespace mlir;
using namespace Q;
using namespace Q::Testing;

namespace {

// Drives one interpreter state through `externalizeMemory`, which turns pointers into memref
// images, and `internalizeMemory`, which places images and turns memrefs back into pointers. The
// usual path builds memory with `heap` and `write`, carries a pointer out, calls
// `state.resetAfterRun()` so that the image alone can supply the memory, carries it back in and
// reads through the new address. Addresses from before a reset must not be used to find placed
// memory; tests follow the returned pointers instead. Each test runs once per target in
// `kMemoryTargets`, so offsets that depend on the pointer width are written in terms of
// `ptrSize()`.
class MemoryExternalizationTest : public MemoryTest {
protected:
  /// The values carried out of the run; a failure fails the test.
  SmallVector<Attribute> externalize(ArrayRef<Attribute> values,
                                     std::optional<int64_t> self = {}) {
    // `externalizeMemory` rewrites the array it is given, so it works on a copy and the caller's
    // values stay available for comparison.
    SmallVector<Attribute> result(values);
    ErrorOrSuccess done = state.externalizeMemory(result, self);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
    // failure the caller goes on with whatever the array holds.
    EXPECT_TRUE(done) << done.getError();
    return result;
  }
  Attribute externalize(Attribute value, std::optional<int64_t> self = {}) {
    return externalize(ArrayRef<Attribute>{value}, self).front();
  }

  SmallVector<Attribute> internalize(ArrayRef<Attribute> values) {
    SmallVector<Attribute> result(values);
    // Values handed over in one call share one placement of an image, while separate calls place
    // it anew. Tests that need several pointers into the same placed memory must therefore pass
    // them together.
    ErrorOrSuccess done = state.internalizeMemory(result);
    EXPECT_TRUE(done) << done.getError();
    return result;
  }
  Attribute internalize(Attribute value) {
    return internalize(ArrayRef<Attribute>{value}).front();
  }
  std::string internalizeError(Attribute value) {
    Attribute values[] = {value};
    return errorOf(state.internalizeMemory(values));
  }

  // Accepts only a plain pointer; a memref that was not turned back is reported with its text. The
  // 0 then returned lets the test run on with the failure recorded instead of using an empty cast.
  int64_t addressOf(Attribute value) {
    auto pointer = dyn_cast<PointerAttr>(value);
    EXPECT_TRUE(pointer) << printed(value);
    return pointer ? pointer.getAddr() : 0;
  }

  const InterpreterState::MemoryBlob &blobAt(int64_t address) {
    // Asking for zero bytes looks up the blob without requiring a readable value at the address,
    // so an address in the middle of a blob works as well as its start.
    ErrorOr<InterpreterState::BlobAccess> access = state.getMemory(address, 0);
    EXPECT_TRUE(access) << access.getError();
    // The reference leads into the state's own tables and lasts no longer than the blob's entry
    // there, so it must not be kept across `resetAfterRun`. The address has to resolve, since the
    // result is dereferenced even after a failed expectation.
    return *access->blob;
  }

  /// Heap memory of a small linked structure: blob A holds an i32 at 0, a
  /// pointer to B at `ptrSize()` and a function value at `2 * ptrSize()`;
  /// blob B holds an i64 and a pointer back to A. Returns A's address.
  int64_t buildLinkedMemory() {
    // A takes 24 bytes with 8-byte pointers and 12 with 4-byte ones; B takes 16 or 12. With wide
    // pointers bytes 4 to 7 of A lie between the i32 and the pointer and are not written.
    int64_t a = heap(3 * ptrSize());
    int64_t b = heap(8 + ptrSize());
    write(a, i32(42));
    write(a + int64_t(ptrSize()), pointer(b));
    write(a + 2 * int64_t(ptrSize()), function("callee"));
    write(b, i64(-7));
    // Closes the cycle A to B to A. Both blobs must exist before either pointer is stored, which
    // is why the allocations come first.
    write(b + 8, pointer(a));
    return a;
  }

  /// Reads back what `buildLinkedMemory` stored, starting from A.
  void expectLinkedMemory(int64_t a) {
    EXPECT_EQ(read(a, i32(0).getType()), i32(42));
    EXPECT_EQ(read(a + 2 * int64_t(ptrSize()), function("callee").getType()),
              function("callee"));
    // B's address is taken from A's stored pointer, not from the caller, because placing an image
    // gives that slot a new value.
    int64_t b = addressOf(read(a + int64_t(ptrSize()), ptrType()));
    EXPECT_EQ(read(b, i64(0).getType()), i64(-7));
    // Comparing with the address passed in shows that the cycle leads back to this very blob and
    // not to a second copy of A.
    EXPECT_EQ(read(b + 8, ptrType()), pointer(a));
  }

  /// A memref in text, with `%p` standing for the pointer size.
  Attribute parseImage(std::string text) {
    std::string size = std::to_string(ptrSize());
    // Each search starts again at the front of the text. The loop ends because the digits put in
    // never form another `%p`.
    for (size_t at; (at = text.find("%p")) != std::string::npos;)
      text.replace(at, 2, size);
    return parseAttr(text);
  }
};

INSTANTIATE_TEST_SUITE_P(Targets, MemoryExternalizationTest,
                         ::testing::ValuesIn(kMemoryTargets),
                         [](const auto &info) { return info.param.name; });

TEST_P(MemoryExternalizationTest, ValuesWithoutPointersPassUnchanged) {
  // A live blob exists, so there would be memory to carry if one of the values were wrongly taken
  // for a pointer into it. The null pointer in the list counts as holding no memory and stays a
  // pointer in both directions.
  heap(8);
  Attribute values[] = {i32(5), parseAttr("[1, \"text\", @f]"),
                        UninitMemAttr::get(ptrType()), pointer(0)};
  EXPECT_EQ(externalize(values), ArrayRef<Attribute>(values));
  // Counted after externalizing and before internalizing, so that the later comparison shows that
  // bringing these values in places no blob.
  size_t before = blobCount();
  EXPECT_EQ(internalize(values), ArrayRef<Attribute>(values));
  EXPECT_EQ(blobCount(), before);
}

TEST_P(MemoryExternalizationTest, DanglingPointersCannotLeaveARun) {
  int64_t freed = heap(8);
  int64_t live = heap(8);
  // Freeing comes after both allocations. The freed blob keeps its entry in the table, which is
  // how its address gets a different message from one that belongs to no blob.
  ASSERT_TRUE(bool(state.freeHeapMemory(freed)));
  // The last blob allocated has 8 bytes, so an address 4096 beyond its start lies past everything
  // the run holds.
  int64_t pastEverything = live + 4096;
  struct Case {
    int64_t address;
    std::string cause;
  } cases[] = {
      {freed, "accessing memory that was freed"},
      {pastEverything,
       "address is out-of-bounds: " + std::to_string(pastEverything)},
      {7, "address is out-of-bounds: 7"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    // Nested in a list, next to a live pointer: nothing may slip through.
    Attribute values[] = {
        ArrayAttr::get(&context, {pointer(live), pointer(c.address)})};
    EXPECT_EQ(errorOf(state.externalizeMemory(values, std::nullopt)),
              "cannot carry pointer " + std::to_string(c.address) +
                  " out of the run: " + c.cause +
                  "; a value that leaves a run must not point to memory "
                  "that is gone");
  }
}

TEST_P(MemoryExternalizationTest, BlobsAreNumberedTableByTable) {
  // Allocated before the 16-byte blob, so that once freed it leaves a gap at the front of the heap
  // table. If freed blobs were numbered, the live one would get index 1 instead of 0.
  int64_t freed = heap(8);
  int64_t h = heap(16);
  ASSERT_TRUE(bool(state.freeHeapMemory(freed)));
  // The blob has 4 bytes, so `s + 4` points just past its end. That is still a valid pointer to
  // carry out, and it keeps offset 4 of this blob.
  int64_t s = stack(4, 4);
  auto text = MemoryHandleAttr::get(&context, "constant");
  int64_t c = *state.mapConstGlobalMemory(text);
  int64_t p0 = *state.allocatePersistentMemory(2, 2, 0);
  // Lives in address space 1 but in the same persistent table as the blob before it, so the two
  // are numbered 3 and 4 in order of allocation.
  int64_t p1 = *state.allocatePersistentMemory(8, 8, 1);

  // The pointers are passed in a different order from the tables, and the last two even in
  // reverse. Numbering must follow the tables (heap 0, stack 1, constant 2, persistent 3 and 4)
  // and not the order of the values.
  SmallVector<Attribute> images =
      externalize({pointer(h + 4), pointer(h), pointer(s + 4), pointer(c + 3),
                   pointer(p1, 1), pointer(p0)});
  struct Expected {
    int64_t index, offset;
  } expected[] = {{0, 4}, {0, 0}, {1, 4}, {2, 3}, {4, 0}, {3, 0}};
  MemoryModelAttr model = cast<MemRefAttr>(images.front()).getModel();
  for (auto [image, want] : llvm::zip(images, expected)) {
    auto memref = dyn_cast<MemRefAttr>(image);
    ASSERT_TRUE(memref) << printed(image);
    // All values of one call refer to one model; attributes are uniqued in the context, so this
    // equality means the very same object.
    EXPECT_EQ(memref.getModel(), model);
    EXPECT_EQ(memref.getIndex(), want.index);
    EXPECT_EQ(memref.getOffset(), want.offset);
  }
  // The memref keeps the type of the pointer it replaces, including its address space.
  EXPECT_EQ(cast<MemRefAttr>(images[4]).getType(), ptrType(1));
  EXPECT_FALSE(model.getSelfBlobIndex());

  // The freed blob takes no index; the constant keeps its own handle.
  ArrayRef<MemoryBlobAttr> blobs = model.getMemory().getValue();
  ASSERT_EQ(blobs.size(), 5u);
  MemoryKind kinds[] = {MemoryKind::Heap, MemoryKind::Stack,
                        MemoryKind::ConstGlobal, MemoryKind::Persistent,
                        MemoryKind::Persistent};
  uint64_t sizes[] = {16, 4, 8, 2, 8};
  uint32_t spaces[] = {0, 0, 0, 0, 1};
  for (size_t i = 0; i < blobs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blobs[i].getKind(), kinds[i]);
    EXPECT_EQ(blobs[i].getHandle().getMemory().size, sizes[i]);
    EXPECT_EQ(blobs[i].getAddressSpace(), spaces[i]);
  }
  EXPECT_EQ(blobs[2].getHandle(), text);
  EXPECT_EQ(blobs[1].getHandle().getMemory().alignment, 4u);
}

TEST_P(MemoryExternalizationTest, StoredPointersBecomeRegions) {
  // Two pointer slots followed by an i32: 20 bytes with wide pointers, 12 with narrow ones.
  int64_t a = heap(2 * ptrSize() + 4);
  int64_t b = heap(16);
  int64_t gone = heap(8);
  write(a, pointer(gone));
  write(a + int64_t(ptrSize()), pointer(b + 3));
  write(a + 2 * int64_t(ptrSize()), i32(-1));
  // Freed after its address was stored in A, which makes the first slot of A dangling. Unlike a
  // dangling pointer among the values themselves, one inside memory does not make the call fail.
  ASSERT_TRUE(bool(state.freeHeapMemory(gone)));

  auto memref = cast<MemRefAttr>(externalize(pointer(a)));
  MemoryBlobAttr blob = memref.getModel().getMemory().getValue()[0];
  ASSERT_EQ(blob.getPointerRegions().size(), 1u);
  // Reads as: at offset `ptrSize()` of this blob lies a pointer to blob 1, offset 3. The slot at
  // offset 0 gets no region because its target was freed.
  EXPECT_EQ(blob.getPointerRegions()[0],
            (PointerRegion{int64_t(ptrSize()), 1, 3}));
  EXPECT_TRUE(blob.getSymbolRegions().empty());
  // The pointer to freed memory leaves as zeros, so that no later run reads
  // an address of its own memory there; the other bytes stay.
  std::vector<uint8_t> expected(2 * ptrSize() + 4, 0);
  storeLittleEndian(expected.data() + ptrSize(), uint64_t(b + 3), ptrSize());
  // The i32 -1 is four bytes of 0xFF. It is plain data, so it passes into the image untouched and
  // without a region.
  storeLittleEndian(expected.data() + 2 * ptrSize(), 0xFFFFFFFF, 4);
  EXPECT_EQ(blob.getHandle().getMemory().getBytes(),
            ArrayRef<uint8_t>(expected));
  // The live memory itself is left as it was.
  EXPECT_EQ(loadLittleEndian(bytesAt(a, ptrSize()).data(), ptrSize()),
            uint64_t(gone));
}

TEST_P(MemoryExternalizationTest, SelfAddressMarksTheModelOfItsBlob) {
  int64_t a = heap(16);
  int64_t b = heap(16);
  // The self address is the start of A. The first value points 8 bytes into A and is marked all
  // the same, since the mark depends on the blob a value points into and not on its offset.
  SmallVector<Attribute> atStart = externalize({pointer(a + 8), pointer(b)}, a);
  auto intoSelf = cast<MemRefAttr>(atStart[0]);
  auto intoOther = cast<MemRefAttr>(atStart[1]);
  EXPECT_EQ(intoSelf.getModel().getSelfBlobIndex(), std::optional<int64_t>(0));
  EXPECT_FALSE(intoOther.getModel().getSelfBlobIndex());
  // The models differ in the self index while the blobs are shared: marking one value must not
  // give it a memory space of its own.
  EXPECT_EQ(intoSelf.getModel().getMemory(), intoOther.getModel().getMemory());

  // One byte past the start of A is inside the blob but is not its start, so neither model is
  // marked, not even that of the pointer to A.
  SmallVector<Attribute> inMiddle =
      externalize({pointer(a), pointer(b)}, a + 1);
  for (Attribute image : inMiddle)
    EXPECT_FALSE(cast<MemRefAttr>(image).getModel().getSelfBlobIndex());
}

TEST_P(MemoryExternalizationTest, ImagesRoundTripTwice) {
  int64_t a = buildLinkedMemory();
  // The state's own symbol table is left as it was.
  std::vector<TypedAttr> symbols = state.symbolTable;
  // Points to offset 4 and not to the start, so the offset also has to survive both rounds.
  Attribute first = externalize(pointer(a + 4));
  EXPECT_EQ(state.symbolTable, symbols);

  Attribute image = first;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Empties the state, so that what is read below can come only from the image.
    state.resetAfterRun();
    // The memref has offset 4, so the blob starts 4 bytes before the pointer that comes back.
    int64_t placed = addressOf(internalize(image)) - 4;
    expectLinkedMemory(placed);
    // Reference counts: one memref reaches A, and B through A; the cycle
    // back to A does not count again.
    EXPECT_EQ(blobAt(placed).refCount, 1);
    int64_t b = addressOf(read(placed + int64_t(ptrSize()), ptrType()));
    EXPECT_EQ(blobAt(b).refCount, 1);
    // Function values keep their marks, so the next image carries them.
    image = externalize(pointer(placed + 4));
    EXPECT_EQ(image, first) << printed(image) << "\n" << printed(first);
  }
  MemoryBlobAttr a0 =
      cast<MemRefAttr>(image).getModel().getMemory().getValue()[0];
  // The function value at `2 * ptrSize()` is A's one symbol slot; the i32 and the pointer to B
  // must not show up here.
  EXPECT_EQ(SmallVector<int64_t>(a0.getSymbolRegions()),
            SmallVector<int64_t>{2 * int64_t(ptrSize())});
}

TEST_P(MemoryExternalizationTest, SymbolsCarryTheirPointersAsCoordinates) {
  const int64_t p = int64_t(ptrSize());
  int64_t a = heap(2 * ptrSize());
  int64_t b = heap(8);
  int64_t gone = heap(8);
  // Symbol values that hold pointers, such as closures over memory.
  uint64_t slots[] = {state.addSymbolToSymbolTable(pointer(b + 2)),
                      state.addSymbolToSymbolTable(pointer(gone))};
  for (int i = 0; i < 2; ++i) {
    // Asking for the bytes with `RegionMark::Symbol` marks the slot as a symbol slot. Without the
    // mark, the number stored next would be carried as plain bytes and its symbol would be lost.
    ErrorOr<uint8_t *> bytes =
        state.getWritableMemory(a + i * p, ptrSize(), RegionMark::Symbol, 0);
    ASSERT_TRUE(bytes) << bytes.getError();
    storeLittleEndian(*bytes, slots[i], ptrSize());
  }
  ASSERT_TRUE(bool(state.freeHeapMemory(gone)));

  auto memref = cast<MemRefAttr>(externalize(pointer(a)));
  ArrayRef<TypedAttr> symbols = memref.getModel().getSymbols().getValue();
  ASSERT_EQ(symbols.size(), 2u);
  // Offset 2 in blob 1. B is the second heap blob, so its index is 1, and the coordinate holds no
  // address of this run.
  EXPECT_EQ(symbols[0], CoordinateAttr::get(2, 1, ptrType()));
  // A pointer to memory that is gone leaves as a null pointer.
  EXPECT_EQ(symbols[1], pointer(0));
  // The translation happens in the image; the table of the running state still holds the real
  // address.
  EXPECT_EQ(state.symbolTable[0], pointer(b + 2));

  state.resetAfterRun();
  int64_t placed = addressOf(internalize(memref));
  // Blobs are placed in image order, so the second entry of the heap table is B.
  int64_t placedB = state.heapTable.blobs[1].address;
  std::vector<uint8_t> bytes = bytesAt(placed, 2 * ptrSize());
  ASSERT_EQ(state.symbolTable.size(), 2u);
  // The slot is read back to find its entry, because placing an image may give its symbols new
  // numbers. The coordinate has become an address in the new B.
  EXPECT_EQ(state.symbolTable[loadLittleEndian(bytes.data(), ptrSize())],
            pointer(placedB + 2));
  EXPECT_EQ(state.symbolTable[loadLittleEndian(bytes.data() + p, ptrSize())],
            pointer(0));
  EXPECT_EQ(externalize(pointer(placed)), memref);
}

TEST_P(MemoryExternalizationTest, HighAddressesStayPointers) {
  if (ptrSize() != 4)
    GTEST_SKIP() << "only 32-bit addresses can have their top bit set";
  // The persistent range of a 32-bit target ends above 2^31; start it there
  // so that its first blob lies where sign extension would turn its
  // addresses negative.
  state.persistentTable.rangeStart = int64_t(1) << 31;
  ErrorOr<int64_t> high = state.allocatePersistentMemory(8, 8, 0);
  ASSERT_TRUE(high) << high.getError();
  ASSERT_EQ(*high, int64_t(1) << 31);
  write(*high, i64(3));
  int64_t holder = heap(4);
  // The stored address is 0x80000004, whose four bytes read as a signed number would give
  // -2147483644, an address that resolves to nothing. Addresses must therefore be zero-extended
  // when loaded.
  write(holder, pointer(*high + 4));

  Attribute first = externalize(pointer(holder));
  MemoryBlobAttr held =
      cast<MemRefAttr>(first).getModel().getMemory().getValue()[0];
  ASSERT_EQ(held.getPointerRegions().size(), 1u);
  // The slot at offset 0 leads to blob 1, offset 4. The holder is heap memory and gets index 0,
  // ahead of the persistent blob.
  EXPECT_EQ(held.getPointerRegions()[0], (PointerRegion{0, 1, 4}));

  state.resetAfterRun();
  int64_t placed = addressOf(internalize(first));
  // The start of the range set above outlives the reset, so the image's persistent blob lands at
  // the same high address again.
  EXPECT_EQ(read(placed, ptrType()), pointer((int64_t(1) << 31) + 4));
  EXPECT_EQ(read((int64_t(1) << 31), i64(0).getType()), i64(3));
  EXPECT_EQ(externalize(pointer(placed)), first);
}

TEST_P(MemoryExternalizationTest, OneCallPlacesAnImageOnce) {
  int64_t a = buildLinkedMemory();
  // An image holds all live blobs, whether or not a value reaches them, so this one travels too
  // and becomes blob 2.
  int64_t unreached = heap(8);
  SmallVector<Attribute> images =
      externalize({pointer(a), pointer(a + 4), pointer(a)});
  // The first and third values are the same attribute, leaving two distinct memrefs. This matters
  // for the reference counts below.
  EXPECT_EQ(images[0], images[2]);
  state.resetAfterRun();

  SmallVector<Attribute> pointers = internalize(images);
  // Three blobs, not nine: the three values share one model, which is placed once.
  EXPECT_EQ(state.heapTable.blobs.size(), 3u);
  EXPECT_EQ(addressOf(pointers[1]), addressOf(pointers[0]) + 4);
  EXPECT_EQ(pointers[0], pointers[2]);
  // Two distinct memrefs reach A, each also reaching B.
  int64_t placedA = addressOf(pointers[0]);
  // The repeated memref adds nothing: the pointers to A and to A + 4 count once each, and the
  // third value equals the first.
  EXPECT_EQ(blobAt(placedA).refCount, 2);
  int64_t placedB = addressOf(read(placedA + int64_t(ptrSize()), ptrType()));
  EXPECT_EQ(blobAt(placedB).refCount, 2);

  // A blob no memref reaches holds no reference: freeing it never frees it.
  int64_t placedUnreached = state.heapTable.blobs[2].address;
  // The distance between blobs 0 and 2 is the same as in the run the image came from.
  EXPECT_EQ(placedUnreached - state.heapTable.blobs[0].address, unreached - a);
  EXPECT_EQ(state.heapTable.blobs[2].refCount, 0);
  EXPECT_TRUE(bool(state.freeHeapMemory(placedUnreached)));
  EXPECT_FALSE(state.heapTable.blobs[2].isFreed());

  // A second call places the image again, apart from the first.
  Attribute again = internalize(images[0]);
  // Three more blobs join the three already there, since nothing is remembered between calls.
  EXPECT_EQ(state.heapTable.blobs.size(), 6u);
  EXPECT_NE(addressOf(again), placedA);
}

TEST_P(MemoryExternalizationTest, ConstantBlobsShareTheirHandle) {
  auto text = MemoryHandleAttr::get(&context, "shared bytes");
  int64_t c = *state.mapConstGlobalMemory(text);
  Attribute image = externalize(pointer(c + 2));
  state.resetAfterRun();

  int64_t placed = addressOf(internalize(image));
  const InterpreterState::MemoryBlob &blob = blobAt(placed);
  // Compares data pointers, not contents: the placed blob uses the bytes of the handle without
  // copying them. This is also why the write below has to be refused.
  EXPECT_EQ(blob.getData(), text.getMemory().data);
  EXPECT_EQ(errorOf(state.writeAttributeToMemory(placed, i32(0))),
            "cannot write to memory blob that is not owned");
  ErrorOr<int64_t> mapped = state.mapConstGlobalMemory(text);
  ASSERT_TRUE(mapped);
  // Mapping the same handle again finds the blob placed by the image instead of adding another.
  // The image pointed to offset 2, so the blob starts at `placed - 2`.
  EXPECT_EQ(*mapped, placed - 2);
}

TEST_P(MemoryExternalizationTest, ConstantsWithPointersTravelAsCopies) {
  int64_t target = heap(8);
  write(target, i64(99));
  ErrorOr<int64_t> constant = state.writeAttributeToConstantGlobalMemory(
      pointer(target), ptrSize(), ptrSize());
  ASSERT_TRUE(constant) << constant.getError();
  auto memref = cast<MemRefAttr>(externalize(pointer(*constant)));
  // The heap target is blob 0 and the constant follows as blob 1.
  MemoryBlobAttr blob = memref.getModel().getMemory().getValue()[1];
  // The stored pointer needs a new address in each run, which cannot be written into shared
  // constant bytes. The blob therefore travels as persistent memory, which has bytes of its own.
  EXPECT_EQ(blob.getKind(), MemoryKind::Persistent);
  EXPECT_EQ(blob.getPointerRegions().size(), 1u);

  state.resetAfterRun();
  int64_t placed = addressOf(internalize(memref));
  int64_t placedTarget = addressOf(read(placed, ptrType()));
  EXPECT_EQ(read(placedTarget, i64(0).getType()), i64(99));
}

TEST_P(MemoryExternalizationTest, StoreToMemoryBecomesStackMemory) {
  Attribute value = internalize(StoreToMemAttr::get(i64(5), ptrType()));
  int64_t address = addressOf(value);
  // The range from the start of stack memory to the start of constant memory is where stack
  // addresses lie, so the two bounds identify the table.
  EXPECT_GE(address, rangeStart(MemoryKind::Stack));
  EXPECT_LT(address, rangeStart(MemoryKind::ConstGlobal));
  EXPECT_EQ(bytesAt(address, 8),
            (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0}));

  // Nested: a constant pointer to a constant.
  Attribute nested = internalize(
      StoreToMemAttr::get(StoreToMemAttr::get(i32(3), ptrType()), ptrType()));
  // Two hops: the outer pointer leads to a slot that holds the inner pointer, which leads to the
  // 3.
  int64_t inner = addressOf(read(addressOf(nested), ptrType()));
  EXPECT_EQ(read(inner, i32(0).getType()), i32(3));

  // A memref inside the stored value is placed first.
  int64_t heapValue = heap(8);
  write(heapValue, i64(11));
  Attribute image = externalize(pointer(heapValue));
  state.resetAfterRun();
  Attribute stored =
      internalize(StoreToMemAttr::get(cast<TypedAttr>(image), ptrType()));
  int64_t placedHeap = addressOf(read(addressOf(stored), ptrType()));
  EXPECT_EQ(read(placedHeap, i64(0).getType()), i64(11));

  auto vectorType = VectorType::get({2}, IntegerType::get(&context, 32));
  // A vector type does not provide a size and alignment for memory, so no slot can be laid out for
  // the value.
  EXPECT_EQ(internalizeError(
                StoreToMemAttr::get(UninitMemAttr::get(vectorType), ptrType())),
            "could not get result slot type size or alignment");
  // A second state, built with an empty target attribute: without a target there is no layout to
  // store the value with.
  MemoryTestState noTarget(&context, TargetInfoAttr());
  Attribute values[] = {StoreToMemAttr::get(i64(5), ptrType())};
  EXPECT_EQ(errorOf(noTarget.internalizeMemory(values)),
            "store to memory requires a target model");
}

TEST_P(MemoryExternalizationTest, LoadingThroughAMemRefKeepsTheSelfBlob) {
  int64_t a = heap(2 * ptrSize());
  // Both slots point to the start of A, so the two loads below return the same pointer and differ
  // only in where it was loaded from.
  write(a, pointer(a));
  write(a + int64_t(ptrSize()), pointer(a));
  auto memref = cast<MemRefAttr>(externalize(pointer(a)));
  state.resetAfterRun();

  ErrorOr<TypedAttr> atStart = state.loadAttributeFromMemRef(memref, ptrType());
  ASSERT_TRUE(atStart) << atStart.getError();
  auto self = cast<MemRefAttr>(*atStart);
  // The address loaded from, offset 0 of blob 0, acts as the self address. The pointer found there
  // leads into that same blob, so its model is marked.
  EXPECT_EQ(self.getModel().getSelfBlobIndex(), std::optional<int64_t>(0));
  EXPECT_EQ(self.getOffset(), 0);
  // The load ends the run.
  EXPECT_EQ(blobCount(), 0u);

  // The same image entered at the second slot. The self address now lies in the middle of the
  // blob, so the result carries no mark although it points to A as before.
  auto second =
      MemRefAttr::get(memref.getModel(), 0, int64_t(ptrSize()), ptrType());
  ErrorOr<TypedAttr> inMiddle =
      state.loadAttributeFromMemRef(second, ptrType());
  ASSERT_TRUE(inMiddle) << inMiddle.getError();
  EXPECT_FALSE(cast<MemRefAttr>(*inMiddle).getModel().getSelfBlobIndex());

  ErrorOr<TypedAttr> value = state.loadAttributeFromMemRef(
      memref, VectorType::get({2}, i32(0).getType()));
  EXPECT_EQ(errorOf(value),
            "vector<2xi32> does not implement MemoryableTypeInterface");
  // A load that fails must end the run as well, leaving no placed blobs behind.
  EXPECT_EQ(blobCount(), 0u);
}

TEST_P(MemoryExternalizationTest, CyclesTerminate) {
  // Three heap blobs in a ring, and a blob that points to itself.
  Attribute image =
      parseImage("#interp.memref<{["
                 "(#interp.memory_handle<%p, \"0x0000000000000000\">, heap, "
                 "[(0, 1, 0)], []), "
                 "(#interp.memory_handle<%p, \"0x0000000000000000\">, heap, "
                 "[(0, 2, 0)], []), "
                 "(#interp.memory_handle<%p, \"0x0000000000000000\">, heap, "
                 "[(0, 0, 0)], []), "
                 "(#interp.memory_handle<%p, \"0x0000000000000000\">, heap, "
                 "[(0, 3, 0)], [])"
                 "], []}, 0, 0> : !llvm.ptr");
  ASSERT_TRUE(image);
  Attribute self =
      MemRefAttr::get(cast<MemRefAttr>(image).getModel(), 3, 0, ptrType());
  // Two starting points: `image` enters the ring at blob 0 and `self` reaches blob 3, which the
  // ring does not touch.
  SmallVector<Attribute> pointers = internalize({image, self});
  // In the ring each blob is reached once, and the pointer back to blob 0 adds no count. Blob 3 is
  // counted for its memref but not for its pointer to itself. A walk that did not stop at visited
  // blobs would run forever here.
  for (const InterpreterState::MemoryBlob &blob : state.heapTable.blobs)
    EXPECT_EQ(blob.refCount, 1);
  int64_t first = addressOf(pointers[0]);
  int64_t second = addressOf(read(first, ptrType()));
  int64_t third = addressOf(read(second, ptrType()));
  EXPECT_EQ(read(third, ptrType()), pointer(first));
}

/// Images that pass the attributes' verifiers but could make internalization
/// write outside a blob, alias another blob or lose a symbol: each is refused
/// before anything is placed. `%p` is the pointer size; blob 0 has 16 bytes,
/// blob 1 eight. The verifiers know only that pointers take at least four
/// bytes, so some slots fit only on a target with narrow pointers.
struct CraftedImage {
  const char *name;
  /// Refused only on a target with 8-byte pointers; placed on the other.
  bool wideOnly;
  // The text of blob 0's pointer regions and symbol slots, as two lists. A region is (offset, blob
  // index, offset in that blob).
  const char *regions0;
  // Leading bytes of blob 0 in hex; the test pads them with zeros to 16 bytes, so an empty text
  // gives a blob of zeros.
  const char *bytes0;
  const char *kind0;
  // The text of the image's symbol list; empty for an image without symbols.
  const char *symbols;
  // Blob index and offset of the memref, as in "1, 9" for offset 9 of blob 1.
  const char *memref;
  const char *error;
};

// Where it is used it is the image's single symbol, so 0 is the one valid symbol number.
const char kFunction[] = "#test<\"f\"> : () -> ()";

// The entries marked as wide only use offset 12 of 16 bytes: 12 + 8 = 20 does not fit, while 12 +
// 4 = 16 just does. In the entry with symbol number 4294967295 the bytes after the four 0xFF are
// zeros, so a slot at offset 4 reads the same number with either pointer width.
const CraftedImage kCraftedImages[] = {
    {"pointer cut by the end", true, "[(12, 1, 0)], []", "", "heap", "", "0, 0",
     "memory image blob #0: pointer at offset 12 does not fit in its 16 bytes"},
    {"symbol slot cut by the end", true, "[], [12]", "", "heap", kFunction,
     "0, 0",
     "memory image blob #0: symbol slot at offset 12 does not fit in its 16 "
     "bytes"},
    {"unknown symbol number", false, "[], [0]", "0x05", "heap", kFunction,
     "0, 0",
     "memory image blob #0: symbol slot at offset 0 names symbol 5 of 1"},
    {"huge symbol number", false, "[], [4]", "0x00000000FFFFFFFF", "heap",
     kFunction, "0, 0",
     "memory image blob #0: symbol slot at offset 4 names symbol 4294967295 "
     "of 1"},
    {"symbol without symbols", false, "[], [0]", "", "heap", "", "0, 0",
     "memory image blob #0: symbol slot at offset 0 names symbol 0 of 0"},
    {"constant symbol slot", false, "[], [0]", "", "const_global", kFunction,
     "0, 0",
     "memory image blob #0 is constant and cannot hold symbol slots; its "
     "bytes are shared and cannot be renumbered"},
    {"overlapping pointers", false, "[(0, 1, 0), (2, 1, 0)], []", "", "heap",
     "", "0, 0",
     "memory image blob #0: stored values at offsets 0 and 2 overlap"},
    {"pointer over a symbol", false, "[(0, 1, 0)], [0]", "", "heap", kFunction,
     "0, 0", "memory image blob #0: stored values at offsets 0 and 0 overlap"},
    {"memref past its blob", false, "[], []", "", "heap", "", "1, 9",
     "memref offset 9 lies outside blob #1, which has 8 bytes"},
    {"memref before its blob", false, "[], []", "", "heap", "", "0, -1",
     "memref offset -1 lies outside blob #0, which has 16 bytes"},
    {"memref far past its blob", false, "[], []", "", "heap", "",
     "0, 9223372036854775807",
     "memref offset 9223372036854775807 lies outside blob #0, which has 16 "
     "bytes"},
    {"coordinate outside the image", false, "[], []", "", "heap",
     "#interp<coord(0, 2)> : !llvm.ptr", "0, 0",
     "memory image symbol #0 points to offset 0 of blob #2, which the image "
     "does not hold"},
    {"coordinate past its blob", false, "[], []", "", "heap",
     "#interp<coord(9, 1)> : !llvm.ptr", "0, 0",
     "memory image symbol #0 points to offset 9 of blob #1, which the image "
     "does not hold"},
    {"address of another run", false, "[], []", "", "heap",
     "#interp.pointer<1000000000> : !llvm.ptr", "0, 0",
     "memory image symbol #0 holds the address 1000000000 of another run; "
     "images hold pointers as coordinates"},
    {"memref in a symbol", false, "[], []", "", "heap",
     "#interp.memref<{[(#interp.memory_handle<1, \"0x00\">, heap, [], [])], "
     "[]}, 0, 0> : !llvm.ptr",
     "0, 0", "memory image symbol #0 holds a memory reference of its own"},
};

TEST_P(MemoryExternalizationTest, CraftedImagesAreRefusedBeforeAnyWrite) {
  for (const CraftedImage &c : kCraftedImages) {
    SCOPED_TRACE(c.name);
    std::string bytes0 = *c.bytes0 ? c.bytes0 : "0x";
    // 34 characters are "0x" and 32 hex digits, which make 16 bytes.
    if (bytes0.size() < 34)
      bytes0.append(34 - bytes0.size(), '0');
    Attribute image = parseImage(
        std::string("#interp.memref<{[(#interp.memory_handle<%p, \"") + bytes0 +
        "\">, " + c.kind0 + ", " + c.regions0 +
        "), (#interp.memory_handle<%p, \"0x0000000000000000\">, heap, [], "
        "[])], [" +
        c.symbols + "]}, " + c.memref + "> : !llvm.ptr");
    ASSERT_TRUE(image);
    // After a sound image and a store-to-memory constant, neither of which
    // may be placed either.
    Attribute values[] = {
        StoreToMemAttr::get(i64(1), ptrType()),
        parseImage("#interp.memref<{[(#interp.memory_handle<8, \"0x01\">, "
                   "heap, [], [])], []}, 0, 0> : !llvm.ptr"),
        image};
    // The crafted image comes last, so placing values one by one while checking them would leave
    // traces of the first two. All values have to be checked before the first is placed.
    ErrorOrSuccess result = state.internalizeMemory(values);
    if (c.wideOnly && ptrSize() == 4) {
      EXPECT_TRUE(result) << result.getError();
      // On this target the image was placed, so the state is emptied by hand; the next case
      // expects to find no blobs.
      state.resetAfterRun();
      continue;
    }
    EXPECT_EQ(errorOf(result), c.error);
    EXPECT_EQ(blobCount(), 0u);
    // Symbols count as placed too: a refused image must not leave entries in the state's table.
    EXPECT_TRUE(state.symbolTable.empty());
  }
}

TEST_P(MemoryExternalizationTest, UnknownMemoryKindsAreRefused) {
  auto handle = MemoryHandleAttr::get(&context, 8, ArrayRef<uint8_t>{0, 0});
  auto blob =
      MemoryBlobAttr::get(handle, static_cast<MemoryKind>(7), {}, {}, 0);
  auto model =
      MemoryModelAttr::get(&context, MemorySpaceAttr::get(&context, {blob}),
                           SymbolArrayAttr::get(&context, {}), std::nullopt);
  // The kind selects the table a blob goes into, so a number without a table has to be refused
  // before placement.
  EXPECT_EQ(internalizeError(MemRefAttr::get(model, 0, 0, ptrType())),
            "memory image blob #0 has unknown memory kind 7");
  EXPECT_EQ(blobCount(), 0u);
}

/// Every field of every stored pointer, symbol slot and memref of a real
/// image set to each boundary value in turn, every symbol number damaged and
/// every blob cut short: the image is either refused, placing nothing, or
/// placed with every stored pointer resolving, and carried out again.
TEST_P(MemoryExternalizationTest, DamagedImagesNeverPointOutsideTheirBlobs) {
  int64_t a = buildLinkedMemory();
  // With wide pointers the offset 4 falls between the i32 and the pointer to B; a memref needs an
  // offset inside its blob, not a stored value there.
  auto original = cast<MemRefAttr>(externalize(pointer(a + 4)));
  MemoryModelAttr model = original.getModel();
  ArrayRef<MemoryBlobAttr> blobs = model.getMemory().getValue();
  const int64_t p = int64_t(ptrSize());
  // Chosen around the edges of the blobs: `16 - p` is the last offset at which a pointer fits into
  // 16 bytes and one more is too far, while `3 * p` is the size of A and one more lies past its
  // end. The extreme values would overflow if an offset were added to a size before being checked.
  const int64_t boundaries[] = {-1,
                                0,
                                1,
                                p - 1,
                                8,
                                16 - p,
                                16 - p + 1,
                                3 * p,
                                3 * p + 1,
                                std::numeric_limits<int64_t>::max(),
                                std::numeric_limits<int64_t>::min()};

  // Rebuilds the image with one field of one blob replaced.
  auto withBlob = [&](size_t index, MemoryBlobAttr blob) {
    SmallVector<MemoryBlobAttr> changed(blobs);
    changed[index] = blob;
    return changed;
  };
  // Runs the verifier by hand and swallows its diagnostics. Creating an attribute whose contents
  // fail verification trips an assertion in builds that have them, so candidates are tested before
  // the memory space is built.
  auto verifies = [&](ArrayRef<MemoryBlobAttr> all) {
    bool valid = false;
    collectErrors(context, [&] {
      valid = succeeded(MemorySpaceAttr::verify(
          [&] { return emitError(UnknownLoc::get(&context)); }, all));
    });
    return valid;
  };
  // A memref to A's first field in an image of the given blobs.
  auto withSpace = [&](ArrayRef<MemoryBlobAttr> all) -> Attribute {
    // Symbols are taken over unchanged, and the memref keeps the index 0 and offset 4 of the
    // original.
    auto space = MemorySpaceAttr::get(&context, all);
    return MemRefAttr::get(
        MemoryModelAttr::get(&context, space, model.getSymbols(), std::nullopt),
        0, 4, ptrType());
  };
  std::vector<std::pair<std::string, Attribute>> damaged;
  for (size_t index = 0; index < blobs.size(); ++index) {
    MemoryBlobAttr blob = blobs[index];
    for (size_t r = 0; r < blob.getPointerRegions().size(); ++r) {
      for (int field = 0; field < 3; ++field) {
        for (int64_t value : boundaries) {
          SmallVector<PointerRegion> regions(blob.getPointerRegions());
          // Points into the local copy of the regions, so that one loop over `field` can set the
          // offset, the blob index and the offset in that blob.
          int64_t *slot[] = {&regions[r].offset, &regions[r].blobIndex,
                             &regions[r].blobOffset};
          *slot[field] = value;
          SmallVector<MemoryBlobAttr> all = withBlob(
              index, MemoryBlobAttr::get(blob.getHandle(), blob.getKind(),
                                         regions, blob.getSymbolRegions(),
                                         blob.getAddressSpace()));
          // Drops what the verifier already rejects; what stays in the list is left for
          // internalization to judge.
          if (!verifies(all))
            continue;
          damaged.emplace_back("blob " + std::to_string(index) + " region " +
                                   std::to_string(r) + " field " +
                                   std::to_string(field) + " = " +
                                   std::to_string(value),
                               withSpace(all));
        }
      }
    }
    for (size_t s = 0; s < blob.getSymbolRegions().size(); ++s) {
      for (int64_t value : boundaries) {
        SmallVector<int64_t> symbols(blob.getSymbolRegions());
        symbols[s] = value;
        SmallVector<MemoryBlobAttr> all = withBlob(
            index, MemoryBlobAttr::get(blob.getHandle(), blob.getKind(),
                                       blob.getPointerRegions(), symbols,
                                       blob.getAddressSpace()));
        if (!verifies(all))
          continue;
        damaged.emplace_back("blob " + std::to_string(index) + " symbol " +
                                 std::to_string(s) + " = " +
                                 std::to_string(value),
                             withSpace(all));
      }
      // The symbol number stored in the slot.
      for (uint64_t number :
           {uint64_t(1), uint64_t(0xFF), uint64_t(1) << 31, ~uint64_t(0)}) {
        SmallVector<uint8_t> bytes(blob.getHandle().getMemory().getBytes());
        // Writes exactly one pointer width, so with 4-byte pointers the largest number becomes
        // 0xFFFFFFFF and nothing beyond the slot changes.
        storeLittleEndian(bytes.data() + blob.getSymbolRegions()[s], number, p);
        auto handle = MemoryHandleAttr::get(
            &context, blob.getHandle().getMemory().alignment, bytes);
        damaged.emplace_back(
            "blob " + std::to_string(index) + " symbol number " +
                std::to_string(number),
            withSpace(withBlob(
                index, MemoryBlobAttr::get(
                           handle, blob.getKind(), blob.getPointerRegions(),
                           blob.getSymbolRegions(), blob.getAddressSpace()))));
      }
    }
  }
  for (int64_t value : boundaries)
    for (int64_t index : {int64_t(0), int64_t(1)})
      damaged.emplace_back("memref " + std::to_string(index) + " offset " +
                               std::to_string(value),
                           MemRefAttr::get(model, index, value, ptrType()));
  // Every truncation of every blob's bytes.
  for (size_t index = 0; index < blobs.size(); ++index) {
    MemoryBlobAttr blob = blobs[index];
    AlignedBlob bytes = blob.getHandle().getMemory();
    // Lengths run from 0 to one less than the full size; the uncut blob is not damaged. Regions
    // stay as they were, so a cut may leave a slot partly or wholly outside the bytes.
    for (uint64_t length = 0; length < bytes.size; ++length) {
      auto handle = MemoryHandleAttr::get(&context, bytes.alignment,
                                          bytes.getBytes().take_front(length));
      SmallVector<MemoryBlobAttr> all = withBlob(
          index,
          MemoryBlobAttr::get(handle, blob.getKind(), blob.getPointerRegions(),
                              blob.getSymbolRegions(), blob.getAddressSpace()));
      if (!verifies(all))
        continue;
      damaged.emplace_back("blob " + std::to_string(index) + " cut to " +
                               std::to_string(length) + " bytes",
                           withSpace(all));
    }
  }
  // Guards against an empty test: if the verifier rejected nearly everything, the loop below would
  // pass without checking much.
  ASSERT_GT(damaged.size(), 40u);

  size_t accepted = 0, refused = 0;
  for (auto &[name, image] : damaged) {
    SCOPED_TRACE(name);
    // An accepted image stays placed, so the state is emptied before each one. Otherwise the check
    // for zero blobs after a refusal would count the previous image.
    state.resetAfterRun();
    Attribute values[] = {image};
    if (!state.internalizeMemory(values)) {
      ++refused;
      EXPECT_EQ(blobCount(), 0u);
      continue;
    }
    ++accepted;
    // On success the array holds the pointer in place of the memref, so its address can be looked
    // up directly.
    EXPECT_TRUE(state.resolvesToBlob(addressOf(values[0])));
    // The linked structure consists of heap blobs alone and no damage changes a kind, so the heap
    // table covers everything placed.
    for (const InterpreterState::MemoryBlob &blob : state.heapTable.blobs) {
      // A blob without stored pointers may have no marks at all.
      if (!blob.pointerMarks)
        continue;
      // Each set bit is the offset of a stored pointer. The address found there must belong to
      // some blob, or the damaged image has made the memory point outside itself.
      for (unsigned i : blob.pointerMarks->set_bits())
        EXPECT_TRUE(state.resolvesToBlob(state.readStoredAddress(blob, i)));
    }
    // The values are pointers by now, so this carries the placed memory out again and shows that
    // it is still fit for a further image.
    EXPECT_TRUE(bool(state.externalizeMemory(values, std::nullopt)));
  }
  // Boundaries inside the blobs place fine; the others are refused.
  EXPECT_GT(accepted, 0u);
  // Both outcomes must occur; a check that refused everything, or nothing, would otherwise go
  // unnoticed.
  EXPECT_GT(refused, 0u);
}

} // namespace
