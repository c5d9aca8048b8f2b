//===- CPUCacheSize.cpp - Cache sizes from sysfs --------------------------===//
//
// Walks /sys/devices/system/cpu/cpu0/cache/index<i>/ through directory
// descriptors, reading the tiny "level", "type" and "size" files into a
// fixed buffer.
//
//===----------------------------------------------------------------------===//

#include "Support/MArchTarget/HostInfo.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Errno.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <string>
#include <system_error>
#include <unistd.h>

using namespace Q;
using llvm::StringRef;
using llvm::Twine;

namespace {

constexpr size_t kSmallFileSize = 32;

/// Closes a read-only descriptor on every path out. Such a close cannot
/// lose data, so its failure means the descriptor was already broken.
class ScopedFD {
public:
  explicit ScopedFD(int fd) : fd(fd) {}
  ScopedFD(const ScopedFD &) = delete;
  ScopedFD &operator=(const ScopedFD &) = delete;
  ~ScopedFD() {
    if (fd < 0)
      return;
    [[maybe_unused]] int result = ::close(fd);
    assert((result == 0 || errno == EINTR) &&
           "failed to close a read-only descriptor");
  }

  int get() const { return fd; }
  bool valid() const { return fd >= 0; }

private:
  int fd;
};

std::string systemText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

/// ": " and the text of `error`, or nothing when there is no error number.
std::string systemSuffix(int error) {
  return error == 0 ? std::string() : ": " + systemText(error);
}

int openDirectoryAt(int dirFD, const char *path) {
  return llvm::sys::RetryAfterSignal(-1, ::openat, dirFD, path,
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

/// Reads the file `name` below `dirFD` into `buffer`; the result is the
/// number of bytes read. `description` names the file in messages.
ErrorOr<size_t>
readSmallFileFromDirFD(int dirFD, const char *name, const Twine &description,
                       std::array<char, kSmallFileSize> &buffer) {
  int fd = llvm::sys::RetryAfterSignal(-1, ::openat, dirFD, name,
                                       O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return Error("Could not open " + description + ": " + systemText(errno));
  ScopedFD file(fd);

  ssize_t count = llvm::sys::RetryAfterSignal(-1, ::read, file.get(),
                                              buffer.data(), buffer.size());
  if (count < 0)
    return Error("Could not read " + description + ": " + systemText(errno));
  if (static_cast<size_t>(count) == buffer.size())
    return Error("File for " + description +
                 " too large to read into fixed-size buffer");
  return static_cast<size_t>(count);
}

} // namespace

ErrorOr<uint64_t> Detail::getHostCPUCacheSize(unsigned level, StringRef root) {
  llvm::SmallString<128> cacheDir(root);
  cacheDir += "/sys/devices/system/cpu/cpu0/cache";
  ScopedFD cache(openDirectoryAt(AT_FDCWD, cacheDir.c_str()));
  if (!cache.valid()) {
    int error = errno;
    if (error == ENOENT)
      return uint64_t(0);
    return Error("Could not open CPU0 cache directory" +
                 Twine(systemSuffix(error)));
  }

  std::array<char, kSmallFileSize> levelText, typeText, sizeText;
  for (unsigned i = 0;; ++i) {
    llvm::SmallString<16> indexName;
    ("index" + Twine(i)).toVector(indexName);
    ScopedFD index(openDirectoryAt(cache.get(), indexName.c_str()));
    if (!index.valid()) {
      int error = errno;
      if (error == ENOENT)
        return uint64_t(0);
      return Error("Could not open cache index directory at index " + Twine(i) +
                   ": " + systemText(error));
    }

    llvm::SmallString<32> description;
    ("cache index " + Twine(i)).toVector(description);
    ErrorOr<size_t> levelLength = readSmallFileFromDirFD(
        index.get(), "level", description + " level", levelText);
    if (!levelLength)
      return levelLength.takeError();
    ErrorOr<size_t> typeLength = readSmallFileFromDirFD(
        index.get(), "type", description + " type", typeText);
    if (!typeLength)
      return typeLength.takeError();
    // Some caches (instruction caches on a few machines) have no size.
    ErrorOr<size_t> sizeLength = readSmallFileFromDirFD(
        index.get(), "size", description + " size", sizeText);
    if (!sizeLength)
      continue;

    StringRef levelValue = StringRef(levelText.data(), *levelLength).trim();
    StringRef type = StringRef(typeText.data(), *typeLength).trim();
    StringRef size = StringRef(sizeText.data(), *sizeLength).trim();

    unsigned cacheLevel;
    if (levelValue.getAsInteger(10, cacheLevel))
      return Error("Could not parse cache index " + Twine(i) + " level");
    if (cacheLevel != level || (type != "Data" && type != "Unified"))
      continue;

    if (!size.consume_back("K"))
      return Error("Cache size at index " + Twine(i) +
                   " is not specified in K");
    uint64_t kilobytes;
    if (size.getAsInteger(10, kilobytes) ||
        kilobytes > std::numeric_limits<uint64_t>::max() / 1024)
      return Error("Could not parse cache index " + Twine(i) + " size");
    return kilobytes * 1024;
  }
}
