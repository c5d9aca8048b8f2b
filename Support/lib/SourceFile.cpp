//===- SourceFile.cpp - Reading a source file whole -----------------------===//

#include "Support/SourceFile.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Errno.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Q;

ErrorOr<std::unique_ptr<llvm::MemoryBuffer>>
Q::readSourceFile(llvm::StringRef path) {
  llvm::SmallString<256> name(path);
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  int fd = llvm::sys::RetryAfterSignal(-1, ::open, name.c_str(),
                                       O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return Error(std::error_code(errno, std::generic_category()).message());
  auto closeFile = llvm::make_scope_exit([&] { ::close(fd); });

  struct stat status;
  if (::fstat(fd, &status) != 0)
    return Error(std::error_code(errno, std::generic_category()).message());
  if (S_ISDIR(status.st_mode))
    return Error("it is a folder, not a source file");
  if (!S_ISREG(status.st_mode))
    return Error("it is not a regular file (a device, a pipe or a socket); "
                 "a source must be a file");
  if (uint64_t(status.st_size) > kMaxSourceFileSize)
    return Error("it holds " + llvm::Twine(uint64_t(status.st_size)) +
                 " bytes, more than the " +
                 llvm::Twine(kMaxSourceFileSize >> 20) +
                 " MiB a source file may hold");

  // Copied, never mapped: a file cut short while it is compiled (an editor
  // saving in place) would end the process with SIGBUS on a mapped page.
  std::string text;
  text.reserve(status.st_size);
  char chunk[1 << 16];
  for (;;) {
    ssize_t count =
        llvm::sys::RetryAfterSignal(-1, ::read, fd, +chunk, sizeof(chunk));
    if (count < 0)
      return Error(std::error_code(errno, std::generic_category()).message());
    if (count == 0)
      break;
    if (text.size() + count > kMaxSourceFileSize)
      return Error("it grew past the " + llvm::Twine(kMaxSourceFileSize >> 20) +
                   " MiB a source file may hold while it was read");
    text.append(chunk, count);
  }
  return llvm::MemoryBuffer::getMemBufferCopy(text, path);
}

unsigned Q::addSourceFile(llvm::SourceMgr &sourceMgr, llvm::StringRef path,
                          llvm::SMLoc includeLoc, std::string &foundPath) {
  // The source manager's own search, with the reader above.
  llvm::SmallVector<std::string, 4> candidates{path.str()};
  if (!llvm::sys::path::is_absolute(path))
    for (const std::string &folder : sourceMgr.getIncludeDirs()) {
      llvm::SmallString<256> joined(folder);
      llvm::sys::path::append(joined, path);
      candidates.push_back(std::string(joined));
    }
  for (const std::string &candidate : candidates) {
    ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
        readSourceFile(candidate);
    if (!buffer)
      continue;
    foundPath = candidate;
    return sourceMgr.AddNewSourceBuffer(buffer.takeValue(), includeLoc);
  }
  return 0;
}
