//===- Buffer.cpp - Shared immutable runs of bytes ------------------------===//

#include "Support/Buffer.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Process.h"

#include <cstring>

using namespace Q;

// Keeps runs of bytes behind one interface, whether they are allocated here, mapped from a file,
// held by an LLVM memory buffer or a slice of another buffer; the index of the `storage` variant
// tells which. Readers get a view through `getBuffer` whatever the kind. `getFile` opens through
// `openFile`, which accepts only regular files and block devices, then checks the range and maps
// it read-only. The stream writes append to or overwrite allocated and mapped storage, and stop
// the process for the other two kinds.
static bool isMappable(const llvm::sys::fs::file_status &status) {
  return status.type() == llvm::sys::fs::file_type::regular_file ||
         status.type() == llvm::sys::fs::file_type::block_file;
}

/// The first mapped byte as a writeable pointer; LLVM refuses `data()` on a
/// read-only mapping. Only the stream paths write through it, and a
/// `WriteableBuffer` never holds a read-only mapping.
static char *mappingStart(const llvm::sys::fs::mapped_file_region &mapping) {
  return const_cast<char *>(mapping.const_data());
}

static constexpr const char kNotMappable[] =
    "cannot map file that is not an actual file or block device";

ErrorOr<std::pair<int, llvm::sys::fs::file_status>>
Q::openFile(const llvm::Twine &path, bool readOnly) {
  // Opening a FIFO blocks until a writer appears and opening a socket fails
  // with an unrelated message, so a path that exists is classified first.
  // The check on the descriptor below is the one that counts.
  llvm::sys::fs::file_status pathStatus;
  // `status` returns an error code, so `!` means it succeeded. A path that cannot be examined,
  // such as one that does not exist yet, goes on to the open, which creates it in read-write mode.
  if (!llvm::sys::fs::status(path, pathStatus) && !isMappable(pathStatus))
    return Error(kNotMappable);

  llvm::Expected<llvm::sys::fs::file_t> opened =
      readOnly ? llvm::sys::fs::openNativeFileForRead(path)
               : llvm::sys::fs::openNativeFileForReadWrite(
                     path, llvm::sys::fs::CD_OpenAlways, llvm::sys::fs::OF_None,
                     0666);
  if (!opened)
    return toVantrelError(opened.takeError());
  // From here on the descriptor is open: every error return has to close it, and on success it
  // passes to the caller, who must close it.
  int fd = *opened;

  llvm::sys::fs::file_status status;
  if (std::error_code error = llvm::sys::fs::status(fd, status)) {
    (void)llvm::sys::Process::SafelyCloseFileDescriptor(fd);
    return Error(error.message());
  }
  if (!isMappable(status)) {
    (void)llvm::sys::Process::SafelyCloseFileDescriptor(fd);
    return Error(kNotMappable);
  }
  return std::make_pair(fd, status);
}

Buffer::Buffer(llvm::StringRef text)
    : storage(std::in_place_index<kAllocated>) {
  std::get<kAllocated>(storage).data.assign(text.data(), text.size());
}

Buffer::Buffer(llvm::sys::fs::mapped_file_region mapping, llvm::StringRef path)
    : storage(std::in_place_index<kMapped>) {
  auto &mapped = std::get<kMapped>(storage);
  mapped.mapping = std::move(mapping);
  // The pointer is taken from the member after the move, since `mapping` no longer holds the
  // region by then. Appends start at the first mapped byte.
  mapped.write = mappingStart(mapped.mapping);
  mapped.path = path.str();
}

Buffer::Buffer(std::unique_ptr<llvm::MemoryBuffer> memoryBuffer)
    : storage(std::in_place_index<kMemoryBuffer>,
              MemoryBufferStorage{std::move(memoryBuffer)}) {
  assert(std::get<kMemoryBuffer>(storage).memoryBuffer &&
         "buffer over a null memory buffer");
}

// A slice copies no bytes. The reference to the owner keeps them alive for as long as this buffer
// exists; an empty slice at the very end of the owner is allowed.
Buffer::Buffer(RCRef<Buffer> owner, llvm::StringRef slice)
    : storage(std::in_place_index<kAliased>) {
  assert(owner && "slice of a null buffer");
  assert(slice.data() >= owner->getBufferStart() &&
         slice.data() + slice.size() <= owner->getBufferEnd() &&
         "slice does not lie inside its owner");
  auto &aliased = std::get<kAliased>(storage);
  // The assertions above read through `owner`, so the move must come after them.
  aliased.owner = std::move(owner);
  aliased.data = slice.data();
  aliased.size = slice.size();
}

Buffer::~Buffer() = default;

ErrorOr<RCRef<Buffer>> Buffer::getFile(const llvm::Twine &path,
                                       std::optional<size_t> size,
                                       std::optional<size_t> offset) {
  auto opened = openFile(path, /*readOnly=*/true);
  if (!opened)
    return opened.takeError();
  auto [fd, status] = *opened;
  // The mapping stays valid without the descriptor.
  llvm::scope_exit closeOnExit(
      [fd = fd] { (void)llvm::sys::Process::SafelyCloseFileDescriptor(fd); });

  size_t start = offset.value_or(0);
  uint64_t fileSize = status.getSize();
  // Bytes past the end of a mapped file fault when read, so a range that the
  // file does not cover is refused here. Block devices report no size.
  if (status.type() == llvm::sys::fs::file_type::regular_file &&
      (start > fileSize || (size && *size > fileSize - start)))
    return Error("cannot map '" + path + "' from offset " + llvm::Twine(start) +
                 (size ? " for " + std::to_string(*size) + " bytes" : "") +
                 ": the file has " + llvm::Twine(fileSize) + " bytes");
  // Without a size the mapping runs to the end of the file: 100 bytes from offset 40 give a length
  // of 60. A size of 70 from there was refused above, because 70 > 100 - 40; subtracting instead
  // of adding keeps a huge size from wrapping around.
  size_t length = size ? *size : static_cast<size_t>(fileSize - start);
  // The system refuses to map zero bytes, so an empty range becomes an empty allocated buffer.
  if (length == 0)
    return RCRef<Buffer>::create(llvm::StringRef());

  std::error_code error;
  llvm::sys::fs::mapped_file_region mapping(
      fd, llvm::sys::fs::mapped_file_region::readonly, length, start, error);
  if (error)
    return Error(error.message());
  return RCRef<Buffer>::create(std::move(mapping), path.str());
}

// The view owns nothing. It is good while this buffer lives and, for allocated storage, only until
// the next append, which may move the bytes.
llvm::StringRef Buffer::getBuffer() const {
  switch (storage.index()) {
  case kAllocated: {
    const auto &data = std::get<kAllocated>(storage).data;
    return llvm::StringRef(data.data(), data.size());
  }
  case kMapped: {
    const auto &mapping = std::get<kMapped>(storage).mapping;
    return llvm::StringRef(mapping.const_data(), mapping.size());
  }
  case kMemoryBuffer:
    return std::get<kMemoryBuffer>(storage).memoryBuffer->getBuffer();
  case kAliased: {
    const auto &aliased = std::get<kAliased>(storage);
    return llvm::StringRef(aliased.data, aliased.size);
  }
  }
  llvm_unreachable("invalid buffer storage kind");
}

//===----------------------------------------------------------------------===//
// WriteableBuffer
//===----------------------------------------------------------------------===//

WriteableBuffer::WriteableBuffer(size_t initialCapacity)
    : raw_pwrite_stream(/*Unbuffered=*/true) {
  // Reserving changes the capacity but not the size, so the stream position still starts at 0.
  if (initialCapacity)
    std::get<kAllocated>(storage).data.reserve(initialCapacity);
}

WriteableBuffer::~WriteableBuffer() = default;

// The stream is unbuffered, so each write arrives here at once and `getBuffer` sees it without a
// flush. Allocated storage grows as needed, while a mapping has a fixed size.
void WriteableBuffer::write_impl(const char *ptr, size_t size) {
  switch (storage.index()) {
  case kAllocated:
    std::get<kAllocated>(storage).data.append(ptr, size);
    return;
  case kMapped: {
    auto &mapped = std::get<kMapped>(storage);
    // With 4096 bytes mapped and 100 written, 3996 remain; a write of 3997 bytes stops the process
    // before anything is copied.
    size_t remaining =
        mappingStart(mapped.mapping) + mapped.mapping.size() - mapped.write;
    if (size > remaining)
      llvm::report_fatal_error("write beyond the end of a mapped buffer");
    std::memcpy(mapped.write, ptr, size);
    mapped.write += size;
    return;
  }
  case kMemoryBuffer:
  case kAliased:
    llvm::report_fatal_error("cannot write to a memory or aliased buffer");
  }
  llvm_unreachable("invalid buffer storage kind");
}

// The offset at which the next append lands: the size of allocated storage, or the distance of
// `write` from the start of a mapping.
uint64_t WriteableBuffer::current_pos() const {
  switch (storage.index()) {
  case kAllocated:
    return std::get<kAllocated>(storage).data.size();
  case kMapped: {
    const auto &mapped = std::get<kMapped>(storage);
    return mapped.write - mappingStart(mapped.mapping);
  }
  case kMemoryBuffer:
  case kAliased:
    return getBufferSize();
  }
  llvm_unreachable("invalid buffer storage kind");
}

// Overwrites bytes without moving the append position. In allocated storage the limit is what has
// been written so far, not the reserved capacity; in a mapping it is the whole region. With a
// limit of 10 and an offset of 8, two bytes fit and three stop the process.
void WriteableBuffer::pwrite_impl(const char *ptr, size_t size,
                                  uint64_t offset) {
  char *start;
  uint64_t limit;
  switch (storage.index()) {
  case kAllocated: {
    auto &data = std::get<kAllocated>(storage).data;
    start = data.data();
    limit = data.size();
    break;
  }
  case kMapped: {
    auto &mapping = std::get<kMapped>(storage).mapping;
    start = mappingStart(mapping);
    limit = mapping.size();
    break;
  }
  case kMemoryBuffer:
  case kAliased:
    llvm::report_fatal_error("cannot write to a memory or aliased buffer");
  default:
    llvm_unreachable("invalid buffer storage kind");
  }
  // Positioned writes only overwrite; growing goes through write_impl.
  if (offset > limit || size > limit - offset)
    llvm::report_fatal_error("positioned write beyond the end of a buffer");
  std::memcpy(start + offset, ptr, size);
}
