//===- PackageFile.h - Precompiled package files ----------------*- C++ -*-===//
//
// A precompiled package (".zarnc") holds the checked IR of a whole source
// package: a small header naming the language and platform versions it was
// built with and the checksum of the compiler's dialect definitions, then the
// MLIR bytecode, compressed with zstd. A package is compatible with a compiler
// exactly when the checksums are equal; the versions only explain why not.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SUPPORT_PACKAGEFILE_H
#define BROX_SUPPORT_PACKAGEFILE_H

#include "Config/Version.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Operation.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/LogicalResult.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/MemoryBufferRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Q::BROX {

/// A version whose label is understood as release phases, so that versions
/// can be ordered.
struct ZarnPrecompiledFileVersion {
  /// Release phase; kNone is a final release or one without pre-release tag.
  enum ABRC : uint8_t { kAlpha = 0, kBeta = 1, kRC = 2, kNone = 3 };

  int32_t major = 0;
  int32_t minor = 0;
  int32_t patch = 0;
  /// Whatever follows the three numbers, e.g. ".dev1" or "rc2".
  std::string label;
  bool labelParsed = true;
  ABRC abrc = kNone;
  std::optional<int32_t> preRelease;
  std::optional<int32_t> postRelease;
  std::optional<int32_t> devRelease;

  ZarnPrecompiledFileVersion() = default;
  /// Copies the numbers and the label, then parses the label.
  explicit ZarnPrecompiledFileVersion(const ProjectVersion &version);

  /// Fills the phase fields from `label`: an optional pre-release tag with
  /// its number ("alpha"/"a", "beta"/"b", "rc"/"c"), then an optional ".post"
  /// and an optional ".dev", each with an optional number. A label that does
  /// not follow this grammar leaves the phase fields cleared and returns false.
  bool parseLabel();

  /// "major.minor.patch" directly followed by the label.
  std::string toString() const;
};

struct ZarnPrecompiledFileHeader {
  ZarnPrecompiledFileVersion zarnVersion;
  ZarnPrecompiledFileVersion qelVersion;
  std::string dialectChecksum;
  uint8_t formatVersion = 0;
  /// Size of the bytecode before compression; 0 unless the format is 2.
  uint64_t uncompressedSize = 0;
  /// Offset of the payload from the start of the file.
  uint64_t headerSize = 0;
};

/// The package's MLIR bytecode. `buffer` points into `ownedBuffer` when the
/// payload had to be decompressed, else into the file's own buffer; either
/// must outlive every read of `buffer`.
struct ZarnPrecompiledFileMLIRBuffer {
  llvm::MemoryBufferRef buffer;
  std::unique_ptr<llvm::MemoryBuffer> ownedBuffer;
};

/// Writes `op` as a package made by this compiler.
mlir::LogicalResult writePrecompiledFile(mlir::Operation *op,
                                         llvm::raw_ostream &os);

/// Writes `op` as a package with the given versions and checksum. Nothing is
/// written when `op` cannot be written as bytecode.
mlir::LogicalResult
writePrecompiledFile(mlir::Operation *op,
                     const ZarnPrecompiledFileVersion &zarnVersion,
                     const ZarnPrecompiledFileVersion &qelVersion,
                     llvm::StringRef checksum, llvm::raw_ostream &os);

ErrorOr<ZarnPrecompiledFileHeader>
readPrecompiledFileHeader(llvm::MemoryBufferRef file);

/// How many bytes of a file `startsAsPrecompiledFile` looks at.
constexpr size_t kPrecompiledFileMagicSize = 4;

/// Whether `start`, the first `kPrecompiledFileMagicSize` bytes of a file
/// (or all of a shorter one), begin a package, so that a file that is none
/// can be refused before it is read whole.
bool startsAsPrecompiledFile(llvm::StringRef start);

/// The largest file that a package with `header` can be: its header and the
/// most its payload takes compressed. Nothing for a payload stored as it
/// is, whose size no header records.
std::optional<uint64_t>
getLargestPrecompiledFileSize(const ZarnPrecompiledFileHeader &header);

/// How many bytes of a file are enough for the header of any package this
/// compiler writes, so that a file can be measured against its header before
/// it is read whole.
constexpr size_t kPrecompiledFileHeaderReadSize = 4096;

/// The header and the bytecode of `file`, decompressed when needed. The
/// recorded size must be the one the compressed payload declares.
ErrorOr<std::pair<ZarnPrecompiledFileHeader, ZarnPrecompiledFileMLIRBuffer>>
getMLIRBufferAndHeaderFromPrecompiledFile(llvm::MemoryBufferRef file);

/// The bytecode of `file` once the package is known to be compatible with
/// this compiler. The check is left out when `skipValidation` is true or the
/// environment variable ZARN_NO_VALIDATE_ZARNPKG is set, even to nothing.
ErrorOr<ZarnPrecompiledFileMLIRBuffer>
getMLIRBufferFromPrecompiledFile(llvm::MemoryBufferRef file,
                                 bool skipValidation);

/// Fails, explaining the difference of versions, when the package's dialect
/// checksum is not this compiler's. `path` may be empty.
ErrorOrSuccess
checkCompatiblePrecompiledFile(const ZarnPrecompiledFileHeader &header,
                               llvm::StringRef path);

/// Fails with "<versionDescription> <version> is newer|older than
/// <otherDescription> <other>" unless the two versions are the same release.
ErrorOrSuccess checkVersion(const ZarnPrecompiledFileVersion &version,
                            const ZarnPrecompiledFileVersion &other,
                            llvm::StringRef versionDescription,
                            llvm::StringRef otherDescription);

} // namespace Q::BROX

#endif // BROX_SUPPORT_PACKAGEFILE_H
