//===- Buffer.h - Shared immutable runs of bytes ----------------*- C++ -*-===//
//
// `Buffer` is the currency for bytes produced in one place and consumed in
// another. It is shared through `RCRef` and hides where the bytes live: in an
// owned 16-byte aligned block, in a mapped file, in an LLVM memory buffer or
// inside another buffer. `WriteableBuffer` is also an unbuffered positioned
// output stream, so writers fill it like a file and hand it on without a copy.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_BUFFER_H
#define SUPPORT_BUFFER_H

#include "Support/AlignedAllocator.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"
#include "Support/ReferenceCounted.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace Q {

/// Opens `path` and returns the descriptor, which the caller then owns, with
/// the file's status. Only regular files and block devices are accepted. A
/// writeable open creates a missing file and keeps an existing one intact.
ErrorOr<std::pair<int, llvm::sys::fs::file_status>>
openFile(const llvm::Twine &path, bool readOnly);

class Buffer : public ReferenceCounted<Buffer> {
public:
  /// Owned bytes, always followed by a NUL. Up to 15 bytes sit inline.
  struct AllocatedBuffer {
    using String =
        std::basic_string<char, std::char_traits<char>, AlignedAllocator<char>>;
    AllocatedBuffer() : alignment(AlignedAllocator<char>::kAlignment) {}
    size_t alignment;
    String data;
  };

  /// A mapped file. The path goes before the mapping is unmapped.
  struct MappedBufferStorage {
    llvm::sys::fs::mapped_file_region mapping;
    /// Where the next stream write lands.
    char *write;
    std::string path;
  };

  struct MemoryBufferStorage {
    std::unique_ptr<llvm::MemoryBuffer> memoryBuffer;
  };

  /// A slice of another buffer, which it keeps alive.
  struct AliasedBufferStorage {
    RCRef<Buffer> owner;
    const char *data;
    size_t size;
  };

  /// The index of each kind is its position here.
  using Storage = std::variant<AllocatedBuffer, MappedBufferStorage,
                               MemoryBufferStorage, AliasedBufferStorage>;
  enum StorageKind : size_t {
    kAllocated = 0,
    kMapped = 1,
    kMemoryBuffer = 2,
    kAliased = 3,
  };

  /// An owned copy of `text`.
  explicit Buffer(llvm::StringRef text);
  /// Takes over a mapping of `path`.
  Buffer(llvm::sys::fs::mapped_file_region mapping, llvm::StringRef path);
  explicit Buffer(std::unique_ptr<llvm::MemoryBuffer> memoryBuffer);
  /// The bytes `slice`, which must lie inside `owner`, without a copy.
  Buffer(RCRef<Buffer> owner, llvm::StringRef slice);

  virtual ~Buffer();

  /// Maps `size` bytes (else the rest of the file) from `offset` (else 0) of
  /// the file read-only. The offset must be a multiple of the page size. An
  /// empty range gives an empty owned buffer and no mapping.
  static ErrorOr<RCRef<Buffer>> getFile(const llvm::Twine &path,
                                        std::optional<size_t> size = {},
                                        std::optional<size_t> offset = {});

  StorageKind getStorageKind() const {
    return static_cast<StorageKind>(storage.index());
  }

  llvm::StringRef getBuffer() const;
  const char *getBufferStart() const { return getBuffer().data(); }
  const char *getBufferEnd() const { return getBuffer().end(); }
  size_t getBufferSize() const { return getBuffer().size(); }
  llvm::MemoryBufferRef getMemBufferRef() const {
    return llvm::MemoryBufferRef(getBuffer(), "");
  }

protected:
  /// An empty owned buffer.
  Buffer() = default;

  Storage storage;
};

/// A `Buffer` that is filled through the stream interface before it is
/// handed on. Every write reaches the bytes at once.
class WriteableBuffer : public Buffer, public llvm::raw_pwrite_stream {
public:
  explicit WriteableBuffer(size_t initialCapacity = 0);
  ~WriteableBuffer() override;

  /// The bytes, not the (unused) stream buffer.
  using Buffer::getBufferStart;

private:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override;
  void pwrite_impl(const char *ptr, size_t size, uint64_t offset) override;
};

} // namespace Q

#endif // SUPPORT_BUFFER_H
