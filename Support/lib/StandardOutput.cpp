//===- StandardOutput.cpp - Failed writes to the standard output ----------===//

#include "Support/StandardOutput.h"

#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

using namespace Q;

namespace {

/// The error of the first failed write; 0 while none failed.
std::atomic<int> firstFailure{0};

void noteFailure(int error) {
  int none = 0;
  firstFailure.compare_exchange_strong(none, error ? error : EIO);
}

/// Writes every byte to the standard error; what cannot be written there
/// cannot be said anywhere.
void writeError(const char *data, size_t length) {
  (void)Q::writeAllBytes(STDERR_FILENO, data, length);
}

} // namespace

int Q::writeAllBytes(int fd, const char *data, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(
        fd, data, std::min<size_t>(length, static_cast<size_t>(SSIZE_MAX)));
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0)
      return errno;
    if (written == 0)
      return EIO;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}

void Q::holdClosedStandardDescriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

bool Q::writeStandardOutput(const char *data, size_t length) {
  if (length == 0 || std::fwrite(data, 1, length, stdout) == length)
    return true;
  noteFailure(errno);
  return false;
}

int Q::flushStandardOutput() {
  if (std::fflush(stdout) != 0)
    noteFailure(errno);
  else if (std::ferror(stdout))
    noteFailure(EIO);
  return firstFailure.load();
}

void Q::noteStandardOutputFailure(int error) { noteFailure(error); }

void Q::reportStandardOutputFailure(llvm::StringRef prefix, int error) {
  // The first caller says it; one that comes meanwhile waits until it is
  // said, or the process it ends next would cut the line short.
  static std::mutex saying;
  static bool said = false;
  std::lock_guard<std::mutex> guard(saying);
  if (said)
    return;
  said = true;
  const char *reason = std::strerror(error);
  writeError(prefix.data(), prefix.size());
  static constexpr char kMessage[] = "cannot write to standard output: ";
  writeError(kMessage, sizeof kMessage - 1);
  writeError(reason, std::strlen(reason));
  writeError("\n", 1);
}

namespace {
/// Says the failure and readies the process to end. Threads whose output
/// fails together end it once: `exit` called again while it runs is
/// undefined, and cut the first thread's line short. The others wait for
/// the end. LLVM's stream is emptied and its error dropped, since it would
/// end the process again on its way out.
void prepareToEnd(llvm::StringRef prefix, int error) {
  Q::reportStandardOutputFailure(prefix, error);
  static std::atomic<bool> ending{false};
  if (ending.exchange(true))
    while (true)
      ::pause();
  llvm::outs().flush();
  llvm::outs().clear_error();
}
} // namespace

void Q::exitOnStandardOutputFailure(llvm::StringRef prefix, int error) {
  prepareToEnd(prefix, error);
  std::exit(1);
}

void Q::quickExitOnStandardOutputFailure(llvm::StringRef prefix, int error) {
  prepareToEnd(prefix, error);
  std::fflush(nullptr);
  std::quick_exit(1);
}
