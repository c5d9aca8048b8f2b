//===- SessionFolderSignals.cpp - The session folder on signals -----------===//

#include "BROX/Interactive/SessionFolderSignals.h"

#include "Korvo/Globals/KorvoGlobals.h"
#include "Support/ProcessUtils.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace kelvo;

namespace {

// SIGHUP is what a closed terminal sends, SIGPIPE what a write to a pipe its
// reader closed (`kelvo FILE | head -1`) gets, SIGQUIT what Ctrl-\ sends.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
constexpr unsigned kNumSignals = sizeof(kSignals) / sizeof(kSignals[0]);
// Sessions that live at once in one process: one, or a few in tests.
constexpr int kNumSlots = 8;
constexpr size_t kMaxPathBytes = 4096;

/// A folder the handler removes. The handler reads `path` only while
/// `ready` is set; the guard writes it before setting it.
struct FolderSlot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> ready{false};
  char path[kMaxPathBytes];
};

FolderSlot slots[kNumSlots];

/// Guards the installation; never taken by the handler.
std::mutex installMutex;
unsigned registeredFolders = 0;
/// What each signal did before; read by the handler once installed.
struct sigaction previousActions[kNumSignals];
bool installedFor[kNumSignals];
/// The heap's hook before ours, which ours runs after it.
Q::Korvo::TCMallocGlobals::OutOfMemoryHook previousOutOfMemoryHook;

static_assert(std::atomic<bool>::is_always_lock_free,
              "the handler reads the slots without a lock");

void forEachReadyFolder(int (*operation)(const char *)) {
  for (FolderSlot &slot : slots)
    if (slot.ready.load(std::memory_order_acquire))
      operation(slot.path);
}

int removeFolder(const char *path) { return ::rmdir(path); }
int makeFolder(const char *path) { return ::mkdir(path, S_IRWXU); }

bool isPending(int signal) {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && ::sigismember(&pending, signal) == 1;
}

// Only async-signal-safe calls from here on.
void onTerminatingSignal(int signal, siginfo_t *info, void *context) {
  int savedErrno = errno;
  forEachReadyFolder(removeFolder);
  unsigned index = 0;
  while (index + 1 < kNumSignals && kSignals[index] != signal)
    ++index;
  const struct sigaction &previous = previousActions[index];
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_DFL) {
    // The default action, which ends the process here: this handler runs
    // with the signal unblocked.
    Q::takeDefaultSignalAction(signal);
  } else if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(signal, info, context);
  } else {
    previous.sa_handler(signal);
  }
  // The process goes on, so does the session: it gets its folder back,
  // unless the earlier handler raised the signal again to end the process.
  if (!isPending(signal))
    forEachReadyFolder(makeFolder);
  errno = savedErrno;
}

/// The heap ending the process for want of memory removes the folders too.
void onOutOfMemory() {
  int savedErrno = errno;
  forEachReadyFolder(removeFolder);
  errno = savedErrno;
  if (previousOutOfMemoryHook)
    previousOutOfMemoryHook();
}

/// A process that ends by `exit` or `quick_exit` while a session lives (a
/// cell calling `exit`, an output that cannot be written) never destroys
/// the session.
void onExit() { forEachReadyFolder(removeFolder); }

void install() {
  // Once for the process: with no folder in the table the hooks do nothing,
  // and a hook installed after it keeps its place.
  static bool hookInstalled = false;
  if (!hookInstalled) {
    previousOutOfMemoryHook =
        Q::Korvo::TCMallocGlobals::setOutOfMemoryHook(onOutOfMemory);
    std::atexit(onExit);
    std::at_quick_exit(onExit);
    hookInstalled = true;
  }
  for (unsigned i = 0; i < kNumSignals; ++i) {
    struct sigaction current;
    if (installedFor[i] || ::sigaction(kSignals[i], nullptr, &current) != 0)
      continue;
    // An ignored signal ends nothing; a process started so stays so.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
      continue;
    previousActions[i] = current;
    struct sigaction ours;
    std::memset(&ours, 0, sizeof(ours));
    ours.sa_sigaction = onTerminatingSignal;
    ours.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
    ::sigemptyset(&ours.sa_mask);
    installedFor[i] = ::sigaction(kSignals[i], &ours, nullptr) == 0;
  }
}

void uninstall() {
  for (unsigned i = 0; i < kNumSignals; ++i) {
    if (!installedFor[i])
      continue;
    installedFor[i] = false;
    struct sigaction current;
    // A handler installed after this one keeps its place; it hands the
    // signal on here, and this one on to the earlier one.
    if (::sigaction(kSignals[i], nullptr, &current) == 0 &&
        (current.sa_flags & SA_SIGINFO) &&
        current.sa_sigaction == onTerminatingSignal)
      ::sigaction(kSignals[i], &previousActions[i], nullptr);
    else
      installedFor[i] = true;
  }
}

} // namespace

SessionFolderSignalGuard::SessionFolderSignalGuard(llvm::StringRef folder) {
  if (folder.empty() || folder.size() >= kMaxPathBytes)
    return;
  for (int i = 0; i < kNumSlots; ++i) {
    if (slots[i].claimed.exchange(true))
      continue;
    std::memcpy(slots[i].path, folder.data(), folder.size());
    slots[i].path[folder.size()] = '\0';
    slots[i].ready.store(true, std::memory_order_release);
    slot = i;
    break;
  }
  if (slot < 0)
    return;
  std::lock_guard<std::mutex> lock(installMutex);
  if (registeredFolders++ == 0)
    install();
}

SessionFolderSignalGuard::~SessionFolderSignalGuard() {
  if (slot < 0)
    return;
  slots[slot].ready.store(false, std::memory_order_release);
  slots[slot].claimed.store(false);
  std::lock_guard<std::mutex> lock(installMutex);
  if (--registeredFolders == 0)
    uninstall();
}
