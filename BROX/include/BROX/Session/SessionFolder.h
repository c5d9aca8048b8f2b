//===- SessionFolder.h - The temporary folder of a session ------*- C++ -*-===//
//
// A session's temporary folder is removed by the session when it ends, and
// by its signal handlers when SIGINT, SIGTERM, SIGHUP, SIGPIPE or SIGQUIT end
// it. A session killed outright (a client's forced restart of its kernel)
// leaves the folder behind, so the session holds an exclusive lock on its
// folder while it lives, which the system drops with the process, and a new
// session removes the folders of its kind that no process holds.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SESSION_SESSIONFOLDER_H
#define BROX_SESSION_SESSIONFOLDER_H

#include "Support/ErrorOr.h"
#include "Support/FileUtils.h"

#include "llvm/ADT/StringRef.h"

#include <filesystem>
#include <string>

namespace kelvo {

/// The name model of a session's folder in the system's temporary folder.
inline constexpr llvm::StringLiteral kSessionFolderModel =
    "kelvo-session.%%%%%%";

/// Whether `name` is one that `kSessionFolderModel` makes.
bool isSessionFolderName(llvm::StringRef name);

/// A session's folder and the lock that marks it as in use.
class SessionFolder {
public:
  /// Makes a new folder from `kSessionFolderModel` and holds it.
  static Q::ErrorOr<SessionFolder> create();

  SessionFolder(SessionFolder &&other) noexcept;
  SessionFolder &operator=(SessionFolder &&other) = delete;
  SessionFolder(const SessionFolder &) = delete;
  SessionFolder &operator=(const SessionFolder &) = delete;
  /// Removes the folder, then lets it go.
  ~SessionFolder();

  const std::filesystem::path &getPath() const { return folder.getPath(); }

private:
  SessionFolder(Q::TempDir folder, int lockFD)
      : folder(std::move(folder)), lockFD(lockFD) {}

  Q::TempDir folder;
  int lockFD = -1;
};

/// Removes the folders in `parent` whose names `kSessionFolderModel` makes,
/// that are empty, belong to this user and that no process holds: those of
/// sessions that ended without removing them. Links are never followed, and
/// nothing else is touched. Returns how many were removed.
unsigned removeAbandonedSessionFolders(const std::filesystem::path &parent);

} // namespace kelvo

#endif // BROX_SESSION_SESSIONFOLDER_H
