//===- PackageFile.cpp - Precompiled package files ------------------------===//
//
// Layout, all numbers little-endian:
//   "QPKG", format version (1 byte), "...",
//   language version record, platform version record,
//   dialect checksum and a zero byte,
//   uncompressed bytecode size (8 bytes, format 2 only),
//   zero bytes up to a multiple of 8, then the payload: a zstd frame holding
//   the MLIR bytecode for format 2, the bytecode itself otherwise.
// The frame carries zstd's content checksum, which decompression verifies:
// MLIR's bytecode reader does not survive every damaged file, so only intact
// bytecode may reach it. Frames of older writers have no checksum and are
// still read.
// A version record is major (1 byte), minor (1 byte), patch (2 bytes), the
// label and a zero byte.
// Free bytes, which no reader looks at or which change nothing: the three
// dots, the numbers and label texts of both version records (they only
// explain an incompatibility that the dialect checksum finds) and the
// padding. Every other byte is checked: a change to the magic, the format
// version, a zero byte, the checksum or the size makes the file unreadable.
//
//===----------------------------------------------------------------------===//

#include "BROX/Support/PackageFile.h"

#include "IR/Support/BytecodeReading.h"
#include "Support/BinaryIdentity.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Config/llvm-config.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/EndianStream.h"
#include "llvm/Support/MathExtras.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <cstdlib>
#include <limits>

using namespace Q;
using namespace Q::BROX;

namespace {

constexpr llvm::StringLiteral kMagic = "QPKG";
constexpr uint8_t kCompressedFormat = 2;
constexpr int kCompressionLevel = 12;
constexpr uint64_t kHeaderAlignment = 8;
/// Offset of the frame header descriptor in a zstd frame, and its flag for
/// a content checksum at the end of the frame.
constexpr size_t kFrameDescriptorOffset = 4;
constexpr uint8_t kFrameChecksumFlag = 0x04;

//===----------------------------------------------------------------------===//
// Versions
//===----------------------------------------------------------------------===//

/// Consumes a run of decimal digits. Returns false when the number does not
/// fit a signed 32-bit integer; `number` stays empty when there are no digits.
bool consumeNumber(llvm::StringRef &text, std::optional<int32_t> &number) {
  size_t digits = 0;
  int64_t value = 0;
  while (digits < text.size() && llvm::isDigit(text[digits])) {
    value = value * 10 + (text[digits] - '0');
    if (value > std::numeric_limits<int32_t>::max())
      return false;
    ++digits;
  }
  if (digits) {
    number = static_cast<int32_t>(value);
    text = text.drop_front(digits);
  }
  return true;
}

/// A development build of a final release comes before all its pre-releases.
int phaseRank(const ZarnPrecompiledFileVersion &version) {
  if (version.abrc == ZarnPrecompiledFileVersion::kNone && version.devRelease &&
      !version.postRelease)
    return -1;
  return version.abrc;
}

template <typename T> int compareValues(const T &lhs, const T &rhs) {
  return lhs < rhs ? -1 : (rhs < lhs ? 1 : 0);
}

int compareOptional(std::optional<int32_t> lhs, std::optional<int32_t> rhs,
                    bool absentRanksHigher) {
  if (lhs && rhs)
    return compareValues(*lhs, *rhs);
  if (!lhs && !rhs)
    return 0;
  int absentOrder = absentRanksHigher ? 1 : -1;
  return lhs ? -absentOrder : absentOrder;
}

/// Negative, zero or positive as `lhs` orders before, with or after `rhs`.
int compareVersions(const ZarnPrecompiledFileVersion &lhs,
                    const ZarnPrecompiledFileVersion &rhs) {
  if (int order = compareValues(std::tie(lhs.major, lhs.minor, lhs.patch),
                                std::tie(rhs.major, rhs.minor, rhs.patch)))
    return order;
  if (int order = compareValues(phaseRank(lhs), phaseRank(rhs)))
    return order;
  if (int order = compareOptional(lhs.preRelease, rhs.preRelease,
                                  /*absentRanksHigher=*/true))
    return order;
  if (int order = compareOptional(lhs.postRelease, rhs.postRelease,
                                  /*absentRanksHigher=*/false))
    return order;
  return compareOptional(lhs.devRelease, rhs.devRelease,
                         /*absentRanksHigher=*/true);
}

bool isMissing(const ZarnPrecompiledFileVersion &version) {
  return version.major == 0 && version.minor == 0 && version.patch == 0 &&
         version.label.empty();
}

//===----------------------------------------------------------------------===//
// Header records
//===----------------------------------------------------------------------===//

void writeVersion(const ZarnPrecompiledFileVersion &version,
                  llvm::raw_ostream &os) {
  using namespace llvm::support;
  os << static_cast<char>(version.major & 0xff)
     << static_cast<char>(version.minor & 0xff);
  endian::write<uint16_t>(os, static_cast<uint16_t>(version.patch),
                          llvm::endianness::little);
  os << version.label << '\0';
}

ErrorOr<std::pair<ZarnPrecompiledFileVersion, llvm::StringRef>>
readVersion(llvm::StringRef bytes) {
  if (bytes.size() < 4)
    return Error("read past end of buffer");
  size_t labelEnd = bytes.find('\0', 4);
  if (labelEnd == llvm::StringRef::npos)
    return Error("invalid version encoding");

  ZarnPrecompiledFileVersion version;
  version.major = static_cast<uint8_t>(bytes[0]);
  version.minor = static_cast<uint8_t>(bytes[1]);
  version.patch = llvm::support::endian::read16le(bytes.data() + 2);
  version.label = bytes.slice(4, labelEnd).str();
  // Parsed here so that an incompatibility is explained with the right order
  // of versions; a label that does not parse compares as a final release.
  version.parseLabel();
  return std::make_pair(std::move(version), bytes.drop_front(labelEnd + 1));
}

Error fileError(const llvm::Twine &what, llvm::StringRef identifier,
                const llvm::Twine &reason) {
  return Error(what + " Zarn precompiled file '" + identifier + "': " + reason);
}

/// Whether `size` bytes are more than a zstd payload of `compressedSize`
/// bytes can hold: every block takes at least its 3-byte header and holds at
/// most ZSTD_BLOCKSIZE_MAX bytes.
bool exceedsExpansionLimit(uint64_t size, uint64_t compressedSize) {
  uint64_t blocksNeeded = llvm::divideCeil(size, uint64_t(ZSTD_BLOCKSIZE_MAX));
  return blocksNeeded > compressedSize / 3;
}

ErrorOr<ZarnPrecompiledFileMLIRBuffer>
decompressPayload(llvm::StringRef payload, uint64_t recordedSize,
                  llvm::StringRef identifier) {
  // The recorded size comes from outside: it is held against the size the
  // frame itself declares before anything that large is allocated.
  unsigned long long frameSize =
      ZSTD_getFrameContentSize(payload.data(), payload.size());
  if (frameSize == ZSTD_CONTENTSIZE_ERROR)
    return fileError("failed to decompress", identifier,
                     "invalid zstd frame header");
  if (frameSize == ZSTD_CONTENTSIZE_UNKNOWN)
    return fileError("failed to decompress", identifier,
                     "zstd frame does not record its content size");
  if (frameSize != recordedSize)
    return fileError("invalid", identifier,
                     "uncompressed size " + llvm::Twine(recordedSize) +
                         " does not match the compressed payload's size " +
                         llvm::Twine(frameSize));
  if (exceedsExpansionLimit(recordedSize, payload.size()))
    return fileError("invalid", identifier,
                     "uncompressed size " + llvm::Twine(recordedSize) +
                         " is too large for a compressed payload of " +
                         llvm::Twine(payload.size()) + " bytes");

  std::unique_ptr<llvm::WritableMemoryBuffer> decompressed =
      llvm::WritableMemoryBuffer::getNewUninitMemBuffer(recordedSize,
                                                        identifier);
  if (!decompressed)
    return fileError("failed to decompress", identifier,
                     "cannot allocate " + llvm::Twine(recordedSize) + " bytes");

  // The frame header was read above, so the descriptor byte exists.
  bool hasChecksum = static_cast<uint8_t>(payload[kFrameDescriptorOffset]) &
                     kFrameChecksumFlag;
  size_t size = ZSTD_decompress(decompressed->getBufferStart(), recordedSize,
                                payload.data(), payload.size());
  if (ZSTD_isError(size)) {
    if (hasChecksum && ZSTD_getErrorCode(size) == ZSTD_error_checksum_wrong)
      return fileError("invalid", identifier,
                       "the payload does not match its checksum; the file is "
                       "damaged, write it again with `kelvo precompile`");
    return fileError("failed to decompress", identifier,
                     ZSTD_getErrorName(size));
  }
  if (size != recordedSize)
    return fileError("failed to decompress", identifier,
                     "decompressed " + llvm::Twine(size) +
                         " bytes but the header records " +
                         llvm::Twine(recordedSize));

  ZarnPrecompiledFileMLIRBuffer result;
  result.buffer = decompressed->getMemBufferRef();
  result.ownedBuffer = std::move(decompressed);
  return result;
}

} // namespace

//===----------------------------------------------------------------------===//
// ZarnPrecompiledFileVersion
//===----------------------------------------------------------------------===//

ZarnPrecompiledFileVersion::ZarnPrecompiledFileVersion(
    const ProjectVersion &version)
    : major(version.major), minor(version.minor), patch(version.patch),
      label(version.label ? version.label : "") {
  parseLabel();
}

bool ZarnPrecompiledFileVersion::parseLabel() {
  std::optional<int32_t> pre, post, dev;
  ABRC phase = kNone;
  llvm::StringRef rest = label;
  auto parse = [&] {
    // Longer spellings first: "a" would otherwise take the front of "alpha".
    static const std::pair<llvm::StringLiteral, ABRC> kTags[] = {
        {"alpha", kAlpha}, {"a", kAlpha}, {"beta", kBeta},
        {"b", kBeta},      {"rc", kRC},   {"c", kRC}};
    for (const auto &[tag, tagPhase] : kTags) {
      if (!rest.consume_front(tag))
        continue;
      if (!consumeNumber(rest, pre) || !pre)
        return false;
      phase = tagPhase;
      break;
    }
    if (rest.consume_front(".post")) {
      if (!consumeNumber(rest, post))
        return false;
      post = post.value_or(0);
    }
    if (rest.consume_front(".dev")) {
      if (!consumeNumber(rest, dev))
        return false;
      dev = dev.value_or(0);
    }
    return rest.empty();
  };

  labelParsed = parse();
  if (!labelParsed) {
    phase = kNone;
    pre = post = dev = std::nullopt;
  }
  abrc = phase;
  preRelease = pre;
  postRelease = post;
  devRelease = dev;
  return labelParsed;
}

std::string ZarnPrecompiledFileVersion::toString() const {
  return (llvm::Twine(major) + "." + llvm::Twine(minor) + "." +
          llvm::Twine(patch) + label)
      .str();
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

mlir::LogicalResult BROX::writePrecompiledFile(mlir::Operation *op,
                                               llvm::raw_ostream &os) {
  return writePrecompiledFile(op, ZarnPrecompiledFileVersion(getZarnVersion()),
                              ZarnPrecompiledFileVersion(getQELVersion()),
                              getZarnMlirDialectChecksum(), os);
}

mlir::LogicalResult
BROX::writePrecompiledFile(mlir::Operation *op,
                           const ZarnPrecompiledFileVersion &zarnVersion,
                           const ZarnPrecompiledFileVersion &qelVersion,
                           llvm::StringRef checksum, llvm::raw_ostream &os) {
  std::string bytecode;
  {
    llvm::raw_string_ostream bytecodeStream(bytecode);
    mlir::BytecodeWriterConfig config("MLIR" LLVM_VERSION_STRING);
    if (mlir::failed(mlir::writeBytecodeToFile(op, bytecodeStream, config)))
      return mlir::failure();
  }

  // LLVM's compression layer cannot ask for the content checksum.
  std::string compressed(ZSTD_compressBound(bytecode.size()), '\0');
  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx *)> cctx(ZSTD_createCCtx(),
                                                           ZSTD_freeCCtx);
  if (!cctx)
    return mlir::failure();
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel,
                         kCompressionLevel);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_enableLongDistanceMatching, 0);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 1);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
  size_t compressedSize =
      ZSTD_compress2(cctx.get(), compressed.data(), compressed.size(),
                     bytecode.data(), bytecode.size());
  if (ZSTD_isError(compressedSize))
    return mlir::failure();
  compressed.resize(compressedSize);

  uint64_t start = os.tell();
  os << kMagic << static_cast<char>(kCompressedFormat) << "...";
  writeVersion(zarnVersion, os);
  writeVersion(qelVersion, os);
  os << checksum << '\0';
  llvm::support::endian::write<uint64_t>(os, bytecode.size(),
                                         llvm::endianness::little);
  os.write_zeros(llvm::offsetToAlignment(os.tell() - start,
                                         llvm::Align(kHeaderAlignment)));
  os << compressed;
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

static_assert(kMagic.size() == BROX::kPrecompiledFileMagicSize,
              "the magic is what a file's first bytes are held against");

bool BROX::startsAsPrecompiledFile(llvm::StringRef start) {
  return start.starts_with(kMagic);
}

ErrorOr<ZarnPrecompiledFileHeader>
BROX::readPrecompiledFileHeader(llvm::MemoryBufferRef file) {
  llvm::StringRef bytes = file.getBuffer();
  if (!startsAsPrecompiledFile(bytes))
    return Error("invalid magic bytes");
  if (bytes.size() < 8)
    return Error("invalid header size");

  ZarnPrecompiledFileHeader header;
  header.formatVersion = static_cast<uint8_t>(bytes[4]);
  llvm::StringRef rest = bytes.drop_front(8);
  for (ZarnPrecompiledFileVersion *version :
       {&header.zarnVersion, &header.qelVersion}) {
    auto record = readVersion(rest);
    if (!record)
      return record.takeError();
    std::tie(*version, rest) = record.takeValue();
  }

  size_t checksumEnd = rest.find('\0');
  if (checksumEnd == llvm::StringRef::npos)
    return Error("invalid checksum encoding");
  header.dialectChecksum = rest.take_front(checksumEnd).str();
  rest = rest.drop_front(checksumEnd + 1);

  if (header.formatVersion == kCompressedFormat) {
    if (rest.size() < 8)
      return Error("read past end of buffer");
    header.uncompressedSize = llvm::support::endian::read64le(rest.data());
    rest = rest.drop_front(8);
  }

  header.headerSize =
      llvm::alignTo(bytes.size() - rest.size(), kHeaderAlignment);
  if (header.headerSize > bytes.size())
    return Error("invalid header size");
  return header;
}

std::optional<uint64_t>
BROX::getLargestPrecompiledFileSize(const ZarnPrecompiledFileHeader &header) {
  if (header.formatVersion != kCompressedFormat)
    return std::nullopt;
  // A recorded size beyond what zstd compresses allows no file at all; the
  // decompression refuses it with its own words.
  size_t payload = ZSTD_compressBound(header.uncompressedSize);
  if (ZSTD_isError(payload) ||
      payload > std::numeric_limits<uint64_t>::max() - header.headerSize)
    return std::nullopt;
  return header.headerSize + payload;
}

ErrorOr<std::pair<ZarnPrecompiledFileHeader, ZarnPrecompiledFileMLIRBuffer>>
BROX::getMLIRBufferAndHeaderFromPrecompiledFile(llvm::MemoryBufferRef file) {
  llvm::StringRef identifier = file.getBufferIdentifier();
  auto header = readPrecompiledFileHeader(file);
  if (!header)
    return fileError("invalid", identifier, header.getError());

  llvm::StringRef payload = file.getBuffer().drop_front(header->headerSize);
  ZarnPrecompiledFileMLIRBuffer bytecode;
  if (header->formatVersion == kCompressedFormat) {
    auto decompressed =
        decompressPayload(payload, header->uncompressedSize, identifier);
    if (!decompressed)
      return decompressed.takeError();
    bytecode = decompressed.takeValue();
  } else {
    bytecode.buffer = llvm::MemoryBufferRef(payload, identifier);
  }

  // Checked here because the bytecode is read later, lazily, by MLIR's reader
  // itself; a checksum only vouches for what its writer wrote.
  ErrorOrSuccess counts = checkBytecodeCounts(bytecode.buffer);
  if (!counts)
    return fileError("invalid", identifier, counts.getError());
  return std::make_pair(header.takeValue(), std::move(bytecode));
}

ErrorOr<ZarnPrecompiledFileMLIRBuffer>
BROX::getMLIRBufferFromPrecompiledFile(llvm::MemoryBufferRef file,
                                       bool skipValidation) {
  auto contents = getMLIRBufferAndHeaderFromPrecompiledFile(file);
  if (!contents)
    return contents.takeError();
  auto [header, bytecode] = contents.takeValue();
  if (skipValidation || std::getenv("ZARN_NO_VALIDATE_ZARNPKG"))
    return std::move(bytecode);

  ErrorOrSuccess compatible =
      checkCompatiblePrecompiledFile(header, file.getBufferIdentifier());
  if (!compatible)
    return Error(llvm::Twine(compatible.getError()) +
                 ". To proceed, recreate the precompiled file with `kelvo "
                 "precompile`, or use the version of the compiler it was "
                 "created with.");
  return std::move(bytecode);
}

//===----------------------------------------------------------------------===//
// Compatibility
//===----------------------------------------------------------------------===//

ErrorOrSuccess
BROX::checkCompatiblePrecompiledFile(const ZarnPrecompiledFileHeader &header,
                                     llvm::StringRef path) {
  if (header.dialectChecksum == getZarnMlirDialectChecksum())
    return SuccessType();

  constexpr llvm::StringLiteral kBase =
      "Zarn precompiled file is incompatible with the current version of the "
      "Zarn compiler";
  std::string precompiledFile = ". Precompiled file";
  if (!path.empty())
    precompiledFile += (" '" + path + "'").str();
  ZarnPrecompiledFileVersion compilerVersion(getZarnVersion());
  const ZarnPrecompiledFileVersion &fileVersion = header.zarnVersion;

  if (isMissing(compilerVersion))
    return Error(kBase + precompiledFile + " was built with version " +
                 fileVersion.toString() +
                 " but the compiler is missing version information");
  if (isMissing(fileVersion))
    return Error(kBase + " (" + compilerVersion.toString() + ")" +
                 precompiledFile + " is missing version information");

  ErrorOrSuccess versions =
      checkVersion(fileVersion, compilerVersion, precompiledFile + " version",
                   "compiler version");
  if (versions)
    return Error(kBase + precompiledFile + " version " +
                 fileVersion.toString() +
                 " matches the compiler version, but has incompatible MLIR "
                 "bytecode");
  return Error(kBase + versions.getError());
}

ErrorOrSuccess BROX::checkVersion(const ZarnPrecompiledFileVersion &version,
                                  const ZarnPrecompiledFileVersion &other,
                                  llvm::StringRef versionDescription,
                                  llvm::StringRef otherDescription) {
  auto fields = [](const ZarnPrecompiledFileVersion &v) {
    return std::tie(v.major, v.minor, v.patch, v.abrc, v.preRelease,
                    v.postRelease, v.devRelease);
  };
  if (fields(version) == fields(other))
    return SuccessType();

  std::string message;
  llvm::raw_string_ostream os(message);
  os << versionDescription;
  if (!versionDescription.empty())
    os << ' ';
  os << version.toString() << " is "
     << (compareVersions(version, other) > 0 ? "newer" : "older") << " than "
     << otherDescription;
  if (!otherDescription.empty())
    os << ' ';
  os << other.toString();
  return Error(message);
}
