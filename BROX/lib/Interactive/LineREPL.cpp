//===- LineREPL.cpp - Zarn from a terminal --------------------------------===//
//
// The REPL installs no output or display callback: what a cell prints goes
// straight to the terminal. It prints only its banner, its prompts, the
// diagnostics of a cell and the errors a cell or the session reports.
//
// From a terminal, Ctrl-C at a prompt discards the input being typed and
// prompts again, as `python3 -i` does; while a cell runs, it ends the
// session as before (its folder removed). Only the prompt's wait listens to
// SIGINT: the handler, which any thread may run, writes to a pipe that the
// wait polls beside the terminal.
//
//===----------------------------------------------------------------------===//

#include "BROX/Interactive/LineREPL.h"

#include "BROX/Interactive/ImportPathCheck.h"
#include "BROX/Interactive/InteractiveSession.h"
#include "BROX/Session/RuntimeHooks.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "Support/SourceFile.h"
#include "Support/StandardOutput.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace kelvo;

namespace {

/// How one input ended.
enum class Outcome { Succeeded = 0, Failed = 1, SessionFailed = 2 };

/// Ends the process when the REPL's own writes to the standard output, or a
/// cell's, have failed: nothing it does after would be seen. Tasks the
/// cells started may still run, so no destructor runs under them.
void checkStandardOutput() {
  llvm::raw_fd_ostream &out = llvm::outs();
  out.flush();
  if (out.has_error())
    Q::quickExitOnStandardOutputFailure("kelvo: ", out.error().value());
  if (int error = Q::flushStandardOutput())
    Q::quickExitOnStandardOutputFailure("kelvo: ", error);
}

void appendLine(std::string &out, llvm::StringRef text) {
  out += text;
  if (!text.ends_with("\n"))
    out += '\n';
}

Outcome execute(InteractiveSession &session, llvm::StringRef code) {
  Q::ErrorOr<ExecutionResult> result = session.execute(code);
  if (!result) {
    llvm::errs() << "kelvo: " << result.getError() << "\n";
    return Outcome::SessionFailed;
  }
  // What the cell printed is out before what is said of it.
  checkStandardOutput();
  // Said in one write: the line a task prints meanwhile on the standard
  // error lands before or after it, never inside it.
  std::string said;
  for (const Diagnostic &diagnostic : result->diagnostics)
    appendLine(said, diagnostic.message);
  if (const std::optional<RuntimeError> &error = result->runtimeError) {
    said += "Error: ";
    said += error->message;
    said += '\n';
    if (!error->detail.empty())
      appendLine(said, error->detail);
  }
  llvm::errs() << said;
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
  options.singleInput = true;
  std::unique_ptr<InteractiveSession> session =
      createSession(std::move(options));
  if (!session)
    return 1;
  if (importProblem) {
    llvm::errs() << "kelvo: " << *importProblem << "\n";
    return 1;
  }
  uint64_t failedBefore = countFailedTasks();
  Outcome outcome = execute(*session, code);
  // Its tasks end with it; one that failed, said by now, fails the run as a
  // built program's does, whether or not anything awaited it.
  session.reset();
  if (countFailedTasks() != failedBefore)
    return 1;
  return outcome == Outcome::Succeeded ? 0 : 1;
}

/// What some editors write at the start of a UTF-8 file.
constexpr llvm::StringLiteral kByteOrderMark = "\xEF\xBB\xBF";

/// How reading one line ended.
enum class LineRead { Line, Interrupted, End };

/// The pipe SIGINT writes to while a prompt waits; -1 until made.
int interruptPipe[2] = {-1, -1};

void onPromptInterrupt(int) {
  int savedErrno = errno;
  char byte = 1;
  (void)!::write(interruptPipe[1], &byte, 1);
  errno = savedErrno;
}

bool drainInterrupts() {
  bool any = false;
  char bytes[64];
  while (::read(interruptPipe[0], bytes, sizeof(bytes)) > 0)
    any = true;
  return any;
}

/// While it lives, SIGINT interrupts the wait for a line instead of ending
/// the session. Made before the prompt is shown, so that no key pressed
/// after it ends the session.
class ListeningToInterrupts {
public:
  ListeningToInterrupts() {
    // A Ctrl-C that came after the last input was read, while it was still
    // listened to, belongs to no prompt.
    drainInterrupts();
    struct sigaction listening;
    std::memset(&listening, 0, sizeof(listening));
    listening.sa_handler = onPromptInterrupt;
    ::sigemptyset(&listening.sa_mask);
    // No SA_RESTART: the wait returns to look at the pipe.
    installed = ::sigaction(SIGINT, &listening, &saved) == 0;
  }
  ~ListeningToInterrupts() {
    if (installed)
      ::sigaction(SIGINT, &saved, nullptr);
  }
  ListeningToInterrupts(const ListeningToInterrupts &) = delete;
  ListeningToInterrupts &operator=(const ListeningToInterrupts &) = delete;

private:
  struct sigaction saved;
  bool installed = false;
};

/// Lines typed at a terminal, read from descriptor 0 beside the pipe that
/// SIGINT writes to.
class TerminalLines {
public:
  /// Null when SIGINT cannot be listened to (it is ignored, or no pipe can
  /// be made); the lines are read as from a file then.
  static std::unique_ptr<TerminalLines> open() {
    struct sigaction current;
    if (::sigaction(SIGINT, nullptr, &current) != 0 ||
        (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN))
      return nullptr;
    if (interruptPipe[0] < 0 &&
        ::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
      return nullptr;
    return std::unique_ptr<TerminalLines>(new TerminalLines());
  }

  LineRead next(std::string &line) {
    if (takeLine(line))
      return LineRead::Line;
    if (ended)
      return LineRead::End;
    return readUntil(line);
  }

private:
  TerminalLines() = default;

  bool takeLine(std::string &line) {
    size_t end = pending.find('\n');
    if (end == std::string::npos)
      return false;
    line.assign(pending, 0, end);
    pending.erase(0, end + 1);
    return true;
  }

  LineRead readUntil(std::string &line) {
    while (true) {
      pollfd fds[2] = {{0, POLLIN, 0}, {interruptPipe[0], POLLIN, 0}};
      int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno != EINTR)
        return finish(line);
      if (drainInterrupts()) {
        // The terminal dropped what was typed of the line; the earlier
        // lines of the input go too.
        pending.clear();
        return LineRead::Interrupted;
      }
      if (ready <= 0)
        continue;
      char bytes[4096];
      ssize_t got = ::read(0, bytes, sizeof(bytes));
      if (got < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      if (got <= 0)
        return finish(line);
      pending.append(bytes, got);
      if (takeLine(line))
        return LineRead::Line;
    }
  }

  /// At the end of the input: the text after its last line break is a line.
  LineRead finish(std::string &line) {
    ended = true;
    if (pending.empty())
      return LineRead::End;
    line = std::move(pending);
    pending.clear();
    return LineRead::Line;
  }

  std::string pending;
  bool ended = false;
};

/// One line from the terminal, or from the standard input read as a file.
LineRead readLine(TerminalLines *terminal, std::string &line) {
  if (terminal)
    return terminal->next(line);
  return std::getline(std::cin, line) ? LineRead::Line : LineRead::End;
}

/// Prompts before every line; an input ends at an empty line or at the end
/// of the standard input. False when the input ended before any text.
/// A line may end in "\r\n" as well as in "\n"; a line of spaces is code.
bool readInput(TerminalLines *terminal, uint64_t counter, std::string &input) {
  input.clear();
  std::optional<ListeningToInterrupts> listening;
  if (terminal)
    listening.emplace();
  std::string line;
  while (true) {
    if (input.empty())
      llvm::outs() << counter << "> ";
    else
      llvm::outs() << ".. ";
    checkStandardOutput();
    LineRead read = readLine(terminal, line);
    if (read == LineRead::End)
      return !input.empty();
    if (read == LineRead::Interrupted) {
      llvm::outs() << "\nKeyboardInterrupt\n";
      input.clear();
      continue;
    }
    // The "\r" stays with the line: a text between triple quotes holds it,
    // as the same source read from a file does.
    bool crlf = !line.empty() && line.back() == '\r';
    if (crlf)
      line.pop_back();
    if (line.empty()) {
      if (input.empty())
        continue;
      return true;
    }
    input += line;
    input += crlf ? "\r\n" : "\n";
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
  std::unique_ptr<TerminalLines> terminal;
  if (::isatty(0))
    terminal = TerminalLines::open();
  std::string input;
  for (uint64_t counter = 1; readInput(terminal.get(), counter, input);
       ++counter) {
    // Input piped from a file may start with its byte order mark.
    if (counter == 1 && llvm::StringRef(input).starts_with(kByteOrderMark))
      input.erase(0, kByteOrderMark.size());
    if (input == ":quit\n" || input == ":quit\r\n")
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
