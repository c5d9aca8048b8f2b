//===- NotebookKernel.cpp - kelvo as a Jupyter kernel ---------------------===//
//
// xeus 2.4 runs the protocol: it numbers executions and replies to shutdown
// and interrupt requests itself (an interrupt never stops a running cell),
// and it builds the server from a ZeroMQ context it is handed.
//
// A task a cell started may print after the cell's reply, on a worker of the
// runtime: the hooks hand that text here, and it is published, as ipykernel
// does, as the output of the cell executed last. While a cell runs it joins
// that cell's output.
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/NotebookKernel.h"

#include "BROX/CellParser/CellCursor.h"
#include "BROX/Interactive/ImportPathCheck.h"
#include "BROX/Kernel/CellHistory.h"
#include "BROX/Kernel/ClientWatch.h"
#include "BROX/Kernel/ConnectionFile.h"
#include "BROX/Kernel/KernelMessages.h"
#include "BROX/Kernel/KernelServer.h"
#include "BROX/Kernel/OutputCapture.h"
#include "BROX/Session/RuntimeHooks.h"
#include "Config/Version.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include "xeus/xeus_context.hpp"
#include "xeus/xhelper.hpp"
#include "xeus/xkernel.hpp"
#include "xeus/xkernel_configuration.hpp"

#include "zmq.hpp"

#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include <unistd.h>

using namespace kelvo;
using namespace kelvo::kernel;

Q::ErrorOr<std::unique_ptr<ZarnInterpreter>>
ZarnInterpreter::create(SessionOptions options) {
  std::unique_ptr<ZarnInterpreter> interpreter(new ZarnInterpreter());
  ZarnInterpreter *self = interpreter.get();
  interpreter->importPathProblem = findImportPathProblem(options);
  options.outputCallback = [self](OutputStream stream, llvm::StringRef text) {
    self->emitOutput(stream, text);
  };
  options.displayCallback = [self](DisplayEvent event) {
    self->emitDisplay(std::move(event));
  };
  self->outsideOutput = [self](OutputStream stream, llvm::StringRef text) {
    self->emitOutput(stream, text);
  };
  Q::ErrorOr<std::unique_ptr<InteractiveSession>> made =
      InteractiveSession::create(std::move(options));
  if (!made)
    return made.takeError();
  interpreter->session = made.takeValue();
  setOutputOutsideCells(&self->outsideOutput);
  return std::move(interpreter);
}

ZarnInterpreter::~ZarnInterpreter() { endSession(); }

// What the session's teardown prints, the destructors of its variables,
// comes after the server is gone. A cell that ends the process (the
// library's `exit`, or C's called by the cell's own code) ends it here, in
// the middle of its request: what it left in C's buffered streams and in
// the pipes of descriptors 1 and 2 is published first, and descriptors 1
// and 2 are the kernel's own again for whatever the exit writes later.
void ZarnInterpreter::endSession() {
  takeCapture().reset();
  streams.stop();
  stopPublishing();
  session.reset();
  // The session's tasks ended with it; what a task of another kind prints
  // later goes to the kernel's own descriptors.
  setOutputOutsideCells(nullptr);
}

void ZarnInterpreter::emitOutput(OutputStream stream, llvm::StringRef text) {
  flushCapturedOutput();
  publishStream(stream, text);
}

void ZarnInterpreter::flushCapturedOutput() {
  std::lock_guard<std::mutex> guard(captureLock);
  if (capture)
    capture->flush();
}

std::unique_ptr<OutputCapture> ZarnInterpreter::takeCapture() {
  std::lock_guard<std::mutex> guard(captureLock);
  return std::move(capture);
}

void ZarnInterpreter::publishStream(OutputStream stream, llvm::StringRef text) {
  if (!publishOutput || publishingStopped)
    return;
  streams.add(stream, text);
}

void ZarnInterpreter::sendStream(OutputStream stream, llvm::StringRef text) {
  if (publishingStopped)
    return;
  const char *name = stream == OutputStream::Stdout ? "stdout" : "stderr";
  std::string valid = validUTF8(text);
  // Outside a cell, xeus's own publisher belongs to the shell's thread,
  // which may be answering another request meanwhile. An interpreter
  // driven without a server has only that publisher.
  if (!cellRunning &&
      kernel::publishOutsideRequests(
          "stream", {{"name", name}, {"text", valid}}, lastCellParent))
    return;
  publish_stream(name, valid);
}

void ZarnInterpreter::emitDisplay(DisplayEvent event) {
  // What the cell wrote before it displayed comes first.
  flushCapturedOutput();
  if (!publishOutput || publishingStopped)
    return;
  nl::json data = displayData(event);
  streams.publishAfter([&] {
    if (event.kind == 1)
      publish_execution_result(executionCount, std::move(data),
                               nl::json::object());
    else
      display_data(std::move(data), nl::json::object(), nl::json::object());
  });
}

namespace {

/// The interpreter of the running kernel, whose session must end before the
/// process does.
ZarnInterpreter *runningInterpreter = nullptr;

void endRunningSession() {
  if (ZarnInterpreter *interpreter = std::exchange(runningInterpreter, nullptr))
    interpreter->endSession();
}

/// Exit handlers run in the reverse order of their registration, and the
/// libraries the server uses tear themselves down in handlers of their own:
/// OpenSSL, which signs every message, registers its handler when it first
/// signs one. Registered again before the first cell runs, when the server
/// has signed its first messages, the session's handler runs before theirs,
/// so that a cell which ends the process can still publish what it wrote.
void endRunningSessionBeforeTheServer() {
  static const bool registered = std::atexit(endRunningSession) == 0;
  (void)registered;
}

} // namespace

void ZarnInterpreter::configure_impl() {}

nl::json ZarnInterpreter::execute_request_impl(int executionCounter,
                                               const std::string &code,
                                               bool silent, bool, nl::json,
                                               bool) {
  endRunningSessionBeforeTheServer();
  if (importPathProblem) {
    ExecuteAnswer answer = answerExecution(
        Q::ErrorOr<ExecutionResult>(Q::Error(*importPathProblem)));
    if (!silent && !publishingStopped)
      publish_execution_error(answer.ename, answer.evalue, answer.traceback);
    return std::move(answer.reply);
  }
  // Text of the last cell's tasks still waiting is theirs.
  nl::json parent = parent_header();
  streams.publishAfter([&] {
    cellRunning = true;
    lastCellParent = std::move(parent);
  });
  publishOutput = !silent;
  executionCount = executionCounter;
  // What the cell writes to its descriptors 1 and 2 becomes stream messages
  // of this request; without pipes it stays on the kernel's own.
  Q::ErrorOr<std::unique_ptr<OutputCapture>> started =
      OutputCapture::start([this](OutputStream stream, llvm::StringRef text) {
        publishStream(stream, text);
      });
  if (started) {
    std::lock_guard<std::mutex> guard(captureLock);
    capture = started.takeValue();
  } else {
    (void)started.takeError();
  }
  streams.begin();
  Q::ErrorOr<ExecutionResult> outcome = session->execute(code);
  takeCapture().reset();
  // All of the cell's text leaves before its errors, its reply and the
  // idle status that xeus publishes once this returns.
  streams.end();
  publishOutput = true;
  // What its tasks print from now on waits to be joined as the cell's did.
  streams.publishAfter([&] { cellRunning = false; });
  streams.begin();

  ExecuteAnswer answer = answerExecution(outcome);
  if (!silent && !publishingStopped) {
    for (const std::string &text : answer.stderrTexts)
      publish_stream("stderr", text);
    if (answer.publishesError)
      publish_execution_error(answer.ename, answer.evalue, answer.traceback);
  }
  return std::move(answer.reply);
}

nl::json ZarnInterpreter::complete_request_impl(const std::string &code,
                                                int cursorPos) {
  CompletionResult result =
      session->complete(code, codePointToByteOffset(code, cursorPos));
  return completeReply(code, result);
}

nl::json ZarnInterpreter::inspect_request_impl(const std::string &code,
                                               int cursorPos, int) {
  return inspectReply(
      session->inspect(code, codePointToByteOffset(code, cursorPos)));
}

nl::json ZarnInterpreter::is_complete_request_impl(const std::string &code) {
  return isCompleteReply(session->isComplete(code));
}

nl::json ZarnInterpreter::kernel_info_request_impl() {
  return kernelInfoReply();
}

// xeus sends the reply and ends the kernel; from here on nothing the session
// prints can be published.
void ZarnInterpreter::shutdown_request_impl() { stopPublishing(); }

/// A connection file holds a few hundred bytes; anything far larger is not
/// one, and is not read whole.
constexpr uint64_t kMaxConnectionFileSize = 1 << 20;

/// What the connection file at `path` says, or why it cannot be read: a file
/// that cannot be opened, one that is not a regular file (a FIFO would keep
/// the kernel waiting), one far too large, or one whose text is no
/// connection description.
static Q::ErrorOr<kernel::ConnectionInfo>
readConnectionFile(const std::string &path) {
  auto failure = [&](const llvm::Twine &why) {
    return Q::Error(
        ("cannot read the connection file '" + path + "': " + why).str());
  };
  llvm::sys::fs::file_status status;
  if (std::error_code error = llvm::sys::fs::status(path, status))
    return failure(error.message());
  if (llvm::sys::fs::is_directory(status))
    return failure(std::make_error_code(std::errc::is_a_directory).message());
  if (!llvm::sys::fs::is_regular_file(status))
    return failure("it is not a regular file");
  if (status.getSize() > kMaxConnectionFileSize)
    return failure("it is larger than 1 MiB, which no connection file is");
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!buffer)
    return failure(buffer.getError().message());
  Q::ErrorOr<kernel::ConnectionInfo> info =
      kernel::parseConnectionFile((*buffer)->getBuffer());
  if (!info)
    return failure(info.getError());
  return info;
}

int kelvo::runKernel(int argc, char **argv, SessionOptions options) {
  if (xeus::should_print_version(argc, argv)) {
    llvm::outs() << "kelvo " << Q::getProgramVersionString() << "\n";
    return 0;
  }
  std::string connectionFile = xeus::extract_filename(argc, argv);
  if (connectionFile.empty()) {
    llvm::errs() << "usage: kelvo kernel -f CONNECTION_FILE\n";
    return 2;
  }
  // xeus would report a file it cannot open as text that does not parse,
  // and a damaged one in its JSON library's words; the reason, and before a
  // session is made, serves the user better.
  Q::ErrorOr<kernel::ConnectionInfo> connection =
      readConnectionFile(connectionFile);
  if (!connection) {
    llvm::errs() << "kelvo: " << connection.getError() << "\n";
    return 1;
  }

  endWithTheClient();

  Q::ErrorOr<std::unique_ptr<ZarnInterpreter>> made =
      ZarnInterpreter::create(std::move(options));
  if (!made) {
    llvm::errs() << "kelvo: " << made.getError() << "\n";
    return 1;
  }
  std::unique_ptr<ZarnInterpreter> interpreter = made.takeValue();
  ZarnInterpreter *running = interpreter.get();

  xeus::xconfiguration configuration;
  configuration.m_transport = connection->transport;
  configuration.m_ip = connection->ip;
  configuration.m_control_port = connection->controlPort;
  configuration.m_shell_port = connection->shellPort;
  configuration.m_stdin_port = connection->stdinPort;
  configuration.m_iopub_port = connection->iopubPort;
  configuration.m_hb_port = connection->hbPort;
  configuration.m_signature_scheme = connection->signatureScheme;
  configuration.m_key = connection->key;
  // An empty key turns signing off: the client sends empty signatures and
  // checks none, while xeus would sign and check with an empty HMAC key.
  if (configuration.m_key.empty())
    configuration.m_signature_scheme = "none";
  try {
    xeus::xkernel kernel(configuration, xeus::get_user_name(),
                         xeus::make_context<zmq::context_t>(),
                         std::move(interpreter), makeKernelServer,
                         std::make_unique<CellHistory>(),
                         /*logger=*/nullptr, xeus::make_null_debugger,
                         nl::json::object(), nl::json::error_handler_t::strict);
    // xeus 2.4's server ends the process with exit(0) once it stopped, so
    // the kernel object is never destroyed: the session ends in an exit
    // handler, registered after everything it uses was set up and so run
    // before any of that is torn down.
    runningInterpreter = running;
    std::atexit(endRunningSession);
    kernel.start();
    endRunningSession();
  } catch (const std::exception &error) {
    // The kernel, and with it the interpreter, is gone already.
    runningInterpreter = nullptr;
    llvm::errs() << "kelvo: the kernel failed: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
