//===- PackageFileTest.cpp - Precompiled package files --------------------===//

#include "BROX/Support/PackageFile.h"

#include "Config/Version.h"
#include "Support/BinaryIdentity.h"
#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Config/llvm-config.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <zstd.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

// Used as the buffer identifier, which the error texts quote. The expected messages below spell
// the name out, so the two have to change together.
constexpr llvm::StringLiteral kPath = "p.zarnc";
constexpr llvm::StringLiteral kBase =
    "Zarn precompiled file is incompatible with the current version of the "
    "Zarn compiler";
// Ends the error of getMLIRBufferFromPrecompiledFile. The text from
// checkCompatiblePrecompiledFile, called with an empty path, comes without it.
constexpr llvm::StringLiteral kAdvice =
    ". To proceed, recreate the precompiled file with `kelvo precompile`, or "
    "use the version of the compiler it was created with.";

// The numbers are full 32-bit values here, although a package stores fewer bits of them, so tests
// can also pass numbers that do not fit.
ZarnPrecompiledFileVersion makeVersion(int32_t major, int32_t minor,
                                       int32_t patch,
                                       llvm::StringRef label = "") {
  ProjectVersion project{major, minor, patch, "", "", ""};
  // A StringRef need not end in a zero byte, while the label field is a C string. This copy
  // supplies the terminator and stays alive while the constructor runs.
  std::string text = label.str();
  project.label = text.c_str();
  return ZarnPrecompiledFileVersion(project);
}

/// The fields that a package keeps of a version.
void expectSameVersion(const ZarnPrecompiledFileVersion &actual,
                       const ZarnPrecompiledFileVersion &expected) {
  EXPECT_EQ(actual.major, expected.major);
  EXPECT_EQ(actual.minor, expected.minor);
  EXPECT_EQ(actual.patch, expected.patch);
  EXPECT_EQ(actual.label, expected.label);
  // This flag and the fields after it come from parsing the label, so they match only if the
  // reader parses the label it found in the file.
  EXPECT_EQ(actual.labelParsed, expected.labelParsed);
  EXPECT_EQ(actual.abrc, expected.abrc);
  EXPECT_EQ(actual.preRelease, expected.preRelease);
  EXPECT_EQ(actual.postRelease, expected.postRelease);
  EXPECT_EQ(actual.devRelease, expected.devRelease);
}

/// Helpers for writing headers by hand.
std::string versionRecord(uint8_t major, uint8_t minor, uint16_t patch,
                          llvm::StringRef label) {
  // One byte each for major and minor, two for patch with the low byte first, then the label and
  // its zero byte. Version 1.2.3rc1 therefore takes 4 + 3 + 1 = 8 bytes.
  std::string bytes = {char(major), char(minor), char(patch & 0xff),
                       char(patch >> 8)};
  return bytes + label.str() + '\0';
}

// Writes the low byte first on any host, as the package's size field and the zstd frame header
// need.
std::string le64(uint64_t value) {
  std::string bytes(8, '\0');
  llvm::support::endian::write64le(bytes.data(), value);
  return bytes;
}

// The fixed start is eight bytes: four of magic, one for the format and three dots. Format 2 has a
// size field and a zstd payload; format 1 has neither and stores the bytecode as it is.
std::string start(uint8_t format) {
  return std::string("QPKG") + char(format) + "...";
}

/// A zstd frame header that declares `contentSize` bytes, followed by an
/// empty last block.
std::string frameDeclaring(uint64_t contentSize) {
  // Single segment, 8-byte content size.
  return std::string("\x28\xb5\x2f\xfd\xe0", 5) + le64(contentSize) +
         std::string("\x01\x00\x00", 3);
}

/// Where the uncompressed size of writeSample's package is recorded, and
/// where its payload starts.
constexpr size_t kSampleSizeField = 8 + (4 + 3 + 1) + (4 + 0 + 1) + (3 + 1);
// The size field starts at 8 + 8 + 5 + 4 = 25 and ends at 33; padding to a multiple of eight gives
// 40.
constexpr size_t kSampleHeaderSize = 40;

/// A zstd frame of `bytes`, with or without the content checksum.
std::string compress(llvm::StringRef bytes, bool withChecksum) {
  // A buffer of ZSTD_compressBound bytes is large enough for a single-pass compression, so the
  // call below cannot run out of room.
  std::string frame(ZSTD_compressBound(bytes.size()), '\0');
  ZSTD_CCtx *cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 12);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, withChecksum);
  // The whole input is passed at once, so zstd knows its length and records it in the frame. The
  // package reader refuses frames that lack it.
  size_t size = ZSTD_compress2(cctx, frame.data(), frame.size(), bytes.data(),
                               bytes.size());
  ZSTD_freeCCtx(cctx);
  EXPECT_FALSE(ZSTD_isError(size));
  frame.resize(size);
  return frame;
}

/// `sound`'s header with the size of `bytecode`, then `bytecode` compressed.
std::string repackaged(const std::string &sound, llvm::StringRef bytecode,
                       bool withChecksum) {
  // The size field is rewritten to fit the new bytecode, so the size check passes and the payload
  // itself is what gets judged. The second piece is the padding, bytes 33 to 39 of the sample
  // header.
  return sound.substr(0, kSampleSizeField) + le64(bytecode.size()) +
         sound.substr(kSampleSizeField + 8,
                      kSampleHeaderSize - kSampleSizeField - 8) +
         compress(bytecode, withChecksum);
}

/// Bytecode that frames correctly but whose IR section claims 2^40
/// operations in 9 bytes.
std::string bytecodeWithHugeCount() {
  // The length 10 is given because the literal holds zero bytes, at the first of which a plain C
  // string would end.
  return std::string("ML\xEFR\x0dt\0\x04\x13\x00", 10) +
         le64(uint64_t(1) << 41);
}

// A bit of the zstd frame header descriptor, the byte that follows the four magic bytes. In the
// sample package that byte is at kSampleHeaderSize + 4.
constexpr uint8_t kFrameChecksumFlag = 0x04;

// Holds one small module and the helpers that turn it into bytecode, text or a package. The tests
// compare what comes out of a package with bytecodeOf(module.get()), which takes no part in
// packaging.
class PackageFileTest : public ::testing::Test {
protected:
  PackageFileTest() : context(mlir::MLIRContext::Threading::DISABLED) {
    // The test operations belong to no registered dialect, so without this, which has to come
    // first, the parse below would fail.
    context.allowUnregisteredDialects();
    module = mlir::parseSourceString<mlir::ModuleOp>(R"mlir(
      module attributes {test.name = "pkg"} {
        "test.def"() ({
        ^bb0(%arg: i64):
          "test.use"(%arg) : (i64) -> ()
        }) {sym_name = "f", value = 42 : i32} : () -> ()
      }
    )mlir",
                                                     &context);
  }

  std::string bytecodeOf(mlir::Operation *op) {
    std::string bytes;
    llvm::raw_string_ostream os(bytes);
    // Bytecode records its producer, so this string has to be the one the package writer uses;
    // otherwise the byte-for-byte comparisons would fail on equal modules.
    mlir::BytecodeWriterConfig config("MLIR" LLVM_VERSION_STRING);
    EXPECT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(op, os, config)));
    return bytes;
  }

  // Text is compared because an operation read back from bytecode is a different object from the
  // one that was written.
  std::string print(mlir::Operation *op) {
    std::string text;
    llvm::raw_string_ostream os(text);
    op->print(os);
    // A top-level operation ends with a line feed, one read into a block not.
    return llvm::StringRef(text).rtrim().str();
  }

  // Versions and checksum are free to choose, so a test can write the package of another compiler.
  // The overload that takes just the module and the stream records this compiler's own.
  std::string write(const ZarnPrecompiledFileVersion &zarn,
                    const ZarnPrecompiledFileVersion &qel,
                    llvm::StringRef checksum) {
    std::string bytes;
    llvm::raw_string_ostream os(bytes);
    EXPECT_TRUE(mlir::succeeded(
        writePrecompiledFile(module.get(), zarn, qel, checksum, os)));
    return bytes;
  }

  /// A package of this test's module with versions 1.2.3rc1 and 4.5.6 and
  /// checksum "abc".
  std::string writeSample() {
    // kSampleSizeField and kSampleHeaderSize are worked out from this label and this checksum;
    // changing the length of either shifts the offsets the damage cases rely on.
    return write(makeVersion(1, 2, 3, "rc1"), makeVersion(4, 5, 6), "abc");
  }

  // Declared before the module so that it is destroyed after it; the operations must not outlive
  // their context.
  mlir::MLIRContext context;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

//===----------------------------------------------------------------------===//
// Round trips
//===----------------------------------------------------------------------===//

TEST_F(PackageFileTest, WrittenPackageReadsBack) {
  // The constructor does not check the parse, so a null module is caught here.
  ASSERT_TRUE(module);
  auto zarn = makeVersion(1, 2, 3, "rc1");
  auto qel = makeVersion(26, 6, 0, ".dev0");
  std::string file = write(zarn, qel, "0123abcd");
  // Compares all eight bytes of the fixed start, the dots included.
  ASSERT_TRUE(llvm::StringRef(file).starts_with(start(2)));

  auto contents = getMLIRBufferAndHeaderFromPrecompiledFile(
      llvm::MemoryBufferRef(file, kPath));
  ASSERT_TRUE(contents) << contents.getError();
  auto &[header, bytecode] = *contents;
  expectSameVersion(header.zarnVersion, zarn);
  expectSameVersion(header.qelVersion, qel);
  EXPECT_EQ(header.dialectChecksum, "0123abcd");
  EXPECT_EQ(header.formatVersion, 2);
  EXPECT_EQ(header.headerSize % 8, 0u);
  // 8 for the start, 8 for the record of 1.2.3rc1, 10 for that of 26.6.0.dev0, 9 for the checksum
  // with its zero byte and 8 for the size make 43, padded to 48.
  EXPECT_EQ(header.headerSize, 48u);
  EXPECT_LT(header.headerSize, file.size());

  std::string expected = bytecodeOf(module.get());
  EXPECT_EQ(header.uncompressedSize, expected.size());
  // A compressed payload needs memory of its own, which the result owns; the buffer checked below
  // refers to it.
  ASSERT_TRUE(bytecode.ownedBuffer);
  EXPECT_EQ(bytecode.buffer.getBuffer(), expected);
  EXPECT_EQ(bytecode.buffer.getBufferIdentifier(), kPath);

  // The bytecode is the module's.
  mlir::Block block;
  // Reading into a block places the top-level operation inside it, so the module is the block's
  // first operation.
  ASSERT_TRUE(mlir::succeeded(mlir::readBytecodeFile(
      bytecode.buffer, &block, mlir::ParserConfig(&context))));
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(print(&block.front()), print(module.get()));
}

// The stream already holds three bytes when the package is written. Padding counted from the
// stream's start would go from position 36 to 40 and give a header of 37 bytes, not 40.
TEST_F(PackageFileTest, PaddingCountsFromWhereThePackageStarts) {
  std::string bytes = "xyz";
  llvm::raw_string_ostream os(bytes);
  ASSERT_TRUE(mlir::succeeded(
      writePrecompiledFile(module.get(), makeVersion(1, 2, 3, "rc1"),
                           makeVersion(4, 5, 6), "abc", os)));
  llvm::StringRef package = llvm::StringRef(bytes).drop_front(3);
  auto contents = getMLIRBufferAndHeaderFromPrecompiledFile(
      llvm::MemoryBufferRef(package, kPath));
  ASSERT_TRUE(contents) << contents.getError();
  EXPECT_EQ(contents->first.headerSize, kSampleHeaderSize);
  EXPECT_EQ(contents->second.buffer.getBuffer(), bytecodeOf(module.get()));
}

// Major and minor keep 8 bits, patch keeps 16. 300 - 256 is 44 and 70000 - 65536 is 4464, while
// 256 and 65536 themselves become 0.
TEST_F(PackageFileTest, OnlyTheLowBitsOfVersionNumbersAreStored) {
  std::string file =
      write(makeVersion(300, 2, 70000), makeVersion(0, 256, 65536), "abc");
  // Reading the header alone does not compare the checksum with the compiler's, so abc is accepted
  // here.
  auto header = readPrecompiledFileHeader(llvm::MemoryBufferRef(file, kPath));
  ASSERT_TRUE(header) << header.getError();
  EXPECT_EQ(header->zarnVersion.toString(), "44.2.4464");
  EXPECT_EQ(header->qelVersion.toString(), "0.0.0");
}

TEST_F(PackageFileTest, ThisCompilersPackageOnDiskIsAccepted) {
  Testing::ScopedTempDir dir("package");
  std::string path = dir.at("pkg.zarnc");
  {
    // The inner scope destroys the stream, which flushes and closes the file before it is opened
    // for reading.
    std::error_code ec;
    llvm::raw_fd_ostream os(path, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(mlir::succeeded(writePrecompiledFile(module.get(), os)));
  }
  auto file = llvm::MemoryBuffer::getFile(path);
  ASSERT_TRUE(file) << file.getError().message();

  Testing::ScopedEnvironment env;
  // A value inherited from the environment would turn validation off, and the test would pass
  // without checking anything.
  env.unset("ZARN_NO_VALIDATE_ZARNPKG");
  auto bytecode = getMLIRBufferFromPrecompiledFile((*file)->getMemBufferRef(),
                                                   /*skipValidation=*/false);
  ASSERT_TRUE(bytecode) << bytecode.getError();
  EXPECT_EQ(bytecode->buffer.getBuffer(), bytecodeOf(module.get()));
  // MemoryBuffer::getFile names its buffer after the path, and the bytecode buffer has to carry
  // that name on.
  EXPECT_EQ(bytecode->buffer.getBufferIdentifier(), path);

  auto header = readPrecompiledFileHeader((*file)->getMemBufferRef());
  ASSERT_TRUE(header) << header.getError();
  EXPECT_EQ(header->zarnVersion.toString(), getZarnVersionString());
  ProjectVersion qel = getQELVersion();
  EXPECT_EQ(header->qelVersion.major, qel.major);
  EXPECT_EQ(header->qelVersion.minor, qel.minor);
  EXPECT_EQ(header->qelVersion.patch, qel.patch);
  EXPECT_EQ(header->qelVersion.label, qel.label);
  EXPECT_EQ(header->dialectChecksum, getZarnMlirDialectChecksum());
}

// The largest file a header allows holds what this compiler writes; a
// payload stored as it is, or a recorded size that no zstd frame can hold,
// sets no bound.
TEST_F(PackageFileTest, TheHeaderBoundsTheFileItStarts) {
  std::string file = writeSample();
  auto header = readPrecompiledFileHeader(llvm::MemoryBufferRef(file, kPath));
  ASSERT_TRUE(header) << header.getError();
  std::optional<uint64_t> largest = getLargestPrecompiledFileSize(*header);
  ASSERT_TRUE(largest);
  EXPECT_GE(*largest, file.size());
  // The bound is the header plus the most zstd may need for the recorded size. For incompressible
  // input that is more than the input itself, so the recorded size alone would be too strict.
  EXPECT_EQ(*largest,
            header->headerSize + ZSTD_compressBound(header->uncompressedSize));

  ZarnPrecompiledFileHeader stored = *header;
  // A format 1 header records no payload size, so there is nothing to compute a bound from.
  stored.formatVersion = 1;
  EXPECT_EQ(getLargestPrecompiledFileSize(stored), std::nullopt);
  ZarnPrecompiledFileHeader absurd = *header;
  absurd.uncompressedSize = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(getLargestPrecompiledFileSize(absurd), std::nullopt);
}

TEST_F(PackageFileTest, UncompressedPayloadIsUsedInPlace) {
  std::string bytecode = bytecodeOf(module.get());
  // There is no size field in this format. The header is 8 + 5 + 10 + 4 = 27 bytes, which the next
  // statement pads to 32.
  std::string file = start(1) + versionRecord(1, 2, 3, "") +
                     versionRecord(4, 5, 6, ".dev1") + "abc" + '\0';
  file.resize(llvm::alignTo(file.size(), 8), '\0');
  size_t headerSize = file.size();
  file += bytecode;

  auto contents = getMLIRBufferAndHeaderFromPrecompiledFile(
      llvm::MemoryBufferRef(file, kPath));
  ASSERT_TRUE(contents) << contents.getError();
  auto &[header, buffer] = *contents;
  EXPECT_EQ(header.formatVersion, 1);
  EXPECT_EQ(header.uncompressedSize, 0u);
  EXPECT_EQ(header.headerSize, headerSize);
  EXPECT_EQ(header.qelVersion.devRelease, 1);
  EXPECT_FALSE(buffer.ownedBuffer);
  // The buffer points into the file's own bytes and nothing is copied, so the file must stay alive
  // as long as the buffer is used.
  EXPECT_EQ(buffer.buffer.getBufferStart(), file.data() + headerSize);
  EXPECT_EQ(buffer.buffer.getBufferSize(), bytecode.size());
  EXPECT_EQ(buffer.buffer.getBufferIdentifier(), kPath);
}

TEST_F(PackageFileTest, PayloadCarriesAChecksumButOlderFramesAreRead) {
  std::string sound = writeSample();
  // Makes sure that the descriptor byte read next exists.
  ASSERT_GT(sound.size(), kSampleHeaderSize + 4);
  EXPECT_TRUE(sound[kSampleHeaderSize + 4] & kFrameChecksumFlag);

  std::string bytecode = bytecodeOf(module.get());
  std::string older = repackaged(sound, bytecode, /*withChecksum=*/false);
  // Confirms that the rebuilt frame really lacks the checksum; otherwise the read below would
  // prove nothing new.
  ASSERT_FALSE(older[kSampleHeaderSize + 4] & kFrameChecksumFlag);
  auto contents = getMLIRBufferAndHeaderFromPrecompiledFile(
      llvm::MemoryBufferRef(older, kPath));
  ASSERT_TRUE(contents) << contents.getError();
  EXPECT_EQ(contents->second.buffer.getBuffer(), bytecode);
}

//===----------------------------------------------------------------------===//
// Damaged files
//===----------------------------------------------------------------------===//

struct DamageCase {
  // Also becomes part of the GoogleTest name, so it has to be unique and free of spaces and
  // punctuation.
  const char *name;
  /// Makes the file from a sound package of the fixture's sample.
  std::function<std::string(std::string)> make;
  /// The whole error; with `prefixOnly`, the start of it, to which zstd adds
  /// its own text.
  std::string error;
  // An empty error without this flag has a meaning of its own: the test builds the message from
  // the two sizes.
  bool prefixOnly = false;
};

// Without this, GoogleTest would print the raw bytes of the struct. It is found by
// argument-dependent lookup, so it has to stay in the same namespace as the type.
void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

// These strings are concatenated while the case table is initialised. Dynamic initialisation
// within a file runs in order of definition, so they have to stand above the table.
const std::string kInvalid = "invalid Zarn precompiled file 'p.zarnc': ";
const std::string kUndecompressable =
    "failed to decompress Zarn precompiled file 'p.zarnc': ";
const std::string kChecksumMismatch =
    "the payload does not match its checksum; the file is damaged, write it "
    "again with `kelvo precompile`";
const std::string kHugeIRCount =
    "malformed bytecode: the IR section counts more entries than it holds";

// A valid start of 8 + 8 + 5 = 21 bytes, after which the checksum would follow.
std::string twoRecords() {
  return start(2) + versionRecord(1, 2, 3, "rc1") + versionRecord(4, 5, 6, "");
}

// Replaces the recorded size and leaves the frame alone, so the two can be made to disagree.
std::string withSize(std::string file, uint64_t size) {
  return file.substr(0, kSampleSizeField) + le64(size) +
         file.substr(kSampleSizeField + 8);
}

// The file must reach past the size field, at least 33 bytes. The test calls this just for the two
// cases that keep the whole sample header.
uint64_t recordedSize(const std::string &file) {
  return llvm::support::endian::read64le(file.data() + kSampleSizeField);
}

// A case either alters the sound sample it is given or ignores it and builds a short file by hand.
// Each changes as little as it can, so that the expected check is the one that fails.
const DamageCase kDamageCases[] = {
    {"Empty", [](std::string) { return std::string(); },
     kInvalid + "invalid magic bytes"},
    {"ThreeBytes", [](std::string) { return std::string("QPK"); },
     kInvalid + "invalid magic bytes"},
    {"WrongMagic", [](std::string file) { return "QPKX" + file.substr(4); },
     kInvalid + "invalid magic bytes"},
    {"MagicAndThreeBytes",
     [](std::string) { return std::string("QPKG\x02.."); },
     kInvalid + "invalid header size"},
    {"NoVersionRecord",
     [](std::string) { return start(2) + std::string("\x01\x02\x03", 3); },
     kInvalid + "read past end of buffer"},
    {"LabelWithoutZeroByte",
     [](std::string) {
       // The length is given because the patch number's high byte is zero. The label then runs to
       // the end of the file without its terminator.
       return start(2) + std::string("\x01\x02\x03\x00rc1", 7);
     },
     kInvalid + "invalid version encoding"},
    {"SecondRecordShort",
     [](std::string) {
       // Two of the four number bytes are there, so the record ends inside its fixed part.
       return start(2) + versionRecord(1, 2, 3, "") +
              std::string("\x04\x05", 2);
     },
     kInvalid + "read past end of buffer"},
    {"ChecksumWithoutZeroByte",
     [](std::string) { return twoRecords() + "abc"; },
     kInvalid + "invalid checksum encoding"},
    {"SizeFieldShort",
     [](std::string) {
       // The checksum is complete, and seven of the eight size bytes follow it.
       return twoRecords() + "abc" + '\0' + std::string(7, '\x01');
     },
     kInvalid + "read past end of buffer"},
    {"PaddingPastTheEnd",
     [](std::string) { return twoRecords() + "abc" + '\0' + le64(0); },
     kInvalid + "invalid header size"},
    // The recorded size must be the one the frame declares, in both
    // directions.
    {"SizeBelowTheFrames",
     [](std::string file) { return withSize(file, recordedSize(file) - 1); },
     ""},
    {"SizeAboveTheFrames",
     [](std::string file) { return withSize(file, recordedSize(file) + 1); },
     ""},
    {"HugeSizeThatTheFrameAgreesWith",
     [](std::string file) {
       // 2^40 is 1099511627776, and the frame is 5 + 8 + 3 = 16 bytes long. Header and frame
       // agree, so comparing them finds nothing; the size has to be weighed against the length of
       // the payload.
       uint64_t huge = uint64_t(1) << 40;
       return withSize(file, huge).substr(0, kSampleHeaderSize) +
              frameDeclaring(huge);
     },
     kInvalid + "uncompressed size 1099511627776 is too large for a "
                "compressed payload of 16 bytes"},
    {"NoPayload",
     [](std::string file) {
       // The file ends exactly where the payload would start. This is reported as a bad frame, not
       // as an empty module.
       return withSize(file, 0).substr(0, kSampleHeaderSize);
     },
     kUndecompressable + "invalid zstd frame header"},
    {"DamagedFrameMagic",
     [](std::string file) {
       // Changes the first byte of the frame's magic, so zstd no longer recognises it.
       file[kSampleHeaderSize] ^= 0x55;
       return file;
     },
     kUndecompressable + "invalid zstd frame header"},
    {"FrameWithoutContentSize",
     [](std::string file) {
       // The recorded size is set to 0 to fit an empty frame, which leaves the missing declaration
       // as the reason for the error.
       return withSize(file, 0).substr(0, kSampleHeaderSize) +
              std::string("\x28\xb5\x2f\xfd\x00\x00\x01\x00\x00", 9);
     },
     kUndecompressable + "zstd frame does not record its content size"},
    {"TruncatedFrame",
     [](std::string file) { return file.substr(0, file.size() - 8); },
     kUndecompressable, /*prefixOnly=*/true},
    // The frame ends in a 4-byte checksum of the content.
    {"ChecksumCutShort",
     [](std::string file) { return file.substr(0, file.size() - 2); },
     kInvalid + kChecksumMismatch},
    {"DamagedChecksum",
     [](std::string file) {
       // The last byte belongs to the content checksum, so the compressed data stays intact and
       // the comparison alone fails.
       file.back() ^= 0x01;
       return file;
     },
     kInvalid + kChecksumMismatch},
    {"ChecksumFlagCleared",
     [](std::string file) {
       // zstd then expects no checksum, and the four bytes still standing at the end are left over
       // as data that starts no valid frame.
       file[kSampleHeaderSize + 4] &= ~kFrameChecksumFlag;
       return file;
     },
     kUndecompressable, /*prefixOnly=*/true},
    // Intact frames of bytecode that MLIR's reader must not see, with and
    // without a checksum, and uncompressed.
    {"MalformedBytecodeInAFrame",
     [](std::string file) {
       // Size and checksum are right for this content, so neither of those checks can stop it; the
       // bytecode has to be examined after decompression.
       return repackaged(file, bytecodeWithHugeCount(), true);
     },
     kInvalid + kHugeIRCount},
    {"MalformedBytecodeInAFrameWithoutChecksum",
     [](std::string file) {
       return repackaged(file, bytecodeWithHugeCount(), false);
     },
     kInvalid + kHugeIRCount},
    {"MalformedBytecodeUncompressed",
     [](std::string file) {
       // Turns the sample into a format 1 file. Without the size field the header ends at 25, and
       // seven bytes of padding bring it to 32, where the bytecode starts.
       file = file.substr(0, kSampleHeaderSize);
       file[4] = 1;
       return file.substr(0, kSampleSizeField) + std::string(7, '\0') +
              bytecodeWithHugeCount();
     },
     kInvalid + kHugeIRCount},
    {"TrailingGarbage", [](std::string file) { return file + "garbage"; },
     kUndecompressable, /*prefixOnly=*/true},
};

// PackageFileTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class DamagedPackageTest : public PackageFileTest,
                           public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPackageTest, IsRejectedWithItsReason) {
  const DamageCase &c = GetParam();
  std::string sound = writeSample();
  // The zstd magic has to stand at the counted header size. If the layout changed, this would fail
  // first instead of the cases damaging the wrong bytes.
  ASSERT_EQ(sound.substr(kSampleHeaderSize, 4), "\x28\xb5\x2f\xfd");
  std::string file = c.make(sound);
  std::string error = c.error;
  // The sizes depend on how long the module's bytecode is, which the static table cannot know, so
  // the message is put together here.
  if (error.empty())
    error = kInvalid + "uncompressed size " +
            std::to_string(recordedSize(file)) +
            " does not match the compressed payload's size " +
            std::to_string(recordedSize(sound));

  // The sample's checksum abc is not the compiler's. Skipping validation keeps the compatibility
  // error from hiding the damage, which has to be found even so.
  auto result =
      getMLIRBufferFromPrecompiledFile(llvm::MemoryBufferRef(file, kPath),
                                       /*skipValidation=*/true);
  ASSERT_FALSE(result);
  if (c.prefixOnly) {
    EXPECT_TRUE(llvm::StringRef(result.getError()).starts_with(error))
        << result.getError();
    // The text zstd adds must not be missing, though its wording is left open.
    EXPECT_GT(strlen(result.getError()), error.size());
  } else {
    EXPECT_EQ(result.getError(), error);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPackageTest,
                         ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(PackageFileTest, OnlyIntactBytecodeComesOutOfADamagedPayload) {
  std::string sound = writeSample();
  std::string bytecode = bytecodeOf(module.get());
  auto read = [](llvm::StringRef file) {
    return getMLIRBufferFromPrecompiledFile(llvm::MemoryBufferRef(file, kPath),
                                            /*skipValidation=*/true);
  };
  // The sound package has to be readable, or the rejections below would show nothing.
  ASSERT_TRUE(read(sound));
  // Rejected with the file's reason, or, where the damage lies in bits
  // that decompression does not use, the very bytecode that was written.
  auto expectIntactOrRejected = [&](const std::string &file,
                                    const std::string &what) {
    auto result = read(file);
    if (result) {
      // Success counts just when the bytes are unchanged; a different but well-formed module would
      // be a failure.
      EXPECT_EQ(result->buffer.getBuffer(), bytecode) << what;
      return;
    }
    llvm::StringRef error = result.getError();
    EXPECT_TRUE(error.starts_with(kInvalid) ||
                error.starts_with(kUndecompressable))
        << what << ": " << error.str();
  };
  // The loop stops before the full length, so each file tried is missing at least its last byte.
  for (size_t size = 0; size < sound.size(); ++size) {
    std::string what = "cut to " + std::to_string(size);
    EXPECT_FALSE(read(sound.substr(0, size))) << what;
    expectIntactOrRejected(sound.substr(0, size), what);
  }
  // The header's texts may change without harm; the payload may not.
  for (size_t at = kSampleHeaderSize; at < sound.size(); ++at)
    for (uint8_t bit : {0x01, 0x10, 0x80}) {
      // Starts from a fresh copy, so a file differs from the sound one in a single bit.
      std::string damaged = sound;
      damaged[at] ^= bit;
      expectIntactOrRejected(damaged, "byte " + std::to_string(at) + " bit " +
                                          std::to_string(bit));
    }
}

// Every byte of the header is either checked, so that changing it makes the
// package unreadable, or free: the three dots, the numbers and label texts
// of both version records (they only explain an incompatibility that the
// checksum finds) and the padding. The layout is counted here by hand.
TEST_F(PackageFileTest, EveryHeaderByteIsCheckedOrFree) {
  // The compiler's real checksum is needed because the reads below validate the package.
  std::string checksum = getZarnMlirDialectChecksum();
  std::string sound =
      write(makeVersion(1, 2, 3, "rc1"), makeVersion(4, 5, 6), checksum);
  std::string bytecode = bytecodeOf(module.get());
  size_t k = checksum.size();
  // The start and the two records take 8 + 8 + 5 = 21 bytes, followed by k bytes of checksum and
  // its zero byte.
  size_t sizeField = 21 + k + 1;
  // Rounds the end of the size field up to a multiple of eight. With a three-byte checksum the
  // field starts at 25 and ends at 33, and the header becomes 40 bytes.
  size_t headerSize = (sizeField + 8 + 7) / 8 * 8;
  ASSERT_EQ(sound.substr(headerSize, 4), "\x28\xb5\x2f\xfd");

  enum Kind { Checked, Free };
  // A pair holds the end of a range, not included in it, and its kind; the range starts where the
  // one before ended. The entries therefore have to stay in file order.
  std::vector<std::pair<size_t, Kind>> ranges = {
      {4, Checked},             // magic
      {5, Checked},             // format version
      {8, Free},                // "..."
      {12, Free},               // language version numbers
      {15, Free},               // its label "rc1"
      {16, Checked},            // the label's zero byte
      {20, Free},               // platform version numbers
      {21, Checked},            // its empty label's zero byte
      {21 + k, Checked},        // dialect checksum
      {sizeField, Checked},     // its zero byte
      {sizeField + 8, Checked}, // uncompressed size
      {headerSize, Free},       // padding
  };
  // Kept outside the loop so that each range continues from the previous one without gaps.
  size_t at = 0;
  for (auto [end, kind] : ranges) {
    for (; at < end; ++at)
      for (uint8_t bit : {0x01, 0x10, 0x80}) {
        std::string damaged = sound;
        // None of the three flips turns one valid value into another: format 2 becomes 3, 0x12 or
        // 0x82. Nor do they make a byte of the label rc1 zero, which would end the label early and
        // shift what follows.
        damaged[at] ^= bit;
        std::string what =
            "byte " + std::to_string(at) + " bit " + std::to_string(bit);
        // Validation is on because a changed dialect checksum still leaves a well-formed header;
        // it shows up when compared with the compiler's.
        auto result = getMLIRBufferFromPrecompiledFile(
            llvm::MemoryBufferRef(damaged, kPath), /*skipValidation=*/false);
        if (kind == Free) {
          ASSERT_TRUE(result) << what << ": " << result.getError();
          // A free byte must not merely be tolerated; the bytecode has to come out unchanged.
          EXPECT_EQ(result->buffer.getBuffer(), bytecode) << what;
        } else {
          EXPECT_FALSE(result) << what << " is not checked";
        }
      }
  }
  EXPECT_EQ(at, headerSize);
}

// The header reader gives the reason alone. The damage cases expect the same reason from
// getMLIRBufferFromPrecompiledFile behind a prefix that names the file.
TEST_F(PackageFileTest, HeaderErrorsAreBare) {
  auto header = readPrecompiledFileHeader(
      llvm::MemoryBufferRef(llvm::StringRef("QPKG\x02..", 7), kPath));
  ASSERT_FALSE(header);
  EXPECT_STREQ(header.getError(), "invalid header size");
}

//===----------------------------------------------------------------------===//
// Compatibility
//===----------------------------------------------------------------------===//

struct CompatibilityCase {
  const char *name;
  // A function, so the version is made when the test runs and not while the case is set up.
  std::function<ZarnPrecompiledFileVersion()> fileVersion;
  /// What follows the base text; "<C>" is the compiler's version.
  std::string explanation;
};

void PrintTo(const CompatibilityCase &c, std::ostream *os) { *os << c.name; }

// Replaces the first placeholder with this compiler's version, so the expected texts do not change
// with each release. Text without one is returned as it is.
std::string expand(std::string text) {
  size_t at = text.find("<C>");
  if (at != std::string::npos)
    text.replace(at, 3, getZarnVersionString());
  return text;
}

class CompatibilityTest
    : public PackageFileTest,
      public ::testing::WithParamInterface<CompatibilityCase> {};

TEST_P(CompatibilityTest, ExplainsTheDifference) {
  const CompatibilityCase &c = GetParam();
  // The checksum is what makes the file incompatible. The version merely selects the explanation,
  // which is why even a file of the compiler's own version is refused.
  std::string file = write(c.fileVersion(), makeVersion(4, 5, 6),
                           "not the compiler's checksum");
  Testing::ScopedEnvironment env;
  env.unset("ZARN_NO_VALIDATE_ZARNPKG");
  auto result = getMLIRBufferFromPrecompiledFile(
      llvm::MemoryBufferRef(file, kPath), /*skipValidation=*/false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.getError(), (kBase + expand(c.explanation) + kAdvice).str());
}

// 0.0.1 is the smallest version that still counts as one, since 0.0.0 is reported as missing.
// 255.255.65535 is the largest a version record can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompatibilityTest,
    ::testing::Values(
        CompatibilityCase{
            "Older", [] { return makeVersion(0, 0, 1); },
            ". Precompiled file 'p.zarnc' version 0.0.1 is older than "
            "compiler version <C>"},
        CompatibilityCase{
            "Newer", [] { return makeVersion(255, 255, 65535); },
            ". Precompiled file 'p.zarnc' version 255.255.65535 is newer than "
            "compiler version <C>"},
        // The label read from the file is understood: the same version as
        // the compiler's, including its pre-release label.
        CompatibilityCase{
            "SameVersion",
            [] { return ZarnPrecompiledFileVersion(getZarnVersion()); },
            ". Precompiled file 'p.zarnc' version <C> matches the compiler "
            "version, but has incompatible MLIR bytecode"},
        CompatibilityCase{
            "MissingVersion", [] { return makeVersion(0, 0, 0); },
            " (<C>). Precompiled file 'p.zarnc' is missing version "
            "information"}),
    [](const ::testing::TestParamInfo<CompatibilityCase> &info) {
      return std::string(info.param.name);
    });

// With an empty path the explanation leaves out the quoted file name, and the message stops after
// the compiler's version.
TEST_F(PackageFileTest, CompatibilityWithoutPath) {
  ZarnPrecompiledFileHeader header;
  header.zarnVersion = makeVersion(0, 0, 1);
  header.dialectChecksum = "other";
  ErrorOrSuccess result = checkCompatiblePrecompiledFile(header, "");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.getError(),
            (kBase +
             ". Precompiled file version 0.0.1 is older than "
             "compiler version " +
             getZarnVersionString())
                .str());

  // The version still says 0.0.1, yet the header is accepted: once the checksums agree, the
  // versions are not held against it.
  header.dialectChecksum = getZarnMlirDialectChecksum();
  EXPECT_TRUE(checkCompatiblePrecompiledFile(header, ""));
}

// The same file is read three times. It is refused with validation on, then accepted once through
// the argument and once through the environment variable.
TEST_F(PackageFileTest, ValidationCanBeLeftOut) {
  std::string file = write(makeVersion(0, 0, 1), makeVersion(4, 5, 6), "other");
  llvm::MemoryBufferRef ref(file, kPath);
  Testing::ScopedEnvironment env;
  // Has to come before the first read, which expects validation to take place.
  env.unset("ZARN_NO_VALIDATE_ZARNPKG");
  EXPECT_FALSE(getMLIRBufferFromPrecompiledFile(ref, false));
  EXPECT_TRUE(getMLIRBufferFromPrecompiledFile(ref, true));
  env.set("ZARN_NO_VALIDATE_ZARNPKG", "");
  auto accepted = getMLIRBufferFromPrecompiledFile(ref, false);
  ASSERT_TRUE(accepted) << accepted.getError();
  EXPECT_EQ(accepted->buffer.getBuffer(), bytecodeOf(module.get()));
}

//===----------------------------------------------------------------------===//
// Versions
//===----------------------------------------------------------------------===//

TEST(ZarnPrecompiledFileVersionTest, ToString) {
  // The label is appended without a separator; the dot in .dev0 belongs to the label itself.
  EXPECT_EQ(makeVersion(1, 2, 3, "rc1").toString(), "1.2.3rc1");
  EXPECT_EQ(makeVersion(1, 1, 0, ".dev0").toString(), "1.1.0.dev0");
  EXPECT_EQ(ZarnPrecompiledFileVersion().toString(), "0.0.0");
}

struct LabelCase {
  const char *label;
  bool valid;
  ZarnPrecompiledFileVersion::ABRC abrc;
  // nullopt means that the part is absent, 0 that it is present with the number 0 or with none.
  std::optional<int32_t> pre, post, dev;
};

// Parts come in the order pre-release, post, dev. The pre-release needs a number, so alpha fails,
// while .post and .dev without one count as 0. Numbers must fit an int32_t: 2147483647 is accepted
// and 2147483648 is not. A label that fails anywhere leaves all parts empty, as rc1-2 shows.
TEST(ZarnPrecompiledFileVersionTest, LabelGrammar) {
  using V = ZarnPrecompiledFileVersion;
  const std::nullopt_t none = std::nullopt;
  const LabelCase cases[] = {
      {"", true, V::kNone, none, none, none},
      {"rc1", true, V::kRC, 1, none, none},
      {"c7", true, V::kRC, 7, none, none},
      {"a2.post3", true, V::kAlpha, 2, 3, none},
      {"alpha10", true, V::kAlpha, 10, none, none},
      {"beta0.dev2", true, V::kBeta, 0, none, 2},
      {"b2147483647", true, V::kBeta, 2147483647, none, none},
      {".post", true, V::kNone, none, 0, none},
      {".post.dev4", true, V::kNone, none, 0, 4},
      {".dev5", true, V::kNone, none, none, 5},
      {".dev", true, V::kNone, none, none, 0},
      {"rc1.post2.dev3", true, V::kRC, 1, 2, 3},
      {"alpha", false, V::kNone, none, none, none},
      {"x", false, V::kNone, none, none, none},
      {"1.2", false, V::kNone, none, none, none},
      {"rc1-2", false, V::kNone, none, none, none},
      {"rc2147483648", false, V::kNone, none, none, none},
      {".dev1.post1", false, V::kNone, none, none, none},
      {"rc-1", false, V::kNone, none, none, none},
      {".post1x", false, V::kNone, none, none, none},
  };
  for (const LabelCase &c : cases) {
    SCOPED_TRACE(c.label);
    ZarnPrecompiledFileVersion version = makeVersion(1, 2, 3, c.label);
    EXPECT_EQ(version.labelParsed, c.valid);
    // The text is kept even when it does not parse, so messages can still show it.
    EXPECT_EQ(version.label, c.label);
    EXPECT_EQ(version.abrc, c.abrc);
    EXPECT_EQ(version.preRelease, c.pre);
    EXPECT_EQ(version.postRelease, c.post);
    EXPECT_EQ(version.devRelease, c.dev);
    // The constructor has parsed the label already; parsing once more has to give the same answer.
    EXPECT_EQ(version.parseLabel(), c.valid);
  }
}

// Within one version number, a dev build precedes the pre-releases, these precede the final
// release, and post releases follow it. A dev build attached to a pre-release or post release
// comes just before that one. Numbers compare by value, so 1.2.10 is newer than 1.2.3.
TEST(ZarnPrecompiledFileVersionTest, ReleaseOrder) {
  // From oldest to newest.
  const std::vector<ZarnPrecompiledFileVersion> ordered = {
      makeVersion(1, 2, 2, ".post9"),
      makeVersion(1, 2, 3, ".dev1"),
      makeVersion(1, 2, 3, ".dev2"),
      makeVersion(1, 2, 3, "a1"),
      makeVersion(1, 2, 3, "a2.dev1"),
      makeVersion(1, 2, 3, "a2"),
      makeVersion(1, 2, 3, "b1"),
      makeVersion(1, 2, 3, "rc1"),
      makeVersion(1, 2, 3),
      makeVersion(1, 2, 3, ".post1.dev1"),
      makeVersion(1, 2, 3, ".post1"),
      makeVersion(1, 2, 10, ".dev0"),
      makeVersion(1, 10, 0),
      makeVersion(2, 0, 0, "a1")};
  // Compares neighbours in both directions, so a missing distinction between two adjacent entries
  // fails as well as a reversed one.
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    const auto &older = ordered[i], &newer = ordered[i + 1];
    SCOPED_TRACE(older.toString() + " < " + newer.toString());
    ErrorOrSuccess up = checkVersion(older, newer, "a", "b");
    ASSERT_FALSE(up);
    EXPECT_EQ(up.getError(),
              "a " + older.toString() + " is older than b " + newer.toString());
    // With empty names the message starts directly with the version and has no stray spaces.
    ErrorOrSuccess down = checkVersion(newer, older, "", "");
    ASSERT_FALSE(down);
    EXPECT_EQ(down.getError(),
              newer.toString() + " is newer than " + older.toString());
  }
}

// The parsed parts are compared, not the label text: alpha1 and a1 both give alpha with number 1,
// and .post has the same number 0 as .post0.
TEST(ZarnPrecompiledFileVersionTest, SameReleaseInAnotherSpellingAgrees) {
  EXPECT_TRUE(checkVersion(makeVersion(1, 2, 3, "alpha1"),
                           makeVersion(1, 2, 3, "a1"), "x", "y"));
  EXPECT_TRUE(checkVersion(makeVersion(1, 2, 3, ".post"),
                           makeVersion(1, 2, 3, ".post0"), "x", "y"));
  // Labels that do not parse compare as final releases.
  EXPECT_TRUE(checkVersion(makeVersion(1, 2, 3, "weird"), makeVersion(1, 2, 3),
                           "x", "y"));
}

// The first name begins with a full stop and a space because this text is appended directly to the
// base sentence of the compatibility error.
TEST(ZarnPrecompiledFileVersionTest, ExampleFromAPrecompiledFile) {
  ErrorOrSuccess result =
      checkVersion(makeVersion(1, 2, 3), makeVersion(1, 3, 0),
                   ". Precompiled file 'p.zarnc' version", "compiler version");
  ASSERT_FALSE(result);
  EXPECT_STREQ(result.getError(),
               ". Precompiled file 'p.zarnc' version 1.2.3 is older than "
               "compiler version 1.3.0");
}

// Both versions are 1.2.3 in numbers, so the order rests on dev 4 against dev 5. It comes out
// right just if the label was parsed when the header was read.
TEST_F(PackageFileTest, VersionsReadFromAFileAreOrderedByTheirLabels) {
  std::string file =
      write(makeVersion(1, 2, 3, ".dev4"), makeVersion(4, 5, 6), "abc");
  auto header = readPrecompiledFileHeader(llvm::MemoryBufferRef(file, kPath));
  ASSERT_TRUE(header) << header.getError();
  ErrorOrSuccess result = checkVersion(
      header->zarnVersion, makeVersion(1, 2, 3, ".dev5"), "file", "compiler");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.getError(),
            std::string("file 1.2.3.dev4 is older than compiler 1.2.3.dev5"));
}

} // namespace
