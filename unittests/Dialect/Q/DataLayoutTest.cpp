//===- DataLayoutTest.cpp -------------------------------------------------===//

#include "Dialect/Q/IR/DataLayout.h"

#include "gtest/gtest.h"

#include <utility>
#include <vector>

using namespace Q;

namespace {

using Entries = std::vector<DataLayout::AlignEntry>;

// Checks how data layout strings become alignment tables, pointer layouts, byte order and an
// alloca address space, then how widths are looked up in those tables, and last how relocation
// models map to names and back. Strings that should parse go through parseOrDie, while bad ones
// call DataLayout::parse directly and compare the error. Table views are copied into vectors so
// that one expectation covers a whole table. Widths stay in bits but alignments are stored in
// bytes, so "i64:64" becomes {64, 8}.
Entries entries(llvm::ArrayRef<DataLayout::AlignEntry> table) {
  return Entries(table.begin(), table.end());
}

// A parse failure is recorded without ending the test, and the caller goes on with a default
// layout. The error is read only when the expectation fails, because gtest evaluates the streamed
// message in its failure branch.
DataLayout parseOrDie(llvm::StringRef text) {
  ErrorOr<DataLayout> layout = DataLayout::parse(text);
  EXPECT_TRUE(layout) << text.str() << ": " << layout.getError();
  return layout ? layout.takeValue() : DataLayout();
}

TEST(DataLayoutTest, EmptyStringGivesLLVMDefaults) {
  DataLayout layout = parseOrDie("");
  // Integers stop at 4-byte alignment even for i64, while the f64 entry below has 8.
  EXPECT_EQ(entries(layout.getIntegerAlignments()),
            (Entries{{1, 1}, {8, 1}, {16, 2}, {32, 4}, {64, 4}}));
  EXPECT_EQ(entries(layout.getFloatAlignments()),
            (Entries{{16, 2}, {32, 4}, {64, 8}, {128, 16}}));
  EXPECT_EQ(entries(layout.getVectorAlignments()),
            (Entries{{64, 8}, {128, 16}}));
  EXPECT_EQ(layout.getAllocaAddrSpace(), 0);
  EXPECT_TRUE(layout.isLittleEndian());
  ASSERT_EQ(layout.getPointerLayouts().size(), 16u);
  EXPECT_EQ(layout.getPointerLayouts()[0], (DataLayout::PointerLayout{64, 8}));
  // Address space 0 alone has a default. The other fifteen entries are zero, which marks them as
  // unspecified.
  for (const DataLayout::PointerLayout &pointer :
       layout.getPointerLayouts().drop_front())
    EXPECT_EQ(pointer, (DataLayout::PointerLayout{0, 0}));
}

// Unlike parsing an empty string, default construction fills in no alignments and leaves even
// address space 0 at zero. The pointer table still has its sixteen entries, so indexing a low
// address space works either way.
TEST(DataLayoutTest, DefaultConstructedSpecifiesNothing) {
  DataLayout layout;
  EXPECT_TRUE(layout.getIntegerAlignments().empty());
  EXPECT_TRUE(layout.getFloatAlignments().empty());
  EXPECT_TRUE(layout.getVectorAlignments().empty());
  EXPECT_TRUE(layout.getLayoutString().empty());
  EXPECT_TRUE(layout.isLittleEndian());
  ASSERT_EQ(layout.getPointerLayouts().size(), 16u);
  for (const DataLayout::PointerLayout &pointer : layout.getPointerLayouts())
    EXPECT_EQ(pointer, (DataLayout::PointerLayout{0, 0}));
}

TEST(DataLayoutTest, ByteOrderFollowsTheLastSpecifier) {
  // Specifiers apply from left to right, so a later byte order overrides an earlier one.
  // Characters after the letter are ignored, as "Exyz" shows.
  struct Case {
    const char *text;
    bool littleEndian;
  } cases[] = {{"E", false},
               {"e", true},
               {"e-E", false},
               {"E-e", true},
               {"Exyz", false}};
  for (const Case &c : cases)
    EXPECT_EQ(parseOrDie(c.text).isLittleEndian(), c.littleEndian) << c.text;
}

TEST(DataLayoutTest, AlignmentEntriesReplaceOrInsertInOrder) {
  // An existing width is overwritten in place: 64 bits is 8 bytes, replacing the default 4, and
  // the table keeps five entries.
  EXPECT_EQ(entries(parseOrDie("i64:64").getIntegerAlignments()),
            (Entries{{1, 1}, {8, 1}, {16, 2}, {32, 4}, {64, 8}}));
  // A new width is inserted at its sorted position, here between 16 and 32, with 32 / 8 = 4.
  EXPECT_EQ(entries(parseOrDie("i24:32").getIntegerAlignments()),
            (Entries{{1, 1}, {8, 1}, {16, 2}, {24, 4}, {32, 4}, {64, 4}}));
  // The preferred alignment is not read.
  EXPECT_EQ(parseOrDie("i64:32:64").getIntegerAlignments().back(),
            (DataLayout::AlignEntry{64, 4}));
  // The vector specifier in the same string leaves the float table alone; only f80 is added, at
  // 128 / 8 = 16.
  EXPECT_EQ(entries(parseOrDie("f80:128-v256:256").getFloatAlignments()),
            (Entries{{16, 2}, {32, 4}, {64, 8}, {80, 16}, {128, 16}}));
  EXPECT_EQ(parseOrDie("v256:256").getVectorAlignments().back(),
            (DataLayout::AlignEntry{256, 32}));
  // Repeating a default neither adds a duplicate nor moves the entry from index 1.
  EXPECT_EQ(parseOrDie("i8:8").getIntegerAlignments()[1],
            (DataLayout::AlignEntry{8, 1}));
}

TEST(DataLayoutTest, PointerEntriesGrowTheTableToTheirAddressSpace) {
  DataLayout low = parseOrDie("p3:32:32");
  // Address space 3 fits in the sixteen entries the table starts with, so its size does not
  // change.
  ASSERT_EQ(low.getPointerLayouts().size(), 16u);
  EXPECT_EQ(low.getPointerLayouts()[3], (DataLayout::PointerLayout{32, 4}));

  DataLayout high = parseOrDie("p20:32:32");
  // The table is indexed by address space, so space 20 needs 21 entries. The gap below it is
  // filled with zeros.
  ASSERT_EQ(high.getPointerLayouts().size(), 21u);
  EXPECT_EQ(high.getPointerLayouts()[20], (DataLayout::PointerLayout{32, 4}));
  EXPECT_EQ(high.getPointerLayouts()[19], (DataLayout::PointerLayout{0, 0}));

  // A bare 'p' is address space 0; sizes need not be whole bytes; fields
  // after the ABI alignment are ignored.
  EXPECT_EQ(parseOrDie("p:32:32:32:32").getPointerLayouts()[0],
            (DataLayout::PointerLayout{32, 4}));
  // The size stays 20 bits as written; only the alignment is turned into bytes, 32 / 8 = 4.
  EXPECT_EQ(parseOrDie("p1:20:32").getPointerLayouts()[1],
            (DataLayout::PointerLayout{20, 4}));

  // The highest accepted address space costs a full table of 65536 entries.
  EXPECT_EQ(parseOrDie("p65535:64:64").getPointerLayouts().size(), 65536u);
}

TEST(DataLayoutTest, AllocaAddressSpaceAndIgnoredSpecifiers) {
  EXPECT_EQ(parseOrDie("A5").getAllocaAddrSpace(), 5);
  DataLayout ignored = parseOrDie("ni:1:2-n32:64-S128-a:0:64-m:e-Fn32-G1-P1");
  // Ignored specifiers still remain in the stored string, which matters because layouts compare by
  // that string.
  EXPECT_EQ(ignored.getLayoutString(),
            "ni:1:2-n32:64-S128-a:0:64-m:e-Fn32-G1-P1");
  EXPECT_EQ(entries(ignored.getIntegerAlignments()),
            entries(DataLayout("").getIntegerAlignments()));
  EXPECT_EQ(ignored.getPointerLayouts().size(), 16u);
}

TEST(DataLayoutTest, ReadsX86DataLayout) {
  DataLayout layout = parseOrDie("e-m:e-p270:32:32-p271:32:32-p272:64:64-"
                                 "i64:64-i128:128-f80:128-n8:16:32:64-S128");
  EXPECT_TRUE(layout.isLittleEndian());
  // The highest address space named is 272, which gives 273 entries.
  ASSERT_EQ(layout.getPointerLayouts().size(), 273u);
  EXPECT_EQ(layout.getPointerLayouts()[270],
            (DataLayout::PointerLayout{32, 4}));
  EXPECT_EQ(layout.getPointerLayouts()[272],
            (DataLayout::PointerLayout{64, 8}));
  // The string's i64:64 overrides the default of 4 bytes, and i128:128 adds an entry of its own,
  // 128 / 8 = 16.
  EXPECT_EQ(layout.getIntegerABIAlign(64), 8);
  EXPECT_EQ(layout.getIntegerABIAlign(128), 16);
  EXPECT_EQ(layout.getFloatABIAlign(80), 16);
}

TEST(DataLayoutTest, ReportsTheFirstProblem) {
  // Several rows depend on the order of the checks. "i32:12" fails as a partial byte before its
  // power of two is considered, while "i32:24" is three whole bytes and fails only the second
  // check. "i8:16" passes both and breaks the separate rule that i8 takes one byte. "i2147483648"
  // is one more than a signed 32-bit integer holds, so it counts as not an integer.
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"i8:16", "i8 must be naturally aligned"},
      {"i32", "missing alignment specification"},
      {"i32:", "trailing separator in datalayout string"},
      {":32", "expected token before separator in data layout string"},
      {"-e", "expected token before separator in data layout string"},
      {"e--E", "expected token before separator in data layout string"},
      {"e-", "trailing separator in datalayout string"},
      {"i32:12", "number of bits must be a byte width multiple"},
      {"i32:0", "ABI alignment specification cannot be zero"},
      {"i32:24", "ABI alignment must be a power of 2"},
      // '-' separates tokens, so no number can be negative.
      {"i32:-8", "trailing separator in datalayout string"},
      {"p-1:64:64", "missing pointer size specification"},
      {"ix:32", "not an integer"},
      {"i+32:32", "not an integer"},
      {"i0x20:32", "not an integer"},
      {"i 32:32", "not an integer"},
      {"i2147483648:32", "not an integer"},
      {"p", "missing pointer size specification"},
      {"p1:64", "missing pointer ABI alignment specification"},
      {"p1:64:24", "pointer ABI alignment must be a power of 2"},
      {"p1:64:0", "pointer ABI alignment must be a power of 2"},
      {"p1:64:12", "number of bits must be a byte width multiple"},
      {"p:0:64", "invalid pointer size of 0 bytes"},
      {"p:x:64", "not an integer"},
      {"A", "not an integer"},
      {"A5x", "not an integer"},
      {"x86", "unknown specifier in data layout string"},
      {"s64", "unknown specifier in data layout string"},
      {"e-i64:64-z", "unknown specifier in data layout string"},
      // The table has an entry per address space up to the highest one.
      {"p2147483647:64:64",
       "pointer address space must be between 0 and 65535"},
      {"p65536:64:64", "pointer address space must be between 0 and 65535"},
  };
  for (const Case &c : cases) {
    ErrorOr<DataLayout> layout = DataLayout::parse(c.text);
    // A fatal assertion, because getError below needs a layout that failed to parse.
    ASSERT_FALSE(layout) << c.text;
    EXPECT_STREQ(layout.getError(), c.message) << c.text;
  }
}

TEST(DataLayoutTest, IntegerAlignmentTakesTheNextWiderEntry) {
  DataLayout layout("");
  // A width without an entry takes the next wider one: 12 uses i16 and gets 2, 33 uses i64 and
  // gets 4. Past the widest entry the last one applies, so 128 also gets 4.
  std::pair<int32_t, int32_t> cases[] = {{1, 1},  {8, 1},  {12, 2}, {16, 2},
                                         {24, 4}, {33, 4}, {64, 4}, {128, 4}};
  for (auto [width, align] : cases)
    EXPECT_EQ(layout.getIntegerABIAlign(width), align) << "i" << width;
}

TEST(DataLayoutTest, FloatAlignmentIsExactOrNatural) {
  DataLayout layout("");
  // Without an exact entry the width is rounded up to a power of two bytes, not matched to a
  // neighbour: f80 is 10 bytes and gets 16, f4 gets 1, f256 gets 32.
  std::pair<int32_t, int32_t> cases[] = {{16, 2},  {32, 4}, {64, 8}, {128, 16},
                                         {80, 16}, {8, 1},  {4, 1},  {256, 32}};
  for (auto [width, align] : cases)
    EXPECT_EQ(layout.getFloatABIAlign(width), align) << "f" << width;
}

TEST(DataLayoutTest, IdentityIsTheString) {
  EXPECT_EQ(parseOrDie("e"), DataLayout("e"));
  // Equal layouts must hash alike to work as keys in hashed containers.
  EXPECT_EQ(hash_value(parseOrDie("e")), hash_value(DataLayout("e")));
  // Both mean "nothing specified" to a target.
  EXPECT_EQ(parseOrDie(""), DataLayout());
  EXPECT_FALSE(parseOrDie("e") == parseOrDie("E"));

  DataLayout original = parseOrDie("p20:32:32");
  // Copying must carry over the parsed tables as well as the string, hence the check for 21
  // pointer entries.
  DataLayout copy = original;
  EXPECT_EQ(copy.getLayoutString(), "p20:32:32");
  EXPECT_EQ(copy.getPointerLayouts().size(), 21u);
}

TEST(RelocationModelTest, NamesRoundTrip) {
  std::pair<llvm::Reloc::Model, const char *> cases[] = {
      {llvm::Reloc::Static, "static"},
      {llvm::Reloc::PIC_, "pic"},
      {llvm::Reloc::DynamicNoPIC, "dynamic-no-pic"},
      {llvm::Reloc::ROPI, "ropi"},
      {llvm::Reloc::RWPI, "rwpi"},
      {llvm::Reloc::ROPI_RWPI, "ropi-rwpi"}};
  // Each pair is checked in both directions, so a name changed on one side alone fails here.
  for (auto [model, name] : cases) {
    EXPECT_EQ(stringifyRelocationModel(model), name);
    ErrorOr<llvm::Reloc::Model> symbolized = symbolizeRelocationModel(name);
    ASSERT_TRUE(symbolized) << name;
    EXPECT_EQ(*symbolized, model);
  }
}

TEST(RelocationModelTest, UnknownNamesListTheKnownOnes) {
  // Matching is exact: upper case, an empty name and a trailing space are all rejected.
  for (const char *name : {"PIC", "", "pic "}) {
    ErrorOr<llvm::Reloc::Model> model = symbolizeRelocationModel(name);
    ASSERT_FALSE(model) << name;
    EXPECT_EQ(std::string(model.getError()),
              "invalid relocation-model '" + std::string(name) +
                  "', expected one of: `static`, `pic`, `dynamic-no-pic`, "
                  "`ropi`, `rwpi`, or `ropi-rwpi`");
  }
}

TEST(RelocationModelDeathTest, OutOfRangeModelIsFatal) {
  // The enumerators run from 0 to 5, so 6 is the first value without a name. The call runs in a
  // child process because it ends the program.
  EXPECT_DEATH(stringifyRelocationModel(static_cast<llvm::Reloc::Model>(6)),
               "invalid relocation model");
}

} // namespace
