//===- InterpreterBytecodeTest.cpp ----------------------------------------===//
//
// The interp dialect's records are checked byte by byte through a small
// writer and a table reader of MLIR's primitive encodings, and whole files
// through MLIR's own bytecode writer and reader, with every truncation and a
// table of damaged fields.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterDialect.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBufferRef.h"
#include "llvm/Support/raw_ostream.h"

#include "TestUtils/DialectBytecodeSweeps.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;

namespace {

using namespace Q::Testing;

/// Records hold signed numbers and the handles' blobs.
class EntryWriter : public TableBytecodeWriter {
public:
  // Both encodings are requested up front: addresses, offsets and indices are zigzag numbers, and
  // a handle's bytes are a length followed by the raw data.
  EntryWriter() : TableBytecodeWriter({.signedVarInts = true, .blobs = true}) {}
};

// Declared ahead of its body because the fixture alias below takes the function as a template
// argument.
std::vector<Attribute> buildEncodable(MLIRContext &ctx);

using InterpreterBytecodeTest =
    DialectBytecodeTest<InterpreterDialect, EntryWriter, buildEncodable>;

/// One attribute of each class, with the corner cases of each field.
std::vector<Attribute> buildEncodable(MLIRContext &ctx) {
  // The list is built anew for whatever context is passed in, and the file test compares two such
  // lists by position. Its order and contents must therefore depend on nothing but this code.
  Builder b(&ctx);
  Type i32 = b.getI32Type(), i64 = b.getI64Type();
  auto handle = MemoryHandleAttr::get(&ctx, 8, std::vector<uint8_t>(16, 1));
  auto text = MemoryHandleAttr::get(&ctx, "quoted \" text\n");
  // The regions are valid only for the space built below: the slot at 0 addresses offset 4 of blob
  // 1, and the slot at 8 addresses offset 16 of blob 0, this blob's own end. The symbol slot at 12
  // ends at 16, the last place that fits.
  auto heap = MemoryBlobAttr::get(handle, MemoryKind::Heap,
                                  {{0, 1, 4}, {8, 0, 16}}, {12}, 0);
  // Outside a memory space, regions are not checked against the blobs.
  auto loose =
      MemoryBlobAttr::get(handle, MemoryKind::Stack, {{-8, 7, -1}}, {3, -2}, 0);
  // The largest address space a 32-bit field can hold; the malformed records try the next value,
  // 2^32.
  auto constant = MemoryBlobAttr::get(text, MemoryKind::ConstGlobal, {}, {},
                                      std::numeric_limits<uint32_t>::max());
  // No bytes, alignment 1 and no regions: the zero counts must survive writing and reading.
  auto empty = MemoryBlobAttr::get(MemoryHandleAttr::get(&ctx, 1, {}),
                                   MemoryKind::Persistent, {}, {}, 1);
  // The order matters: heap points at index 1, which has to be the text blob with its 14 bytes.
  // With the empty blob there, offset 4 would lie outside and the space would not verify.
  auto space = MemorySpaceAttr::get(&ctx, {heap, constant, empty});
  // One builtin attribute and one from this dialect, so a symbol array refers to both sorts.
  auto symbols = SymbolArrayAttr::get(
      &ctx, {b.getI32IntegerAttr(7), CoordinateAttr::get(int64_t(4), 1, i64)});
  auto model = MemoryModelAttr::get(&ctx, space, symbols, std::nullopt);
  // Index 2 is the last of the three blobs, the highest that is still in range.
  auto selfModel = MemoryModelAttr::get(&ctx, space, symbols, int64_t(2));
  // The int64 minimum and maximum exercise the full width of the zigzag encoding, and the uint64
  // maximum that of the plain one. Nested attributes are also listed on their own, so each record
  // type is written directly and not just through its parent.
  return {
      PointerAttr::get(0, i64),
      PointerAttr::get(std::numeric_limits<int64_t>::min(), i32),
      PointerAttr::get(std::numeric_limits<int64_t>::max(), i64),
      handle,
      text,
      MemoryHandleAttr::get(&ctx, 4096, {}),
      heap,
      loose,
      constant,
      empty,
      space,
      MemorySpaceAttr::get(&ctx, {}),
      MemRefAttr::get(model, 2, -5, i64),
      MemRefAttr::get(selfModel, 0, std::numeric_limits<int64_t>::max(), i32),
      StoreToMemAttr::get(b.getI64IntegerAttr(5), i64),
      UninitMemAttr::get(b.getF32Type()),
      model,
      selfModel,
      MemoryModelAttr::get(&ctx, MemorySpaceAttr::get(&ctx, {}),
                           SymbolArrayAttr::get(&ctx, {}), std::nullopt),
      symbols,
      SymbolArrayAttr::get(&ctx, {}),
      CoordinateAttr::get(&ctx, std::numeric_limits<uint64_t>::max(), 0, i32),
  };
}

// Runs the shared typed suite with this fixture, whose alias supplies the dialect, the writer and
// the attribute list.
INSTANTIATE_TYPED_TEST_SUITE_P(Interpreter, DialectBytecodeSweeps,
                               InterpreterBytecodeTest);

// Pins the stored form, since a round trip alone would not notice a change made to writer and
// reader together. A record is a code from 0 to 9 followed by its fields; a change to a code or to
// the order of fields breaks files already written.
TEST_F(InterpreterBytecodeTest, RecordsHaveTheStoredLayout) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  Type i64 = b.getI64Type();
  auto handle = MemoryHandleAttr::get(
      &ctx, 8, llvm::ArrayRef<uint8_t>{0xAB, 0xCD, 0, 0, 0, 0, 0, 0});
  // The fields of the blob have distinct values where they can, so swapped fields show up: slot 1,
  // target offset 7, symbol slot 4, address space 5.
  auto blob =
      MemoryBlobAttr::get(handle, MemoryKind::Persistent, {{1, 0, 7}}, {4}, 5);
  auto space = MemorySpaceAttr::get(&ctx, {blob});
  auto symbols = SymbolArrayAttr::get(&ctx, {b.getI32IntegerAttr(1)});
  auto model = MemoryModelAttr::get(&ctx, space, symbols, std::nullopt);
  // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so address -3 is stored as 5. A model without a self
  // index stores -1, which becomes 1, while self index 0 stays 0. Attributes and types are
  // numbered in separate tables from 0: the stored value and the type of a StoreToMemAttr are both
  // reference 0, whereas a model's space and symbols are 0 and 1. A handle ends in a flag byte, 1
  // for the string kind.
  struct Case {
    Attribute attr;
    Bytes bytes;
  } cases[] = {
      {PointerAttr::get(-3, i64), concat({varInt(0), varInt(zigzag(-3)), {1}})},
      // The type is the first reference of its table in each record.
      {handle, concat({varInt(1),
                       varInt(8),
                       varInt(8),
                       {0xAB, 0xCD, 0, 0, 0, 0, 0, 0},
                       {0}})},
      {MemoryHandleAttr::get(&ctx, "hi"),
       concat({varInt(1), varInt(16), varInt(2), {'h', 'i'}, {1}})},
      {blob, concat({varInt(2), varInt(0), varInt(3), varInt(1),
                     varInt(zigzag(1)), varInt(zigzag(0)), varInt(zigzag(7)),
                     varInt(1), varInt(zigzag(4)), varInt(5)})},
      {space, concat({varInt(3), varInt(1), varInt(0)})},
      {MemRefAttr::get(model, 0, -2, i64),
       concat(
           {varInt(4), varInt(0), varInt(0), varInt(zigzag(-2)), varInt(0)})},
      {StoreToMemAttr::get(b.getI32IntegerAttr(1), i64),
       concat({varInt(5), varInt(0), varInt(0)})},
      {UninitMemAttr::get(i64), concat({varInt(6), varInt(0)})},
      {model, concat({varInt(7), varInt(0), varInt(1), varInt(zigzag(-1))})},
      {MemoryModelAttr::get(&ctx, space, symbols, int64_t(0)),
       concat({varInt(7), varInt(0), varInt(1), varInt(0)})},
      {symbols, concat({varInt(8), varInt(1), varInt(0)})},
      {CoordinateAttr::get(&ctx, 300, 2, i64),
       concat({varInt(9), varInt(300), varInt(2), varInt(0)})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(printed(c.attr));
    expectBytes(c.attr, c.bytes);
  }
  // The pointer record's type reference: index 0 of the type table.
  EntryWriter writer;
  ASSERT_TRUE(succeeded(
      getInterface().writeAttribute(PointerAttr::get(-3, i64), writer)));
  // The varint of 0 is the single byte 1, its low bit marking a one-byte length. This ties the
  // literal 1 in the first row to a type reference.
  EXPECT_EQ(writer.bytes.back(), varInt(0).front());
}

// Attributes of other dialects must be declined, even those that interp attributes may contain,
// such as an i32 integer.
TEST_F(InterpreterBytecodeTest, OnlyInterpAttributesAreWritten) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  expectNoEntry(b.getI32IntegerAttr(1));
  expectNoEntry(TypeAttr::get(b.getI32Type()));

  // With no bytes to read, an attempt to fetch a type code would fail for lack of data. The
  // expected message shows that the type reader gives up before that; it says attribute although a
  // type was asked for.
  Bytes nothing;
  TableBytecodeReader reader(&ctx, nothing);
  Type type;
  std::vector<std::string> errors =
      collectErrors(ctx, [&] { type = getInterface().readType(reader); });
  EXPECT_FALSE(type);
  EXPECT_EQ(errors, std::vector<std::string>{"unknown attribute"});
}

// Each row gives the record's bytes, the expected message and the tables its references index.
// Apart from the tested field the records are well formed, so the message can be traced to one
// cause.
TEST_F(InterpreterBytecodeTest, MalformedRecordsAreErrors) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  Type i64 = b.getI64Type();
  Attribute one = b.getI32IntegerAttr(1);
  auto handle = MemoryHandleAttr::get(&ctx, 1, llvm::ArrayRef<uint8_t>{0});
  auto heapBlob = MemoryBlobAttr::get(handle, MemoryKind::Heap, {}, {}, 0);
  // Building this blob succeeds because the index is checked only within a space. The slot would
  // not fit the single byte either, but the index message is expected, so that check comes first.
  auto pointingBlob =
      MemoryBlobAttr::get(handle, MemoryKind::Heap, {{0, 1, 0}}, {}, 0);
  // Here the slot does not fit either, and the rule on const_global blobs is reported before the
  // fit.
  auto constBlob =
      MemoryBlobAttr::get(handle, MemoryKind::ConstGlobal, {{0, 0, 0}}, {}, 0);
  auto space = MemorySpaceAttr::get(&ctx, {heapBlob});
  auto symbols = SymbolArrayAttr::get(&ctx, {});
  auto model = MemoryModelAttr::get(&ctx, space, symbols, std::nullopt);
  // A leading zero byte announces a full 8-byte value, here the uint64 maximum. Used as a count,
  // it must run into the end of the data; reserving storage by the count beforehand would ask for
  // an impossible amount.
  Bytes hugeVarInt = concat({{0x00}, Bytes(8, 0xFF)});
  // A blob record up to its kind, and what follows a valid kind.
  Bytes blobStart = concat({varInt(2), varInt(0)});
  // No pointer regions, no symbol slots and address space 0, so nothing after the kind can be at
  // fault.
  Bytes blobRest = concat({varInt(0), varInt(0), varInt(0)});

  // The dialect has no types; its type reader is checked above.
  expectMalformedEntries(unknownCodes(10, std::nullopt));
  // Some rows sit just past a limit. Alignment 2^63 is a power of two, so only the upper bound of
  // 4096 rejects it. Self index -1 means none, hence -2 is the first invalid negative; with a
  // single blob, index 1 is the first invalid positive. The last row refers to type 3 while its
  // type table is empty. A reference that resolves to the wrong class names both the expected
  // class and the attribute found.
  expectMalformedEntries({
      {"memory kind 4",
       false,
       concat({blobStart, varInt(4), blobRest}),
       "invalid memory kind 4; expected 0 to 3",
       {handle}},
      // 256 would narrow to heap.
      {"memory kind 256",
       false,
       concat({blobStart, varInt(256), blobRest}),
       "invalid memory kind 256; expected 0 to 3",
       {handle}},
      {"address space 2^32",
       false,
       concat({blobStart, varInt(0), varInt(0), varInt(0),
               varInt(uint64_t(1) << 32)}),
       "invalid address space 4294967296; expected a 32-bit value",
       {handle}},
      {"blob handle of another class",
       false,
       concat({blobStart, varInt(0), blobRest}),
       "expected Q::MemoryHandleAttr, but got: 1 : i32",
       {one}},
      {"huge region count",
       false,
       concat({blobStart, varInt(0), hugeVarInt}),
       "unexpected end of data",
       {handle}},
      {"huge symbol region count",
       false,
       concat({blobStart, varInt(0), varInt(0), hugeVarInt}),
       "unexpected end of data",
       {handle}},
      {"handle alignment 0", false,
       concat({varInt(1), varInt(0), varInt(1), {0}, {0}}),
       "memory handle alignment 0 is not a power of two up to 4096"},
      {"handle alignment 24", false,
       concat({varInt(1), varInt(24), varInt(1), {0}, {0}}),
       "memory handle alignment 24 is not a power of two up to 4096"},
      {"handle alignment 8192", false,
       concat({varInt(1), varInt(8192), varInt(1), {0}, {0}}),
       "memory handle alignment 8192 is not a power of two up to 4096"},
      {"handle alignment 2^63", false,
       concat({varInt(1), varInt(uint64_t(1) << 63), varInt(1), {0}, {0}}),
       "memory handle alignment 9223372036854775808 is not a power of two up "
       "to 4096"},
      {"handle byte count beyond the data", false,
       concat({varInt(1), varInt(8), hugeVarInt}), "unexpected end of data"},
      {"space holding a handle",
       false,
       concat({varInt(3), varInt(1), varInt(0)}),
       "expected Q::MemoryBlobAttr, but got: " + printed(Attribute(handle)),
       {handle}},
      {"space with a constant blob holding a pointer",
       false,
       concat({varInt(3), varInt(1), varInt(0)}),
       "const_global blob #0 cannot have pointer regions",
       {constBlob}},
      {"space with a pointer past its blobs",
       false,
       concat({varInt(3), varInt(1), varInt(0)}),
       "blob #0 pointer at offset 0 has an out-of-bounds blob index: 1",
       {pointingBlob}},
      {"huge blob count", false, concat({varInt(3), hugeVarInt}),
       "unexpected end of data"},
      {"memref model of another class",
       false,
       concat({varInt(4), varInt(0), varInt(0), varInt(0), varInt(0)}),
       "expected Q::MemoryModelAttr, but got: " + printed(Attribute(space)),
       {space},
       {i64}},
      {"memref index past the blobs",
       false,
       concat({varInt(4), varInt(0), varInt(zigzag(1)), varInt(0), varInt(0)}),
       "memref blob index 1 is out-of-bounds",
       {model},
       {i64}},
      {"memref index -1",
       false,
       concat({varInt(4), varInt(0), varInt(zigzag(-1)), varInt(0), varInt(0)}),
       "memref blob index -1 is out-of-bounds",
       {model},
       {i64}},
      {"stored value without a type",
       false,
       concat({varInt(5), varInt(0), varInt(0)}),
       "expected mlir::TypedAttr, but got: " +
           printed(Attribute(b.getUnitAttr())),
       {b.getUnitAttr()},
       {i64}},
      {"self index -2",
       false,
       concat({varInt(7), varInt(0), varInt(1), varInt(zigzag(-2))}),
       "invalid self blob index -2; expected -1 (none) or a blob index",
       {space, symbols}},
      {"self index past the blobs",
       false,
       concat({varInt(7), varInt(0), varInt(1), varInt(zigzag(1))}),
       "invalid self blob index 1; expected -1 (none) or a blob index",
       {space, symbols}},
      {"model symbols of another class",
       false,
       concat({varInt(7), varInt(0), varInt(0), varInt(zigzag(-1))}),
       "expected Q::SymbolArrayAttr, but got: " + printed(Attribute(space)),
       {space}},
      {"symbol without a type",
       false,
       concat({varInt(8), varInt(1), varInt(0)}),
       "expected mlir::TypedAttr, but got: " + printed(Attribute(space)),
       {space}},
      {"huge symbol count", false, concat({varInt(8), hugeVarInt}),
       "unexpected end of data"},
      {"type reference past the table", false, concat({varInt(6), varInt(3)}),
       "invalid type index"},
  });
}

TEST_F(InterpreterBytecodeTest, FilesRoundTripIntoAFreshContext) {
  // The holder operation has the attributes under the names a0, a1 and so on, in the order of the
  // list.
  OwningOpRef<Operation *> holder = makeHolder(context, encodable(context));
  std::string file = writeFile(*holder);
  // No interp attribute is stored as its text.
  for (StringRef text : {"interp.", "memory_handle", "memory_blob", "model"})
    EXPECT_EQ(StringRef(file).find(text), StringRef::npos) << text.str();

  // A second context has its own uniquing tables, so what is read must be rebuilt from the file
  // and cannot be found ready-made.
  std::unique_ptr<MLIRContext> fresh = makeContext();
  // Read from a buffer at an odd address: handle bytes are copied to their
  // alignment.
  std::string shifted = " " + file;
  OwningOpRef<Operation *> read =
      readFile(*fresh, StringRef(shifted).drop_front(1));
  ASSERT_TRUE(read);
  // Built in the new context because attributes of different contexts never compare equal.
  std::vector<Attribute> expected = encodable(*fresh);
  // A lost or extra attribute stops the test here, before names and positions are matched.
  ASSERT_EQ(read->getAttrs().size(), expected.size());
  for (auto [index, attribute] : llvm::enumerate(expected)) {
    Attribute got = read->getAttr(("a" + Twine(index)).str());
    EXPECT_EQ(got, attribute) << "a" << index;
    // A missing name yields a null attribute, which this cast tolerates; the mismatch has been
    // recorded above. The alignment check covers the handles listed directly, up to 4096.
    if (auto handle = llvm::dyn_cast_or_null<MemoryHandleAttr>(got))
      EXPECT_EQ(reinterpret_cast<uintptr_t>(handle.getMemory().data) %
                    handle.getMemory().alignment,
                0u);
  }
}

// Overwrites single fields of a written file and expects the matching message from the reader, so
// the checks are shown to work behind MLIR's own reader as well as on bare records.
TEST_F(InterpreterBytecodeTest, DamagedFieldsInFilesAreErrors) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  // Distinctive bytes locate the fields in the written file: the handle's
  // alignment just before its byte count and bytes, the blob's kind and
  // address space around its regions.
  Bytes marker = {0x5A, 0xA5, 0x3C, 0xC3, 0x99, 0x66};
  auto handle = MemoryHandleAttr::get(&ctx, 64, marker);
  // Offset 2 is the last that fits: 2 + 4 = 6, the length of the marker.
  int64_t regionOffset = 2;
  auto blob = MemoryBlobAttr::get(handle, MemoryKind::Stack,
                                  {{regionOffset, 0, 0}}, {}, 0x2345);
  auto space = MemorySpaceAttr::get(&ctx, {blob});
  auto model = MemoryModelAttr::get(&ctx, space, SymbolArrayAttr::get(&ctx, {}),
                                    int64_t(0x3456));
  auto memref = MemRefAttr::get(model, 0, 0x4567, b.getI64Type());
  OwningOpRef<Operation *> holder = makeHolder(ctx, {memref});
  std::string file = writeFile(*holder);

  // Returns where the pattern starts. It must occur exactly once, otherwise find could settle on
  // an unrelated spot and the damage would hit another field.
  auto locate = [&](Bytes bytes) {
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(StringRef(file).count(text), 1u);
    return file.find(text);
  };
  // The pattern begins with the alignment, so the result is the offset of that field itself.
  size_t alignment = locate(concat({varInt(64), varInt(6), marker}));
  // The stored run from the region count to the address space: one region of slot 2, blob 0,
  // target 0, then no symbol slots, then 0x2345. The unusual address space keeps the run from
  // matching elsewhere.
  Bytes regions =
      concat({varInt(1), varInt(zigzag(regionOffset)), varInt(zigzag(0)),
              varInt(zigzag(0)), varInt(0), varInt(0x2345)});
  // The kind, 1 for stack, stands right before the region count, so prefixing it makes the match
  // start at the kind.
  size_t kind = locate(concat({varInt(1), regions}));
  // Skips the count and the slot offset, one byte each. The slot offset is therefore at blobIndex
  // - 1 and the target offset at blobIndex + 1, as the cases below use them.
  size_t blobIndex =
      locate(regions) + varInt(1).size() + varInt(zigzag(regionOffset)).size();

  // offset is the position in the file where the replacement bytes go.
  struct Case {
    const char *name;
    size_t offset;
    Bytes replacement;
    std::string error;
  };
  // Replacements keep the varint length, so the file's other offsets hold.
  std::vector<Case> cases = {
      {"handle alignment 48", alignment, varInt(48),
       "memory handle alignment 48 is not a power of two up to 4096"},
      {"memory kind 5", kind, varInt(5),
       "invalid memory kind 5; expected 0 to 3"},
      {"memory kind 127", kind, varInt(127),
       "invalid memory kind 127; expected 0 to 3"},
      {"pointer region past the blobs", blobIndex, varInt(zigzag(1)),
       "blob #0 pointer at offset 2 has an out-of-bounds blob index: 1"},
      {"pointer region past the blob's end", blobIndex - 1, varInt(zigzag(60)),
       "blob #0 pointer at offset 60 does not fit in the blob's 6 bytes"},
      {"pointer addressing past its blob", blobIndex + 1, varInt(zigzag(7)),
       "blob #0 pointer at offset 2 addresses offset 7 outside blob #0 of 6 "
       "bytes"},

  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The replacements are one-byte varints, which hold values up to 127: kind 127 is the largest
    // possible, and slot offset 60 becomes 120 in zigzag form.
    expectDamagedFileError(file, c.offset, c.replacement, c.error);
  }
}

} // namespace
