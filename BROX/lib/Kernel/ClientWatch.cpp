//===- ClientWatch.cpp - The kernel ends with its client ------------------===//
//
// A process descriptor of the client becomes readable when the client
// exits, whether or not it is the kernel's parent; where the system has
// none, the client is looked for once a second. The parent-death signal is
// not used: it follows the thread that started the kernel, and a client
// that starts kernels from a worker thread would lose them when that
// thread ends.
//
// The kernel ends through SIGTERM so that whatever cleans up on a
// termination request runs; a process that ignores it ends a little later
// by itself.
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/ClientWatch.h"

#include "llvm/ADT/StringRef.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kelvo;

namespace {

std::optional<pid_t> clientProcess() {
  const char *named = std::getenv("JPY_PARENT_PID");
  long long value = 0;
  if (!named || llvm::StringRef(named).trim().getAsInteger(10, value) ||
      value <= 1 || value > INT_MAX)
    return std::nullopt;
  return static_cast<pid_t>(value);
}

[[noreturn]] void endKernel() {
  ::kill(::getpid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  ::_exit(1);
}

/// A dead client that is the kernel's parent stays a zombie until its own
/// parent reaps it, and a zombie still answers `kill`.
bool gone(pid_t client, bool wasParent) {
  if (wasParent && ::getppid() != client)
    return true;
  return ::kill(client, 0) != 0 && errno == ESRCH;
}

void watch(pid_t client, bool wasParent, int descriptor) {
  if (descriptor >= 0) {
    pollfd ready{descriptor, POLLIN, 0};
    int polled;
    while ((polled = ::poll(&ready, 1, -1)) < 0 && errno == EINTR) {
    }
    if (polled > 0)
      endKernel();
    ::close(descriptor);
  }
  while (!gone(client, wasParent))
    std::this_thread::sleep_for(std::chrono::seconds(1));
  endKernel();
}

} // namespace

void kernel::endWithTheClient() {
  std::optional<pid_t> client = clientProcess();
  if (!client)
    return;
  bool wasParent = ::getppid() == *client;
  int descriptor = -1;
#ifdef SYS_pidfd_open
  descriptor = static_cast<int>(::syscall(SYS_pidfd_open, *client, 0));
  if (descriptor < 0 && errno == ESRCH)
    endKernel();
#endif
  if (descriptor >= 0 && ::getppid() != *client && wasParent)
    endKernel(); // the parent died before its descriptor was open
  if (descriptor < 0 && gone(*client, wasParent))
    endKernel();
  std::thread(watch, *client, wasParent, descriptor).detach();
}
