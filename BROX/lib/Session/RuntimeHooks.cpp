//===- RuntimeHooks.cpp - The C functions running cells call --------------===//

#include "BROX/Session/RuntimeHooks.h"

#include "Support/StandardOutput.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/CrashRecoveryContext.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>

using namespace kelvo;
using kelvo::detail::HookState;

namespace {
/// The calling thread's hooks: created empty on first use, gone with the
/// thread. A task the cell starts on another thread sees its own, empty
/// state, so what it reports never reaches the session.
thread_local HookState hookState;

/// The innermost scope alive on this thread, to catch a scope that ends out
/// of order or on another thread.
thread_local const RuntimeCallbackScope *innermostScope = nullptr;

/// Where threads running no cell print; a cell's tasks outlive its scope.
/// The lock makes the receiver's calls one at a time and lets its removal
/// wait for the call in progress.
std::mutex outsideLock;
OutputCallback *outsideOutput = nullptr;
/// Spares every print outside a session the lock.
std::atomic<bool> hasOutsideOutput = false;

/// What names a failure's place on a thread running no cell; its lock
/// lets its removal wait for the call in progress.
std::mutex describerLock;
PlaceDescriber *outsideDescriber = nullptr;

/// The runtime's task recovery while a session has it on; the count of
/// sessions that have, under the lock.
std::mutex taskRecoveryLock;
unsigned taskRecoveryUsers = 0;
TaskRecoveryFunctions taskRecovery;
std::atomic<bool (*)()> isRunningTask = nullptr;
std::atomic<void (*)(const char *, size_t)> failRunningTask = nullptr;
/// The tasks that failed alone, for a run to end with the status their
/// failure calls for.
std::atomic<uint64_t> failedTasks = 0;

constexpr const char *kGPUUnavailable =
    "GPU compilation is unavailable outside cell execution";
constexpr const char *kGPUCompilerThrew =
    "GPU compilation failed with an unknown exception";
} // namespace

/// A copy of a byte range that need not end in a zero byte.
static std::string copyText(const char *data, size_t length) {
  return length ? std::string(data, length) : std::string();
}

/// Output the session's own standard output cannot take ends the session
/// as it ends a built program: going on would lose every later line too.
/// Only the thread running a cell ends it, and without the process's
/// destructors, which would run under the tasks the cells started: a crash.
/// A task's thread ending it would also wait for itself in the session's
/// destructor. There the failure is said at once and kept, the text is
/// dropped, and the cell's thread ends the session at its next print or
/// when its cell ends.
static void onOutputFailure(int error) {
  Q::noteStandardOutputFailure(error);
  if (innermostScope)
    Q::quickExitOnStandardOutputFailure("kelvo: ", error);
  Q::reportStandardOutputFailure("kelvo: ", error);
}

static void callReceiver(OutputCallback &receiver, int fd,
                         llvm::StringRef text) {
  try {
    receiver(fd == 1 ? OutputStream::Stdout : OutputStream::Stderr, text);
  } catch (...) {
    // The cell must not unwind through the hook; the text is lost.
  }
}

/// Hands text of descriptor 1 or 2 to the running cell's callback or, on a
/// thread running no cell, to the receiver of output outside cells; false
/// when neither takes it.
static bool sendToReceiver(int fd, llvm::StringRef text) {
  if (fd != 1 && fd != 2)
    return false;
  HookState &state = hookState;
  if (state.activeOutput) {
    callReceiver(*state.activeOutput, fd, text);
    return true;
  }
  if (innermostScope || !hasOutsideOutput.load(std::memory_order_acquire))
    return false;
  std::lock_guard<std::mutex> guard(outsideLock);
  if (!outsideOutput)
    return false;
  callReceiver(*outsideOutput, fd, text);
  return true;
}

/// Sends the text to a receiver (descriptors 1 and 2 only) or to the
/// descriptor itself. The text is forwarded, never copied.
static void print(int fd, llvm::StringRef text) {
  if (sendToReceiver(fd, text))
    return;
  // What the cell left in C's buffered streams was written before this text.
  if (fd == 1) {
    int error = Q::flushStandardOutput();
    if (!error)
      error = Q::writeAllBytes(fd, text.data(), text.size());
    if (error)
      onOutputFailure(error);
    return;
  }
  if (fd == 2)
    std::fflush(stderr);
  (void)Q::writeAllBytes(fd, text.data(), text.size());
}

/// Records a failed compilation's text; should even that copy fail, the
/// failure stays without a text rather than escaping.
static void setGPUError(const char *text) {
  try {
    hookState.pendingGPUError = text;
  } catch (...) {
    hookState.pendingGPUError.clear();
  }
}

extern "C" void kelvo_emit_print(const char *data, size_t length, int fd) {
  print(fd, llvm::StringRef(length ? data : "", length));
}

extern "C" void kelvo_library_print(int fd, const char *data, size_t length) {
  if (sendToReceiver(fd, llvm::StringRef(length ? data : "", length)))
    return;
  if (fd == 1) {
    if (!Q::writeStandardOutput(data, length))
      onOutputFailure(Q::flushStandardOutput());
    return;
  }
  std::fflush(stdout);
  (void)Q::writeAllBytes(fd, data, length);
}

extern "C" void kelvo_library_flush() {
  if (hookState.activeOutput) {
    std::fflush(stdout);
    return;
  }
  if (int error = Q::flushStandardOutput())
    onOutputFailure(error);
}

/// The line under a failure's message, and the place the session maps to
/// the cell's coordinates; empty where the place is unknown or the texts
/// cannot be made.
static std::string placeFailure(llvm::StringRef fileName, size_t line,
                                size_t column) {
  if (line == 0)
    return {};
  try {
    std::string detail =
        ("at " + fileName + ":" + llvm::Twine(line) + ":" + llvm::Twine(column))
            .str();
    hookState.libraryFailurePlace = FailurePlace{fileName.str(), line, column};
    return detail;
  } catch (...) {
    return {};
  }
}

/// A failure's place on a thread running no cell: a task of a session's
/// cell fails in code compiled from the cell's wrapper, which the user never
/// saw, so the session names the cell's line. `describedHere` tells whether
/// the session answered; none is then a place the user did not write.
static std::optional<std::string> describeOutsideCells(llvm::StringRef fileName,
                                                       size_t line,
                                                       size_t column,
                                                       bool &describedHere) {
  describedHere = false;
  if (line == 0)
    return std::nullopt;
  std::lock_guard<std::mutex> guard(describerLock);
  if (!outsideDescriber)
    return std::nullopt;
  try {
    std::optional<std::string> described =
        (*outsideDescriber)(fileName, line, column);
    describedHere = true;
    return described;
  } catch (...) {
    return std::nullopt;
  }
}

/// A failure as a built program says it: the place (put in the words of
/// the cell it was written in), then the text, on a line of its own.
static std::string sayFailure(const char *text, size_t length,
                              llvm::StringRef fileName, size_t line,
                              size_t column) {
  bool describedHere = false;
  std::optional<std::string> described =
      describeOutsideCells(fileName, line, column, describedHere);
  std::string said;
  if (described)
    said = *described + ": ";
  else if (!describedHere && line != 0)
    said =
        (fileName + ":" + llvm::Twine(line) + ":" + llvm::Twine(column) + ": ")
            .str();
  said.append(length ? text : "", length);
  if (said.empty() || said.back() != '\n')
    said += '\n';
  return said;
}

/// The failure's message without what goes before it and its line end.
static llvm::StringRef failureMessage(const char *text, size_t length,
                                      size_t messageStart) {
  llvm::StringRef message(length ? text : "", length);
  message = message.drop_front(std::min(messageStart, length));
  message.consume_back("\n");
  return message;
}

/// The library's failure in a task of a session: said once, with its
/// place as a task of a cell that ended says it, through the receivers of
/// the thread's output; then only the task ends, its frames left without
/// their destructors, as a failed cell's are.
[[noreturn]] static void failTask(const char *text, size_t length,
                                  size_t messageStart, llvm::StringRef fileName,
                                  size_t line, size_t column) {
  // Made in a scope of its own: nothing of it is left to the jump.
  {
    std::string said;
    try {
      said = sayFailure(text, length, fileName, line, column);
    } catch (...) {
      said.clear();
    }
    if (!said.empty())
      print(2, said);
  }
  failedTasks.fetch_add(1, std::memory_order_relaxed);
  // The runtime copies the message before it jumps.
  llvm::StringRef message = failureMessage(text, length, messageStart);
  if (void (*fail)(const char *, size_t) =
          failRunningTask.load(std::memory_order_acquire))
    fail(message.data(), message.size());
  std::exit(1);
}

extern "C" void kelvo_library_fail(const char *text, size_t length,
                                   size_t messageStart) {
  kelvo_library_fail_at(text, length, messageStart, nullptr, 0, 0, 0);
}

extern "C" void kelvo_library_fail_at(const char *text, size_t length,
                                      size_t messageStart, const char *file,
                                      size_t fileLength, size_t line,
                                      size_t column) {
  llvm::StringRef fileName(file && fileLength ? file : "",
                           file ? fileLength : 0);
  // A task, even one a cell's wait runs on its thread, ends alone: the
  // innermost recovery is the task's.
  if (bool (*running)() = isRunningTask.load(std::memory_order_acquire);
      running && running())
    failTask(text, length, messageStart, fileName, line, column);
  llvm::CrashRecoveryContext *recovery =
      llvm::CrashRecoveryContext::GetCurrent();
  if (innermostScope && recovery) {
    llvm::StringRef message = failureMessage(text, length, messageStart);
    // The line the failing call was made from, shown under the message;
    // the session puts it in the words of the cell it was written in.
    std::string detail = placeFailure(fileName, line, column);
    kelvo_emit_error(message.data(), message.size(), detail.data(),
                     detail.size());
    hookState.libraryFailed = true;
    // Back to the session's run, as a crash would be; the cell's frames
    // are left without their destructors, as a crashed cell's are. The
    // detail was copied, so nothing is lost with this frame.
    std::string().swap(detail);
    recovery->HandleExit(1);
  }
  // The process ends here: what the failure says goes out whole, or, should
  // even that text not be made, the text alone.
  std::fflush(stdout);
  try {
    std::string said = sayFailure(text, length, fileName, line, column);
    (void)Q::writeAllBytes(2, said.data(), said.size());
  } catch (...) {
    (void)Q::writeAllBytes(2, text, length);
    (void)Q::writeAllBytes(2, "\n", 1);
  }
  std::exit(1);
}

extern "C" void kelvo_emit_error(const char *message, size_t messageLength,
                                 const char *detail, size_t detailLength) {
  try {
    RuntimeError error{copyText(message, messageLength),
                       copyText(detail, detailLength)};
    hookState.pendingRuntimeError = std::move(error);
  } catch (...) {
    // Out of memory copying the texts: the report is dropped.
  }
}

extern "C" void kelvo_emit_error_at(const char *message, size_t messageLength,
                                    const char *file, size_t fileLength,
                                    size_t line, size_t column) {
  llvm::StringRef fileName(file && fileLength ? file : "",
                           file ? fileLength : 0);
  std::string detail = placeFailure(fileName, line, column);
  kelvo_emit_error(message, messageLength, detail.data(), detail.size());
}

extern "C" void kelvo_register_persistent(size_t index,
                                          void (*destroy)(void *)) {
  PersistentDestroyers *destroyers = hookState.activePersistentDestroyers;
  if (destroyers && index < destroyers->size())
    (*destroyers)[index] = destroy;
}

extern "C" void kelvo_display_begin(int kind) {
  hookState.pendingDisplay.emplace();
  hookState.pendingDisplay->kind = kind ? 1 : 0;
}

extern "C" void kelvo_display_add(const char *mimeType, size_t mimeTypeLength,
                                  const char *data, size_t dataLength) {
  if (!hookState.pendingDisplay)
    return;
  try {
    hookState.pendingDisplay->items.push_back(MimeData{
        copyText(mimeType, mimeTypeLength), copyText(data, dataLength)});
  } catch (...) {
    // Out of memory: the event goes on without this item.
  }
}

extern "C" void kelvo_display_end(void) {
  HookState &state = hookState;
  if (!state.pendingDisplay)
    return;
  DisplayEvent event = std::move(*state.pendingDisplay);
  state.pendingDisplay.reset();

  if (state.activeDisplay) {
    try {
      (*state.activeDisplay)(std::move(event));
    } catch (...) {
      // The cell must not unwind through the hook; the event is lost.
    }
    return;
  }

  // Without a receiver of rich data, the plain-text form is all a terminal
  // can show.
  auto plain = llvm::find_if(event.items, [](const MimeData &item) {
    return item.mimeType == "text/plain";
  });
  if (plain == event.items.end())
    return;
  print(1, plain->data);
  if (plain->data.empty() || plain->data.back() != '\n')
    print(1, "\n");
}

extern "C" int kelvo_compile_gpu(const char *functionName,
                                 size_t functionNameLength) {
  HookState &state = hookState;
  state.pendingGPUArtifact.reset();
  state.pendingGPUError.clear();
  if (!state.activeGPUCompiler || !*state.activeGPUCompiler) {
    setGPUError(kGPUUnavailable);
    return 1;
  }

  try {
    Q::ErrorOr<GPUArtifact> artifact =
        (*state.activeGPUCompiler)(llvm::StringRef(
            functionNameLength ? functionName : "", functionNameLength));
    if (artifact.isError()) {
      setGPUError(artifact.getError());
      return 1;
    }
    state.pendingGPUArtifact = artifact.takeValue();
    return 0;
  } catch (const std::exception &exception) {
    const char *what = exception.what();
    setGPUError(what && *what ? what : kGPUCompilerThrew);
  } catch (...) {
    setGPUError(kGPUCompilerThrew);
  }
  return 1;
}

extern "C" const char *kelvo_gpu_object_data(size_t *length) {
  const std::optional<GPUArtifact> &artifact = hookState.pendingGPUArtifact;
  if (length)
    *length = artifact ? artifact->objectData.size() : 0;
  return artifact ? artifact->objectData.data() : nullptr;
}

extern "C" const char *kelvo_gpu_function_name(size_t *length) {
  const std::optional<GPUArtifact> &artifact = hookState.pendingGPUArtifact;
  if (length)
    *length = artifact ? artifact->functionName.size() : 0;
  return artifact ? artifact->functionName.data() : nullptr;
}

extern "C" const char *kelvo_gpu_error(size_t *length) {
  if (length)
    *length = hookState.pendingGPUError.size();
  return hookState.pendingGPUError.c_str();
}

RuntimeCallbackScope::RuntimeCallbackScope(SessionOptions &options,
                                           PersistentDestroyers *destroyers)
    : previousScope(innermostScope) {
  HookState &state = hookState;
  saved.activeOutput = state.activeOutput;
  saved.activeDisplay = state.activeDisplay;
  saved.pendingDisplay = std::move(state.pendingDisplay);
  saved.pendingRuntimeError = std::move(state.pendingRuntimeError);
  saved.activeGPUCompiler = state.activeGPUCompiler;
  saved.pendingGPUArtifact = std::move(state.pendingGPUArtifact);
  saved.pendingGPUError = std::move(state.pendingGPUError);
  saved.activePersistentDestroyers = state.activePersistentDestroyers;
  saved.libraryFailed = std::exchange(state.libraryFailed, false);
  saved.libraryFailurePlace = std::move(state.libraryFailurePlace);
  state.libraryFailurePlace.reset();

  state.activeOutput =
      options.outputCallback ? &options.outputCallback : nullptr;
  state.activeDisplay =
      options.displayCallback ? &options.displayCallback : nullptr;
  state.activePersistentDestroyers = destroyers;

  // A moved-from optional still holds a (moved-from) value.
  state.pendingDisplay.reset();
  state.pendingRuntimeError.reset();
  state.pendingGPUArtifact.reset();
  state.pendingGPUError.clear();
  innermostScope = this;
}

RuntimeCallbackScope::~RuntimeCallbackScope() {
  if (innermostScope != this)
    llvm::report_fatal_error("a runtime callback scope must end on the thread "
                             "that began it, after every scope begun inside "
                             "it");
  innermostScope = previousScope;

  HookState &state = hookState;
  state.activePersistentDestroyers = saved.activePersistentDestroyers;
  state.libraryFailed = saved.libraryFailed;
  state.libraryFailurePlace = std::move(saved.libraryFailurePlace);
  state.pendingRuntimeError = std::move(saved.pendingRuntimeError);
  state.pendingDisplay = std::move(saved.pendingDisplay);
  state.pendingGPUError = std::move(saved.pendingGPUError);
  state.pendingGPUArtifact = std::move(saved.pendingGPUArtifact);
  state.activeGPUCompiler = saved.activeGPUCompiler;
  state.activeDisplay = saved.activeDisplay;
  state.activeOutput = saved.activeOutput;
}

void RuntimeCallbackScope::setGPUCompiler(GPUCompileCallback *compiler) {
  hookState.activeGPUCompiler = compiler;
}

void kelvo::setOutputOutsideCells(OutputCallback *receiver) {
  std::lock_guard<std::mutex> guard(outsideLock);
  outsideOutput = receiver;
  hasOutsideOutput.store(receiver != nullptr, std::memory_order_release);
}

void kelvo::setPlaceDescriberOutsideCells(PlaceDescriber *describer) {
  std::lock_guard<std::mutex> guard(describerLock);
  outsideDescriber = describer;
}

void kelvo::unsetPlaceDescriberOutsideCells(PlaceDescriber *describer) {
  std::lock_guard<std::mutex> guard(describerLock);
  if (outsideDescriber == describer)
    outsideDescriber = nullptr;
}

void kelvo::enableTaskRecovery(const TaskRecoveryFunctions &functions) {
  std::lock_guard<std::mutex> guard(taskRecoveryLock);
  ++taskRecoveryUsers;
  if (taskRecovery.recoverFailedTasks || !functions.recoverFailedTasks ||
      !functions.isRunningTask || !functions.failRunningTask)
    return;
  taskRecovery = functions;
  failRunningTask.store(functions.failRunningTask, std::memory_order_release);
  isRunningTask.store(functions.isRunningTask, std::memory_order_release);
  functions.recoverFailedTasks(&kelvo_library_fail);
}

uint64_t kelvo::countFailedTasks() {
  return failedTasks.load(std::memory_order_relaxed);
}

void kelvo::disableTaskRecovery() {
  std::lock_guard<std::mutex> guard(taskRecoveryLock);
  if (taskRecoveryUsers == 0 || --taskRecoveryUsers != 0 ||
      !taskRecovery.recoverFailedTasks)
    return;
  taskRecovery.recoverFailedTasks(nullptr);
  isRunningTask.store(nullptr, std::memory_order_release);
  failRunningTask.store(nullptr, std::memory_order_release);
  taskRecovery = TaskRecoveryFunctions();
}

std::optional<RuntimeError> kelvo::takePendingRuntimeError() {
  std::optional<RuntimeError> error = std::move(hookState.pendingRuntimeError);
  hookState.pendingRuntimeError.reset();
  return error;
}

bool kelvo::takeLibraryFailure() {
  return std::exchange(hookState.libraryFailed, false);
}

std::optional<FailurePlace> kelvo::takeLibraryFailurePlace() {
  std::optional<FailurePlace> place = std::move(hookState.libraryFailurePlace);
  hookState.libraryFailurePlace.reset();
  return place;
}
