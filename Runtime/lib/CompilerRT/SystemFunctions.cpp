//===- SystemFunctions.cpp - Memory, system and diagnostics for C ---------===//

#include "Runtime/CompilerRT/BinaryID.h"
#include "Runtime/CompilerRT/CompilerRT.h"

#include "Korvo/Globals/KorvoGlobals.h"
#include "Support/BinaryIdentity.h"
#include "Support/Config.h"
#include "Support/ProcessUtils.h"
#include "Support/StandardOutput.h"
#include "Support/Threading/CPUSystemInfo.h"
#include "Support/Threading/SignalStack.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FileUtilities.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Q;

namespace {

constexpr size_t kPreferredMemoryAlignment = 64;

struct BROX_Allocators {
  void *(*alloc)(size_t alignment, size_t size);
  void (*free)(void *pointer);
};

BROX_Allocators allocators = {
    static_cast<void *(*)(size_t, size_t)>(&Korvo::TCMallocGlobals::tc_new),
    &Korvo::TCMallocGlobals::tc_delete};

void *libcAlignedAlloc(size_t alignment, size_t size) {
  return alignedAlloc(alignment, size);
}
void libcFree(void *pointer) { std::free(pointer); }

/// Writes every byte; a failure ends the write silently, as a failed
/// message is dropped.
void writeAll(int fd, const char *data, size_t length) {
  (void)Q::writeAllBytes(fd, data, length);
}

/// Sets an environment variable from texts that need not end in a zero.
bool setProcessEnv(llvm::StringRef name, llvm::StringRef value,
                   bool overwrite) {
  return ::setenv(name.str().c_str(), value.str().c_str(), overwrite) == 0;
}

bool isRegularFile(llvm::StringRef path) {
  llvm::sys::fs::file_status status;
  return !llvm::sys::fs::status(path, status) &&
         llvm::sys::fs::is_regular_file(status);
}

constexpr const char *kFindLibraryScript = R"(
import os, sys, sysconfig
ext = "dll" if os.name == "nt" else "dylib" if sys.platform == "darwin" else "so"
name = ("libpython" + (sysconfig.get_config_var("py_version_short") or "") +
        (sysconfig.get_config_var("ABIFLAGS") or "") + "." + ext)
for var in ("LIBPL", "LIBDIR"):
    folder = sysconfig.get_config_var(var)
    if folder and os.path.exists(os.path.join(folder, name)):
        print(os.path.realpath(os.path.join(folder, name)))
        sys.exit(0)
sys.exit(1)
)";

/// What the library-finding script prints, trimmed at its ends only; none
/// when the interpreter cannot be run, fails, or prints nothing.
std::optional<std::string> askInterpreterForLibrary(llvm::StringRef python) {
  llvm::SmallString<128> output;
  if (llvm::sys::fs::createTemporaryFile("zarn-python-library", "txt", output))
    return std::nullopt;
  llvm::FileRemover removeOutput(output);
  std::optional<llvm::StringRef> redirects[] = {
      llvm::StringRef(""), llvm::StringRef(output), std::nullopt};
  llvm::StringRef args[] = {python, "-c", kFindLibraryScript};
  int status =
      llvm::sys::ExecuteAndWait(python, args, /*Env=*/std::nullopt, redirects);
  if (status != 0)
    return std::nullopt;
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> printed =
      llvm::MemoryBuffer::getFile(output);
  if (!printed)
    return std::nullopt;
  llvm::StringRef path = (*printed)->getBuffer().trim();
  if (path.empty())
    return std::nullopt;
  return path.str();
}

/// bfloat16 from a single-precision pattern: round to nearest, ties to even;
/// a NaN becomes the quiet NaN with its sign.
uint16_t toBFloat16(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  if (std::isnan(f))
    return static_cast<uint16_t>(((bits >> 16) & 0x8000) | 0x7FC0);
  bits += 0x7FFF + ((bits >> 16) & 1);
  return static_cast<uint16_t>(bits >> 16);
}

float toABIType(uint16_t pattern) {
  uint32_t bits = pattern;
  float result;
  std::memcpy(&result, &bits, sizeof(result));
  return result;
}

/// The argument vector, one per process.
struct ArgVList {
  std::vector<BROX_StringRef> args = {{"", 0}};
  std::vector<std::string> argStrings;
};

ArgVList &getArgVList() {
  static ArgVList list;
  return list;
}

/// -1 until the first stack trace is asked for, then 0 or 1 for good.
std::atomic<int> stackTraceOnError{-1};

/// What a program's memory fault that is no stack overflow gets.
struct sigaction faultActionBefore;
pthread_t mainThread;
ThreadStack mainThreadStack;

/// Writes what the standard output's buffer holds straight to its
/// descriptor: the C library's flush takes the stream's lock, which the code
/// that ran out of stack may hold.
void writeBufferedOutput() {
#ifdef __GLIBC__
  FILE *out = stdout;
  if (out->_IO_write_ptr > out->_IO_write_base) {
    writeAll(out->_fileno, out->_IO_write_base,
             static_cast<size_t>(out->_IO_write_ptr - out->_IO_write_base));
    out->_IO_write_ptr = out->_IO_write_base;
  }
#endif
}

/// Ends the process as running out of stack does: what the program printed
/// is kept, one line says why, and the status is 1.
[[noreturn]] void exitWithStackOverflow() {
  writeBufferedOutput();
  static constexpr char kMessage[] = "stack overflow\n";
  writeAll(2, kMessage, sizeof kMessage - 1);
  _exit(1);
}

void onMemoryFault(int signal, siginfo_t *info, void *context) {
  // Another thread's overflow is told by its stack pointer alone: reading
  // its bounds here may take the allocator's lock, which the fault may hold.
  ThreadStack bounds = pthread_equal(pthread_self(), mainThread)
                           ? mainThreadStack
                           : ThreadStack();
  if (info->si_code > 0 && isStackOverflowFault(info->si_addr, context, bounds))
    exitWithStackOverflow();
  // Any other fault goes on as it would have: the faulting instruction runs
  // again under the earlier action, and a sent signal is sent again.
  sigaction(signal, &faultActionBefore, nullptr);
  if (info->si_code <= 0)
    raise(signal);
}

/// A program that runs out of stack says so and exits with the status 1,
/// rather than dying of the signal without a word. The handler runs on a
/// stack of its own, which the runtime's worker threads have too.
void reportStackOverflows() {
  static ScopedSignalAltStack *altStack = new ScopedSignalAltStack();
  (void)altStack;
  mainThread = pthread_self();
  mainThreadStack = getThreadStack();
  struct sigaction action = {};
  action.sa_sigaction = onMemoryFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &faultActionBefore);
}

/// A program whose output was lost ends with a failing status, however it
/// ends: returning from its entry, by `exit`, or by a failure of its own.
/// Registered at start-up, it runs after what the program registers later;
/// `exit` may not be called again from here, so the process ends at once.
void checkOutputAtExit() {
  if (int error = flushStandardOutput()) {
    reportStandardOutputFailure("", error);
    _exit(1);
  }
}

} // namespace

extern "C" {

void BROX_CompilerRT_SetAsanAllocators(void) {
  allocators = {libcAlignedAlloc, libcFree};
}

void *BROX_CompilerRT_AlignedAlloc(ssize_t alignment, ssize_t size) {
  size_t effective = alignment <= 0 ? kPreferredMemoryAlignment
                                    : static_cast<size_t>(alignment);
  return allocators.alloc(effective, static_cast<size_t>(size));
}

void BROX_CompilerRT_AlignedFree(void *ptr) { allocators.free(ptr); }

void BROX_CompilerRT_AsyncStackOverflow(void) { exitWithStackOverflow(); }

const char *BROX_CompilerRT_Python_SetPythonPath(void) {
  std::string python;
  if (const char *chosen = std::getenv("ZARN_PYTHON"); chosen && *chosen) {
    if (!isRegularFile(chosen))
      return "`ZARN_PYTHON` is not set to a file path.";
    python = chosen;
  } else if (llvm::ErrorOr<std::string> found =
                 llvm::sys::findProgramByName("python3")) {
    python = *found;
  } else if (llvm::ErrorOr<std::string> found =
                 llvm::sys::findProgramByName("python")) {
    python = *found;
  }

  if (!python.empty() && !setProcessEnv("PYTHONEXECUTABLE", python, true))
    return "cannot set `PYTHONEXECUTABLE` to";

  std::optional<std::string> library;
  if (const char *chosen = std::getenv("ZARN_PYTHON_LIBRARY")) {
    // An empty value set on purpose means "no library" and is kept.
    if (!*chosen)
      return "";
    library = chosen;
  } else if (!python.empty()) {
    library = askInterpreterForLibrary(python);
  }
  if (!library || !isRegularFile(*library))
    return "found no suitable Python library to link to";
  if (!setProcessEnv("ZARN_PYTHON_LIBRARY", *library, true))
    return "cannot set `ZARN_PYTHON_LIBRARY`";
  return "";
}

float __truncsfbf2(float f) { return toABIType(toBFloat16(f)); }

float __truncdfbf2(double d) {
  return toABIType(toBFloat16(static_cast<float>(d)));
}

size_t BROX_CompilerRT_NumPhysicalCores(void) { return getNumPhysicalCores(); }
size_t BROX_CompilerRT_NumLogicalCores(void) { return getNumLogicalCores(); }
size_t BROX_CompilerRT_NumPerformanceCores(void) {
  return getNumPerformanceCores();
}

int BROX_CompilerRT_fprintf(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = std::vfprintf(stream, format, args);
  va_end(args);
  return result;
}

void BROX_CompilerRT_GetArgV(BROX_ArgVRawList *result) {
  ArgVList &list = getArgVList();
  *result = {list.args.data(), list.args.size()};
}

void BROX_CompilerRT_PrintText(int fd, const char *data, size_t length) {
  if (fd == 1) {
    // Going on would lose every later line too, and a loop that prints
    // would never end.
    if (!writeStandardOutput(data, length))
      exitOnStandardOutputFailure("", flushStandardOutput());
    return;
  }
  std::fflush(stdout);
  writeAll(fd, data, length);
}

void BROX_CompilerRT_FlushOutput(void) {
  if (int error = flushStandardOutput())
    exitOnStandardOutputFailure("", error);
}

void BROX_CompilerRT_Fail(const char *text, size_t length, size_t) {
  BROX_CompilerRT_FailAt(text, length, 0, nullptr, 0, 0, 0);
}

void BROX_CompilerRT_PlaceError(const char **fileField, size_t *fileLengthField,
                                size_t *lineField, size_t *columnField,
                                const char *file, size_t fileLength,
                                size_t line, size_t column) {
  *fileField = file;
  *fileLengthField = fileLength;
  *lineField = line;
  *columnField = column;
}

void BROX_CompilerRT_FailAt(const char *text, size_t length, size_t,
                            const char *file, size_t fileLength, size_t line,
                            size_t column) {
  std::fflush(stdout);
  if (line != 0) {
    // No allocation: the failure may be that memory ran out.
    char position[48];
    int written =
        std::snprintf(position, sizeof position, ":%zu:%zu: ", line, column);
    writeAll(2, file, file ? fileLength : 0);
    if (written > 0)
      writeAll(2, position,
               std::min(static_cast<size_t>(written), sizeof position - 1));
  }
  writeAll(2, text, length);
  if (length == 0 || text[length - 1] != '\n')
    writeAll(2, "\n", 1);
  std::exit(1);
}

void BROX_CompilerRT_SetArgV(int argc, char **argv) {
  // The start-up of every built program calls this first.
  static bool started = [] {
    holdClosedStandardDescriptors();
    std::atexit(checkOutputAtExit);
    reportStackOverflows();
    return true;
  }();
  (void)started;
  ArgVList &list = getArgVList();
  size_t count = argc > 0 ? static_cast<size_t>(argc) : 0;
  list.argStrings.assign(argv, argv + count);
  list.args.resize(count);
  for (size_t i = 0; i < count; ++i)
    list.args[i] = {list.argStrings[i].data(), list.argStrings[i].size()};
}

void BROX_CompilerRT_PrintStackTraceOnFault(void) {
  ErrorOr<Config> config = Config::open();
  if (!config || config->getValueAsBool("qel-debug.stack-trace-on-crash",
                                        /*defaultValue=*/true))
    llvm::sys::PrintStackTraceOnErrorSignal("");
}

int BROX_CompilerRT_GetStackTrace(char **strings, unsigned int depth) {
  if (stackTraceOnError.load() < 0) {
    ErrorOr<Config> config = Config::open();
    bool on = config && config->getValueAsBool("qel-debug.stack-trace-on-error",
                                               /*defaultValue=*/false);
    stackTraceOnError.exchange(on ? 1 : 0);
  }
  if (stackTraceOnError.load() == 0)
    return 0;
  std::string trace;
  llvm::raw_string_ostream os(trace);
  llvm::sys::PrintStackTrace(os, static_cast<int>(depth));
  os.flush();
  auto *copy =
      static_cast<char *>(BROX_CompilerRT_AlignedAlloc(0, trace.size() + 1));
  std::memcpy(copy, trace.c_str(), trace.size() + 1);
  *strings = copy;
  return static_cast<int>(trace.size() + 1);
}

} // extern "C"

std::string Q::BROX::getCompilerRTBinaryID() { return getBinaryID(); }
