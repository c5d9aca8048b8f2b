//===- SourceFile.cpp - Reading a source file whole -----------------------===//

#include "Support/SourceFile.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Errno.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Q;

namespace {

/// Why a file was not read whole.
enum class ReadFault { None, System, Folder, NotRegular, TooLarge, Grew };

/// Reads the regular file at `path` into `text`, never more than `maxSize`
/// bytes; `size` is the size it had, `error` the system's reason.
ReadFault readRegularFileInto(llvm::StringRef path, uint64_t maxSize,
                              std::string &text, uint64_t &size, int &error) {
  // A StringRef need not end in a zero byte, but `open` needs one; the copy supplies it.
  llvm::SmallString<256> name(path);
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  int fd = llvm::sys::RetryAfterSignal(-1, ::open, name.c_str(),
                                       O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return ReadFault::System;
  }
  // From here on, each return closes the descriptor. The error paths below copy `errno` first,
  // because `close` may overwrite it.
  auto closeFile = llvm::scope_exit([&] { ::close(fd); });

  // Asks about the open descriptor rather than the path, so the type and size belong to the very
  // file that is read, even if the path is replaced meanwhile.
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    error = errno;
    return ReadFault::System;
  }
  if (S_ISDIR(status.st_mode))
    return ReadFault::Folder;
  if (!S_ISREG(status.st_mode))
    return ReadFault::NotRegular;
  // Set before the limit is tested, because the TooLarge messages print it.
  size = uint64_t(status.st_size);
  if (size > maxSize)
    return ReadFault::TooLarge;

  // Copied, never mapped: a file cut short while it is read (an editor
  // saving in place) would end the process with SIGBUS on a mapped page.
  text.reserve(size);
  char chunk[1 << 16];
  for (;;) {
    ssize_t count =
        llvm::sys::RetryAfterSignal(-1, ::read, fd, +chunk, sizeof(chunk));
    if (count < 0) {
      error = errno;
      return ReadFault::System;
    }
    // The end of the file is a read of zero bytes, not the size seen earlier. A file that shrank
    // gives a shorter text, and one that grew is accepted up to the limit.
    if (count == 0)
      return ReadFault::None;
    // Tested before appending, so `text` never passes the limit. With a limit of 10 and 8 bytes
    // held, a chunk of 4 gives Grew and is not added; a chunk of 2 still fits.
    if (text.size() + count > maxSize)
      return ReadFault::Grew;
    text.append(chunk, count);
  }
}

// Takes an `errno` value, which is what the generic category translates.
std::string systemReason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

} // namespace

// The caller gets a buffer named after the path, or a message that leaves the path out and reads
// as the reason after it.
ErrorOr<std::unique_ptr<llvm::MemoryBuffer>>
Q::readSourceFile(llvm::StringRef path) {
  std::string text;
  uint64_t size = 0;
  int error = 0;
  switch (readRegularFileInto(path, kMaxSourceFileSize, text, size, error)) {
  case ReadFault::None:
    // The buffer must own its bytes, since `text` ends with this function; the copy is also
    // zero-terminated.
    return llvm::MemoryBuffer::getMemBufferCopy(text, path);
  case ReadFault::System:
    return Error(systemReason(error));
  case ReadFault::Folder:
    return Error("it is a folder, not a source file");
  case ReadFault::NotRegular:
    return Error("it is not a regular file (a device, a pipe or a socket); "
                 "a source must be a file");
  case ReadFault::TooLarge:
    // Shifting by 20 turns bytes into whole MiB: 1048576 becomes 1.
    return Error("it holds " + llvm::Twine(size) + " bytes, more than the " +
                 llvm::Twine(kMaxSourceFileSize >> 20) +
                 " MiB a source file may hold");
  case ReadFault::Grew:
    return Error("it grew past the " + llvm::Twine(kMaxSourceFileSize >> 20) +
                 " MiB a source file may hold while it was read");
  }
  llvm_unreachable("every fault has its message");
}

// The same reader as above with a limit chosen by the caller, whose messages give it in bytes. On
// failure the part already read is dropped.
ErrorOr<std::string> Q::readRegularFile(llvm::StringRef path,
                                        uint64_t maxSize) {
  std::string text;
  uint64_t size = 0;
  int error = 0;
  switch (readRegularFileInto(path, maxSize, text, size, error)) {
  case ReadFault::None:
    return std::move(text);
  case ReadFault::System:
    return Error(systemReason(error));
  case ReadFault::Folder:
    return Error("it is a folder");
  case ReadFault::NotRegular:
    return Error("it is not a regular file");
  case ReadFault::TooLarge:
    return Error("it holds " + llvm::Twine(size) + " bytes, more than the " +
                 llvm::Twine(maxSize) + " it may hold");
  case ReadFault::Grew:
    return Error("it grew past the " + llvm::Twine(maxSize) +
                 " bytes it may hold while it was read");
  }
  llvm_unreachable("every fault has its message");
}

// Returns nullopt both for a regular file and for a path that cannot be examined, so nullopt does
// not prove that the file exists. The texts are literals and stay valid.
std::optional<llvm::StringRef> Q::describeNonRegularFile(llvm::StringRef path) {
  namespace fs = llvm::sys::fs;
  fs::file_status status;
  // A true value here is an error code, so this branch handles failure.
  if (fs::status(path, status, /*Follow=*/true)) {
    // Listed, yet nothing answers: a link whose target is gone.
    fs::file_status own;
    // The second query looks at the link itself instead of its target, which tells a dangling link
    // from a path that is missing or out of reach.
    if (!fs::status(path, own, /*Follow=*/false) && fs::is_symlink_file(own))
      return llvm::StringRef("a link to nothing, not a regular file");
    return std::nullopt;
  }
  switch (status.type()) {
  case fs::file_type::regular_file:
    return std::nullopt;
  case fs::file_type::directory_file:
    return llvm::StringRef("a folder, not a regular file");
  case fs::file_type::fifo_file:
    return llvm::StringRef("a named pipe, not a regular file");
  case fs::file_type::socket_file:
    return llvm::StringRef("a socket, not a regular file");
  case fs::file_type::block_file:
  case fs::file_type::character_file:
    return llvm::StringRef("a device, not a regular file");
  default:
    return llvm::StringRef("not a regular file");
  }
}

// Returns the new buffer's number, or 0 when no candidate could be read; `foundPath` is then left
// as it was. SourceMgr numbers its buffers from 1, so 0 is free to mean failure.
unsigned Q::addSourceFile(llvm::SourceMgr &sourceMgr, llvm::StringRef path,
                          llvm::SMLoc includeLoc, std::string &foundPath) {
  // The source manager's own search, with the reader above.
  llvm::SmallVector<std::string, 4> candidates{path.str()};
  // The path as written comes first, then each include folder in order. An absolute path has no
  // other candidate.
  if (!llvm::sys::path::is_absolute(path))
    for (const std::string &folder : sourceMgr.getIncludeDirs()) {
      llvm::SmallString<256> joined(folder);
      llvm::sys::path::append(joined, path);
      candidates.push_back(std::string(joined));
    }
  for (const std::string &candidate : candidates) {
    ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
        readSourceFile(candidate);
    // The reason is not passed on: a folder or an oversized file is skipped like a missing one,
    // and the next candidate gets its turn.
    if (!buffer)
      continue;
    foundPath = candidate;
    return sourceMgr.AddNewSourceBuffer(buffer.takeValue(), includeLoc);
  }
  return 0;
}
