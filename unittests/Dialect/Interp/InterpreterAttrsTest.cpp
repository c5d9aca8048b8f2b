//===- InterpreterAttrsTest.cpp -------------------------------------------===//
//
// Builders, uniquing, verifiers, the textual form and the nested elements of
// the interp attributes.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "Dialect/Interp/IR/InterpreterDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <limits>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;

namespace {

using Q::Testing::collectErrors;
using Q::Testing::printed;

// Checks the interp attributes along the routes by which they come into being: direct builders,
// checked builders, the parser, and the replacement of nested elements. The attributes of a test
// share one context, so comparing two of them shows whether uniquing gave the same object. hex and
// blob build the small handles and blobs that the tests put into spaces and memrefs, while
// parseErrors turns a bad text into its list of messages. Where a test is a table of cases, a
// trace names the row so that a failure can be placed.
class InterpreterAttrsTest : public Q::Testing::DialectTestFixture {
protected:
  // The context belongs to the base class, so it is alive before the builder that keeps a pointer
  // to it.
  InterpreterAttrsTest() : b(&context) {}

  // Gives a handle of the hexadecimal kind, which differs from a string handle even over the same
  // bytes. The vector may die on return because the handle keeps its own copy of the bytes.
  MemoryHandleAttr hex(uint64_t alignment, std::vector<uint8_t> bytes) {
    return MemoryHandleAttr::get(&context, alignment, bytes);
  }

  // Blobs made here have 8 zero bytes at alignment 8 and no symbol slots, so the bounds in the
  // tests below follow from the size 8. A blob on its own accepts regions that point nowhere; they
  // are checked when a memory space takes the blob in. That lets a test build a faulty blob first
  // and provoke the error later.
  MemoryBlobAttr blob(MemoryKind kind, std::vector<PointerRegion> regions = {},
                      uint32_t addressSpace = 0) {
    return MemoryBlobAttr::get(hex(8, {0, 0, 0, 0, 0, 0, 0, 0}), kind, regions,
                               {}, addressSpace);
  }

  /// The errors of parsing `text` as an attribute.
  std::vector<std::string> parseErrors(StringRef text) {
    Attribute attr;
    // The parse runs inside the collector so that its diagnostics land in the list; the result
    // leaves the lambda through the captured attr.
    std::vector<std::string> errors =
        collectErrors(context, [&] { attr = parseAttribute(text, &context); });
    // A text that parses after all fails the test here, whatever messages were collected.
    EXPECT_FALSE(attr) << text.str();
    return errors;
  }

  Builder b;
};

// Uniquing takes alignment, string flag, length and contents into account. The comparisons below
// change one of them at a time, so a field left out of the key would make two of the handles
// equal.
TEST_F(InterpreterAttrsTest, MemoryHandlesAreUniquedByEveryField) {
  // The string builder takes no alignment: it picks 16 and sets the string flag.
  auto text = MemoryHandleAttr::get(&context, "abc");
  AlignedBlob blob = text.getMemory();
  EXPECT_EQ(blob.alignment, 16u);
  EXPECT_TRUE(blob.isString);
  // The size is 3, so no terminating zero is counted among the bytes.
  EXPECT_EQ(StringRef(reinterpret_cast<const char *>(blob.data), blob.size),
            "abc");

  std::vector<uint8_t> abc = {'a', 'b', 'c'};
  // Same alignment and same bytes as the string handle, which leaves the string flag as the only
  // difference.
  EXPECT_NE(hex(16, abc), text);
  EXPECT_NE(hex(8, abc), hex(16, abc));
  EXPECT_EQ(hex(8, abc), hex(8, abc));
  EXPECT_NE(hex(8, abc), hex(8, {'a', 'b', 'd'}));
  // One zero byte is not the same as no bytes: the length counts even when the contents are zero.
  EXPECT_NE(hex(8, {}), hex(8, {0}));

  // The bytes are the context's own copy at the handle's alignment,
  // whatever alignment the builder's bytes had.
  std::vector<uint8_t> buffer(8192 + 64, 7);
  for (uint64_t alignment = 1; alignment <= 4096; alignment *= 2) {
    SCOPED_TRACE(alignment);
    // The source starts one byte into the buffer, so it is misaligned for each alignment above 1,
    // and 33 bytes are no multiple of the larger ones. The handle can meet its alignment only by
    // copying.
    auto handle = MemoryHandleAttr::get(
        &context, alignment, llvm::ArrayRef<uint8_t>(buffer.data() + 1, 33));
    AlignedBlob memory = handle.getMemory();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.data) % alignment, 0u);
    // A handle that kept the caller's pointer would pass the content check below but dangle once
    // the buffer is gone.
    EXPECT_NE(memory.data, buffer.data() + 1);
    EXPECT_EQ(memory.getBytes(),
              llvm::ArrayRef<uint8_t>(buffer.data() + 1, 33));
  }
  // The alignment holds for a handle without bytes too.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(hex(64, {}).getMemory().data) % 64, 0u);
}

// Each case wraps one getChecked call in a closure, and diagnose returns the message it emitted.
// An empty string stands for an attribute that must verify. The checked builders are used because
// get asserts on a failed verification where assertions are enabled, whereas getChecked reports
// through the given emitter and returns null.
TEST_F(InterpreterAttrsTest, VerifiersReportTheFirstFault) {
  MemoryBlobAttr plain = blob(MemoryKind::Heap);
  struct Case {
    const char *name;
    // Taking the emitter as a parameter lets spaces, memrefs and handles share one table and one
    // loop.
    std::function<void(function_ref<InFlightDiagnostic()>)> create;
    std::string error;
  };
  // The blobs are captured by value, since the closure runs in the loop at the end, long after the
  // braced lists in the table are gone.
  auto space = [&](std::vector<MemoryBlobAttr> blobs) {
    return [this, blobs](function_ref<InFlightDiagnostic()> emitError) {
      (void)MemorySpaceAttr::getChecked(emitError, &context,
                                        ArrayRef<MemoryBlobAttr>(blobs));
    };
  };
  // Builds a space of numBlobs copies of the plain blob and a memref into it. The space and the
  // model are valid by themselves, so a message can only come from the memref. Only the index is
  // bounded: offset -3 verifies, because a memref may address outside its blob.
  auto memref = [&](size_t numBlobs, int64_t index, int64_t offset) {
    return [this, numBlobs, index, offset,
            plain](function_ref<InFlightDiagnostic()> emitError) {
      // Copies of one uniqued blob still count as separate entries, so two copies make indices 0
      // and 1 valid.
      auto memory = MemorySpaceAttr::get(
          &context, std::vector<MemoryBlobAttr>(numBlobs, plain));
      auto model = MemoryModelAttr::get(
          &context, memory, SymbolArrayAttr::get(&context, {}), std::nullopt);
      (void)MemRefAttr::getChecked(emitError, &context, model, index, offset,
                                   Type(b.getI64Type()));
    };
  };
  // The null data with size 0 leaves the alignment as the one thing to judge.
  auto handle = [&](uint64_t alignment) {
    return [this, alignment](function_ref<InFlightDiagnostic()> emitError) {
      (void)MemoryHandleAttr::getChecked(emitError, &context,
                                         AlignedBlob{alignment, nullptr, 0});
    };
  };
  // A region reads as slot offset, target blob index, offset in the target. A slot is 4 bytes
  // wide: offset 4 ends at 8 and fits, offset 5 would end at 9. A target offset may equal the
  // size, so 8 passes and 9 fails. At the int64 maximum, adding the slot width would overflow, so
  // the bound has to be tested without that sum. Symbol slots follow the same width: offset 6
  // would end at 10. In the row with two faulty blobs, checking stops at blob #0 and the
  // const_global fault stays unreported.
  std::vector<Case> cases = {
      {"empty space", space({}), ""},
      {"const_global without regions",
       space({plain, blob(MemoryKind::ConstGlobal, {}, 5)}), ""},
      {"const_global with a region",
       space({plain, blob(MemoryKind::ConstGlobal, {{0, 0, 0}})}),
       "const_global blob #1 cannot have pointer regions"},
      {"index equal to the count",
       space({plain, blob(MemoryKind::Stack, {{4, 2, 0}})}),
       "blob #1 pointer at offset 4 has an out-of-bounds blob index: 2"},
      {"index -1", space({blob(MemoryKind::Persistent, {{8, -1, 0}})}),
       "blob #0 pointer at offset 8 has an out-of-bounds blob index: -1"},
      {"only the first fault",
       space({blob(MemoryKind::Heap, {{0, 0, 0}, {1, 7, 0}}),
              blob(MemoryKind::ConstGlobal, {{0, 0, 0}})}),
       "blob #0 pointer at offset 1 has an out-of-bounds blob index: 7"},
      // Blobs of 8 bytes: a pointer slot fits at offsets 0 to 4, and a
      // pointer may address offsets 0 to 8.
      {"slots that fit",
       space({blob(MemoryKind::Heap, {{4, 0, 8}, {0, 0, 0}})}), ""},
      {"slot at a negative offset",
       space({blob(MemoryKind::Heap, {{-1, 0, 0}})}),
       "blob #0 pointer at offset -1 does not fit in the blob's 8 bytes"},
      {"slot past the end", space({blob(MemoryKind::Heap, {{5, 0, 0}})}),
       "blob #0 pointer at offset 5 does not fit in the blob's 8 bytes"},
      {"slot at int64 max",
       space({blob(MemoryKind::Heap,
                   {{std::numeric_limits<int64_t>::max(), 0, 0}})}),
       "blob #0 pointer at offset 9223372036854775807 does not fit in the "
       "blob's 8 bytes"},
      {"address past the target blob",
       space({plain, blob(MemoryKind::Stack, {{0, 0, 9}})}),
       "blob #1 pointer at offset 0 addresses offset 9 outside blob #0 of 8 "
       "bytes"},
      {"negative address in the target blob",
       space({blob(MemoryKind::Stack, {{0, 0, -1}})}),
       "blob #0 pointer at offset 0 addresses offset -1 outside blob #0 of 8 "
       "bytes"},
      {"symbol slot past the end",
       space({MemoryBlobAttr::get(hex(8, std::vector<uint8_t>(8)),
                                  MemoryKind::Heap, {}, {0, 6}, 0)}),
       "blob #0 symbol slot at offset 6 does not fit in the blob's 8 bytes"},
      {"symbol slot at a negative offset",
       space({MemoryBlobAttr::get(hex(8, std::vector<uint8_t>(8)),
                                  MemoryKind::Persistent, {}, {-4}, 0)}),
       "blob #0 symbol slot at offset -4 does not fit in the blob's 8 bytes"},
      {"memref in bounds", memref(2, 1, -3), ""},
      {"memref index equal to the count", memref(2, 2, 0),
       "memref blob index 2 is out-of-bounds"},
      {"memref index -1", memref(2, -1, 0),
       "memref blob index -1 is out-of-bounds"},
      {"memref into an empty space", memref(0, 0, 0),
       "memref blob index 0 is out-of-bounds"},
      {"alignment 1", handle(1), ""},
      {"alignment 4096", handle(4096), ""},
      {"alignment 0", handle(0),
       "memory handle alignment 0 is not a power of two up to 4096"},
      {"alignment 12", handle(12),
       "memory handle alignment 12 is not a power of two up to 4096"},
      {"alignment 8192", handle(8192),
       "memory handle alignment 8192 is not a power of two up to 4096"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Equality with the empty string also catches a valid attribute that draws an unexpected
    // message.
    EXPECT_EQ(diagnose(c.create), c.error);
  }
}

// The address space decides for persistent blobs alone: persistent in space 0 is not global,
// persistent in space 1 is. const_global blobs are global in spaces 0 and 3 alike, while heap and
// stack blobs stay local even in a space other than 0.
TEST_F(InterpreterAttrsTest, GlobalBlobsOutliveARun) {
  struct Case {
    MemoryKind kind;
    uint32_t addressSpace;
    bool global;
  } cases[] = {
      {MemoryKind::ConstGlobal, 0, true}, {MemoryKind::ConstGlobal, 3, true},
      {MemoryKind::Persistent, 0, false}, {MemoryKind::Persistent, 1, true},
      {MemoryKind::Heap, 0, false},       {MemoryKind::Heap, 2, false},
      {MemoryKind::Stack, 0, false},      {MemoryKind::Stack, 9, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(stringifyMemoryKind(c.kind).str() + " " +
                 std::to_string(c.addressSpace));
    // The blob has no regions, so kind and address space are all that can influence the answer.
    EXPECT_EQ(isGlobalBlob(blob(c.kind, {}, c.addressSpace)), c.global);
  }
}

// The texts are already in printed form, so parser and printer can be checked against each other
// without a separate expected value. They cover the ends of the integer ranges, empty lists,
// escaped characters, and a missing type, which stands for none.
TEST_F(InterpreterAttrsTest, TextRoundTrips) {
  // Each text prints as itself and reads back to the same attribute.
  const char *texts[] = {
      "#interp.pointer<0> : i64",
      "#interp.pointer<-9223372036854775808> : !llvm.ptr<1>",
      "#interp.pointer<1000000000>",
      "#interp.store_to_mem<5 : i64> : !llvm.ptr",
      "#interp.store_to_mem<#interp.pointer<7> : i32> : i64",
      "#interp.memory_handle<16, \"abc\" string>",
      "#interp.memory_handle<1, \"a\\22b\\\\\\0A\\00\\FF\" string>",
      "#interp.memory_handle<8, \"0x\">",
      "#interp.memory_handle<4096, \"0x00FF10AB\">",
      "#interp<coord(18446744073709551615, 0)> : i64",
      "#interp<coord(8, 1)>",
      "#interp<memory_blob(#interp.memory_handle<8, \"0x00\">, heap, [], [])>",
      "#interp<memory_blob(#interp.memory_handle<8, \"0x00\">, persistent, "
      "[(0, 1, 4), (-8, 0, -1)], [3, -2], 4294967295)>",
      "#interp<memory_space[]>",
      "#interp<memory_space[(#interp.memory_handle<1, \"0x0000000000\">, "
      "stack, [(0, 1, 4), (1, 0, 5)], [1]), (#interp.memory_handle<1, "
      "\"0x01020304\">, const_global, [], [0])]>",
      "#interp<symbols[]>",
      "#interp<symbols[1 : i32, #interp.pointer<4> : i64, #interp.uninitmem : "
      "f32]>",
      "#interp<model{[], []}>",
      "#interp<model{[(#interp.memory_handle<1, \"0x00\">, heap, [], [])], "
      "[#interp<coord(0, 0)> : i64], self = 0}>",
      "#interp.memref<{[(#interp.memory_handle<8, \"0x0100000000000000\">, "
      "heap, [], [])], []}, 0, -4> : !llvm.ptr",
      "#interp.uninitmem : i32",
      "#interp.uninitmem",
  };
  // Two rows mark limits. The lone memory_blob has regions that fit nothing, which is allowed
  // outside a space. In the two-blob space, the 5-byte stack blob has slots at 0 and 1: the second
  // ends at 1 + 4 = 5, exactly the size, and the two overlap. Their targets, 4 in a blob of 4
  // bytes and 5 in a blob of 5, are the end offsets still permitted. The const_global blob there
  // has a symbol slot, since only pointer regions are forbidden to it.
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    Attribute attr = parseAttr(text);
    // Ends the test at the first text that does not parse, since printing and comparing need an
    // attribute.
    ASSERT_TRUE(attr);
    EXPECT_EQ(printed(attr), text);
    // Parsing the printed form must reach the same uniqued attribute, so no field may be lost in
    // print.
    EXPECT_EQ(parseAttr(printed(attr)), attr);
  }
}

// Several spellings are accepted but one is printed. Each row checks the printed form and that
// both spellings lead to the same attribute; the second check would catch a difference that the
// printer does not show.
TEST_F(InterpreterAttrsTest, EquivalentTextsGiveOneAttribute) {
  struct Case {
    const char *text;
    const char *canonical;
  } cases[] = {
      // An odd count of hexadecimal digits reads as if led by a 0.
      {"#interp.memory_handle<8, \"0xabc\">",
       "#interp.memory_handle<8, \"0x0ABC\">"},
      {"#interp.memory_handle<8, \"0xAbCd\">",
       "#interp.memory_handle<8, \"0xABCD\">"},
      {"#interp.memory_handle<16, \"x\\0Ay\" string>",
       "#interp.memory_handle<16, \"x\\0Ay\" string>"},
      // A backslash written as its code prints escaped by a backslash.
      {"#interp.memory_handle<1, \"\\5C\" string>",
       "#interp.memory_handle<1, \"\\\\\" string>"},
      // Address space 0 written out.
      {"#interp<memory_blob(#interp.memory_handle<1, \"0x\">, heap, [], [], "
       "0)>",
       "#interp<memory_blob(#interp.memory_handle<1, \"0x\">, heap, [], [])>"},
      // Full attributes where the bare form may stand.
      {"#interp<memory_space[#interp<memory_blob(#interp.memory_handle<1, "
       "\"0x\">, heap, [], [])>]>",
       "#interp<memory_space[(#interp.memory_handle<1, \"0x\">, heap, [], "
       "[])]>"},
      {"#interp<model{#interp<memory_space[]>, #interp<symbols[]>}>",
       "#interp<model{[], []}>"},
      {"#interp.memref<#interp<model{[(#interp.memory_handle<1, \"0x\">, "
       "heap, [], [])], []}>, 0, 0> : i64",
       "#interp.memref<{[(#interp.memory_handle<1, \"0x\">, heap, [], [])], "
       "[]}, 0, 0> : i64"},
      // "self =" without an index gives none.
      {"#interp<model{[], [], self = }>", "#interp<model{[], []}>"},
      // Both forms of the dialect's text.
      {"#interp<pointer<3>> : i8", "#interp.pointer<3> : i8"},
      {"#interp<uninitmem> : none", "#interp.uninitmem"},
      {"#interp.pointer<3> : none", "#interp.pointer<3>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Attribute attr = parseAttr(c.text);
    EXPECT_EQ(printed(attr), c.canonical);
    EXPECT_EQ(attr, parseAttr(c.canonical));
  }
  // The two spellings of the same bytes are different attributes.
  EXPECT_NE(parseAttr("#interp.memory_handle<16, \"ab\" string>"),
            parseAttr("#interp.memory_handle<16, \"0x6162\">"));
  // The string builder and the string syntax at alignment 16 must meet in one attribute.
  EXPECT_EQ(parseAttr("#interp.memory_handle<16, \"ab\" string>"),
            MemoryHandleAttr::get(&context, "ab"));
}

// Some parameters draw two messages, the specific one first and then one naming the parameter that
// failed; others draw a single message. Faults found by a verifier, such as alignment 3, surface
// through the parser with the verifier's own text.
TEST_F(InterpreterAttrsTest, ParseErrorsNameWhatIsWrong) {
  struct Case {
    const char *text;
    // The leading messages in order; further ones after these are tolerated.
    std::vector<std::string> errors;
  } cases[] = {
      {"#interp.pointer<x>",
       {"expected integer value",
        "failed to parse PointerAttr parameter 'addr' which is to be a "
        "`int64_t`"}},
      {"#interp.store_to_mem<@f>",
       {"invalid kind of attribute specified",
        "failed to parse StoreToMemAttr parameter 'value' which is to be a "
        "`TypedAttr`"}},
      {"#interp.memory_handle<x, \"0x\">", {"expected integer value"}},
      {"#interp.memory_handle<8, 5>", {"expected string"}},
      {"#interp.memory_handle<8, \"0XAB\">", {"expected a hex string blob"}},
      {"#interp.memory_handle<8, \"0xAG\">", {"expected a hex string blob"}},
      {"#interp.memory_handle<8, \"x\">", {"expected a hex string blob"}},
      {"#interp.memory_handle<8, \"\">", {"expected a hex string blob"}},
      {"#interp.memory_handle<3, \"0x\">",
       {"memory handle alignment 3 is not a power of two up to 4096"}},
      {"#interp.memory_handle<0, \"0x\">",
       {"memory handle alignment 0 is not a power of two up to 4096"}},
      {"#interp.memory_handle<8192, \"0x\">",
       {"memory handle alignment 8192 is not a power of two up to 4096"}},
      {"#interp<coord(x, 1)>",
       {"expected integer value",
        "failed to parse CoordinateAttr parameter 'offset' which is to be a "
        "`uint64_t`"}},
      {"#interp<coord(1, y)>",
       {"expected integer value",
        "failed to parse CoordinateAttr parameter 'refSlot' which is to be a "
        "`uint64_t`"}},
      {"#interp<memory_blob(1 : i8, heap, [], [])>",
       {"invalid kind of attribute specified"}},
      {"#interp<memory_blob(#interp.memory_handle<1, \"0x\">, 3, [], [])>",
       {"expected valid keyword"}},
      {"#interp<memory_blob(#interp.memory_handle<1, \"0x\">, global, [], "
       "[])>",
       {"unknown memory kind 'global'; expected 'heap', 'stack', "
        "'const_global' or 'persistent'"}},
      {"#interp<memory_blob(#interp.memory_handle<1, \"0x\">, heap, [(1, x, "
       "2)], [])>",
       {"expected integer value"}},
      {"#interp<memory_blob(#interp.memory_handle<1, \"0x\">, heap, [], [], "
       "4294967296)>",
       {"integer value too large"}},
      {"#interp<memory_space[(#interp.memory_handle<1, \"0x\">, const_global, "
       "[(0, 0, 0)], [])]>",
       {"const_global blob #0 cannot have pointer regions"}},
      {"#interp<memory_space[(#interp.memory_handle<1, \"0x\">, heap, [(0, 1, "
       "0)], [])]>",
       {"blob #0 pointer at offset 0 has an out-of-bounds blob index: 1"}},
      {"#interp<memory_space[#interp<symbols[]>]>",
       {"invalid kind of attribute specified",
        "failed to parse MemorySpaceAttr parameter 'value' which is to be a "
        "`::llvm::ArrayRef<MemoryBlobAttr>`"}},
      {"#interp<symbols[@f]>",
       {"invalid kind of attribute specified",
        "failed to parse SymbolArrayAttr parameter 'value' which is to be a "
        "`::llvm::ArrayRef<TypedAttr>`"}},
      {"#interp<model{#interp<symbols[]>, []}>",
       {"invalid kind of attribute specified",
        "failed to parse MemoryModelAttr parameter 'memory' which is to be a "
        "`MemorySpaceAttr`"}},
      {"#interp<model{[], #interp<memory_space[]>}>",
       {"invalid kind of attribute specified",
        "failed to parse MemoryModelAttr parameter 'symbols' which is to be a "
        "`SymbolArrayAttr`"}},
      {"#interp<model{[], [], self = 99999999999999999999}>",
       {"integer value too large",
        "failed to parse MemoryModelAttr parameter 'selfBlobIndex' which is "
        "to be a `std::optional<int64_t>`"}},
      {"#interp<model{[], [], self = 0}>",
       {"self blob index 0 is out-of-bounds"}},
      {"#interp<model{[(#interp.memory_handle<1, \"0x\">, heap, [], [])], "
       "[], self = -1}>",
       {"self blob index -1 is out-of-bounds"}},
      {"#interp.memref<5 : i8, 0, 0>",
       {"invalid kind of attribute specified",
        "failed to parse MemRefAttr parameter 'model' which is to be a "
        "`MemoryModelAttr`"}},
      {"#interp.memref<{[], []}, x, 0>",
       {"expected integer value",
        "failed to parse MemRefAttr parameter 'index' which is to be a "
        "`int64_t`"}},
      {"#interp.memref<{[], []}, 0, x>",
       {"expected integer value",
        "failed to parse MemRefAttr parameter 'offset' which is to be a "
        "`int64_t`"}},
      {"#interp.memref<{[], []}, 0, 0>",
       {"memref blob index 0 is out-of-bounds"}},
      {"#interp.bogus<1>", {"unknown attribute `bogus` in dialect `interp`"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> errors = parseErrors(c.text);
    // Guards the slice below, which would run past the end of the list if fewer messages came than
    // expected.
    ASSERT_GE(errors.size(), c.errors.size());
    EXPECT_EQ(std::vector<std::string>(errors.begin(),
                                       errors.begin() + c.errors.size()),
              c.errors);
  }
}

// Replacement has to rebuild the chain from the pointer through symbols and model up to the
// memref, and carry over the plain numbers that are neither types nor attributes.
TEST_F(InterpreterAttrsTest, NestedElementsAreWalkedAndReplaced) {
  Type i32 = b.getI32Type(), i64 = b.getI64Type();
  // The blob has 4 bytes and a pointer slot at 0 that fills it and points back at blob 0, which is
  // valid. Address space 2 and self index 0 are given so that losing either would show.
  auto model = llvm::cast<MemoryModelAttr>(parseAttr(
      "#interp<model{[(#interp.memory_handle<1, \"0x00000000\">, heap, "
      "[(0, 0, 0)], [0], 2)], [#interp.pointer<5> : i32], self = "
      "0}>"));
  auto memref = MemRefAttr::get(model, 0, 3, i32);

  // Every i32 becomes i64, inside the symbols and as the memref's type.
  AttrTypeReplacer replacer;
  replacer.addReplacement([&](Type type) -> std::optional<Type> {
    if (type == i32)
      return i64;
    // No value means that this callback leaves the type alone.
    return std::nullopt;
  });
  auto replaced = llvm::cast<MemRefAttr>(replacer.replace(memref));
  EXPECT_EQ(replaced.getType(), i64);
  // From here on the checks pair each changed type with its unchanged neighbours: offset 3, self
  // index 0, address 5, address space 2 and both region lists.
  EXPECT_EQ(replaced.getOffset(), 3);
  EXPECT_EQ(replaced.getModel().getSelfBlobIndex(), std::optional<int64_t>(0));
  auto pointer =
      llvm::cast<PointerAttr>(replaced.getModel().getSymbols().getValue()[0]);
  EXPECT_EQ(pointer.getAddr(), 5);
  EXPECT_EQ(pointer.getType(), i64);
  MemoryBlobAttr blob = replaced.getModel().getMemory().getValue()[0];
  EXPECT_EQ(blob.getAddressSpace(), 2u);
  EXPECT_EQ(blob.getPointerRegions().size(), 1u);
  EXPECT_EQ(blob.getSymbolRegions(), llvm::ArrayRef<int64_t>{0});

  // The walk sees the handle, the blob, the space, the symbols and the
  // pointer.
  int handles = 0, pointers = 0;
  // isa yields 0 or 1, so the sums count the visited attributes of each class. The handle lies
  // four levels down, under model, space and blob, so finding it proves that each level exposes
  // its elements.
  memref.walk([&](Attribute attr) {
    handles += llvm::isa<MemoryHandleAttr>(attr);
    pointers += llvm::isa<PointerAttr>(attr);
  });
  EXPECT_EQ(handles, 1);
  EXPECT_EQ(pointers, 1);
}

// These attributes answer to the TypedAttr interface, which symbol arrays and stored values demand
// of their elements.
TEST_F(InterpreterAttrsTest, TypedAttributesCarryTheirType) {
  Type i8 = b.getI8Type();
  // The stored value is an i32 while the attribute itself is i8, so a StoreToMemAttr that passed
  // on its value's type would fail below.
  Attribute typed[] = {
      PointerAttr::get(1, i8),
      StoreToMemAttr::get(b.getI32IntegerAttr(1), i8),
      CoordinateAttr::get(int64_t(2), int64_t(3), i8),
      UninitMemAttr::get(i8),
  };
  for (Attribute attr : typed) {
    SCOPED_TRACE(printed(attr));
    auto typedAttr = llvm::dyn_cast<TypedAttr>(attr);
    ASSERT_TRUE(typedAttr);
    EXPECT_EQ(typedAttr.getType(), i8);
  }
  // Handles and blobs have no type, hence they cannot stand as a symbol or a stored value.
  EXPECT_FALSE(llvm::isa<TypedAttr>(hex(1, {})));
  EXPECT_FALSE(llvm::isa<TypedAttr>(blob(MemoryKind::Heap)));
}

} // namespace
