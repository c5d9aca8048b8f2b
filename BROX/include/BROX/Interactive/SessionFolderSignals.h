//===- SessionFolderSignals.h - The session folder on signals --*- C++ -*-===//
//
// A session's temporary folder is removed by its owner when the session
// ends. A session ended by SIGINT, SIGTERM, SIGHUP, SIGPIPE or SIGQUIT never
// gets there, so while a folder is registered here a handler of those signals
// removes it, when empty (a tree is no work for a signal handler), and hands
// the signal on to what was installed before: the default action ends the
// process; a handler that returns keeps it, and the folder is made again. The
// heap's hook for running out of memory, which ends the process, removes it
// the same way.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERACTIVE_SESSIONFOLDERSIGNALS_H
#define BROX_INTERACTIVE_SESSIONFOLDERSIGNALS_H

#include "llvm/ADT/StringRef.h"

namespace kelvo {

/// Holds one folder for the handler while it lives.
class SessionFolderSignalGuard {
public:
  /// Registers `folder`; a folder too long for the handler's table, or one
  /// past the table's size, is not registered.
  explicit SessionFolderSignalGuard(llvm::StringRef folder);
  ~SessionFolderSignalGuard();
  SessionFolderSignalGuard(const SessionFolderSignalGuard &) = delete;
  SessionFolderSignalGuard &
  operator=(const SessionFolderSignalGuard &) = delete;

  /// Whether the folder is removed on the signals.
  bool isRegistered() const { return slot >= 0; }

private:
  int slot = -1;
};

} // namespace kelvo

#endif // BROX_INTERACTIVE_SESSIONFOLDERSIGNALS_H
