//===- NotebookKernel.h - kelvo as a Jupyter kernel -------------*- C++ -*-===//
//
// `kelvo kernel -f CONNECTION_FILE` serves a Jupyter client. The protocol,
// the connection file, signing, the sockets and the heartbeat are xeus's;
// the interpreter below answers its requests through one interactive
// session and publishes what a running cell prints and displays.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_KERNEL_NOTEBOOKKERNEL_H
#define BROX_KERNEL_NOTEBOOKKERNEL_H

#include "BROX/Interactive/InteractiveSession.h"
#include "BROX/Kernel/OutputCapture.h"
#include "BROX/Kernel/StreamBatcher.h"
#include "BROX/Session/SessionOptions.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include "xeus/xinterpreter.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kelvo {

/// Forwards xeus's requests to one interactive session. The session's output
/// and display callables point back here; the interpreter owns the session,
/// so both end together.
class ZarnInterpreter : public xeus::xinterpreter {
public:
  /// A new interpreter whose session runs with `options`, their output and
  /// display callables replaced by the interpreter's own.
  static Q::ErrorOr<std::unique_ptr<ZarnInterpreter>>
  create(SessionOptions options);

  ~ZarnInterpreter() override;

  /// Publishes a running cell's output, or the output of its tasks, as a
  /// stream message, after what the cell wrote to its descriptors before,
  /// unless the request is silent or publishing has stopped. Any thread
  /// may call it.
  void emitOutput(OutputStream stream, llvm::StringRef text);
  /// Publishes a running cell's display event: an execution result for
  /// kind 1, display data otherwise.
  void emitDisplay(DisplayEvent event);

  /// Nothing is published from now on: the server is stopping or gone, and
  /// what the session's teardown prints has nowhere to go.
  void stopPublishing() { publishingStopped = true; }

  /// Destroys the session (the variables its cells left, its folder) when
  /// the kernel ends; nothing is published from then on and no request may
  /// follow. When a running cell ends the process, what it wrote until then
  /// is published first.
  void endSession();

  InteractiveSession &getSession() { return *session; }

private:
  ZarnInterpreter() = default;

  void configure_impl() override;
  nl::json execute_request_impl(int executionCounter, const std::string &code,
                                bool silent, bool storeHistory,
                                nl::json userExpressions,
                                bool allowStdin) override;
  nl::json complete_request_impl(const std::string &code,
                                 int cursorPos) override;
  nl::json inspect_request_impl(const std::string &code, int cursorPos,
                                int detailLevel) override;
  nl::json is_complete_request_impl(const std::string &code) override;
  nl::json kernel_info_request_impl() override;
  void shutdown_request_impl() override;

  /// Hands a running cell's text to `streams`; the capture's reader thread
  /// calls it too.
  void publishStream(OutputStream stream, llvm::StringRef text);
  /// Sends one stream message, under the lock of `streams`: as the running
  /// request's, or outside the requests as the last cell's.
  void sendStream(OutputStream stream, llvm::StringRef text);
  void flushCapturedOutput();
  /// Moves `capture` out; what the tasks print no longer flushes it.
  std::unique_ptr<OutputCapture> takeCapture();

  std::unique_ptr<InteractiveSession> session;
  /// Why no cell can import the modules every cell needs, if none can: each
  /// execution is answered with it instead of the wrapper's failures.
  std::optional<std::string> importPathProblem;
  /// What the executing request's cell writes to descriptors 1 and 2. Set
  /// and cleared on the shell's thread, read by the tasks' threads too.
  std::unique_ptr<OutputCapture> capture;
  std::mutex captureLock;
  /// Receives what the session's tasks print outside their cell's run.
  OutputCallback outsideOutput;
  /// What a running cell prints, joined into few messages. Its lock also
  /// makes publishing from the capture's thread, the timer's and the
  /// cell's own one at a time: xeus's sockets are not shared between
  /// threads.
  StreamBatcher streams{[this](OutputStream stream, llvm::StringRef text) {
                          sendStream(stream, text);
                        },
                        std::chrono::milliseconds(50), 64 * 1024};
  /// False only while a silent request executes.
  std::atomic<bool> publishOutput = true;
  /// Under the lock of `streams`: whether a cell runs, so that stream
  /// messages go out through its request; and the header of the last
  /// cell's request, which its tasks' later output answers.
  bool cellRunning = false;
  nl::json lastCellParent = nl::json::object();
  /// The count of the request being handled, for execution results.
  int executionCount = 0;
  /// Set once shutdown began; never cleared.
  std::atomic<bool> publishingStopped = false;
};

/// `argv[0]` is the word "kernel". Returns the exit code: 0 after a clean
/// shutdown or "--version", 2 without a connection file, 1 when the session
/// cannot be created.
int runKernel(int argc, char **argv, SessionOptions options);

} // namespace kelvo

#endif // BROX_KERNEL_NOTEBOOKKERNEL_H
