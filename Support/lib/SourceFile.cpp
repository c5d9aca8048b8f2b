//===- SourceFile.cpp - Reading a source file whole -----------------------===//

#include "Support/SourceFile.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Errno.h"
#include "llvm/Support/FileSystem.h"

#include <cerrno>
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

  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getOpenFile(llvm::sys::fs::convertFDToNativeFile(fd),
                                      path, uint64_t(status.st_size),
                                      /*RequiresNullTerminator=*/true);
  if (!buffer)
    return Error(buffer.getError().message());
  return std::move(*buffer);
}
