//===- FileUtils.cpp - Locked file access and temporary files -------------===//

#include "Support/FileUtils.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/Compiler.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/LockFileManager.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <thread>

using namespace Q;
namespace fs = std::filesystem;

namespace {

/// Lock errors after which a locked operation gives up; the attempt after the
/// last of them is the final one.
constexpr unsigned kMaxLockErrors = 1001;

/// Pause after a failed lock attempt. It doubles up to the cap, so a short
/// hiccup costs microseconds while the give-up path ends in about a second
/// instead of spinning on the file system.
constexpr std::chrono::microseconds kFirstLockBackoff{4};
constexpr std::chrono::microseconds kMaxLockBackoff{1000};

void appendErrorCode(std::string &text, std::error_code code) {
  text += "ErrorCode value: ";
  text += std::to_string(code.value());
  text += " category: ";
  text += code.category().name();
  text += " message: ";
  text += code.message();
}

Error makeGiveUpError(const fs::path &path, llvm::Error lastError) {
  std::string messages, codes;
  llvm::handleAllErrors(std::move(lastError),
                        [&](const llvm::ErrorInfoBase &info) {
                          if (!messages.empty()) {
                            messages += '\n';
                            codes += '\n';
                          }
                          messages += info.message();
                          appendErrorCode(codes, info.convertToErrorCode());
                        });

  fs::path parent = path.parent_path();
  std::error_code statusError;
  bool parentExists = fs::exists(parent, statusError);
  std::string statusPart;
  if (statusError) {
    statusPart = " ";
    appendErrorCode(statusPart, statusError);
  }
  return Error("unable to take lock file for '" + path.string() + "': " +
               messages + " " + codes + "Parent path: " + parent.string() +
               " exists: " + (parentExists ? "1" : "0") + statusPart);
}

/// Serialises lock attempts on the files of one folder, across processes and
/// threads. A lock attempt that finds no lock file deletes the path it failed
/// to read; unguarded, that can delete a lock another process created in the
/// meantime, and both would then believe they hold it. The guard is held only
/// for the attempt itself, never while an operation runs.
class FolderGuard {
public:
  explicit FolderGuard(const fs::path &folder) {
    fd = ::open(folder.empty() ? "." : folder.c_str(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return; // the lock attempt reports the missing folder
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  FolderGuard(const FolderGuard &) = delete;
  FolderGuard &operator=(const FolderGuard &) = delete;
  ~FolderGuard() {
    if (fd >= 0)
      ::close(fd);
  }

private:
  int fd;
};

/// Takes the stream's recorded error, if any, and clears it so that the
/// stream's destructor does not end the process.
std::error_code takeStreamError(llvm::raw_fd_ostream &stream) {
  std::error_code error = stream.error();
  stream.clear_error();
  return error;
}

} // namespace

ErrorOrSuccess
Detail::doLockedFileOperation(const fs::path &path,
                              llvm::function_ref<ErrorOrSuccess()> operation,
                              std::chrono::seconds maxWait) {
  std::string pathText = path.string();
#if LLVM_THREAD_SANITIZER_BUILD
  // A lock file joins LLVM's list of files to remove on a signal, whose
  // mutexes LLVM makes on first use behind synchronisation the sanitizer
  // cannot see. Making them here, once, orders that before every thread's
  // use.
  static std::once_flag listMade;
  std::call_once(listMade, [] {
    if (!llvm::sys::RemoveFileOnSignal(""))
      llvm::sys::DontRemoveFileOnSignal("");
  });
#endif
  // Without a working folder the guard falls back to "."; the lock attempt
  // then reports the problem.
  std::error_code ignored;
  fs::path folder = fs::absolute(path, ignored).parent_path();
  unsigned errorCount = 0;
  std::chrono::microseconds backoff = kFirstLockBackoff;
  while (true) {
    llvm::LockFileManager lock(pathText);
    llvm::Expected<bool> owned = [&] {
      FolderGuard guard(folder);
      return lock.tryLock();
    }();
    if (!owned) {
      if (errorCount == kMaxLockErrors)
        return makeGiveUpError(path, owned.takeError());
      llvm::consumeError(owned.takeError());
      ++errorCount;
      std::this_thread::sleep_for(backoff);
      backoff = std::min(backoff * 2, kMaxLockBackoff);
      continue;
    }
    // The lock is released when `lock` goes out of scope.
    if (*owned)
      return operation();

    switch (lock.waitForUnlockFor(maxWait)) {
    case llvm::WaitForUnlockResult::Success:
    case llvm::WaitForUnlockResult::OwnerDied:
      // Another waiter may have been woken too; only the one that takes the
      // lock may go on.
      continue;
    case llvm::WaitForUnlockResult::Timeout:
      return Error("timed out waiting for lock file for '" + pathText + "'");
    }
    llvm_unreachable("unknown wait result");
  }
}

ErrorOr<fs::path>
Q::writeFileUnderLock(const fs::path &path,
                      llvm::function_ref<void(llvm::raw_ostream &)> write) {
  std::string pathText = path.string();
  // The standard output and the null device are no files that another
  // process could replace, and their lock file would land in the working
  // folder or in /dev.
  if (pathText == "-" || pathText == "/dev/null") {
    llvm::cantFail(llvm::writeToOutput(
        pathText, [&](llvm::raw_ostream &os) -> llvm::Error {
          write(os);
          return llvm::Error::success();
        }));
    return path;
  }

  ErrorOrSuccess result = Detail::doLockedFileOperation(
      path,
      [&]() -> ErrorOrSuccess {
        return toVantrelErrorOr(llvm::writeToOutput(
            pathText, [&](llvm::raw_ostream &os) -> llvm::Error {
              write(os);
              // For an ordinary path the stream is a file stream on the
              // temporary file; a failed write discards that file.
              auto &file = static_cast<llvm::raw_fd_ostream &>(os);
              file.flush();
              if (std::error_code error = takeStreamError(file))
                return llvm::errorCodeToError(error);
              return llvm::Error::success();
            }));
      },
      Detail::kLockWait);
  if (!result)
    return result.takeError();
  return path;
}

ErrorOrSuccess
Q::readFileUnderLock(const fs::path &path,
                     llvm::function_ref<void(const fs::path &)> read) {
  return Detail::doLockedFileOperation(
      path,
      [&]() -> ErrorOrSuccess {
        read(path);
        return SuccessType();
      },
      Detail::kLockWait);
}

ErrorOrSuccess
Q::appendFileUnderLock(const fs::path &path,
                       llvm::function_ref<void(llvm::raw_ostream &)> write) {
  return Detail::doLockedFileOperation(
      path,
      [&]() -> ErrorOrSuccess {
        std::error_code openError;
        llvm::raw_fd_ostream os(path.string(), openError,
                                llvm::sys::fs::OF_Append);
        if (openError)
          return Error(openError.message());
        write(os);
        // Closing here, not in the destructor, lets a failed flush or close be
        // returned instead of ending the process.
        os.close();
        if (std::error_code error = takeStreamError(os))
          return Error(error.message());
        return SuccessType();
      },
      Detail::kLockWait);
}

//===----------------------------------------------------------------------===//
// Temporary files and folders
//===----------------------------------------------------------------------===//

/// A temporary folder that cannot be used, named together with the variable
/// that chose it, as the bare system message says neither. `fix` and
/// `instead` complete "; `fix` or set VARIABLE to `instead`".
static Error describeTemporaryFolderError(const fs::path &folder,
                                          const std::string &reason,
                                          const char *fix,
                                          const char *instead) {
  // The variables the C++ library reads, in its order.
  for (const char *variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    if (const char *value = std::getenv(variable))
      return Error(std::string("the temporary folder '") + value + "' that " +
                   variable + " names cannot be used: " + reason + "; " + fix +
                   " or set " + variable + " to " + instead);
  if (folder.empty())
    return Error("the temporary folder cannot be used: " + reason);
  return Error("the temporary folder '" + folder.string() +
               "' cannot be used: " + reason + "; " + fix +
               " or set TMPDIR to " + instead);
}

/// The system's temporary folder.
static ErrorOr<fs::path> getTemporaryFolder() {
  std::error_code error;
  fs::path folder = fs::temp_directory_path(error);
  if (!error)
    return folder;
  return describeTemporaryFolderError({}, error.message(), "create it",
                                      "an existing folder");
}

ErrorOr<TempFile> TempFile::create(llvm::StringRef model) {
  std::error_code error;
  fs::path modelPath(model.str());
  fs::path tempFolder;
  if (!modelPath.has_root_directory()) {
    ErrorOr<fs::path> tempDir = getTemporaryFolder();
    if (!tempDir)
      return tempDir.takeError();
    tempFolder = *tempDir;
    modelPath = tempFolder / modelPath;
  }
  // A file the system's temporary folder cannot take is named as one it
  // cannot find is: the bare "Permission denied" says neither where nor why.
  auto fail = [&](std::error_code cause) -> Error {
    if (tempFolder.empty())
      return Error(cause.message());
    return describeTemporaryFolderError(
        tempFolder, cause.message(), "make it writable", "a writable folder");
  };
  fs::create_directories(modelPath.parent_path(), error);
  if (error)
    return fail(error);

  // Temporary files usually live in a folder that every user shares, so
  // only the owner may read them, whatever the umask allows.
  int fd;
  llvm::SmallString<256> uniquePath;
  if (std::error_code createError = llvm::sys::fs::createUniqueFile(
          modelPath.string(), fd, uniquePath, llvm::sys::fs::OF_None, 0600))
    return fail(createError);
  return TempFile(fd, fs::path(uniquePath.str().str()));
}

TempFile::TempFile(TempFile &&other) noexcept
    : fd(other.fd), path(std::move(other.path)), keepFile(other.keepFile) {
  other.fd = -1;
  other.path.clear();
}

TempFile &TempFile::operator=(TempFile &&other) noexcept {
  if (this != &other) {
    release();
    fd = other.fd;
    path = std::move(other.path);
    keepFile = other.keepFile;
    other.fd = -1;
    other.path.clear();
  }
  return *this;
}

TempFile::~TempFile() { release(); }

void TempFile::release() noexcept {
  if (fd != -1) {
    (void)llvm::sys::Process::SafelyCloseFileDescriptor(fd);
    fd = -1;
  }
  if (!keepFile && !path.empty()) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

ErrorOr<TempFile>
Q::writeTempFile(const llvm::Twine &model,
                 llvm::function_ref<void(llvm::raw_ostream &)> write) {
  // A relative model lands in the temporary folder, which the creation's
  // errors then name.
  ErrorOr<TempFile> created = TempFile::create(model.str());
  if (!created)
    return created.takeError();
  TempFile file = created.takeValue();

  {
    llvm::raw_fd_ostream os(file.fd, /*shouldClose=*/false);
    write(os);
    os.flush();
    // On failure the handle deletes the partial file on its way out; the
    // message names it, for its folder says where the room ran out.
    if (std::error_code writeError = takeStreamError(os))
      return Error("cannot write '" + file.path.string() +
                   "': " + writeError.message());
  }
  std::error_code closeError =
      llvm::sys::Process::SafelyCloseFileDescriptor(file.fd);
  file.fd = -1;
  if (closeError)
    return Error(closeError.message());
  return std::move(file);
}

ErrorOr<TempFile> Q::writeTempFile(const llvm::Twine &model,
                                   llvm::StringRef content) {
  return writeTempFile(model, [&](llvm::raw_ostream &os) { os << content; });
}

ErrorOr<TempDir> TempDir::create(llvm::StringRef model) {
  fs::path path;
  {
    ErrorOr<TempFile> reserved = TempFile::create(model);
    if (!reserved)
      return reserved.takeError();
    path = reserved->getPath();
    // The handle deletes the reserved file here; the folder takes its name.
  }
  // Like a temporary file, the folder usually lies in a folder that every
  // user shares, so only the owner may list or enter it.
  if (std::error_code error = llvm::sys::fs::create_directory(
          path.string(), /*IgnoreExisting=*/false, llvm::sys::fs::owner_all))
    return Error(error.message());
  return TempDir(std::move(path));
}

TempDir::TempDir(TempDir &&other) noexcept
    : path(other.path), keepFile(other.keepFile) {
  other.keepFile = true;
}

TempDir &TempDir::operator=(TempDir &&other) noexcept {
  if (this != &other) {
    release();
    path = other.path;
    keepFile = other.keepFile;
    other.keepFile = true;
  }
  return *this;
}

TempDir::~TempDir() { release(); }

void TempDir::release() noexcept {
  if (keepFile || path.empty())
    return;
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

//===----------------------------------------------------------------------===//
// File systems and paths
//===----------------------------------------------------------------------===//

bool Q::setAsideFolderEntry(const fs::path &path, llvm::raw_ostream &log) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(path, error)) || error)
    return true;
  llvm::SmallString<256> aside;
  llvm::sys::fs::createUniquePath(path.native() + ".set-aside-%%%%%%", aside,
                                  /*MakeAbsolute=*/false);
  fs::rename(path, aside.str().str(), error);
  if (error) {
    log << "cannot set aside the folder at " << path.native() << ": "
        << error.message() << "\n";
    llvm::errs() << "Warning: cache entry '" << path.native()
                 << "' is a folder that cannot be moved aside ("
                 << error.message()
                 << "); its result is computed and not kept\n";
    return false;
  }
  log << "set aside the folder at " << path.native() << " as " << aside << "\n";
  llvm::errs() << "Warning: cache entry '" << path.native()
               << "' is a folder, not an entry; it is moved to '" << aside
               << "' and computed again\n";
  return true;
}

ErrorOr<uint64_t> Q::getAvailableDiskSpace(const fs::path &path) {
  std::error_code error;
  fs::space_info space = fs::space(path, error);
  if (error)
    return Error(error.message());
  return static_cast<uint64_t>(space.available);
}

bool Filesystem::isZarnSourcePackagePath(const fs::path &path) {
  std::error_code error;
  if (!fs::is_directory(path, error))
    return false;
  fs::file_status init = fs::status(path / "__init__.zarn", error);
  return !error && fs::exists(init) && !fs::is_directory(init);
}

bool Filesystem::isZarnBinaryPackagePath(const fs::path &path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && path.extension() == ".zarnc";
}

bool Filesystem::isZarnSourceFile(const fs::path &path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && path.extension() == ".zarn";
}
