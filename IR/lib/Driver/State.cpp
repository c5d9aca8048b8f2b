//===- State.cpp - Command-line state of a subcommand ---------------------===//

#include "IR/Driver/State.h"
#include "IR/Diagnostics/JSONDiagnostics.h"
#include "Support/SourceFile.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Option/Arg.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q;

// Carries a subcommand's reporting and argument handling. Messages follow `diagnosticFormat`: text
// goes to standard error under the program name, JSON records to standard output.
// `parseDiagnosticFormatArguments` sets that field and the warning flags, so it has to run before
// any report that should honour them. `reportError` returns 1, which lets a caller pass the result
// on as its own status. `openZarnInputFile` stands apart: it returns its errors instead of
// printing them.
int State::reportError(const llvm::Twine &message) const {
  switch (diagnosticFormat) {
  case DiagnosticFormat::Text:
    llvm::errs() << programName << ": error: " << message << "\n";
    break;
  case DiagnosticFormat::JSON:
    json::writeDiagnostic(
        llvm::outs(),
        json::Diagnostic{json::DiagnosticKind::Error, message.str(), {}});
    // Later errors and diagnostics go to the standard error stream; the
    // record must not wait behind them in a buffer.
    llvm::outs().flush();
    break;
  }
  return 1;
}

void State::reportWarning(const llvm::Twine &message) const {
  if (disableWarnings)
    return;
  switch (diagnosticFormat) {
  case DiagnosticFormat::Text:
    llvm::errs() << programName << ": warning: " << message << "\n";
    break;
  case DiagnosticFormat::JSON:
    json::writeDiagnostic(
        llvm::outs(),
        json::Diagnostic{json::DiagnosticKind::Warning, message.str(), {}});
    llvm::outs().flush();
    break;
  }
}

// An option ID of zero means the subcommand lacks that option: the format then falls back to text,
// while the warning fields keep their present values. A bad format returns 1 before either warning
// field is touched.
int State::parseDiagnosticFormatArguments(const llvm::opt::ArgList &args,
                                          unsigned formatID,
                                          unsigned disableWarningsID,
                                          unsigned werrorID,
                                          unsigned noWerrorID) {
  llvm::StringRef format = "text";
  if (formatID != 0)
    if (llvm::opt::Arg *arg = args.getLastArg(formatID))
      format = arg->getValue();
  if (format == "text") {
    diagnosticFormat = DiagnosticFormat::Text;
  } else if (format == "json") {
    diagnosticFormat = DiagnosticFormat::JSON;
  } else {
    // `diagnosticFormat` has not been changed yet, so this error still comes out in the format set
    // earlier.
    return reportError(llvm::formatv("invalid diagnostic format '{0}', "
                                     "expected one of: `{1}` (the default), "
                                     "or `{2}`",
                                     format, "text", "json")
                           .str());
  }

  if (disableWarningsID != 0)
    disableWarnings = args.hasArg(disableWarningsID);
  if (werrorID != 0) {
    if (noWerrorID != 0) {
      // The later of the two options wins: werror followed by no-werror gives false, the reverse
      // gives true, and neither gives a null `last` and so false.
      llvm::opt::Arg *last = args.getLastArg(werrorID, noWerrorID);
      warningsAsErrors = last && last->getOption().matches(werrorID);
    } else {
      warningsAsErrors = args.hasArg(werrorID);
    }
  }
  return 0;
}

int State::printHelp(llvm::StringRef helpText) const {
  llvm::outs() << helpText;
  llvm::outs().flush();
  return 0;
}

// Reports each unknown argument rather than stopping at the first, so two bad ones print two
// errors and return 1.
int State::rejectUnknownArguments(const llvm::opt::ArgList &args,
                                  unsigned unknownID) const {
  int result = 0;
  for (const llvm::opt::Arg *arg : args.filtered(unknownID))
    result =
        reportError("unrecognized argument '" + arg->getAsString(args) + "'");
  return result;
}

// Lookups such as `hasArg` and `getLastArg` claim the arguments they match, so this must run after
// the options have been queried. Every leftover is reported before the process ends.
void State::assertNoUnusedArguments(const llvm::opt::ArgList &args) const {
  bool unclaimed = false;
  for (const llvm::opt::Arg *arg : args) {
    if (arg->isClaimed())
      continue;
    reportError("'" + arg->getAsString(args) + "' argument is unclaimed");
    unclaimed = true;
  }
  if (unclaimed)
    llvm::report_fatal_error("one or more arguments were unclaimed");
}

ErrorOr<std::unique_ptr<llvm::MemoryBuffer>>
Q::openZarnInputFile(llvm::StringRef path) {
  // Comes before the `.zarn` test, which would otherwise catch these names with its general
  // message.
  if (path.ends_with("\xF0\x9F\x94\xA5"))
    return Error(
        llvm::formatv("'{0}'. Extension no longer supported (`.🔥`).\n\n"
                      "A Zarn file glowed with a `.🔥`\n"
                      "But the devs said, \"In UTF-8 that is mired...\"\n"
                      "    They ditched the cute flame,\n"
                      "    Made the extension a name,\n"
                      "And now `.zarn` is all that's required.\n",
                      path)
            .str());

  if (!path.ends_with(".zarn"))
    return Error(llvm::formatv("cannot open '{0}', since it does not appear "
                               "to be a Zarn file (it does not end in "
                               "'.zarn')",
                               path)
                     .str());

  // A relative path is resolved against the current directory, so the read error below names the
  // full path, not the one given.
  llvm::SmallString<256> absolute(path);
  if (std::error_code error = llvm::sys::fs::make_absolute(absolute))
    return Error(
        llvm::formatv("failed to resolve the absolute path for '{0}': {1}",
                      path, error.message())
            .str());
  ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      readSourceFile(absolute);
  if (!buffer)
    return Error("cannot open input file '" + absolute +
                 "': " + buffer.getError());
  return buffer;
}
