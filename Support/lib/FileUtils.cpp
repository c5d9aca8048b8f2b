//===- FileUtils.cpp - Locked file access and temporary files -------------===//

#include "Support/FileUtils.h"
#include "Support/SourceFile.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/Compiler.h"
#include "llvm/Support/ExponentialBackoff.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/LockFileManager.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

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

//===----------------------------------------------------------------------===//
// Names removed on a signal
//===----------------------------------------------------------------------===//

/// Names of the files this process makes in a folder while it writes or holds
/// a lock there, each of which a signal ending the process removes. LLVM's
/// list of such files never shrinks and each addition walks all of it, so a
/// new name for every temporary and lock file would make a long session's
/// stores cost the square of their number. A name here joins that list once
/// and is reused by the later files of its folder: one file holds it at a
/// time, and no file of it exists while it is free.
class SignalRemovedNames {
public:
  static SignalRemovedNames &get() {
    // Never destroyed: threads may still write while the process exits.
    static SignalRemovedNames *names = new SignalRemovedNames();
    return *names;
  }

  /// A free name in `folder`, or a new one.
  std::string take(llvm::StringRef folder) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      forgetParentsNames();
      std::vector<std::string> &free = freeNames[folder];
      if (!free.empty()) {
        std::string name = std::move(free.back());
        free.pop_back();
        return name;
      }
    }
    return makeName(folder);
  }

  /// Makes `name`, whose file is gone, free for the next file of `folder`.
  void give(llvm::StringRef folder, std::string name, pid_t takenBy) {
    std::lock_guard<std::mutex> lock(mutex);
    // A name taken before a fork is the parent's, which the child forgot.
    if (takenBy == owner)
      freeNames[folder].push_back(std::move(name));
  }

  /// Leaves `name` to a file that is not ours, which a signal must not remove.
  void drop(llvm::StringRef name) { llvm::sys::DontRemoveFileOnSignal(name); }

private:
  std::string makeName(llvm::StringRef folder) {
#if LLVM_THREAD_SANITIZER_BUILD
    // LLVM makes the mutexes of its list on first use behind synchronisation
    // the sanitizer cannot see. Making them here, once, orders that before
    // every thread's use.
    static std::once_flag listMade;
    std::call_once(listMade, [] {
      if (!llvm::sys::RemoveFileOnSignal(""))
        llvm::sys::DontRemoveFileOnSignal("");
    });
#endif
    pid_t pid = ::getpid();
    // The process identifier keeps the names of processes on one host apart,
    // the random part those of processes sharing the folder from elsewhere.
    llvm::SmallString<256> name;
    llvm::sys::fs::createUniquePath(folder + "/kelvo-" + llvm::Twine(pid) +
                                        "-%%%%%%%%.tmp",
                                    name, /*MakeAbsolute=*/false);
    llvm::sys::RemoveFileOnSignal(name);
    std::lock_guard<std::mutex> lock(mutex);
    forgetParentsNames();
    allNames.push_back(name.str().str());
    return allNames.back();
  }

  /// A forked child inherits LLVM's list with the parent's names, whose files
  /// the parent goes on making: a signal ending the child must leave them.
  void forgetParentsNames() {
    pid_t pid = ::getpid();
    if (pid == owner)
      return;
    for (const std::string &name : allNames)
      llvm::sys::DontRemoveFileOnSignal(name);
    allNames.clear();
    freeNames.clear();
    owner = pid;
  }

  std::mutex mutex;
  pid_t owner = ::getpid();
  llvm::StringMap<std::vector<std::string>> freeNames;
  /// Every name this process added to LLVM's list.
  std::vector<std::string> allNames;
};

/// A name of SignalRemovedNames held for one file of a folder.
class PrivateName {
public:
  explicit PrivateName(std::string folder)
      : folder(std::move(folder)),
        name(SignalRemovedNames::get().take(this->folder)) {}
  PrivateName(const PrivateName &) = delete;
  PrivateName &operator=(const PrivateName &) = delete;
  /// The file of the name must be gone by now.
  ~PrivateName() {
    if (!retired)
      SignalRemovedNames::get().give(folder, std::move(name), takenBy);
  }

  const std::string &str() const { return name; }

  /// Creates the file of the name, empty and open for reading and writing.
  /// A name that a file not ours already holds is left to it for a new one.
  std::error_code create(int &fd) {
    // As many attempts as LLVM makes to find a unique name.
    for (int attempt = 0; attempt < 128; ++attempt) {
      std::error_code error = llvm::sys::fs::openFileForReadWrite(
          name, fd, llvm::sys::fs::CD_CreateNew, llvm::sys::fs::OF_None);
      if (error != std::errc::file_exists)
        return error;
      SignalRemovedNames::get().drop(name);
      name = SignalRemovedNames::get().take(folder);
    }
    return std::make_error_code(std::errc::file_exists);
  }

  /// Removes the file of the name. One that cannot be removed keeps its name,
  /// which a signal ending the process then removes; no later file takes it.
  void remove() {
    if (llvm::sys::fs::remove(name))
      retired = true;
  }

private:
  std::string folder;
  std::string name;
  pid_t takenBy = ::getpid();
  bool retired = false;
};

//===----------------------------------------------------------------------===//
// Lock files
//===----------------------------------------------------------------------===//

/// The most a lock file holds: a host name, a space and a process number.
constexpr uint64_t kMaxLockFileSize = 512;

/// What identifies this host in a lock file, as LockFileManager writes it.
std::string getHostID() {
  char hostName[256];
  hostName[255] = 0;
  hostName[0] = 0;
  ::gethostname(hostName, 255);
  return hostName;
}

/// The lock of a file, taken as llvm::LockFileManager takes it so that a
/// process using either excludes one using the other: "PATH.lock" is made a
/// symbolic link to a file that holds "HOST PID", and a lock whose owner on
/// this host has died is free. Unlike LockFileManager's, the file linked to
/// has one of its folder's reused names.
class FileLock {
public:
  explicit FileLock(llvm::StringRef path) : path(path) {}
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  ~FileLock() {
    if (!locked)
      return;
    llvm::sys::fs::remove(lockPath);
    ownerFile->remove();
  }

  /// Whether the lock was taken; false when another holds it, which
  /// waitForUnlockFor then waits for.
  llvm::Expected<bool> tryLock();
  /// Whether the last attempt failed for a reason that no later attempt
  /// can remove: a folder in the lock's place stays until someone moves it.
  bool failedForGood() const { return blocked; }
  llvm::WaitForUnlockResult waitForUnlockFor(std::chrono::seconds maxWait);

private:
  struct Owner {
    std::string hostID;
    int pid;
  };

  /// The owner that the lock file at `lockPath` names. A lock file that
  /// cannot be read or names a process that has ended is removed.
  static std::optional<Owner> readLockFile(llvm::StringRef lockPath);
  static bool isStillRunning(const Owner &owner);

  std::string path;
  llvm::SmallString<128> lockPath;
  /// The file that the lock links to.
  std::optional<PrivateName> ownerFile;
  bool locked = false;
  std::optional<Owner> otherOwner;
  bool blocked = false;
};

bool FileLock::isStillRunning(const Owner &owner) {
  // On another host, or where this host cannot be named, only the lock file
  // going away says that the owner has ended.
  return owner.hostID != getHostID() || ::getsid(owner.pid) != -1 ||
         errno != ESRCH;
}

std::optional<FileLock::Owner>
FileLock::readLockFile(llvm::StringRef lockPath) {
  // A pipe in the lock's place would wait for a writer, and a link to a
  // device would be read without end: only a file the size of a host name
  // and a process number is an owner's.
  ErrorOr<std::string> content = readRegularFile(lockPath, kMaxLockFileSize);
  if (content) {
    auto [hostID, pidText] = llvm::getToken(*content, " ");
    pidText = pidText.substr(pidText.find_first_not_of(' '));
    Owner owner{hostID.str(), 0};
    if (!pidText.getAsInteger(10, owner.pid) && isStillRunning(owner))
      return owner;
  }
  // LLVM's remove refuses a pipe; this one takes whatever the name holds.
  std::error_code error;
  fs::remove(std::string(lockPath), error);
  return std::nullopt;
}

llvm::Expected<bool> FileLock::tryLock() {
  assert(!ownerFile && !otherOwner && "lock already attempted");
  lockPath = path;
  if (std::error_code error = llvm::sys::fs::make_absolute(lockPath))
    return llvm::createStringError(
        error, "failed to obtain absolute path for " + lockPath);
  lockPath += ".lock";

  // A lock file already there is another's: our own file would not help.
  if ((otherOwner = readLockFile(lockPath)))
    return false;
  // Reading removed any other node but a folder with something in it, which
  // no lock manager makes and no retry removes.
  std::error_code statusError;
  if (fs::is_directory(
          fs::symlink_status(std::string(lockPath), statusError))) {
    blocked = true;
    return llvm::createStringError(
        std::make_error_code(std::errc::is_a_directory),
        "lock file " + lockPath + " is a folder, not a lock");
  }

  ownerFile.emplace(llvm::sys::path::parent_path(lockPath).str());
  int fd = -1;
  if (std::error_code error = ownerFile->create(fd))
    return llvm::createStringError(error, "failed to create unique file " +
                                              ownerFile->str());
  // From here the file exists until the lock is taken.
  llvm::scope_exit removeFile([&] {
    if (!locked) {
      ownerFile->remove();
      ownerFile.reset();
    }
  });
  {
    llvm::raw_fd_ostream out(fd, /*shouldClose=*/true);
    out << getHostID() << ' ' << ::getpid();
    out.close();
    if (std::error_code error = takeStreamError(out))
      return llvm::createStringError(error,
                                     "failed to write to " + ownerFile->str());
  }

  while (true) {
    std::error_code error =
        llvm::sys::fs::create_link(ownerFile->str(), lockPath);
    if (!error) {
      locked = true;
      return true;
    }
    if (error != std::errc::file_exists)
      return llvm::createStringError(error, "failed to create link " +
                                                lockPath + " to " +
                                                ownerFile->str());
    // Another made the lock first.
    if ((otherOwner = readLockFile(lockPath)))
      return false;
    // Its owner let go before it could be read.
    if (!llvm::sys::fs::exists(lockPath))
      continue;
    // A lock file that nobody owns.
    if (fs::remove(std::string(lockPath), error); error)
      return llvm::createStringError(error,
                                     "failed to remove lockfile " + lockPath);
  }
}

llvm::WaitForUnlockResult
FileLock::waitForUnlockFor(std::chrono::seconds maxWait) {
  assert(otherOwner && "waiting without knowing the owner");
  using namespace std::chrono_literals;
  // Randomised and growing, as LockFileManager waits, so that many waiters
  // do not wake together.
  llvm::ExponentialBackoff backoff(maxWait, 10ms, 500ms);
  // The lock was held a moment ago, so wait first.
  while (backoff.waitForNextAttempt()) {
    if (llvm::sys::fs::access(lockPath, llvm::sys::fs::AccessMode::Exist) ==
        std::errc::no_such_file_or_directory)
      return llvm::WaitForUnlockResult::Success;
    if (!isStillRunning(*otherOwner))
      return llvm::WaitForUnlockResult::OwnerDied;
  }
  return llvm::WaitForUnlockResult::Timeout;
}

//===----------------------------------------------------------------------===//
// Replacing a file
//===----------------------------------------------------------------------===//

/// Replaces the file at `path` with what `write` produces, through a file of
/// its folder renamed over it, so that no reader ever sees a part of it.
/// The messages are those of llvm::writeToOutput.
ErrorOrSuccess
replaceFile(const std::string &path,
            llvm::function_ref<void(llvm::raw_ostream &)> write) {
  // The lock file was made in the same folder, so it can be named.
  llvm::SmallString<256> absolute(path);
  std::error_code error = llvm::sys::fs::make_absolute(absolute);
  PrivateName temporary(llvm::sys::path::parent_path(absolute).str());
  int fd = -1;
  if (!error)
    error = temporary.create(fd);
  if (error)
    return Error("'" + path + "': " + error.message());
  {
    llvm::raw_fd_ostream os(fd, /*shouldClose=*/false);
    write(os);
    os.flush();
    error = takeStreamError(os);
  }
  if (std::error_code closeError =
          llvm::sys::Process::SafelyCloseFileDescriptor(fd);
      closeError && !error)
    error = closeError;
  if (!error) {
    error = llvm::sys::fs::rename(temporary.str(), path);
    if (!error)
      return SuccessType();
    // Where no rename can replace the file (another file system mounted on
    // it), copying can, as writeToOutput does.
    if (!llvm::sys::fs::copy_file(temporary.str(), path))
      error = std::error_code();
  }
  temporary.remove();
  if (error)
    return Error(error.message());
  return SuccessType();
}

} // namespace

ErrorOrSuccess
Detail::doLockedFileOperation(const fs::path &path,
                              llvm::function_ref<ErrorOrSuccess()> operation,
                              std::chrono::seconds maxWait) {
  std::string pathText = path.string();
  // Without a working folder the guard falls back to "."; the lock attempt
  // then reports the problem.
  std::error_code ignored;
  fs::path folder = fs::absolute(path, ignored).parent_path();
  unsigned errorCount = 0;
  std::chrono::microseconds backoff = kFirstLockBackoff;
  while (true) {
    FileLock lock(pathText);
    llvm::Expected<bool> owned = [&] {
      FolderGuard guard(folder);
      return lock.tryLock();
    }();
    if (!owned) {
      if (errorCount == kMaxLockErrors || lock.failedForGood())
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

bool Q::tryLockedFileOperation(const fs::path &path,
                               llvm::function_ref<void()> operation) {
  std::error_code ignored;
  fs::path folder = fs::absolute(path, ignored).parent_path();
  FileLock lock(path.string());
  llvm::Expected<bool> owned = [&] {
    FolderGuard guard(folder);
    return lock.tryLock();
  }();
  if (!owned) {
    llvm::consumeError(owned.takeError());
    return false;
  }
  if (!*owned)
    return false;
  operation();
  return true;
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
      path, [&] { return replaceFile(pathText, write); }, Detail::kLockWait);
  if (!result)
    return result.takeError();
  return path;
}

/// Opens `path` with `flags` and writes it through `write`. It is closed
/// here, not in the stream's destructor, so that a failed flush or close is
/// returned instead of ending the process.
static ErrorOrSuccess
writeThroughStream(const fs::path &path, llvm::sys::fs::OpenFlags flags,
                   llvm::function_ref<void(llvm::raw_ostream &)> write) {
  std::error_code openError;
  llvm::raw_fd_ostream os(path.string(), openError, flags);
  if (openError)
    return Error(openError.message());
  write(os);
  os.close();
  if (std::error_code error = takeStreamError(os))
    return Error(error.message());
  return SuccessType();
}

ErrorOr<fs::path> Q::writeOutputFileUnderLock(
    const fs::path &path, llvm::function_ref<void(llvm::raw_ostream &)> write) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status) || fs::is_regular_file(status)) {
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, error)))
      if (fs::path resolved = fs::canonical(path, error); !error)
        target = resolved;
    return writeFileUnderLock(target, write);
  }
  if (fs::is_directory(status))
    return Error("'" + path.string() + "' is a folder");
  // No other process replaces a node, so it takes no lock.
  if (ErrorOrSuccess written =
          writeThroughStream(path, llvm::sys::fs::OF_None, write);
      !written)
    return written.takeError();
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

/// Opens `path` to append to it, made when missing. A pipe without a reader
/// fails at once ("No such device or address") where a plain open would wait
/// for one for ever; once open, writes wait as they would.
static ErrorOr<int> openForAppend(const fs::path &path) {
  int fd = ::open(path.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0)
    return Error(std::strerror(errno));
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    std::string message = std::strerror(errno);
    ::close(fd);
    return Error(message);
  }
  return fd;
}

ErrorOrSuccess
Q::appendFileUnderLock(const fs::path &path,
                       llvm::function_ref<void(llvm::raw_ostream &)> write) {
  return Detail::doLockedFileOperation(
      path,
      [&]() -> ErrorOrSuccess {
        ErrorOr<int> fd = openForAppend(path);
        if (!fd)
          return fd.takeError();
        llvm::raw_fd_ostream os(*fd, /*shouldClose=*/true);
        write(os);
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

/// Moves the folder at `path` aside under a name of its own beside it: the
/// new name, or the reason it could not be moved.
static ErrorOr<std::string> moveFolderAside(const std::string &path) {
  llvm::SmallString<256> aside;
  llvm::sys::fs::createUniquePath(path + ".set-aside-%%%%%%", aside,
                                  /*MakeAbsolute=*/false);
  std::error_code error;
  fs::rename(path, aside.str().str(), error);
  if (error)
    return Error(error.message());
  return aside.str().str();
}

bool Q::setAsideFolderEntry(const fs::path &path, llvm::raw_ostream &log) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(path, error)) || error)
    return true;
  ErrorOr<std::string> aside = moveFolderAside(path.native());
  if (!aside) {
    log << "cannot set aside the folder at " << path.native() << ": "
        << aside.getError() << "\n";
    llvm::errs() << "Warning: cache entry '" << path.native()
                 << "' is a folder that cannot be moved aside ("
                 << aside.getError()
                 << "); its result is computed and not kept\n";
    return false;
  }
  log << "set aside the folder at " << path.native() << " as " << *aside
      << "\n";
  llvm::errs() << "Warning: cache entry '" << path.native()
               << "' is a folder, not an entry; it is moved to '" << *aside
               << "' and computed again\n";
  return true;
}

bool Q::setAsideFolderLock(const fs::path &path, llvm::StringRef stuck,
                           llvm::raw_ostream &log) {
  // The lock's name as the locked operations make it.
  llvm::SmallString<256> lockPath(path.native());
  if (llvm::sys::fs::make_absolute(lockPath))
    return true; // the lock attempt reports it
  lockPath += ".lock";
  std::string lock = lockPath.str().str();
  // Lock attempts in the folder wait meanwhile, so the folder seen is the
  // one moved, never a lock made in its place.
  FolderGuard guard(llvm::sys::path::parent_path(lock).str());
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(lock, error)) || error)
    return true;
  // An empty one is removed as any other node that is nobody's lock.
  if (::rmdir(lock.c_str()) == 0)
    return true;
  ErrorOr<std::string> aside = moveFolderAside(lock);
  if (!aside) {
    log << "cannot set aside the folder at " << lock << ": " << aside.getError()
        << "\n";
    llvm::errs() << "Warning: lock file '" << lock
                 << "' is a folder that cannot be moved aside ("
                 << aside.getError() << "); " << stuck << "\n";
    return false;
  }
  log << "set aside the folder at " << lock << " as " << *aside << "\n";
  llvm::errs() << "Warning: lock file '" << lock
               << "' is a folder, not a lock; it is moved to '" << *aside
               << "'\n";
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
