//===- OutputFile.cpp - Where the compiler subcommands write --------------===//

#include "BROX/ZarnDriver/OutputFile.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Signals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Q;
namespace fs = llvm::sys::fs;
namespace path = llvm::sys::path;

// As many links as the system itself follows in one lookup.
static constexpr unsigned kMaxLinks = 40;

ErrorOr<OutputDestination>
Q::resolveOutputDestination(llvm::StringRef outputPath) {
  if (outputPath.empty())
    return Error("the output path is empty; name a file with -o");
  // The standard output, as LLVM's streams take "-".
  if (outputPath == "-")
    return OutputDestination{"-", /*writeThrough=*/true};
  std::string current = outputPath.str();
  // What the system's own lookup reaches decides first: a pipe or a
  // terminal behind /dev/stdout or /dev/fd/N is reached through /proc's
  // links, whose text ("pipe:[...]") names no file to follow.
  struct stat reached;
  if (::stat(current.c_str(), &reached) == 0 && !S_ISREG(reached.st_mode) &&
      !S_ISDIR(reached.st_mode))
    return OutputDestination{current, /*writeThrough=*/true};
  for (unsigned links = 0;; ++links) {
    struct stat status;
    if (::lstat(current.c_str(), &status) != 0) {
      // Nothing there yet: the file is made, beside its links if any.
      if (errno == ENOENT)
        return OutputDestination{current, /*writeThrough=*/false};
      return Error("cannot write '" + outputPath +
                   "': " + std::strerror(errno));
    }
    if (S_ISREG(status.st_mode))
      return OutputDestination{current, /*writeThrough=*/false};
    if (S_ISDIR(status.st_mode))
      return Error("cannot write '" + outputPath +
                   "': it is a folder; name a file with -o");
    if (!S_ISLNK(status.st_mode))
      return OutputDestination{current, /*writeThrough=*/true};
    if (links == kMaxLinks)
      return Error("cannot write '" + outputPath +
                   "': too many levels of symbolic links");
    llvm::SmallString<256> target;
    target.resize(PATH_MAX);
    ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0)
      return Error("cannot write '" + outputPath +
                   "': " + std::strerror(errno));
    target.resize(length);
    if (path::is_relative(target)) {
      llvm::SmallString<256> joined(path::parent_path(current));
      path::append(joined, target);
      target = joined;
    }
    current = std::string(target);
  }
}

/// Writes all of `bytes` to `fd`, through short writes and interruptions.
static std::error_code writeAll(int fd, llvm::StringRef bytes) {
  // Linux writes at most this much in one call.
  constexpr size_t kMaxChunk = size_t(1) << 30;
  while (!bytes.empty()) {
    ssize_t written =
        ::write(fd, bytes.data(), std::min(bytes.size(), kMaxChunk));
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return llvm::errnoAsErrorCode();
    }
    bytes = bytes.drop_front(written);
  }
  return std::error_code();
}

/// Writes `bytes` through the node at `path`.
static ErrorOrSuccess writeThrough(llvm::StringRef path,
                                   llvm::StringRef bytes) {
  if (path == "-") {
    if (std::error_code error = writeAll(STDOUT_FILENO, bytes))
      return Error("cannot write '-': " + error.message());
    return SuccessType();
  }
  int fd = ::open(path.str().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return Error("cannot write '" + path + "': " + std::strerror(errno));
  std::error_code error = writeAll(fd, bytes);
  if (::close(fd) != 0 && !error)
    error = llvm::errnoAsErrorCode();
  if (error)
    return Error("cannot write '" + path + "': " + error.message());
  return SuccessType();
}

/// Makes a new file beside `path` that is to be renamed over it, removed
/// again should the process be ended by a signal first.
static std::error_code
createFileBeside(llvm::StringRef path, bool executable, int &fd,
                 llvm::SmallVectorImpl<char> &temporary) {
  unsigned mode = executable ? unsigned(fs::all_all)
                             : unsigned(fs::all_read | fs::all_write);
  if (std::error_code error = fs::createUniqueFile(
          path + ".tmp-%%%%%%%", fd, temporary, fs::OF_None, mode))
    return error;
  llvm::sys::RemoveFileOnSignal(
      llvm::StringRef(temporary.data(), temporary.size()));
  return std::error_code();
}

/// Makes the file written at `fd` durable, closes it and renames it over
/// `path`; `error` is a failure of the writes before, which removes it
/// instead. The name never shows a part of the bytes, and a failure leaves
/// neither the new file nor a changed `path` behind.
static ErrorOrSuccess moveFileIntoPlace(int fd, llvm::StringRef temporary,
                                        llvm::StringRef path,
                                        std::error_code error) {
  if (!error && ::fsync(fd) != 0)
    error = llvm::errnoAsErrorCode();
  if (::close(fd) != 0 && !error)
    error = llvm::errnoAsErrorCode();
  if (!error)
    error = fs::rename(temporary, path);
  if (error)
    fs::remove(temporary);
  llvm::sys::DontRemoveFileOnSignal(temporary);
  if (error)
    return Error("cannot write '" + path + "': " + error.message());
  return SuccessType();
}

/// Writes `bytes` to a new file beside `path`, then renamed over it.
static ErrorOrSuccess replaceFile(llvm::StringRef path, llvm::StringRef bytes,
                                  bool executable) {
  int fd = -1;
  llvm::SmallString<256> temporary;
  if (std::error_code error = createFileBeside(path, executable, fd, temporary))
    return Error("cannot write '" + path + "': " + error.message());
  return moveFileIntoPlace(fd, temporary, path, writeAll(fd, bytes));
}

ErrorOr<std::unique_ptr<OutputStreamFile>>
Q::OutputStreamFile::open(const OutputDestination &destination) {
  std::unique_ptr<OutputStreamFile> result(new OutputStreamFile());
  result->path = destination.path;
  if (destination.path == "-") {
    std::error_code error;
    result->stream =
        std::make_unique<llvm::raw_fd_ostream>("-", error, fs::OF_None);
    return std::move(result);
  }
  int fd = -1;
  if (destination.writeThrough) {
    if (std::error_code error =
            fs::openFileForWrite(destination.path, fd, fs::CD_OpenExisting))
      return Error(error.message());
  } else {
    // A file already there stays whole until the new one is.
    llvm::SmallString<256> temporary;
    if (std::error_code error = createFileBeside(
            destination.path, /*executable=*/false, fd, temporary))
      return Error(error.message());
    result->temporary = std::string(temporary);
  }
  result->stream =
      std::make_unique<llvm::raw_fd_ostream>(fd, /*shouldClose=*/false);
  result->fd = fd;
  return std::move(result);
}

Q::OutputStreamFile::~OutputStreamFile() {
  if (!stream)
    return;
  // LLVM's stream ends the process on an error still pending at its end.
  stream->flush();
  stream->clear_error();
  if (fd < 0)
    return;
  ::close(fd);
  if (!temporary.empty()) {
    fs::remove(temporary);
    llvm::sys::DontRemoveFileOnSignal(temporary);
  }
}

ErrorOrSuccess Q::OutputStreamFile::finish() {
  stream->flush();
  std::error_code error = stream->error();
  stream->clear_error();
  int written = std::exchange(fd, -1);
  // The standard output stays open for whatever follows.
  if (written < 0) {
    if (error)
      return Error("cannot write '" + path + "': " + error.message());
    return SuccessType();
  }
  if (!temporary.empty())
    return moveFileIntoPlace(written, temporary, path, error);
  // A node is written through: it has no moment of reaching the disk.
  if (::close(written) != 0 && !error)
    error = llvm::errnoAsErrorCode();
  if (error)
    return Error("cannot write '" + path + "': " + error.message());
  return SuccessType();
}

ErrorOrSuccess Q::writeOutputBytes(const OutputDestination &destination,
                                   llvm::StringRef bytes, bool executable) {
  if (destination.writeThrough)
    return writeThrough(destination.path, bytes);
  return replaceFile(destination.path, bytes, executable);
}
