//===- CrashpadClient.cpp - Starting the crash handler --------------------===//

#include "Support/CrashReporting/CrashpadClient.h"

#include "Support/CrashReporting/CrashMessage.h"
#include "Support/Threading/SignalStack.h"

#include "llvm/ADT/Twine.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Q;
using namespace Q::Crashpad;

namespace {

/// The handler always finds its end of the socket here.
constexpr int kHandlerDescriptor = 3;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                 SIGABRT, SIGTRAP, SIGSYS};

std::mutex startMutex;
/// The client's end of the socket; -1 until a handler has answered.
std::atomic<int> clientSocket{-1};
/// What each crash signal did before; the crash is handed on to it.
struct sigaction previousActions[NSIG];
/// The thread that is reporting a crash, 0 when none is.
std::atomic<pid_t> reportingThread{0};

/// Waits up to `wait` for one byte on `socket`: true when it is `expected`.
/// Safe in a signal handler.
bool awaitAnswer(int socket, char expected, std::chrono::milliseconds wait) {
  pollfd entry = {socket, POLLIN, 0};
  int ready;
  do {
    ready = poll(&entry, 1, static_cast<int>(wait.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready != 1)
    return false;
  char answer = 0;
  ssize_t received;
  do {
    received = recv(socket, &answer, 1, 0);
  } while (received < 0 && errno == EINTR);
  return received == 1 && answer == expected;
}

/// Takes the reporting turn for thread `self`. Another thread that is
/// reporting is waited for, but not for ever: the process must still end.
bool takeReportingTurn(pid_t self) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    pid_t expected = 0;
    if (reportingThread.compare_exchange_strong(expected, self))
      return true;
    if (expected == self)
      return false; // a crash while this thread reports: just end
    timespec pause = {0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

void sendCrash(int socket, int signal, const siginfo_t *info, pid_t self) {
  CrashMessage message;
  message.signal = signal;
  message.code = info ? info->si_code : 0;
  message.pid = getpid();
  message.tid = self;
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  message.time = now.tv_sec;
  if (info && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE ||
               signal == SIGILL || signal == SIGTRAP))
    message.faultAddress = reinterpret_cast<uintptr_t>(info->si_addr);
  void *frames[kMaxCrashFrames];
  int count = backtrace(frames, kMaxCrashFrames);
  message.frameCount = count > 0 ? count : 0;
  for (uint32_t i = 0; i < message.frameCount; ++i)
    message.frames[i] = reinterpret_cast<uintptr_t>(frames[i]);

  static uint8_t buffer[kMaxCrashMessageSize];
  size_t size = encodeCrashMessage(message, buffer);
  ssize_t sent;
  do {
    sent = send(socket, buffer, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent == static_cast<ssize_t>(size))
    (void)awaitAnswer(socket, kCrashHandled,
                      std::chrono::milliseconds(kHandlerAnswerWait));
}

void onCrashSignal(int signal, siginfo_t *info, void *) {
  bool wasSent = !info || info->si_code <= 0;
  // A signal the program ignores is no crash when something merely sent it.
  if (wasSent && previousActions[signal].sa_handler == SIG_IGN)
    return;
  int savedErrno = errno;
  pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
  int socket = clientSocket.load();
  if (socket >= 0 && takeReportingTurn(self)) {
    sendCrash(socket, signal, info, self);
    reportingThread.store(0);
  }

  // Hand the signal on to what was there before. An ignored fault would
  // only come back, so it ends the process instead.
  struct sigaction previous = previousActions[signal];
  if (previous.sa_handler == SIG_IGN)
    previous.sa_handler = SIG_DFL;
  sigaction(signal, &previous, nullptr);
  // A fault comes back by itself when the instruction runs again; a signal
  // that was sent must be sent again. It is blocked until this returns.
  if (wasSent)
    syscall(SYS_tgkill, getpid(), self, signal);
  errno = savedErrno;
}

void installCrashSignalHandlers() {
  // The starting thread keeps an alternate stack for the rest of its life,
  // so that a stack overflow on it can still be reported.
  static ScopedSignalAltStack *altStack = new ScopedSignalAltStack();
  (void)altStack;
  // The first backtrace loads the unwinder, which a signal handler must not.
  void *warmUp[1];
  (void)backtrace(warmUp, 1);

  struct sigaction action = {};
  action.sa_sigaction = onCrashSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals)
    sigaction(signal, &action, &previousActions[signal]);
}

Error systemError(const llvm::Twine &action) {
  return Error("unable to " + action + ": " + std::strerror(errno));
}

} // namespace

std::vector<std::string>
Crashpad::getHandlerArguments(const HandlerStart &start, int clientDescriptor) {
  std::vector<std::string> arguments = {
      start.handlerPath,
      "--database=" + start.databasePath,
      "--metrics-dir=" + start.metricsPath,
  };
  if (!start.url.empty())
    arguments.push_back("--url=" + start.url);
  for (const auto &[name, value] : start.annotations)
    arguments.push_back("--annotation=" + name + "=" + value);
  arguments.insert(arguments.end(), start.arguments.begin(),
                   start.arguments.end());
  arguments.push_back("--initial-client-fd=" +
                      std::to_string(clientDescriptor));
  return arguments;
}

bool Crashpad::isHandlerRunning() { return clientSocket.load() >= 0; }

ErrorOrSuccess Crashpad::startHandler(const HandlerStart &start) {
  std::lock_guard<std::mutex> lock(startMutex);
  if (isHandlerRunning())
    return SuccessType();

  // Everything the new process needs is made before the fork: between fork
  // and exec a child of a threaded process may not allocate.
  std::vector<std::string> arguments =
      getHandlerArguments(start, kHandlerDescriptor);
  std::vector<char *> argv;
  for (std::string &argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
    return systemError("create the crash handler's socket");

  pid_t child = fork();
  if (child == 0) {
    // The handler is a grandchild, adopted by init once this child ends: the
    // program never has to reap it, and a wait for any child never finds it.
    pid_t handler = fork();
    if (handler != 0)
      _exit(handler < 0 ? 1 : 0);
    // Its own session: a terminal's interrupt for the program leaves it be.
    setsid();
    if (sockets[1] == kHandlerDescriptor)
      fcntl(kHandlerDescriptor, F_SETFD, 0);
    else if (dup2(sockets[1], kHandlerDescriptor) < 0)
      _exit(127);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
    }
    close_range(kHandlerDescriptor + 1, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  close(sockets[1]);
  if (child < 0) {
    Error error = systemError("start the crash handler");
    close(sockets[0]);
    return error;
  }
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!awaitAnswer(sockets[0], kHandlerReady,
                   std::chrono::milliseconds(kHandlerAnswerWait))) {
    close(sockets[0]);
    return Error("the crash handler '" + start.handlerPath +
                 "' did not answer that it is ready");
  }
  clientSocket.store(sockets[0]);
  installCrashSignalHandlers();
  return SuccessType();
}
