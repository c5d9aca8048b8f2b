//===- RuntimeHooks.h - The C functions running cells call ------*- C++ -*-===//
//
// A compiled cell reaches back into the program only through the ten C
// functions below: printing, reporting a runtime error, registering the
// destructor of a persistent variable, building display events and compiling
// GPU kernels. Two more take the place of the runtime's printing and failure
// for the library the cells are built with. Their state is per thread; only
// the receiver of what threads running no cell print is the process's. Around a
// cell run the session installs a `RuntimeCallbackScope`, which points the
// hooks at the session's callbacks and restores the thread's earlier state when
// it ends; outside a scope every hook still works, falling back to the file
// descriptors.
//
// No C++ exception leaves a hook: a callback that throws loses what it was
// given, and a GPU compiler that throws fails the compilation with the
// exception's text.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SESSION_RUNTIMEHOOKS_H
#define BROX_SESSION_RUNTIMEHOOKS_H

#include "BROX/Session/GPUCompiler.h"
#include "BROX/Session/SessionOptions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {

/// Prints `length` bytes: to the session's output callback for descriptors 1
/// and 2 inside a scope that has one, outside every scope to the receiver of
/// `kelvo::setOutputOutsideCells` if there is one, else straight to
/// descriptor `fd`.
void kelvo_emit_print(const char *data, size_t length, int fd);

/// Makes the two texts the pending runtime error, replacing an earlier one.
void kelvo_emit_error(const char *message, size_t messageLength,
                      const char *detail, size_t detailLength);

/// The same for an error raised at `file`, `line` and `column` of the
/// program (the line is 0 when it is not known): the place becomes the
/// detail, "at file:line:column", which the session puts in the words of
/// the cell, as for a failure of the library.
void kelvo_emit_error_at(const char *message, size_t messageLength,
                         const char *file, size_t fileLength, size_t line,
                         size_t column);

/// Records the destroy function of persistent variable `index` in the
/// running cell's list; ignored outside a scope or past the list's end.
void kelvo_register_persistent(size_t index, void (*destroy)(void *));

/// Starts a display event (kind 1 for non-zero `kind`, else 0), dropping an
/// unfinished one.
void kelvo_display_begin(int kind);

/// Appends an item to the pending display event, if there is one.
void kelvo_display_add(const char *mimeType, size_t mimeTypeLength,
                       const char *data, size_t dataLength);

/// Hands the pending display event to the display callback, or prints its
/// first "text/plain" item as standard output when there is none.
void kelvo_display_end(void);

/// Compiles the named kernel through the running cell's GPU compiler: 0 on
/// success, 1 on failure (the text through `kelvo_gpu_error`).
int kelvo_compile_gpu(const char *functionName, size_t functionNameLength);

/// The object bytes of the last compiled kernel, or null and 0.
const char *kelvo_gpu_object_data(size_t *length);

/// The function name of the last compiled kernel, or null and 0.
const char *kelvo_gpu_function_name(size_t *length);

/// The error text of the last failed compilation; never null, empty when
/// there was none.
const char *kelvo_gpu_error(size_t *length);

/// What the library's `print` writes while a session runs cells: through the
/// session's output callback inside a scope that has one, outside every scope
/// through the receiver of `kelvo::setOutputOutsideCells`, else as a built
/// program writes it (descriptor 1 through C's buffered standard output).
void kelvo_library_print(int fd, const char *data, size_t length);
/// What `print(..., flush=True)` calls after its text: writes out what C's
/// standard output holds. A failed write there, now or by an earlier
/// print, is said once and ends the process with the status 1.
void kelvo_library_flush();
/// The library's failure (a bad index, a division by zero, a failed
/// assertion): inside a cell run it makes the text from `messageStart` on the
/// pending runtime error and returns to the session through the run's crash
/// recovery, skipping the cell's frames; anywhere else it writes the text to
/// the standard error and ends the process with the status 1, as a built
/// program does.
[[noreturn]] void kelvo_library_fail(const char *text, size_t length,
                                     size_t messageStart);
/// The same failure made at `file`, `line` and `column` of the program
/// (the line is 0 when it is not known): inside a cell run the place becomes
/// the runtime error's detail, "at file:line:column"; elsewhere it precedes
/// the text, as a built program writes it.
[[noreturn]] void kelvo_library_fail_at(const char *text, size_t length,
                                        size_t messageStart, const char *file,
                                        size_t fileLength, size_t line,
                                        size_t column);
} // extern "C"

namespace kelvo {

/// What `kelvo_register_persistent` stores: the destructor of a persistent
/// variable, taking its storage.
using PersistentDestroyFn = void (*)(void *);

/// The running cell's destroy functions, one slot per persistent variable.
using PersistentDestroyers = std::vector<PersistentDestroyFn>;

/// The place of the program a failure of the library was made at, as the
/// compiler gave it: a file (for a cell, its generated wrapper), a line and
/// a column.
struct FailurePlace {
  std::string file;
  size_t line = 0;
  size_t column = 0;
};

namespace detail {
/// One thread's hook state; a scope keeps a saved copy of it.
struct HookState {
  OutputCallback *activeOutput = nullptr;
  PersistentDestroyers *activePersistentDestroyers = nullptr;
  DisplayCallback *activeDisplay = nullptr;
  GPUCompileCallback *activeGPUCompiler = nullptr;
  std::optional<DisplayEvent> pendingDisplay;
  std::optional<RuntimeError> pendingRuntimeError;
  std::optional<GPUArtifact> pendingGPUArtifact;
  std::string pendingGPUError;
  /// Whether the library's failure ended the run, rather than a crash.
  bool libraryFailed = false;
  /// Where that failure was made, when the compiler knew it.
  std::optional<FailurePlace> libraryFailurePlace;
};
} // namespace detail

/// Points the calling thread's hooks at one session's callbacks for as long
/// as it lives, and restores the thread's whole earlier hook state when it
/// ends; whatever the run left pending is discarded then. Scopes nest. Built
/// and destroyed on the thread that runs the cell.
class RuntimeCallbackScope {
public:
  /// `options` and `destroyers` must outlive the scope; without a list,
  /// registrations of persistent variables are ignored.
  explicit RuntimeCallbackScope(SessionOptions &options,
                                PersistentDestroyers *destroyers = nullptr);
  ~RuntimeCallbackScope();

  RuntimeCallbackScope(const RuntimeCallbackScope &) = delete;
  RuntimeCallbackScope &operator=(const RuntimeCallbackScope &) = delete;

  /// Installs the compiler `kelvo_compile_gpu` uses until the scope ends;
  /// null removes it. `compiler` must outlive the scope.
  void setGPUCompiler(GPUCompileCallback *compiler);

private:
  detail::HookState saved;
  const RuntimeCallbackScope *previousScope;
};

/// Makes `receiver` take what threads running no cell print to descriptors
/// 1 and 2 through the hooks (the tasks a cell started, printing after it
/// ended); null gives that text back to the descriptors. The receiver is
/// called one print at a time, from any thread; once this returns, the
/// receiver it replaced is called no more.
void setOutputOutsideCells(OutputCallback *receiver);

/// Puts a place of compiled code, file, line and column, in the words the
/// user wrote it in; none for a place the user did not write.
using PlaceDescriber = llvm::unique_function<std::optional<std::string>(
    llvm::StringRef file, size_t line, size_t column)>;

/// Makes `describer` name the place of a library failure on a thread running
/// no cell (a task a cell started, failing after it ended), which ends the
/// process; null names the place as the compiled code gives it. Once this
/// returns, the describer it replaced is called no more.
void setPlaceDescriberOutsideCells(PlaceDescriber *describer);
/// Removes `describer` if it is the one set; another stays.
void unsetPlaceDescriberOutsideCells(PlaceDescriber *describer);

/// The runtime's recovery of failed tasks, as libtoskrt exports it.
struct TaskRecoveryFunctions {
  /// Turns the recovery on with the failure of waiters that run no task,
  /// off with null.
  void (*recoverFailedTasks)(void (*failWaiter)(const char *, size_t,
                                                size_t)) = nullptr;
  bool (*isRunningTask)() = nullptr;
  /// Ends the task the calling thread runs; returns when it runs none.
  void (*failRunningTask)(const char *message, size_t length) = nullptr;
};

/// Makes a session's tasks fail alone: the library's failure in a task says
/// its failure once, as a task of a cell that ended does, and ends only that
/// task, and whoever awaits it fails in turn, a cell through
/// `kelvo_library_fail`. Each session that turns it on turns it off once;
/// it stays on while one has it on. Without all three functions it stays
/// off, and a failed task ends the process.
void enableTaskRecovery(const TaskRecoveryFunctions &functions);
void disableTaskRecovery();
/// How many tasks of this process's sessions have failed alone so far.
uint64_t countFailedTasks();

/// Moves the calling thread's pending runtime error out, leaving none.
std::optional<RuntimeError> takePendingRuntimeError();

/// Whether the library's failure ended the calling thread's run under crash
/// recovery (its message is the pending runtime error); clears the mark.
bool takeLibraryFailure();

/// Where the library's failure that ended the calling thread's run was
/// made, when known; clears it.
std::optional<FailurePlace> takeLibraryFailurePlace();

} // namespace kelvo

#endif // BROX_SESSION_RUNTIMEHOOKS_H
