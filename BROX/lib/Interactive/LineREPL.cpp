//===- LineREPL.cpp - Zarn from a terminal --------------------------------===//
//
// The REPL installs no output or display callback: what a cell prints goes
// straight to the terminal. It prints only its banner, its prompts, the
// diagnostics of a cell and the errors a cell or the session reports.
//
//===----------------------------------------------------------------------===//

#include "BROX/Interactive/LineREPL.h"

#include "BROX/Interactive/ImportPathCheck.h"
#include "BROX/Interactive/InteractiveSession.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "Support/SourceFile.h"
#include "Support/StandardOutput.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

using namespace kelvo;

namespace {

/// How one input ended.
enum class Outcome { Succeeded = 0, Failed = 1, SessionFailed = 2 };

/// Ends the process when the REPL's own writes to the standard output, or a
/// cell's, have failed: nothing it does after would be seen.
void checkStandardOutput() {
  llvm::raw_fd_ostream &out = llvm::outs();
  out.flush();
  if (out.has_error())
    Q::exitOnStandardOutputFailure("kelvo: ", out.error().value());
  if (int error = Q::flushStandardOutput())
    Q::exitOnStandardOutputFailure("kelvo: ", error);
}

void printLine(llvm::raw_ostream &os, llvm::StringRef text) {
  os << text;
  if (!text.ends_with("\n"))
    os << '\n';
}

Outcome execute(InteractiveSession &session, llvm::StringRef code) {
  Q::ErrorOr<ExecutionResult> result = session.execute(code);
  if (!result) {
    llvm::errs() << "kelvo: " << result.getError() << "\n";
    return Outcome::SessionFailed;
  }
  // What the cell printed is out before what is said of it.
  checkStandardOutput();
  for (const Diagnostic &diagnostic : result->diagnostics)
    printLine(llvm::errs(), diagnostic.message);
  if (const std::optional<RuntimeError> &error = result->runtimeError) {
    llvm::errs() << "Error: " << error->message << "\n";
    if (!error->detail.empty())
      printLine(llvm::errs(), error->detail);
  }
  llvm::errs().flush();
  return result->success ? Outcome::Succeeded : Outcome::Failed;
}

std::unique_ptr<InteractiveSession> createSession(SessionOptions options) {
  Q::ErrorOr<std::unique_ptr<InteractiveSession>> session =
      InteractiveSession::create(std::move(options));
  if (!session) {
    llvm::errs() << "kelvo: " << session.getError() << "\n";
    return nullptr;
  }
  return session.takeValue();
}

/// Runs `code` as one input; `file`, when given, is where it was read from.
int runOnce(llvm::StringRef code, SessionOptions options,
            llvm::StringRef file = {}) {
  std::optional<std::string> importProblem = findImportPathProblem(options);
  // A file imports the modules beside it, as its build does, before those
  // of the current folder.
  if (!file.empty())
    if (std::optional<std::string> root = Q::BROX::LIT::findProgramRoot(file))
      options.importPaths.push_back(std::move(*root));
  std::unique_ptr<InteractiveSession> session =
      createSession(std::move(options));
  if (!session)
    return 1;
  if (importProblem) {
    llvm::errs() << "kelvo: " << *importProblem << "\n";
    return 1;
  }
  return execute(*session, code) == Outcome::Succeeded ? 0 : 1;
}

/// What some editors write at the start of a UTF-8 file.
constexpr llvm::StringLiteral kByteOrderMark = "\xEF\xBB\xBF";

/// Prompts before every line; an input ends at an empty line or at the end
/// of the standard input. False when the input ended before any text.
/// A line may end in "\r\n" as well as in "\n"; a line of spaces is code.
bool readInput(uint64_t counter, std::string &input) {
  input.clear();
  std::string line;
  while (true) {
    if (input.empty())
      llvm::outs() << counter << "> ";
    else
      llvm::outs() << ".. ";
    checkStandardOutput();
    if (!std::getline(std::cin, line))
      return !input.empty();
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty()) {
      if (input.empty())
        continue;
      return true;
    }
    input += line;
    input += '\n';
  }
}

int runInteractive(SessionOptions options) {
  // Said at the first cell: a session without cells needs no library.
  std::optional<std::string> importProblem = findImportPathProblem(options);
  std::unique_ptr<InteractiveSession> session =
      createSession(std::move(options));
  if (!session)
    return 1;
  llvm::outs() << "Zarn ORC REPL\n"
                  "Expressions are delimited by a blank line. :quit exits.\n\n";
  std::string input;
  for (uint64_t counter = 1; readInput(counter, input); ++counter) {
    // Input piped from a file may start with its byte order mark.
    if (counter == 1 && llvm::StringRef(input).starts_with(kByteOrderMark))
      input.erase(0, kByteOrderMark.size());
    if (input == ":quit\n")
      return 0;
    if (importProblem) {
      llvm::errs() << "kelvo: " << *importProblem << "\n";
      return 1;
    }
    // The cell's own output goes straight to the descriptors: what the REPL
    // printed before must be out first.
    checkStandardOutput();
    if (execute(*session, input) == Outcome::SessionFailed)
      return 1;
  }
  return 0;
}

void printUsage(llvm::StringRef program) {
  llvm::outs() << "usage: " << program << " [-e CODE | FILE]\n";
  checkStandardOutput();
}

} // namespace

int kelvo::runREPL(int argc, char **argv, SessionOptions options) {
  llvm::StringRef program = argv[0];
  if (argc == 1)
    return runInteractive(std::move(options));
  llvm::StringRef first = argv[1];
  if (argc == 2) {
    if (first == "--help") {
      printUsage(program);
      return 0;
    }
    if (first.starts_with("-")) {
      printUsage(program);
      return 2;
    }
    Q::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
        Q::readSourceFile(first);
    if (!file) {
      llvm::errs() << "kelvo: unable to read '" << first
                   << "': " << file.getError() << "\n";
      return 1;
    }
    // As a build reads the file: a byte order mark at its start is no code.
    llvm::StringRef text = (*file)->getBuffer();
    text.consume_front(kByteOrderMark);
    return runOnce(text, std::move(options), first);
  }
  if (argc == 3 && first == "-e")
    return runOnce(argv[2], std::move(options));
  printUsage(program);
  return 2;
}
