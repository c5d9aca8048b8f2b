//===- BytecodeReadingTest.cpp - Checked reading of bytecode files --------===//
//
// Files are written by MLIR's own writer, then damaged: every truncation,
// and a table of crafted sections whose counts or references MLIR's reader
// would take on trust. Inputs that fuzzing found are read again.
//
//===----------------------------------------------------------------------===//

#include "IR/Support/BytecodeReading.h"

#include "TestUtils/BytecodeFileParts.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
namespace Section = bytecode::Section;
namespace Mask = bytecode::OpEncodingMask;

namespace {

using Bytes = std::string;

// Tests the checking of MLIR bytecode before MLIR's reader sees it. Sound files come from MLIR's
// writer; damaged ones are cut short, changed in one byte, or split into sections, given a crafted
// section built from varInt and withFlag pieces, and joined again. Many tests then take two steps:
// checkBytecodeCounts must accept the file or return an exact message, and readErrors must show
// that the full reading path agrees, with the same message as its one error when the file is
// refused. The fixture's context serves both the writing and the reading.
Bytes varInt(uint64_t value) {
  Bytes out;
  Testing::appendVarInt(out, value);
  return out;
}

// Packs a number and a flag into one varint, with the flag in the lowest bit: withFlag(1, true)
// encodes 3 and withFlag(0, true) encodes 1. The format uses this for operation counts, region
// counts and entry sizes.
Bytes withFlag(uint64_t value, bool flag) { return varInt(value << 1 | flag); }

// Far more entries than the small files here could hold, yet low enough that withFlag can shift it
// left without losing a bit.
const uint64_t kHuge = uint64_t(1) << 40;

using FileParts = Testing::BytecodeFileParts;

// A view, not a copy: the text must outlive the result and any cursor that reads from it.
llvm::ArrayRef<uint8_t> bytesOf(llvm::StringRef text) {
  return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

class BytecodeReadingTest : public ::testing::Test {
protected:
  // Without threads, diagnostics arrive on the calling thread, so readErrors can collect them in a
  // plain vector.
  BytecodeReadingTest() : context(MLIRContext::Threading::DISABLED) {
    context.loadDialect<func::FuncDialect>();
    // The "test" dialect is not registered; without this its operations would neither parse nor be
    // read back.
    context.allowUnregisteredDialects();
  }

  /// Functions (isolated regions, properties) with arguments, branches and
  /// nested regions, so that every part of the IR section is written.
  OwningOpRef<ModuleOp> richModule() {
    return parseSourceString<ModuleOp>(R"mlir(
      func.func @f(%a: i32, %b: i64) -> i32 {
        %0 = "test.add"(%a, %a) : (i32, i32) -> i32
        "test.br"(%0)[^next] : (i32) -> ()
      ^next(%x: i32):
        "test.region"() ({
          "test.use"(%x, %b) : (i32, i64) -> ()
        }, {
        }) {note = "kept"} : () -> ()
        return %x : i32
      }
      func.func private @g()
    )mlir",
                                       &context);
  }

  // Without a version the writer uses its default one.
  static Bytes write(Operation *op, std::optional<int64_t> version = {}) {
    Bytes file;
    llvm::raw_string_ostream os(file);
    BytecodeWriterConfig config;
    if (version)
      config.setDesiredBytecodeVersion(*version);
    // An EXPECT, because googletest's ASSERT macros return without a value and so cannot stand in
    // a function that returns bytes.
    EXPECT_TRUE(succeeded(writeBytecodeToFile(op, os, config)));
    return file;
  }

  /// The errors reported while reading `file`; whether an operation came
  /// back goes to `read`.
  std::vector<std::string> readErrors(llvm::StringRef file, bool &read) {
    std::vector<std::string> errors;
    // The handler stays installed until this function returns, so it sees the diagnostics of the
    // read below. Warnings, remarks and notes are not collected.
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
      if (diagnostic.getSeverity() == DiagnosticSeverity::Error)
        errors.push_back(diagnostic.str());
      // Success marks the diagnostic as handled, which keeps it from being passed on to another
      // handler and printed.
      return success();
    });
    // Just the fact that an operation came back is kept; the operation is destroyed at the end of
    // this statement.
    read = bool(readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "test"),
                                       ParserConfig(&context)));
    return errors;
  }

  MLIRContext context;
};

TEST_F(BytecodeReadingTest, SoundFilesOfEveryVersionPass) {
  OwningOpRef<ModuleOp> module = richModule();
  ASSERT_TRUE(module);
  // Both ends are included, so the check has to follow the layout of each version from dialect
  // versioning up to the newest.
  for (int64_t version = bytecode::kDialectVersioning;
       version <= bytecode::kVersion; ++version) {
    SCOPED_TRACE(version);
    Bytes file = write(*module, version);
    ErrorOrSuccess checked =
        checkBytecodeCounts(llvm::MemoryBufferRef(file, "test"));
    EXPECT_TRUE(checked) << checked.getError();
    bool read;
    // The check passing is not enough: the whole read must succeed too, without a single error.
    EXPECT_TRUE(readErrors(file, read).empty());
    EXPECT_TRUE(read);
  }
}

TEST_F(BytecodeReadingTest, EveryTruncationIsAnError) {
  OwningOpRef<ModuleOp> module = richModule();
  Bytes file = write(*module);
  // Sizes run from the empty file to one byte short of the whole; the complete file is left out
  // because it is sound.
  for (size_t size = 0; size < file.size(); ++size) {
    bool read;
    std::vector<std::string> errors =
        readErrors(llvm::StringRef(file).take_front(size), read);
    // Refusing without a message would fail as well: the caller needs both no operation and at
    // least one error.
    EXPECT_FALSE(read) << "read from " << size << " bytes";
    EXPECT_FALSE(errors.empty()) << "no error for " << size << " bytes";
  }
}

// A damaged byte may leave a file that reads but holds no operation or
// several; that refusal is reported like every other.
TEST_F(BytecodeReadingTest, EveryRefusedDamagedFileSaysWhy) {
  OwningOpRef<ModuleOp> module = richModule();
  ASSERT_TRUE(module);
  Bytes file = write(*module);
  unsigned refused = 0;
  for (size_t at = 0; at < file.size(); ++at) {
    // Small values turn counts, flags and indices into other plausible ones, while 0xff makes a
    // byte as large as it can be.
    for (char value : {char(0x00), char(0x01), char(0x02), char(0xff)}) {
      // Writing the value already there would leave the file sound.
      if (file[at] == value)
        continue;
      Bytes damaged = file;
      damaged[at] = value;
      bool read = false;
      std::vector<std::string> errors = readErrors(damaged, read);
      // Some changes still give a readable file, for example one in the text of a name. They say
      // nothing about error messages, so they are passed over.
      if (read)
        continue;
      ++refused;
      EXPECT_FALSE(errors.empty())
          << "no error for byte " << at << " set to " << int(uint8_t(value));
    }
  }
  // Makes sure the loop met refused files at all; otherwise the expectation above would never have
  // run.
  EXPECT_GT(refused, 0u);
}

// MLIR's lazy reader takes the magic as checked and reads on without it.
TEST_F(BytecodeReadingTest, ABufferWithoutTheMagicIsRefused) {
  Bytes file = write(*richModule());
  const std::string error = "malformed bytecode: the buffer does not begin "
                            "with MLIR's bytecode magic";
  // The magic is the first four bytes, and each of them is damaged in turn.
  for (size_t at = 0; at < 4; ++at) {
    SCOPED_TRACE(at);
    Bytes damaged = file;
    // Flipping one bit guarantees a byte different from the original, whatever it was.
    damaged[at] = char(damaged[at] ^ 0x04);
    ErrorOrSuccess checked =
        checkBytecodeCounts(llvm::MemoryBufferRef(damaged, "test"));
    ASSERT_FALSE(checked);
    EXPECT_EQ(std::string(checked.getError()), error);
    bool read;
    // The reader must give the check's message and nothing after it, which shows that reading
    // stops there.
    EXPECT_EQ(readErrors(damaged, read), std::vector<std::string>{error});
    EXPECT_FALSE(read);
  }
  // Buffers of 0 to 3 bytes are too short for the magic and must be refused with the same message
  // as a wrong one.
  for (size_t size = 0; size < 4; ++size) {
    SCOPED_TRACE(size);
    ErrorOrSuccess checked = checkBytecodeCounts(
        llvm::MemoryBufferRef(llvm::StringRef(file).take_front(size), "test"));
    ASSERT_FALSE(checked);
    EXPECT_EQ(std::string(checked.getError()), error);
  }
}

TEST_F(BytecodeReadingTest, CraftedSectionsAreErrors) {
  // One operation without anything: its name and location are reused.
  OperationState state(UnknownLoc::get(&context), "test.op");
  OwningOpRef<Operation *> single = Operation::create(state);
  Bytes file = write(*single);
  std::optional<FileParts> original = FileParts::split(file);
  ASSERT_TRUE(original);
  // A copy, so the cursor's view stays valid while the sections of `original` are copied and
  // replaced below.
  Bytes ir = original->section(Section::kIR);
  BytecodeCursor cursor(bytesOf(ir));
  uint64_t header, name, location;
  uint8_t mask;
  // The fields must be read in the order they are stored: block header, operation name, mask,
  // location. The name and location are indices into other sections, which stay unchanged when a
  // crafted IR section is put in.
  ASSERT_TRUE(cursor.readVarInt(header) && cursor.readVarInt(name) &&
              cursor.readByte(mask) && cursor.readVarInt(location));
  // The header is the operation count shifted left by one, with the low bit telling whether the
  // block has arguments. One operation without arguments therefore gives 2.
  ASSERT_EQ(header, 1u << 1) << "one operation, no block arguments";

  // A block of one operation with `opMask`, followed by `rest`.
  auto opWith = [](const Bytes &nameAndLocation, uint8_t opMask,
                   const Bytes &rest) {
    // The name, a placeholder for the mask, the location.
    Bytes op = nameAndLocation;
    // The mask says which optional parts follow the location, so it must match what `rest` holds.
    // The first 0xff byte is taken as its place.
    op[op.find('\xff')] = char(opMask);
    return withFlag(1, false) + op + rest;
  };
  // Expected when a count is larger than the bytes left could hold. It is found from the count
  // itself, without reading entry after entry until the section ends.
  std::string overrun =
      "malformed bytecode: the IR section counts more entries than it holds";
  // Expected when the count looks possible but the entries run out. In the row "results cut
  // short", 2 results pass because two bytes are left, but the type index 200 needs both of them
  // and nothing remains for the second.
  std::string cutShort =
      "malformed bytecode: the IR section ends before its last entry";
  std::string noSuchValue =
      "malformed bytecode: the IR section orders the uses of a value that "
      "does not exist";

  struct Case {
    const char *name;
    // Just this section is replaced; the others stay as the writer made them, so the error can
    // come from nowhere else.
    uint8_t section;
    Bytes data;
    std::string error;
  };
  Bytes op = varInt(name) + '\xff' + varInt(location);
  // One block whose operation count is beyond the section.
  Bytes isolatedRegion = varInt(1) + varInt(0) + withFlag(kHuge, false);
  // opWith replaces the first 0xff it finds. If the name's own varint contained one, the mask
  // would overwrite the name instead.
  ASSERT_EQ(op.find('\xff'), varInt(name).size()) << "the name is no 0xff";
  // Rows for a region give the region count with its isolation flag, then the block count, the
  // value count and the block. So withFlag(1, false) + varInt(1) + varInt(kHuge) is one region
  // that is not isolated, with one block and 2^40 claimed values. A use-list order starts with an
  // index count whose flag says that the indices come in pairs: withFlag(3, true) announces three,
  // which cannot be paired, and in the row with withFlag(2, true) the pair names use 5 of a value
  // that has two uses.
  std::vector<Case> cases = {
      {"operations of a block", Section::kIR, withFlag(kHuge, false), overrun},
      {"block arguments", Section::kIR,
       opWith(op, Mask::kHasInlineRegions,
              withFlag(1, false) + varInt(1) + varInt(0) + withFlag(0, true) +
                  varInt(kHuge)),
       overrun},
      // Found by fuzzing: MLIR's reader defines them before it has made
      // room for any value.
      {"arguments of the top-level block", Section::kIR,
       withFlag(0, true) + varInt(0) + '\x00',
       "malformed bytecode: the IR section gives the top-level block "
       "arguments"},
      {"results", Section::kIR, opWith(op, Mask::kHasResults, varInt(kHuge)),
       overrun},
      {"operands", Section::kIR, opWith(op, Mask::kHasOperands, varInt(kHuge)),
       overrun},
      {"successors", Section::kIR,
       opWith(op, Mask::kHasSuccessors, varInt(kHuge)), overrun},
      {"regions", Section::kIR,
       opWith(op, Mask::kHasInlineRegions, withFlag(kHuge, false)), overrun},
      {"blocks of a region", Section::kIR,
       opWith(op, Mask::kHasInlineRegions, withFlag(1, false) + varInt(kHuge)),
       overrun},
      {"values of a region", Section::kIR,
       opWith(op, Mask::kHasInlineRegions,
              withFlag(1, false) + varInt(1) + varInt(kHuge)),
       overrun},
      {"operations of a nested block", Section::kIR,
       opWith(op, Mask::kHasInlineRegions,
              withFlag(1, false) + varInt(1) + varInt(0) +
                  withFlag(kHuge, false)),
       overrun},
      {"operations in an isolated region", Section::kIR,
       opWith(op, Mask::kHasInlineRegions,
              withFlag(1, true) + char(Section::kIR) +
                  varInt(isolatedRegion.size()) + isolatedRegion),
       overrun},
      // Two results, of which only the first type's two bytes are there.
      {"results cut short", Section::kIR,
       opWith(op, Mask::kHasResults, varInt(2) + varInt(200)), cutShort},
      {"isolated regions outside an IR section", Section::kIR,
       opWith(op, Mask::kHasInlineRegions,
              withFlag(1, true) + char(Section::kString) + varInt(0)),
       "malformed bytecode: the IR section holds regions outside an IR "
       "section"},
      // Found by fuzzing: MLIR's reader reaches for an argument that the
      // block does not have.
      {"use-list order of a block without arguments", Section::kIR,
       opWith(op, Mask::kHasInlineRegions,
              withFlag(1, false) + varInt(1) + varInt(0) + withFlag(0, true) +
                  varInt(0) + '\x01' + withFlag(0, false)),
       noSuchValue},
      {"use-list order of a result beyond the results", Section::kIR,
       opWith(op, Mask::kHasResults | Mask::kHasUseListOrders,
              varInt(2) + varInt(0) + varInt(0) + varInt(1) + varInt(2) +
                  withFlag(0, false)),
       noSuchValue},
      // Two operations in a region: the first defines a value and orders
      // its uses by pairs, the first of which names a use; the second uses
      // the value twice.
      {"use-list order by uses a value does not have", Section::kIR,
       opWith(op, Mask::kHasInlineRegions,
              withFlag(1, false) + varInt(1) + varInt(1) + withFlag(2, false) +
                  varInt(name) +
                  char(Mask::kHasResults | Mask::kHasUseListOrders) +
                  varInt(location) + varInt(1) + varInt(0) + withFlag(2, true) +
                  varInt(5) + varInt(0) + varInt(name) +
                  char(Mask::kHasOperands) + varInt(location) + varInt(2) +
                  varInt(0) + varInt(0)),
       "malformed bytecode: the IR section orders the uses of a value by "
       "uses it does not have"},
      // Each region's count fits in the bytes after it; together they
      // exceed the section.
      {"values of nested regions beyond the section", Section::kIR,
       opWith(op, Mask::kHasInlineRegions,
              withFlag(1, false) + varInt(1) + varInt(30) +
                  opWith(op, Mask::kHasInlineRegions,
                         withFlag(1, false) + varInt(1) + varInt(20)) +
                  Bytes(30, '\0')),
       overrun},
      {"use-list order of an operation without results", Section::kIR,
       opWith(op, Mask::kHasUseListOrders, withFlag(0, false)), noSuchValue},
      {"unpaired use-list indices", Section::kIR,
       opWith(op, Mask::kHasResults | Mask::kHasUseListOrders,
              varInt(1) + varInt(0) + withFlag(3, true) + varInt(0) +
                  varInt(1) + varInt(2)),
       "malformed bytecode: the IR section holds a use-list order of "
       "unpaired indices"},
      {"string without its terminator", Section::kString, varInt(1) + varInt(0),
       "malformed bytecode: the string section holds a string without its "
       "terminator"},
      {"operation names of the dialects", Section::kDialect,
       varInt(0) + varInt(kHuge),
       "malformed bytecode: the dialect section counts more entries than it "
       "holds"},
      {"attribute entry past its section", Section::kAttrTypeOffset,
       varInt(1) + varInt(0) + varInt(0) + varInt(1) + withFlag(kHuge, false),
       "malformed bytecode: the attribute and type offset section points "
       "past the end of the attribute and type section"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a fresh copy, so the damage of one row does not carry over to the next.
    FileParts parts = *original;
    parts.section(c.section) = c.data;
    Bytes damaged = parts.join();
    ErrorOrSuccess checked =
        checkBytecodeCounts(llvm::MemoryBufferRef(damaged, "test"));
    // getError may be asked for just when there is an error, hence the assertion before it.
    ASSERT_FALSE(checked);
    EXPECT_EQ(std::string(checked.getError()), c.error);

    bool read;
    std::vector<std::string> errors = readErrors(damaged, read);
    EXPECT_FALSE(read);
    // Comparing the whole list demands one error with this exact text: a later error from MLIR's
    // own reader would fail the test too.
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
  }
}

// MLIR's builtin dialect reserves room for the lists of its attributes and
// types before it reads them, and sizes integer values by their type's width:
// each damaged field below aborted or exhausted memory in MLIR's reader.
TEST_F(BytecodeReadingTest, DamagedBuiltinEntriesAreErrors) {
  // One operation whose location is the only attribute, the unknown location
  // in the builtin dialect's own encoding.
  OperationState state(UnknownLoc::get(&context), "test.op");
  OwningOpRef<Operation *> single = Operation::create(state);
  std::optional<FileParts> original = FileParts::split(write(*single));
  ASSERT_TRUE(original);
  Bytes offsets = original->section(Section::kAttrTypeOffset);
  BytecodeCursor cursor(bytesOf(offsets));
  // The section starts with the number of attributes and of types. Each group then gives its
  // dialect's index, its number of entries and, per entry, a size with a flag for the dialect's
  // own encoding.
  uint64_t numAttributes, numTypes, builtin, numEntries, sizeAndFlag;
  ASSERT_TRUE(cursor.readVarInt(numAttributes) && cursor.readVarInt(numTypes) &&
              cursor.readVarInt(builtin) && cursor.readVarInt(numEntries) &&
              cursor.readVarInt(sizeAndFlag));
  ASSERT_EQ(numAttributes, 1u);
  ASSERT_EQ(numTypes, 0u);
  Bytes location = original->section(Section::kAttrType);
  // The location is the sole entry, so its size is the whole section's. The low bit set means the
  // builtin dialect's own encoding rather than text, which the crafted entries use as well.
  ASSERT_EQ(sizeAndFlag, location.size() << 1 | 1);

  std::string overrun = "malformed bytecode: the attribute and type section "
                        "counts more entries than it holds";
  // A damaged attribute, type or both; each starts with its code. Elements
  // are references to attribute 0, the location, or to type 0.
  struct Case {
    const char *name;
    // If a row gives no bytes here or in `type`, the table below lists no such entry.
    Bytes attribute;
    Bytes type;
    std::string error;
  };
  // Most rows are a code followed by a count of 2^40 and no elements. Where the count is not the
  // first field, the fields before it are valid, so the check has to read through them: the
  // function type has one input, type 0, and only then its damaged result count. The wide integer
  // needs a type as well, 128 bits stored as 128 << 2 above two bits of signedness, because the
  // width decides whether a word count follows. The last row asks for one bit more than
  // IntegerType::kMaxWidth.
  std::vector<Case> cases = {
      {"elements of an array", varInt(0) + varInt(kHuge), {}, overrun},
      {"entries of a dictionary", varInt(1) + varInt(kHuge), {}, overrun},
      // The count's varint ends the entry, as in a file that was damaged in
      // one byte.
      {"entries of a dictionary, to the entry's end",
       varInt(1) + varInt(uint64_t(1) << 34),
       {},
       overrun},
      {"nested references of a symbol",
       varInt(5) + varInt(0) + varInt(kHuge),
       {},
       overrun},
      {"locations of a fused location",
       varInt(12) + varInt(kHuge),
       {},
       overrun},
      {"locations of a fused location with metadata",
       varInt(13) + varInt(kHuge),
       {},
       overrun},
      {"words of a wide integer", varInt(8) + varInt(0) + varInt(kHuge),
       varInt(0) + varInt(128 << 2), overrun},
      {"words of a wide float", varInt(9) + varInt(0) + varInt(kHuge),
       varInt(8), overrun},
      {"inputs of a function type", {}, varInt(2) + varInt(kHuge), overrun},
      {"results of a function type",
       {},
       varInt(2) + varInt(1) + varInt(0) + varInt(kHuge),
       overrun},
      {"shape of a memref type", {}, varInt(10) + varInt(kHuge), overrun},
      {"shape of a memref type with a memory space",
       {},
       varInt(11) + varInt(0) + varInt(kHuge),
       overrun},
      {"shape of a tensor type", {}, varInt(13) + varInt(kHuge), overrun},
      {"shape of a tensor type with an encoding",
       {},
       varInt(14) + varInt(0) + varInt(kHuge),
       overrun},
      {"elements of a tuple type", {}, varInt(15) + varInt(kHuge), overrun},
      {"shape of a vector type", {}, varInt(19) + varInt(kHuge), overrun},
      {"scalable dimensions of a vector type",
       {},
       varInt(20) + varInt(kHuge),
       overrun},
      {"shape of a scalable vector type",
       {},
       varInt(20) + varInt(1) + '\x01' + varInt(kHuge),
       overrun},
      {"width of an integer type",
       {},
       varInt(0) + varInt(uint64_t(IntegerType::kMaxWidth + 1) << 2),
       "malformed bytecode: the attribute and type section holds an integer "
       "type wider than MLIR allows"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FileParts parts = *original;
    // The damaged attribute comes after the location; each table is one
    // group of the builtin dialect.
    bool hasAttribute = !c.attribute.empty(), hasType = !c.type.empty();
    // With both an attribute and a type the numbers are 2 attributes, 1 type, the dialect's index,
    // 2 entries and their two sizes, then the type group. With a type alone the first group holds
    // just the location.
    Bytes table = varInt(1 + hasAttribute) + varInt(hasType) + varInt(builtin) +
                  varInt(1 + hasAttribute) + withFlag(location.size(), true);
    if (hasAttribute)
      table += withFlag(c.attribute.size(), true);
    // The type group names its dialect again. It is left out when the header says there are no
    // types.
    if (hasType)
      table += varInt(builtin) + varInt(1) + withFlag(c.type.size(), true);
    parts.section(Section::kAttrTypeOffset) = table;
    // The table holds sizes, not offsets, so the entries must be joined in the order in which the
    // sizes were listed; another order would cut them at the wrong places.
    parts.section(Section::kAttrType) = location + c.attribute + c.type;
    Bytes damaged = parts.join();
    ErrorOrSuccess checked =
        checkBytecodeCounts(llvm::MemoryBufferRef(damaged, "test"));
    ASSERT_FALSE(checked);
    EXPECT_EQ(std::string(checked.getError()), c.error);

    bool read;
    std::vector<std::string> errors = readErrors(damaged, read);
    EXPECT_FALSE(read);
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
  }
}

// Entries that refer to each other in a cycle would be deferred by MLIR's
// reader without end; a sound file has no such cycle. Dense elements that do
// not match their type would be read past their end or stop the process.
TEST_F(BytecodeReadingTest, BuiltinEntriesThatMisleadTheReaderAreErrors) {
  OperationState state(UnknownLoc::get(&context), "test.op");
  OwningOpRef<Operation *> single = Operation::create(state);
  std::optional<FileParts> original = FileParts::split(write(*single));
  ASSERT_TRUE(original);
  // The dialect's index is all that is needed from here. It is taken from the written file so that
  // the crafted groups name the builtin dialect under the number this file gives it.
  BytecodeCursor cursor(bytesOf(original->section(Section::kAttrTypeOffset)));
  uint64_t numAttributes, numTypes, builtin;
  ASSERT_TRUE(cursor.readVarInt(numAttributes) && cursor.readVarInt(numTypes) &&
              cursor.readVarInt(builtin));
  Bytes location = original->section(Section::kAttrType);

  // Attribute 0 stays the location; attributes 1 and 2 and types 0 and 1
  // are the entries below. A reference is a varint index.
  struct Case {
    const char *name;
    std::vector<Bytes> attributes;
    std::vector<Bytes> types;
    // Chooses the expected message: true for entries that refer to each other in a cycle, false
    // for dense elements that do not fit their type.
    bool cycle = true;
  };
  // Each string is just the code that opens an entry of that kind; the rows append the fields.
  Bytes array = varInt(0), typeAttr = varInt(6), tuple = varInt(15);
  Bytes denseArray = varInt(17), dense = varInt(18), strings = varInt(19);
  // The width sits above two bits of signedness, so 32 << 2 is a 32-bit integer without a sign.
  Bytes i32 = varInt(0) + varInt(32 << 2);
  // Shapes are signed varints, zigzag-encoded.
  auto tensorOf = [](Bytes dimension, uint64_t element) {
    // A tensor type with one dimension: code, rank, the dimension, the index of the element type.
    // In zigzag form 4 << 1 is a dimension of 4, and UINT64_MAX decodes to the lowest int64_t,
    // which MLIR uses for a dynamic dimension.
    return varInt(13) + varInt(1) + dimension + varInt(element);
  };
  // A length followed by that many bytes: "abc" becomes a 3 and the three letters. The length
  // itself is correct in these rows, so what is wrong is how it fits the type.
  auto blob = [](Bytes data) { return varInt(data.size()) + data; };
  // In the two arrays, attribute 1 holds attribute 2 and the other way round. A cycle may also
  // cross the tables: type attribute 1 names type 0, whose encoding is attribute 1. In the dense
  // rows type 0 is the element and type 1 the tensor. Four 32-bit elements need 16 bytes but 3 are
  // given; the dense array claims three, which is 12 bytes, and has 8. The string row claims a
  // million elements in an entry of a few bytes.
  std::vector<Case> cases = {
      {"an array holding itself", {array + varInt(1) + varInt(1)}, {}},
      {"two arrays holding each other",
       {array + varInt(1) + varInt(2), array + varInt(1) + varInt(1)},
       {}},
      {"a dictionary whose value is itself",
       {varInt(1) + varInt(1) + varInt(0) + varInt(1)},
       {}},
      {"a tuple type holding itself", {}, {tuple + varInt(1) + varInt(0)}},
      {"a function type returning itself",
       {},
       {varInt(2) + varInt(0) + varInt(1) + varInt(0)}},
      {"a type attribute of a tensor type encoded by it",
       {typeAttr + varInt(0)},
       {varInt(14) + varInt(1) + varInt(0) + varInt(0)}},
      {"a memref type laid out by an attribute of it, past its shape",
       {typeAttr + varInt(1)},
       {varInt(5), varInt(10) + varInt(2) + varInt(3) + varInt(4) + varInt(0) +
                       varInt(1)}},
      {"a scalable vector type of itself",
       {},
       {varInt(20) + varInt(1) + '\x01' + varInt(1) + varInt(4) + varInt(0)}},
      {"a sparse elements attribute whose indices are itself",
       {varInt(20) + varInt(0) + varInt(1) + varInt(0)},
       {varInt(5)}},
      {"dense data shorter than its type",
       {dense + varInt(1) + blob("abc")},
       {i32, tensorOf(varInt(4 << 1), 0)},
       false},
      {"dense data of a dynamic shape",
       {dense + varInt(1) + blob("abcd")},
       {i32, tensorOf(varInt(UINT64_MAX), 0)},
       false},
      {"dense data of elements without a size",
       {dense + varInt(1) + blob("a")},
       {varInt(12), tensorOf(varInt(1 << 1), 0)},
       false},
      {"a dense array shorter than its size",
       {denseArray + varInt(0) + varInt(3) + blob("abcdefgh")},
       {i32},
       false},
      {"a dense array of index elements",
       {denseArray + varInt(0) + varInt(1) + blob("abcdefgh")},
       {varInt(1)},
       false},
      {"more string elements than the entry holds",
       {strings + varInt(1) + varInt(0)},
       {i32, tensorOf(varInt(1000000 << 1), 0)},
       false},
  };
  std::string cycle = "malformed bytecode: the attribute and type section "
                      "holds entries that refer to each other in a cycle";
  std::string mismatch = "malformed bytecode: the attribute and type section "
                         "holds dense elements that do not match their type";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FileParts parts = *original;
    // The location is counted as well, hence the 1 added to both the attribute total and the size
    // of the first group.
    Bytes table = varInt(1 + c.attributes.size()) + varInt(c.types.size()) +
                  varInt(builtin) + varInt(1 + c.attributes.size()) +
                  withFlag(location.size(), true);
    // Sizes and bytes are appended in the same loops, which keeps the table in step with the
    // entries.
    Bytes entries = location;
    for (const Bytes &attribute : c.attributes) {
      table += withFlag(attribute.size(), true);
      entries += attribute;
    }
    // The type group follows the sizes of all attributes and must be absent when there are no
    // types.
    if (!c.types.empty())
      table += varInt(builtin) + varInt(c.types.size());
    for (const Bytes &type : c.types) {
      table += withFlag(type.size(), true);
      entries += type;
    }
    parts.section(Section::kAttrTypeOffset) = table;
    parts.section(Section::kAttrType) = entries;
    Bytes damaged = parts.join();
    ErrorOrSuccess checked =
        checkBytecodeCounts(llvm::MemoryBufferRef(damaged, "test"));
    const std::string &error = c.cycle ? cycle : mismatch;
    ASSERT_FALSE(checked);
    EXPECT_EQ(std::string(checked.getError()), error);

    bool read;
    // A cycle has to be caught before MLIR's reader starts on it, so the error expected here is
    // again the check's own and the only one.
    EXPECT_EQ(readErrors(damaged, read), std::vector<std::string>{error});
    EXPECT_FALSE(read);
  }
}

// Sound files of the entries and orders checked above pass the check and
// read: values used out of their default order, and every builtin entry the
// check reads.
TEST_F(BytecodeReadingTest, SoundEntriesAndOrdersPass) {
  // In the first text %0 and %1 are used before and after their definition, which the region of an
  // unregistered operation allows; their uses then need an order stored in the file. The second
  // gathers builtin attributes, types and fused locations, among them integers and floats wider
  // than 64 bits, splat and packed booleans, and a dynamic dimension.
  const char *modules[] = {
      R"mlir(
    "test.region"() ({
      "test.use"(%0, %1) : (i32, i32) -> ()
      "test.use"(%1) : (i32) -> ()
      "test.use"(%0) : (i32) -> ()
      %0, %1 = "test.def"() : () -> (i32, i32)
      "test.use"(%0, %1) : (i32, i32) -> ()
    }) : () -> ()
  )mlir",
      R"mlir(
    "test.op"() {a = [1 : i32, {k = @s::@t}], f = (i32) -> (i64, f32),
                 m = memref<2x?xf32>, n = memref<4xi8, 1>,
                 t = tensor<3x4xi1>, e = tensor<2xi8, "enc">,
                 u = tuple<i1, i2>, v = vector<2x3xf32>,
                 w = vector<[4]x2xf32>, i = 5 : i1000, g = 1.5 : f128,
                 h = 2.0 : f80, d = dense<[1, 2]> : tensor<2xi32>,
                 b = dense<true> : tensor<3xi1>,
                 c = dense<[true, false, true]> : vector<3xi1>,
                 x = dense<(1.0, 2.0)> : tensor<complex<f32>>,
                 y = dense<[1, 2]> : tensor<2xindex>,
                 z = dense<[1.0, 2.0]> : tensor<2xf8E4M3FN>,
                 p = array<i32: 1, 2>, q = array<i1: true>,
                 r = array<f64: 1.0>, s = dense<["a", "b"]> : tensor<2x!t.s>}
      : () -> () loc(fused<"meta">["a", "b"])
    "test.op"() : () -> () loc(fused["c", "d"])
  )mlir"};
  for (const char *text : modules) {
    SCOPED_TRACE(text);
    // The texts name no module; parseSourceString wraps their operations in one.
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    ASSERT_TRUE(module);
    Bytes file = write(*module);
    ErrorOrSuccess checked =
        checkBytecodeCounts(llvm::MemoryBufferRef(file, "test"));
    // Guards against a check that is too strict: the kinds of entries refused in the tests above
    // must pass when they are sound.
    EXPECT_TRUE(checked) << checked.getError();
    bool read;
    EXPECT_TRUE(readErrors(file, read).empty());
    EXPECT_TRUE(read);
  }
}

TEST_F(BytecodeReadingTest, FuzzingFindingsAreErrors) {
  std::error_code ec;
  int count = 0;
  // The build supplies the directory as a macro. Iteration ends at the first file system error,
  // which `ec` keeps for the expectation after the loop.
  for (llvm::sys::fs::directory_iterator it(KELVO_BYTECODE_FINDINGS, ec), end;
       !ec && it != end; it.increment(ec)) {
    SCOPED_TRACE(it->path());
    auto file = llvm::MemoryBuffer::getFile(it->path());
    // The assertion comes first because the buffer is reached through two dereferences, one for
    // the ErrorOr and one for the pointer inside it.
    ASSERT_TRUE(file);
    bool read;
    std::vector<std::string> errors = readErrors((*file)->getBuffer(), read);
    EXPECT_FALSE(read);
    // The inputs fail for different reasons, so any error will do here; exact messages are
    // compared in the tests with crafted sections.
    EXPECT_FALSE(errors.empty());
    ++count;
  }
  // A directory that cannot be opened makes the loop run zero times, so the error has to be looked
  // at here.
  EXPECT_FALSE(ec) << ec.message();
  // An empty directory would otherwise let the test pass without reading a file.
  EXPECT_GT(count, 0);
}

} // namespace
