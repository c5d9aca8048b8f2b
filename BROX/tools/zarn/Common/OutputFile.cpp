//===- OutputFile.cpp - Where the compiler subcommands write --------------===//

#include "BROX/ZarnDriver/OutputFile.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include <cerrno>
#include <cstring>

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

ErrorOr<std::unique_ptr<OutputStreamFile>>
Q::OutputStreamFile::open(const OutputDestination &destination) {
  std::unique_ptr<OutputStreamFile> result(new OutputStreamFile());
  std::error_code error;
  if (destination.writeThrough)
    result->through = std::make_unique<llvm::raw_fd_ostream>(
        destination.path, error, fs::OF_None);
  else
    result->file = std::make_unique<llvm::ToolOutputFile>(destination.path,
                                                          error, fs::OF_None);
  if (error)
    return Error(error.message());
  result->path = destination.path;
  return std::move(result);
}

Q::OutputStreamFile::~OutputStreamFile() {
  if (!file && !through)
    return;
  // LLVM's stream ends the process on an error still pending at its end.
  llvm::raw_fd_ostream &stream = os();
  stream.flush();
  stream.clear_error();
}

ErrorOrSuccess Q::OutputStreamFile::finish() {
  llvm::raw_fd_ostream &stream = os();
  stream.flush();
  if (stream.has_error()) {
    std::string message = stream.error().message();
    stream.clear_error();
    return Error("cannot write '" + path + "': " + message);
  }
  if (file)
    file->keep();
  return SuccessType();
}

/// Writes `bytes` through the node at `path`.
static ErrorOrSuccess writeThrough(llvm::StringRef path,
                                   llvm::StringRef bytes) {
  std::error_code error;
  llvm::raw_fd_ostream os(path, error, fs::OF_None);
  if (error)
    return Error("cannot write '" + path + "': " + error.message());
  os << bytes;
  os.close();
  if (os.has_error()) {
    std::string message = os.error().message();
    os.clear_error();
    return Error("cannot write '" + path + "': " + message);
  }
  return SuccessType();
}

ErrorOrSuccess Q::writeOutputBytes(const OutputDestination &destination,
                                   llvm::StringRef bytes) {
  if (destination.writeThrough)
    return writeThrough(destination.path, bytes);
  llvm::Expected<fs::TempFile> temporary = fs::TempFile::create(
      destination.path + ".tmp-%%%%%%%", fs::all_read | fs::all_write);
  if (!temporary)
    return Error("cannot write '" + destination.path +
                 "': " + llvm::toString(temporary.takeError()));
  llvm::raw_fd_ostream os(temporary->FD, /*shouldClose=*/false);
  os << bytes;
  os.flush();
  if (os.has_error()) {
    std::string message = os.error().message();
    os.clear_error();
    llvm::consumeError(temporary->discard());
    return Error("cannot write '" + destination.path + "': " + message);
  }
  if (llvm::Error kept = temporary->keep(destination.path))
    return Error("cannot write '" + destination.path +
                 "': " + llvm::toString(std::move(kept)));
  return SuccessType();
}

ErrorOrSuccess Q::copyThrough(llvm::StringRef from,
                              const OutputDestination &destination) {
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> bytes =
      llvm::MemoryBuffer::getFile(from, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!bytes)
    return Error("cannot read the linked output '" + from +
                 "': " + bytes.getError().message());
  return writeThrough(destination.path, (*bytes)->getBuffer());
}
