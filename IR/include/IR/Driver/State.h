//===- State.h - Command-line state of a subcommand -------------*- C++ -*-===//
//
// What a subcommand callback receives: the names it was invoked with, its
// arguments and the diagnostic options. Errors are reported in the chosen
// format, so a subcommand parses the diagnostic options before anything else.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DRIVER_STATE_H
#define SUPPORT_DRIVER_STATE_H

#include "IR/Driver/DiagnosticFormat.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Option/ArgList.h"
#include "llvm/Support/MemoryBuffer.h"

#include <memory>

namespace Q {

struct State {
  State(const char *programName, const char *subcommandName,
        llvm::ArrayRef<const char *> args)
      : programName(programName), subcommandName(subcommandName), args(args) {}

  /// Reports `message` as "<program>: error: <message>" on the standard error
  /// stream, or as a JSON record on the standard output stream. Returns 1, the
  /// exit code of a subcommand that stops here.
  int reportError(const llvm::Twine &message) const;

  /// Reports `message` as "<program>: warning: <message>" in the same way,
  /// unless warnings are disabled.
  void reportWarning(const llvm::Twine &message) const;

  /// Reads the format and the warning switches from `args`. An ID of 0 means
  /// the subcommand has no such option. Returns 1 after reporting an invalid
  /// format, else 0.
  int parseDiagnosticFormatArguments(const llvm::opt::ArgList &args,
                                     unsigned formatID,
                                     unsigned disableWarningsID,
                                     unsigned werrorID, unsigned noWerrorID);

  /// Writes `helpText` unchanged to the standard output stream; returns 0.
  int printHelp(llvm::StringRef helpText) const;

  /// Reports every argument collected under `unknownID`; returns 1 when there
  /// was one, else 0.
  int rejectUnknownArguments(const llvm::opt::ArgList &args,
                             unsigned unknownID) const;

  /// Stops the process after reporting the arguments that no part of the
  /// subcommand consumed: every accepted option must be handled.
  void assertNoUnusedArguments(const llvm::opt::ArgList &args) const;

  const char *programName;
  const char *subcommandName;
  llvm::ArrayRef<const char *> args;
  DiagnosticFormat diagnosticFormat = DiagnosticFormat::Text;
  bool disableWarnings = false;
  bool warningsAsErrors = false;
};

/// Opens the Zarn source file that a subcommand compiles; refuses files that
/// do not end in ".zarn".
ErrorOr<std::unique_ptr<llvm::MemoryBuffer>>
openZarnInputFile(llvm::StringRef path);

} // namespace Q

#endif // SUPPORT_DRIVER_STATE_H
