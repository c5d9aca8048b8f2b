//===- FileUtils.h - Locked file access and temporary files -----*- C++ -*-===//
//
// Whole-file access under an inter-process lock, so that several compiler
// processes can share cache folders, the configuration file and telemetry
// files; temporary files and folders that delete themselves; free disk space;
// and the tests that classify package and source paths.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_FILEUTILS_H
#define SUPPORT_FILEUTILS_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/raw_ostream.h"

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace Q {

/// Replaces the file atomically with what `write` produces, under the file's
/// lock; the lock is the one llvm::LockFileManager takes, so that processes
/// using either exclude each other. "-" writes to the standard output and
/// "/dev/null" discards; neither takes a lock.
ErrorOr<std::filesystem::path>
writeFileUnderLock(const std::filesystem::path &path,
                   llvm::function_ref<void(llvm::raw_ostream &)> write);

/// Writes an output the user named: a device or a pipe there, also through
/// links, is written through (renaming over it would replace the node
/// itself), a link to a file has that file replaced and stays, a folder is
/// refused; anything else is written as by writeFileUnderLock. Whatever
/// replaces a cache entry of any kind takes writeFileUnderLock instead.
ErrorOr<std::filesystem::path>
writeOutputFileUnderLock(const std::filesystem::path &path,
                         llvm::function_ref<void(llvm::raw_ostream &)> write);

/// Runs `read` on the path while holding the file's lock.
ErrorOrSuccess
readFileUnderLock(const std::filesystem::path &path,
                  llvm::function_ref<void(const std::filesystem::path &)> read);

/// Runs `operation` while holding the lock of `path` when no other process
/// holds it, without waiting for one that does; true when it ran. Work that
/// any one process may do for all, such as pruning a folder, takes it.
bool tryLockedFileOperation(const std::filesystem::path &path,
                            llvm::function_ref<void()> operation);

/// Appends what `write` produces to the file (created when absent), under the
/// file's lock. A pipe there that has no reader is an error, not waited for.
ErrorOrSuccess
appendFileUnderLock(const std::filesystem::path &path,
                    llvm::function_ref<void(llvm::raw_ostream &)> write);

/// A temporary file, deleted with its handle unless kept. In a name model each
/// '%' becomes a random lowercase hexadecimal digit.
class TempFile {
public:
  /// Creates and opens a unique file from `model`, readable and writable by
  /// its owner only; a model without a root lies in the system temporary
  /// folder. Missing parent folders are created.
  static ErrorOr<TempFile> create(llvm::StringRef model);

  TempFile(TempFile &&other) noexcept;
  TempFile &operator=(TempFile &&other) noexcept;
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  ~TempFile();

  /// The open descriptor, or -1 once closed.
  int getFD() const { return fd; }
  const std::filesystem::path &getPath() const { return path; }
  void setKeepFile(bool keep) { keepFile = keep; }

private:
  friend ErrorOr<TempFile>
  writeTempFile(const llvm::Twine &model,
                llvm::function_ref<void(llvm::raw_ostream &)> write);

  TempFile(int fd, std::filesystem::path path)
      : fd(fd), path(std::move(path)) {}
  void release() noexcept;

  int fd = -1;
  std::filesystem::path path;
  bool keepFile = false;
};

/// Writes a new temporary file under the system temporary folder and closes
/// it; the file lives as long as the returned handle.
ErrorOr<TempFile>
writeTempFile(const llvm::Twine &model,
              llvm::function_ref<void(llvm::raw_ostream &)> write);
ErrorOr<TempFile> writeTempFile(const llvm::Twine &model,
                                llvm::StringRef content);

/// A temporary folder that only its owner may use (mode 0700), removed with
/// everything in it together with its handle unless kept.
class TempDir {
public:
  static ErrorOr<TempDir> create(llvm::StringRef model);

  TempDir(TempDir &&other) noexcept;
  TempDir &operator=(TempDir &&other) noexcept;
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  ~TempDir();

  const std::filesystem::path &getPath() const { return path; }
  void setKeepFile(bool keep) { keepFile = keep; }

private:
  explicit TempDir(std::filesystem::path path) : path(std::move(path)) {}
  void release() noexcept;

  std::filesystem::path path;
  bool keepFile = false;
};

/// A cache entry that is a folder can never be read, and no rename replaces
/// it: it is moved aside under a name of its own, with one warning that
/// names it, so that the entry can be written again. True when `path` is no
/// folder or was moved; false when it cannot be moved, and the warning then
/// says that results for it are not kept. `log` is the cache's own log.
bool setAsideFolderEntry(const std::filesystem::path &path,
                         llvm::raw_ostream &log);

/// A folder in place of the lock file of `path` is no lock, and the locked
/// operations give up on it at once: a cache moves it aside as it moves an
/// entry, with one warning that names both, before it takes the lock. An
/// empty one is removed. True when the lock's place holds no folder now;
/// false when it cannot be moved, and the warning then ends with `stuck`,
/// which says what the cache does without the lock.
bool setAsideFolderLock(const std::filesystem::path &path,
                        llvm::StringRef stuck, llvm::raw_ostream &log);

/// Bytes available to an unprivileged process on the file system of `path`.
ErrorOr<uint64_t> getAvailableDiskSpace(const std::filesystem::path &path);

namespace Filesystem {
/// A folder holding an "__init__.zarn" that is not a folder.
bool isZarnSourcePackagePath(const std::filesystem::path &path);
/// A regular file with the extension ".zarnc".
bool isZarnBinaryPackagePath(const std::filesystem::path &path);
/// A regular file with the extension ".zarn".
bool isZarnSourceFile(const std::filesystem::path &path);
} // namespace Filesystem

namespace Detail {
/// How long the locked operations wait for another holder of a lock.
inline constexpr std::chrono::seconds kLockWait{90};

/// Runs `operation` while holding the lock of `path`, waiting at most
/// `maxWait` for another holder. A folder in the lock's place is given up on
/// at once, as no retry would take it away. The public helpers pass kLockWait;
/// tests pass a shorter wait to reach the time-out.
ErrorOrSuccess
doLockedFileOperation(const std::filesystem::path &path,
                      llvm::function_ref<ErrorOrSuccess()> operation,
                      std::chrono::seconds maxWait);

} // namespace Detail

} // namespace Q

#endif // SUPPORT_FILEUTILS_H
