//===- SessionFolder.cpp - The temporary folder of a session --------------===//
//
// The lock is flock(2) on the folder itself: it belongs to the open folder,
// so nothing is written into the folder or next to it, and the system drops
// it however the process ends. A folder that can be locked at once has no
// session left.
//
//===----------------------------------------------------------------------===//

#include "BROX/Session/SessionFolder.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

using namespace kelvo;
namespace fs = std::filesystem;

namespace {

bool isSameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Whether the folder open at `fd` is still the one at `path`.
bool isStillNamed(int fd, const char *path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(path, &named) == 0 &&
         isSameFile(held, named);
}

/// Removes the folder `name` in the folder open at `parentFD` when it is an
/// abandoned session folder.
bool removeIfAbandoned(int parentFD, const std::string &name) {
  // No link is followed, and a pipe or device is never opened for reading.
  int fd =
      ::openat(parentFD, name.c_str(),
               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool removed = false;
  struct stat held, named;
  if (::fstat(fd, &held) == 0 && S_ISDIR(held.st_mode) &&
      held.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(parentFD, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      isSameFile(held, named))
    // A folder with anything in it is not removed: what it holds is not
    // ours to judge.
    removed = ::unlinkat(parentFD, name.c_str(), AT_REMOVEDIR) == 0;
  ::close(fd);
  return removed;
}

} // namespace

bool kelvo::isSessionFolderName(llvm::StringRef name) {
  llvm::StringRef prefix =
      kSessionFolderModel.take_until([](char c) { return c == '%'; });
  if (!name.consume_front(prefix) ||
      name.size() != kSessionFolderModel.size() - prefix.size())
    return false;
  // LLVM's unique names put lower-case hexadecimal digits for the '%'.
  return llvm::all_of(
      name, [](char c) { return llvm::isDigit(c) || (c >= 'a' && c <= 'f'); });
}

unsigned kelvo::removeAbandonedSessionFolders(const fs::path &parent) {
  int parentFD = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFD < 0)
    return 0;
  llvm::SmallVector<std::string> names;
  std::error_code error;
  fs::directory_iterator entries(parent, error);
  for (; !error && entries != fs::directory_iterator();
       entries.increment(error)) {
    std::string name = entries->path().filename().string();
    if (isSessionFolderName(name))
      names.push_back(std::move(name));
  }
  unsigned removed = 0;
  for (const std::string &name : names)
    removed += removeIfAbandoned(parentFD, name);
  ::close(parentFD);
  return removed;
}

Q::ErrorOr<SessionFolder> SessionFolder::create() {
  std::error_code error;
  fs::path parent = fs::temp_directory_path(error);
  if (!error)
    removeAbandonedSessionFolders(parent);
  // Another session's sweep may remove a new folder before it is locked;
  // the lock is then on a folder without a name, and another one is made.
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    Q::ErrorOr<Q::TempDir> made = Q::TempDir::create(kSessionFolderModel);
    if (!made)
      return made.takeError();
    const char *path = made->getPath().c_str();
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A file system without locks gives a folder that later sessions may
    // take for abandoned while it is empty: the session never needs it so.
    if (fd < 0)
      return SessionFolder(made.takeValue(), -1);
    if (::flock(fd, LOCK_EX) != 0) {
      ::close(fd);
      return SessionFolder(made.takeValue(), -1);
    }
    if (isStillNamed(fd, path) || attempt == kAttempts)
      return SessionFolder(made.takeValue(), fd);
    ::close(fd);
  }
}

SessionFolder::SessionFolder(SessionFolder &&other) noexcept
    : folder(std::move(other.folder)), lockFD(other.lockFD) {
  other.lockFD = -1;
}

SessionFolder::~SessionFolder() {
  // The folder goes with the member after this; a sweep that finds it
  // unlocked and empty in between removes what was going anyway.
  if (lockFD >= 0)
    ::close(lockFD);
}
